/*
 * Counts seconds while bSliderMove is set and shows the elapsed share on the slider. At the end it
 * resets the count itself, so raising bSliderMove again starts a full countdown; breturnFlag stays
 * up until other code lowers it.
 */
#include "ui/Zo_TimeSlider.h"

#include "platform/Time.h"

ZO_REGISTER(Zo_TimeSlider)
void Zo_TimeSlider::describe(zo::ClassBuilder<Zo_TimeSlider>& r) {
    r.field("TimeBar", &Zo_TimeSlider::TimeBar)
        .field("_leftValue", &Zo_TimeSlider::_leftValue)
        .field("fNowCount", &Zo_TimeSlider::fNowCount)
        .field("bSliderMove", &Zo_TimeSlider::bSliderMove)
        .state("breturnFlag", &Zo_TimeSlider::breturnFlag);
}

void Zo_TimeSlider::awake() {
    fNowCount = 0.0f;
    breturnFlag = false;
}

void Zo_TimeSlider::update() {
    if (!bSliderMove) return;
    fNowCount += time().deltaTime;
    // A countdown of no length ends at once instead of dividing by zero.
    if (_leftValue > 0.0f && TimeBar) TimeBar->setValue(1.0f - (_leftValue - fNowCount) / _leftValue);
    // The frame that fills the bar also empties it.
    if (_leftValue - fNowCount <= 0.0f) {
        fNowCount = 0.0f;
        if (TimeBar) TimeBar->setValue(0.0f);
        bSliderMove = false;
        breturnFlag = true;
    }
}
