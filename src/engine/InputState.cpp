/*
 * Gathers input changes into the state the game reads for one frame. beginFrame() has to run
 * before the frame's changes are fed in, since it wipes the previous frame's presses, releases and
 * pointer events while held buttons and keys persist. Mouse and touches feed one ordered pointer
 * list, and the first touch also drives the mouse position. While a journal is set, accepted
 * changes are appended to it as well.
 */
#include "engine/InputState.h"

#include <algorithm>

namespace zo::engine {

void InputState::beginFrame() {
    ++serial_;
    pointerEvents_.clear();
    for (int b = 0; b < 3; ++b) down_[b] = up_[b] = false;
    keysDown_.clear();
    keysUp_.clear();
    // Touches that ended last frame are gone; the rest are stationary until moved.
    touches_.erase(std::remove_if(touches_.begin(), touches_.end(),
                                  [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; }),
                   touches_.end());
    for (auto& t : touches_) t.phase = TouchPhase::Stationary;
}

void InputState::pointerEvent(PointerEvent::Kind kind, int pointer, glm::vec2 p) {
    // A phone's mouse and its finger 0 report the same change: keep one.
    if (!pointerEvents_.empty()) {
        const PointerEvent& last = pointerEvents_.back();
        // Only the latest event is compared, so the same change reported again after a different
        // one is kept.
        if (last.kind == kind && last.pointer == pointer && last.position == p) return;
    }
    pointerEvents_.push_back({kind, pointer, p});
}

void InputState::setMousePosition(glm::vec2 p, bool ownPointer) {
    // Both comparisons need the old position, so mouse_ is assigned last.
    if (journal_ && p != mouse_) journal_->push_back({InputChange::Kind::MouseMove, 0, false, ownPointer, p, {}});
    if (ownPointer && p != mouse_) pointerEvent(PointerEvent::Kind::Move, 0, p);
    mouse_ = p;
}

void InputState::setMouseButton(int button, bool pressed, bool ownPointer) {
    // A repeated state is dropped here, so one press gives one edge. A press and release within a
    // frame leave both down_ and up_ set.
    if (button < 0 || button >= 3 || held_[button] == pressed) return;
    held_[button] = pressed;
    if (journal_) journal_->push_back({InputChange::Kind::MouseButton, button, pressed, ownPointer, mouse_, {}});
    (pressed ? down_ : up_)[button] = true;
    if (ownPointer && button == 0) pointerEvent(pressed ? PointerEvent::Kind::Down : PointerEvent::Kind::Up, 0, mouse_);
}

void InputState::cancelPointers() {
    if (journal_) journal_->push_back({InputChange::Kind::Cancel, 0, false, true, mouse_, {}});
    // Added directly, without the duplicate check; held buttons and touches keep their state.
    pointerEvents_.push_back({PointerEvent::Kind::Cancel, 0, mouse_});
}

void InputState::setKey(const std::string& name, bool pressed) {
    // insert and erase report whether the held set changed, so key repeat makes no second press
    // and a stray release is ignored.
    if (pressed ? keysHeld_.insert(name).second : keysHeld_.erase(name) > 0) {
        (pressed ? keysDown_ : keysUp_).insert(name);
        if (journal_) journal_->push_back({InputChange::Kind::Key, 0, pressed, true, {}, name});
    }
}

void InputState::touchDown(int id, glm::vec2 p) {
    if (journal_) journal_->push_back({InputChange::Kind::TouchDown, id, true, true, p, {}});
    pointerEvent(PointerEvent::Kind::Down, id, p);
    // An id still listed, perhaps ended earlier this frame, restarts its entry, so an id never
    // appears twice.
    for (auto& t : touches_)
        if (t.id == id) { t.position = p; t.phase = TouchPhase::Began; return; }
    touches_.push_back({id, TouchPhase::Began, p});
    if (touches_.size() == 1) mouse_ = p;  // the pointer follows the first touch
}

void InputState::touchMove(int id, glm::vec2 p) {
    for (auto& t : touches_)
        if (t.id == id) {
            if (journal_) journal_->push_back({InputChange::Kind::TouchMove, id, false, true, p, {}});
            pointerEvent(PointerEvent::Kind::Move, id, p);
            t.position = p;
            // A touch that began this frame stays Began even if it moves, so the game does not
            // miss its start.
            if (t.phase != TouchPhase::Began) t.phase = TouchPhase::Moved;
            // Once the first touch is swept out, the next in the list takes over the mouse
            // position.
            if (&t == &touches_.front()) mouse_ = p;
            return;
        }
}

void InputState::touchUp(int id, glm::vec2 p) {
    for (auto& t : touches_)
        if (t.id == id) {
            if (journal_) journal_->push_back({InputChange::Kind::TouchUp, id, false, true, p, {}});
            pointerEvent(PointerEvent::Kind::Up, id, p);
            t.position = p;
            // The entry stays until the next beginFrame(), so the game can see the end. A tap
            // within one frame shows only Ended here, but its Down and Up are both in the pointer
            // events.
            t.phase = TouchPhase::Ended;
            return;
        }
}

}  // namespace zo::engine
