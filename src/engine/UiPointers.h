// UiPointers.h - pointers, keys and gamepad buttons working the scene's UI
// controls. A button is pressed when the first thing holds it (a pointer
// down on it, a key, a shoulder button) and released when the last lets go,
// so a key and a finger on the same move button never fight.
#pragma once

#include "engine/UiLayout.h"
#include "platform/Ref.h"

#include <map>

namespace zo {
class UiButton;
class UiToggle;
class UiSlider;
}  // namespace zo

namespace zo::engine {

class UiPointers {
public:
    // A pointer (mouse or finger) went down at p; true when it landed on UI
    // (a control or a panel), so the caller can tell taps on the UI apart.
    bool down(int pointer, glm::vec2 p, const UiLayout& layout);
    // A pointer moved: drags the slider it holds.
    void move(int pointer, glm::vec2 p, const UiLayout& layout);
    // A pointer went up: releases what it pressed (wherever it is now) and
    // clicks the button or flips the toggle when it is still over it.
    void up(int pointer, glm::vec2 p, const UiLayout& layout);

    // A key or gamepad button starts holding a button; each source holds one.
    void hold(int source, UiButton* button);
    // That source lets go (a no-op when it holds nothing).
    void letGo(int source);
    // Everything lets go: pointers and holds (the window lost focus).
    void letGoAll();

    // Whether this pointer went down on a control and is not up yet.
    bool tracks(int pointer) const { return pointers_.count(pointer) > 0; }
    // Whether this source holds a button right now.
    bool holding(int source) const { return holds_.count(source) > 0; }

private:
    struct Pointer {
        Ref<UiButton> button;
        Ref<UiToggle> toggle;
        Ref<UiSlider> slider;
        Ref<SceneObject> object;  // what the press landed on
    };
    int holders(const UiButton* b) const;
    static void dragSlider(UiSlider& s, glm::vec2 p, const UiLayout& layout);
    static int pointerSource(int pointer) { return -1 - pointer; }  // apart from key sources (>= 0)

    std::map<int, Pointer> pointers_;
    std::map<int, Ref<UiButton>> holds_;
};

}  // namespace zo::engine
