// UiDraw.h - the scene's UI drawn into a Dear ImGui draw list: images as
// rounded panels, a few named sprites as vector icons, texts in the game's
// font, toggles and sliders, greyed controls that cannot react.
//
// Sprites with an icon: "play", "pause", "left", "right" (a round or pill
// panel in the image's colour with a white glyph, the glyph left out when
// the object also shows a text) and "heart" (the heart itself in the
// colour). Any other name, or none, is a plain rounded panel.
#pragma once

#include "engine/UiLayout.h"

#include <array>
#include <string>
#include <vector>

struct ImDrawList;
struct ImFont;
struct ImFontAtlas;

namespace zo::engine {
struct AdOverlay;
}

namespace zo::desktop {

using engine::UiBox;
using engine::UiElement;
using engine::UiLayout;

class UiDraw {
public:
    // Adds the UI font, a TrueType file's bytes, to an ImGui atlas in a few
    // baked sizes; call before the atlas is built. False when there are no
    // bytes (ImGui's own font is used then).
    bool addFonts(ImFontAtlas& atlas, const std::vector<unsigned char>& face);
    // Makes Dear ImGui's GL objects with the built atlas as its texture,
    // then frees the atlas's pixels. Needs the GL context and the backend.
    static void uploadFonts(ImFontAtlas& atlas);
    // Draws the laid-out UI; pointScale is screen pixels per ImGui unit.
    void draw(const UiLayout& layout, ImDrawList& list, float pointScale) const;
    // Draws a shown ad over everything: the simulated network's full-screen
    // picture, its countdown and, once offered, the close or skip control.
    void drawAd(const engine::AdOverlay& ad, ImDrawList& list, float displayWidth, float displayHeight,
                float pointScale) const;

private:
    const ImFont* fontFor(float pixels, float* baked) const;
    static constexpr std::array<float, 4> kSizes{18.0f, 30.0f, 50.0f, 84.0f};
    std::array<ImFont*, 4> fonts_{};
};

}  // namespace zo::desktop
