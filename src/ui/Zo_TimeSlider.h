// Zo_TimeSlider - fills a slider from 0 to 1 over _leftValue seconds, then
// drops it back to 0, stops and raises breturnFlag.
#pragma once

#include "platform/Component.h"
#include "platform/Registry.h"
#include "platform/Ui.h"

class Zo_TimeSlider : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_TimeSlider>& r);

    zo::Ref<zo::UiSlider> TimeBar;

private:
    float _leftValue = 0.0f;  // length of the countdown, seconds (stored with the scene)
    float fNowCount = 0.0f;   // seconds elapsed (stored with the scene, reset at creation)

public:
    bool bSliderMove = false;  // the bar runs
    bool breturnFlag = false;  // the countdown has ended

    void awake() override;
    void update() override;

    float elapsed() const { return fNowCount; }
};
