// Input.h - this frame's input state.
//
// Filled at step 1 of the frame by the front end (SDL events) or by scripted
// input; read by behaviours. "Down" and "up" are true only in the frame the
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

    // Writing (front end, scripted input).
    void beginFrame();  // clears the one-frame edges and settles touch phases
    void setMousePosition(glm::vec2 p) { mouse_ = p; }
    void setMouseButton(int button, bool pressed);
    void setKey(const std::string& name, bool pressed);
    void touchDown(int id, glm::vec2 p);
    void touchMove(int id, glm::vec2 p);
    void touchUp(int id, glm::vec2 p);

private:
    std::vector<Touch> touches_;
    glm::vec2 mouse_{0.0f};
    bool held_[3] = {false, false, false};
    bool down_[3] = {false, false, false};
    bool up_[3] = {false, false, false};
    std::unordered_set<std::string> keysHeld_, keysDown_, keysUp_;
};

}  // namespace zo
