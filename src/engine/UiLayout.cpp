// UiLayout.cpp - anchors to boxes, and pointer hits.
#include "engine/UiLayout.h"

#include "platform/SceneObject.h"
#include "platform/Ui.h"

#include <algorithm>

namespace zo::engine {

// The smaller ratio wins, so the whole reference area fits: a 1440 x 1280 screen gives min(2, 1) =
// 1. A screen without area gives 1.
float canvasScale(glm::vec2 screen) {
    if (screen.x <= 0.0f || screen.y <= 0.0f) return 1.0f;
    return std::min(screen.x / kReferenceWidth, screen.y / kReferenceHeight);
}

// Example on one axis: parent 0 to 720, anchors and pivot 0.5, size 100, position 10, scale 2.
// Both anchors fall on 360, the size is 200, the pivot lands on 380, and the box runs from 280 to
// 480.
UiBox placeRect(const UiRect& r, const UiBox& parent, float scale) {
    const glm::vec2 span = parent.size();
    const glm::vec2 lo = parent.min + r.anchorMin * span;
    const glm::vec2 hi = parent.min + r.anchorMax * span;
    const glm::vec2 size = (hi - lo) + r.size * scale;
    const glm::vec2 pivotAt = lo + (hi - lo) * r.pivot + r.position * scale;
    UiBox b;
    b.min = pivotAt - r.pivot * size;
    b.max = b.min + size;
    return b;
}

// Starts only from objects without a parent, because place() reaches the others through their
// parents. Element indices from an earlier build no longer hold.
void UiLayout::build(const std::vector<std::unique_ptr<SceneObject>>& objects, glm::vec2 screen) {
    elements_.clear();
    screen_ = screen;
    scale_ = canvasScale(screen);
    const UiBox whole{{0.0f, 0.0f}, screen};
    for (const auto& o : objects)
        if (!o->parent()) place(*o, -1, whole, scale_);
}

// An object without an enabled UiRect adds no element; its children get the box, scale and parent
// index it was given.
void UiLayout::place(SceneObject& o, int parent, const UiBox& parentBox, float parentScale) {
    if (!o.activeSelf()) return;  // an inactive object hides its whole subtree
    UiBox box = parentBox;
    float scale = parentScale;
    int self = parent;
    if (auto* rect = o.getComponent<UiRect>(); rect && rect->enabled()) {
        box = placeRect(*rect, parentBox, parentScale);
        // The object's scale grows the box around its pivot, and its children with it.
        const glm::vec2 s(o.localScale().x, o.localScale().y);
        if (s != glm::vec2(1.0f)) {
            const glm::vec2 pivotAt = box.min + rect->pivot * box.size();
            box.min = pivotAt + (box.min - pivotAt) * s;
            box.max = pivotAt + (box.max - pivotAt) * s;
            // Children take a single scale, so the larger axis counts: (2, 1) doubles their sizes
            // and offsets on both axes.
            scale *= std::max(s.x, s.y);
        }
        UiElement e;
        e.object = &o;
        e.box = box;
        e.parent = parent;
        e.image = o.getComponent<UiImage>();
        e.text = o.getComponent<UiText>();
        e.button = o.getComponent<UiButton>();
        e.toggle = o.getComponent<UiToggle>();
        e.slider = o.getComponent<UiSlider>();
        if (e.image && !e.image->enabled()) e.image = nullptr;
        if (e.text && !e.text->enabled()) e.text = nullptr;
        // Taken before the push, this is the index the new element will get.
        self = static_cast<int>(elements_.size());
        elements_.push_back(e);
    }
    for (SceneObject* child : o.children()) place(*child, self, box, scale);
}

// Walks backwards, as later elements lie on top. An element with neither an enabled image nor a
// control lets the pointer through.
UiHit UiLayout::hitTest(glm::vec2 p) const {
    UiHit hit;
    for (int i = static_cast<int>(elements_.size()) - 1; i >= 0; --i) {
        const UiElement& e = elements_[i];
        // Texts are labels: they never catch the pointer.
        if (!(e.image || e.control()) || !e.box.contains(p)) continue;
        hit.element = i;
        for (int j = i; j >= 0; j = elements_[j].parent)
            if (elements_[j].control()) {
                hit.control = j;
                break;
            }
        return hit;
    }
    return hit;
}

int UiLayout::find(const SceneObject* object) const {
    for (std::size_t i = 0; i < elements_.size(); ++i)
        if (elements_[i].object == object) return static_cast<int>(i);
    return -1;
}

}  // namespace zo::engine
