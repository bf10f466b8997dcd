// InputState.h - the writing side of this frame's Input: what the front ends
// (SDL events), scripted input and the tests put in at step 1.
#pragma once

#include "platform/Input.h"

#include <string>
#include <vector>

namespace zo::engine {

class InputState final : public Input {
public:
    void beginFrame();  // clears the one-frame edges and settles touch phases
    // ownPointer false: the mouse is played by a finger that reports as a
    // touch already (a touch screen's emulated mouse), so it moves no pointer.
    void setMousePosition(glm::vec2 p, bool ownPointer = true);
    void setMouseButton(int button, bool pressed, bool ownPointer = true);
    void setKey(const std::string& name, bool pressed);
    void touchDown(int id, glm::vec2 p);
    void touchMove(int id, glm::vec2 p);
    void touchUp(int id, glm::vec2 p);
    // Every pointer lets go without a click (the window lost focus).
    void cancelPointers();
    // While set, every write that changes something is also appended here.
    void setJournal(std::vector<InputChange>* journal) { journal_ = journal; }

private:
    void pointerEvent(PointerEvent::Kind kind, int pointer, glm::vec2 p);

    std::vector<InputChange>* journal_ = nullptr;
};

}  // namespace zo::engine
