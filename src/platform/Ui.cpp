/*
 * Registers the UI elements' fields under string names and holds the rules for working buttons,
 * toggles and sliders. New state is stored before its event fires, so a handler reads the new
 * value. A button's click runs through press and release, and a toggle's click through setIsOn.
 */
#include "platform/Ui.h"

#include <algorithm>

namespace zo {

ZO_REGISTER(UiRect)
void UiRect::describe(ClassBuilder<UiRect>& r) {
    r.field("anchorMin", &UiRect::anchorMin)
        .field("anchorMax", &UiRect::anchorMax)
        .field("pivot", &UiRect::pivot)
        .field("position", &UiRect::position)
        .field("size", &UiRect::size);
}

ZO_REGISTER(UiImage)
void UiImage::describe(ClassBuilder<UiImage>& r) {
    r.field("sprite", &UiImage::sprite)
        .field("color", &UiImage::color)
        .field("fillAmount", &UiImage::fillAmount)
        .field("filled", &UiImage::filled);
}

ZO_REGISTER(UiText)
void UiText::describe(ClassBuilder<UiText>& r) {
    r.field("text", &UiText::text)
        .field("fontSize", &UiText::fontSize)
        .field("color", &UiText::color)
        .field("align", &UiText::align);
}

ZO_REGISTER(UiButton)
void UiButton::describe(ClassBuilder<UiButton>& r) {
    r.field("interactable", &UiButton::interactable)
        .field("onClick", &UiButton::onClick)
        .field("onPress", &UiButton::onPress)
        .field("onRelease", &UiButton::onRelease)
        .state("pressed", &UiButton::pressed_);
}

bool UiButton::press() {
    if (!canReact()) return false;
    pressed_ = true;
    onPress.invoke();
    return true;
}

bool UiButton::release() {
    // A press that started before the button was disabled still ends.
    if (!pressed_ && !canReact()) return false;
    pressed_ = false;
    onRelease.invoke();
    return true;
}

bool UiButton::click() {
    if (!canReact()) return false;
    press();
    release();
    // A handler of onPress or onRelease may have disabled the button by now. The release still
    // went through because pressed_ was set, but onClick is held back.
    if (canReact()) onClick.invoke();
    return true;
}

ZO_REGISTER(UiToggle)
void UiToggle::describe(ClassBuilder<UiToggle>& r) {
    r.field("interactable", &UiToggle::interactable)
        .field("isOn", &UiToggle::isOn)
        .field("onValueChanged", &UiToggle::onValueChanged);
}

// Does not ask canReact(), so code can set a toggle that taps cannot change. Setting the present
// value fires nothing.
void UiToggle::setIsOn(bool on) {
    if (on == isOn) return;
    isOn = on;
    onValueChanged.invoke();
}

bool UiToggle::click() {
    if (!canReact()) return false;
    setIsOn(!isOn);
    return true;
}

ZO_REGISTER(UiSlider)
void UiSlider::describe(ClassBuilder<UiSlider>& r) {
    r.field("interactable", &UiSlider::interactable)
        .field("value", &UiSlider::value)
        .field("minValue", &UiSlider::minValue)
        .field("maxValue", &UiSlider::maxValue)
        .field("onValueChanged", &UiSlider::onValueChanged);
}

void UiSlider::setValue(float v) {
    // std::clamp needs the lower bound first, so the two are sorted: with minValue 10 and maxValue
    // 0, 12 becomes 10. Comparing after the clamp means that pushing past an end already reached
    // fires nothing.
    v = std::clamp(v, std::min(minValue, maxValue), std::max(minValue, maxValue));
    if (v == value) return;
    value = v;
    onValueChanged.invoke();
}

}  // namespace zo
