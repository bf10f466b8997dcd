// UiLayout.h - where every UI element of the scene sits on the screen, and
// which one a pointer hits. No window or GL here, so it is tested plainly.
//
// The canvas is the whole screen; the 720 x 1280 reference is scaled to fit
// inside it keeping its aspect ("expand"): on a wider or taller window the
// anchors reach the window's edges and the reference sizes keep their ratio.
// Boxes are in screen pixels, origin bottom-left, like Input.
#pragma once

#include <glm/vec2.hpp>
#include <memory>
#include <vector>

namespace zo {
class SceneObject;
class UiRect;
class UiImage;
class UiText;
class UiButton;
class UiToggle;
class UiSlider;
}  // namespace zo

namespace zo::engine {

constexpr float kReferenceWidth = 720.0f;
constexpr float kReferenceHeight = 1280.0f;

struct UiBox {
    glm::vec2 min{0.0f};
    glm::vec2 max{0.0f};
    glm::vec2 size() const { return max - min; }
    glm::vec2 centre() const { return (min + max) * 0.5f; }
    bool contains(glm::vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
};

// Screen pixels per reference pixel for a screen of this size.
float canvasScale(glm::vec2 screen);

// A rectangle placed in its parent's box: anchors are fractions of the parent,
// position moves the pivot from the anchors' reference point and size is
// added to the anchors' span, both in reference pixels times scale.
UiBox placeRect(const UiRect& r, const UiBox& parent, float scale);

struct UiElement {
    SceneObject* object = nullptr;
    UiBox box;
    int parent = -1;  // index of the nearest UI ancestor, -1 at the top
    UiImage* image = nullptr;
    UiText* text = nullptr;
    UiButton* button = nullptr;
    UiToggle* toggle = nullptr;
    UiSlider* slider = nullptr;
    bool control() const { return button || toggle || slider; }
};

// What a pointer lands on: the control to work, or nothing. A panel without a
// control still stops the pointer, so a dialog shields what lies under it.
struct UiHit {
    int element = -1;  // the topmost element under the pointer (-1: none)
    int control = -1;  // that element or its nearest ancestor with a control
};

class UiLayout {
public:
    // Lays out the live UI objects (those with a UiRect) in scene order:
    // parents before children, earlier objects before later ones.
    void build(const std::vector<std::unique_ptr<SceneObject>>& objects, glm::vec2 screen);
    const std::vector<UiElement>& elements() const { return elements_; }
    float scale() const { return scale_; }
    glm::vec2 screen() const { return screen_; }
    // The topmost element under p: later in scene order, or deeper, wins.
    UiHit hitTest(glm::vec2 p) const;
    // The element of this object, or -1.
    int find(const SceneObject* object) const;

private:
    void place(SceneObject& o, int parent, const UiBox& parentBox, float parentScale);
    std::vector<UiElement> elements_;
    float scale_ = 1.0f;
    glm::vec2 screen_{0.0f};
};

}  // namespace zo::engine
