// InputMap.h - SDL events to the game's input: the Input state (keys by
// name, mouse, touches in screen pixels with origin bottom-left) and the
// UI controls through UiPointers.
//
// The scene's move and start buttons are found by name: "Canvas/LeftButton",
// "Canvas/RightButton" and "Canvas/StartButton". The Left and Right arrow
// keys, the gamepad's shoulder buttons, d-pad and left stick hold the move
// buttons down the way a finger does; Return and the gamepad's start button
// click the start button.
#pragma once

#include "desktop/UiLayout.h"
#include "desktop/UiPointers.h"

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zo::engine {
class Runtime;
}

namespace zo::desktop {

inline constexpr const char* kLeftButtonPath = "Canvas/LeftButton";
inline constexpr const char* kRightButtonPath = "Canvas/RightButton";
inline constexpr const char* kStartButtonPath = "Canvas/StartButton";

// The game's name for a key: "A", "Space", "Left", "Return", "F1", "LeftShift"...
std::string keyName(SDL_Keycode key);

// Where the events land, for one frame.
struct InputTarget {
    engine::Runtime& rt;
    UiPointers& ui;
    UiLayout& layout;     // rebuilt before each pointer event, so a press sees the UI as it is
    glm::vec2 drawable;   // screen pixels
    glm::vec2 window;     // SDL window coordinates (differ from pixels on high-DPI screens)
};

class InputMap {
public:
    InputMap();
    ~InputMap();
    InputMap(const InputMap&) = delete;
    InputMap& operator=(const InputMap&) = delete;

    // Phones: the mouse acts as the first finger (touches as well as mouse state).
    void setMouseIsTouch(bool on) { mouseIsTouch_ = on; }
    // Feeds one event to the game. pointerFree / keysFree: false while the
    // inspector uses the mouse or the keyboard.
    void handle(const SDL_Event& e, InputTarget& t, bool pointerFree, bool keysFree);
    // The window lost focus: every held key, pointer and button lets go.
    void releaseAll(InputTarget& t);
    // Rumbles every connected gamepad; false when none is connected.
    bool rumble(std::int64_t milliseconds);
    int controllers() const { return static_cast<int>(pads_.size()); }
    // Closes the gamepads; call before SDL shuts down.
    void closeControllers();

private:
    glm::vec2 toScreen(float x, float y, const InputTarget& t) const;
    void pointerDown(int id, glm::vec2 p, InputTarget& t);
    void pointerMove(int id, glm::vec2 p, InputTarget& t);
    void pointerUp(int id, glm::vec2 p, InputTarget& t);
    void holdMove(int source, const char* path, bool down, InputTarget& t);
    void clickStart(InputTarget& t);
    int fingerId(SDL_FingerID f, bool create);
    void stick(SDL_JoystickID pad, int value, InputTarget& t);

    bool mouseIsTouch_ = false;
    std::vector<std::string> keysHeld_;
    std::map<SDL_FingerID, int> fingers_;
    std::map<SDL_JoystickID, SDL_GameController*> pads_;
};

}  // namespace zo::desktop
