// UiPointers.cpp - press, release, click, flip and drag.
#include "engine/UiPointers.h"

#include "platform/SceneObject.h"
#include "platform/Ui.h"

#include <algorithm>

namespace zo::engine {

// Returns true whenever an element stops the pointer, even if its control cannot react now.
bool UiPointers::down(int pointer, glm::vec2 p, const UiLayout& layout) {
    // A lost up never leaves a press behind; it ends without a click.
    pointers_.erase(pointer);
    letGo(pointerSource(pointer));
    const UiHit hit = layout.hitTest(p);
    if (hit.element < 0) return false;
    if (hit.control < 0) return true;  // a panel: stops here
    const UiElement& e = layout.elements()[hit.control];
    // The entry is made even for a control that cannot react; its button, toggle or slider then
    // stays unset, and up() does nothing with it.
    Pointer& ptr = pointers_[pointer];
    ptr.object = e.object;
    if (e.button) {
        if (e.button->canReact()) {
            ptr.button = e.button;
            hold(pointerSource(pointer), e.button);
        }
    } else if (e.toggle) {
        if (e.toggle->canReact()) ptr.toggle = e.toggle;
    } else if (e.slider && e.slider->interactable && e.slider->isActiveAndEnabled()) {
        ptr.slider = e.slider;
        dragSlider(*e.slider, p, layout);
    }
    return true;
}

// A drag goes on when the pointer leaves the slider's box, because dragSlider clamps the position.
void UiPointers::move(int pointer, glm::vec2 p, const UiLayout& layout) {
    auto it = pointers_.find(pointer);
    if (it == pointers_.end()) return;
    if (UiSlider* s = it->second.slider.get(); s && s->interactable && s->isActiveAndEnabled()) dragSlider(*s, p, layout);
}

void UiPointers::up(int pointer, glm::vec2 p, const UiLayout& layout) {
    auto it = pointers_.find(pointer);
    if (it == pointers_.end()) return;
    // Copied because the erase below destroys the map's entry.
    const Pointer ptr = it->second;
    pointers_.erase(it);
    const UiHit hit = layout.hitTest(p);
    // Compares objects, not indices, since the layout may have been rebuilt after the press.
    const bool over = hit.control >= 0 && layout.elements()[hit.control].object == ptr.object.get();
    // The release comes before the click, so the handler runs when this pointer no longer holds
    // the button.
    letGo(pointerSource(pointer));
    if (UiButton* b = ptr.button.get()) {
        if (over && b->canReact()) b->onClick.invoke();
    } else if (UiToggle* t = ptr.toggle.get(); t && over) {
        t->click();
    }
}

// A source holds one button at a time. Several sources may share a button: with a finger and a key
// on it, press() runs for the first and release() only when the last lets go.
void UiPointers::hold(int source, UiButton* button) {
    if (!button) return;
    auto it = holds_.find(source);
    if (it != holds_.end() && it->second.get() == button) return;
    if (it != holds_.end()) letGo(source);
    if (holders(button) == 0 && !button->press()) return;  // cannot react: nothing to hold
    holds_[source] = button;
}

void UiPointers::letGo(int source) {
    auto it = holds_.find(source);
    if (it == holds_.end()) return;
    Ref<UiButton> b = it->second;
    // Erased before counting, or this source would still count as a holder and the button would
    // never be released.
    holds_.erase(it);
    if (b && holders(b.get()) == 0) b->release();
}

void UiPointers::letGoAll() {
    // Drops key holds as well as pointer holds, and no click follows.
    pointers_.clear();
    while (!holds_.empty()) letGo(holds_.begin()->first);
}

int UiPointers::holders(const UiButton* b) const {
    return static_cast<int>(std::count_if(holds_.begin(), holds_.end(), [&](const auto& h) { return h.second.get() == b; }));
}

void UiPointers::dragSlider(UiSlider& s, glm::vec2 p, const UiLayout& layout) {
    const int i = layout.find(&s.object());
    if (i < 0) return;
    const UiBox& box = layout.elements()[i].box;
    const float w = box.size().x;
    // For a box from 100 to 300, a pointer at 250 gives 0.75, so a 0 to 10 slider is set to 7.5. A
    // box without width gives the minimum.
    const float t = w > 0.0f ? std::clamp((p.x - box.min.x) / w, 0.0f, 1.0f) : 0.0f;
    s.setValue(s.minValue + (s.maxValue - s.minValue) * t);
}

}  // namespace zo::engine
