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

// A text broken into the lines it is drawn in: at newlines, then between
// words at the given width. A word wider than the width would be cut inside
// itself ("Sound" / ": on"), so the size shrinks until the widest word fits.
struct TextLines {
    struct Line { const char* begin; const char* end; };
    float size = 0.0f;  // the size to draw at, at most the one asked for
    std::array<Line, 32> line{};  // a fixed few: drawing a frame takes no heap
    int count = 0;
};
// size and width in the font's units; baked is the size the font was made at.
TextLines breakText(const ImFont& font, float size, float baked, const std::string& text, float width);

class UiDraw {
public:
    // The sizes the UI's face is rasterised at (UiFonts); texts between
    // them are drawn from the next larger one.
    static constexpr std::array<float, 4> kFontSizes{18.0f, 30.0f, 50.0f, 84.0f};
    // Draws with the atlas's fonts first .. first + 3, the UI's face in
    // kFontSizes; false when the atlas has no such fonts (ImGui's own font
    // is used then).
    bool useFonts(const ImFontAtlas& atlas, int first);
    // Makes the built atlas Dear ImGui's texture, then frees its pixels.
    // Needs the GL context; releaseFonts deletes the texture.
    static void uploadFonts(ImFontAtlas& atlas);
    static void releaseFonts(ImFontAtlas& atlas);
    // Draws the laid-out UI; pointScale is screen pixels per ImGui unit.
    void draw(const UiLayout& layout, ImDrawList& list, float pointScale) const;
    // Draws a shown ad over everything: the simulated network's full-screen
    // picture, its countdown and, once offered, the close or skip control.
    void drawAd(const engine::AdOverlay& ad, ImDrawList& list, float displayWidth, float displayHeight,
                float pointScale) const;

private:
    const ImFont* fontFor(float pixels, float* baked) const;
    std::array<const ImFont*, 4> fonts_{};
};

}  // namespace zo::desktop
