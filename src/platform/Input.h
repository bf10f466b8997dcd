// Input.h - this frame's input state.
//
// Filled at step 1 of the frame by the front end (SDL events) or by scripted
// input through engine::InputState; read by behaviours. "Down" and "up" are true only in the frame the
// change happened.
#pragma once

#include <glm/vec2.hpp>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace zo {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int id = 0;
    TouchPhase phase = TouchPhase::Began;
    glm::vec2 position{0.0f};  // screen pixels, origin bottom-left
};

// One change of a pointer, in the order the front end saw them: the engine's
// UI step replays these onto the buttons. The mouse is pointer 0, a touch is
// the pointer of its id (a phone's mouse plays finger 0, so the two are one).
struct PointerEvent {
    enum class Kind { Down, Move, Up, Cancel };
    Kind kind = Kind::Down;
    int pointer = 0;
    glm::vec2 position{0.0f};
};

// One write into Input by a front end, kept in order so a replay can make
// the same writes again (see engine::InputState::setJournal).
struct InputChange {
    enum class Kind { MouseMove, MouseButton, Key, TouchDown, TouchMove, TouchUp, Cancel };
    Kind kind = Kind::MouseMove;
    int id = 0;               // mouse button or touch id
    bool pressed = false;     // button or key
    bool ownPointer = true;   // mouse: false when a finger plays it (see setMousePosition)
    glm::vec2 position{0.0f};
    std::string key;
};

// Keys by name: "A", "Space", "Left", "Right", "Up", "Down", "Escape", "Return", ...
class Input {
public:
    // Reading.
    const std::vector<Touch>& touches() const { return touches_; }
    int touchCount() const { return static_cast<int>(touches_.size()); }
    glm::vec2 mousePosition() const { return mouse_; }
    bool mouseButton(int button) const { return button >= 0 && button < 3 && held_[button]; }
    bool mouseButtonDown(int button) const { return button >= 0 && button < 3 && down_[button]; }
    bool mouseButtonUp(int button) const { return button >= 0 && button < 3 && up_[button]; }
    bool key(const std::string& name) const { return keysHeld_.count(name) > 0; }
    bool keyDown(const std::string& name) const { return keysDown_.count(name) > 0; }
    bool keyUp(const std::string& name) const { return keysUp_.count(name) > 0; }
    // This frame's pointer changes, in order (for the engine's UI step).
    const std::vector<PointerEvent>& pointerEvents() const { return pointerEvents_; }
    // Counts beginFrame() calls: tells one frame's edges from the next's.
    std::uint64_t serial() const { return serial_; }

protected:
    // Written only by the engine's InputState: behaviours read.
    Input() = default;

    std::vector<Touch> touches_;
    glm::vec2 mouse_{0.0f};
    bool held_[3] = {false, false, false};
    bool down_[3] = {false, false, false};
    bool up_[3] = {false, false, false};
    std::unordered_set<std::string> keysHeld_, keysDown_, keysUp_;
    std::vector<PointerEvent> pointerEvents_;
    std::uint64_t serial_ = 0;
};

}  // namespace zo
