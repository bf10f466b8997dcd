// InputMap.h - SDL events to the game's input: the InputState (keys by
// name, mouse, touches in screen pixels with origin bottom-left). Nothing
// here works the UI: the engine's UI step does, from this Input.
//
// Gamepads report as keys: "PadStart", "PadLeftShoulder", "PadRightShoulder",
// "PadDpadLeft", "PadDpadRight", "PadA"..., and the left stick pushed far
// enough as "PadStickLeft" / "PadStickRight"; which on-screen button each
// works is the assets' bindings.json.
#pragma once

#include <SDL.h>

#include <glm/vec2.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zo::engine {
class InputState;
}

namespace zo::desktop {

// The game's name for a key: "A", "Space", "Left", "Return", "F1", "LeftShift"...
std::string keyName(SDL_Keycode key);
// The game's name for a gamepad button: "PadStart", "PadDpadLeft"...; "" for none.
std::string padButtonName(Uint8 button);

// Where the events land, for one frame.
struct InputTarget {
    engine::InputState& in;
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
    void key(const std::string& name, bool down, InputTarget& t);
    int fingerId(SDL_FingerID f, bool create);
    void stick(int value, InputTarget& t);

    bool mouseIsTouch_ = false;
    std::vector<std::string> keysHeld_;
    std::map<SDL_FingerID, int> fingers_;
    std::map<SDL_JoystickID, SDL_GameController*> pads_;
    bool stickLeft_ = false, stickRight_ = false;
};

}  // namespace zo::desktop
