// Ui.h - the UI element model: layout rectangles, images, texts, buttons,
// toggles and sliders. The desktop front end draws and hit-tests them; the
// headless runner and tests work them through the same methods.
#pragma once

#include "platform/Component.h"
#include "platform/Registry.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>
#include <string>

namespace zo {

// Where a UI object sits, relative to its parent's rectangle (or the canvas,
// a 720 x 1280 reference screen scaled to fit the window). Anchors are
// fractions of the parent; position is the pivot's offset from the anchor
// point in reference pixels; size is added to the anchors' span.
class UiRect : public Component {
public:
    static void describe(ClassBuilder<UiRect>& r);
    glm::vec2 anchorMin{0.5f, 0.5f};
    glm::vec2 anchorMax{0.5f, 0.5f};
    glm::vec2 pivot{0.5f, 0.5f};
    glm::vec2 position{0.0f};
    glm::vec2 size{100.0f, 100.0f};
};

class UiImage : public Component {
public:
    static void describe(ClassBuilder<UiImage>& r);
    std::string sprite;          // a named picture of the front end ("" = plain colour)
    glm::vec4 color{1.0f};
    float fillAmount = 1.0f;     // 0..1, used when filled is set
    bool filled = false;         // draws fillAmount of the width, from the left
};

class UiText : public Component {
public:
    static void describe(ClassBuilder<UiText>& r);
    std::string text;
    float fontSize = 40.0f;      // reference pixels
    glm::vec4 color{1.0f};
    std::string align = "center";  // left, center, right
};

// A button reacts only while enabled, on a live object and interactable.
class UiButton : public Component {
public:
    static void describe(ClassBuilder<UiButton>& r);
    bool interactable = true;
    UiEvent onClick;
    UiEvent onPress;    // pointer went down on it
    UiEvent onRelease;  // pointer went up after pressing it

    bool canReact() const { return interactable && isActiveAndEnabled(); }
    bool isPressed() const { return pressed_; }
    // Each returns false and does nothing when the button cannot react.
    bool press();
    bool release();  // the release of a press; also ends a held press
    bool click();    // a whole tap: press, release and click

    void onDestroy() override { pressed_ = false; }

private:
    bool pressed_ = false;
};

class UiToggle : public Component {
public:
    static void describe(ClassBuilder<UiToggle>& r);
    bool interactable = true;
    bool isOn = false;
    UiEvent onValueChanged;

    bool canReact() const { return interactable && isActiveAndEnabled(); }
    // Sets the state and fires onValueChanged when it changed.
    void setIsOn(bool on);
    // A tap: flips the state; false when the toggle cannot react.
    bool click();
};

class UiSlider : public Component {
public:
    static void describe(ClassBuilder<UiSlider>& r);
    bool interactable = true;
    float value = 0.0f;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    UiEvent onValueChanged;

    void setValue(float v);  // clamped; fires onValueChanged on a change
};

}  // namespace zo
