// UiFonts.h - Dear ImGui's font atlas for the UI and the inspector: either
// rasterised from the faces at start, or read from the file the build made
// of the same faces (zo-font-atlas), which spares the rasterising. The file
// is used only when it was made from the very bytes of the faces the game
// finds, with the same sizes, by the same Dear ImGui.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ImFontAtlas;

namespace zo::desktop {

// One font of the atlas: a face's bytes at a size in pixels, rasterised
// oversampleH times wider for sub-pixel placement.
struct UiFontSource {
    const std::vector<unsigned char>* face = nullptr;
    float size = 0.0f;
    int oversampleH = 1;
};

// The game's fonts in atlas order: the inspector's face at 15 px (when
// there is one), then the UI's face at UiDraw's sizes (when there is one).
std::vector<UiFontSource> uiFontSources(const std::vector<unsigned char>* inspector,
                                        const std::vector<unsigned char>* ui);

// Adds the sources to an empty atlas and rasterises it; the faces must live
// until this returns. False when a face is not a font Dear ImGui can read.
bool buildUiAtlas(ImFontAtlas& atlas, const std::vector<UiFontSource>& sources);

// Writes a built atlas for a later readUiAtlas(); false and a reason on failure.
bool saveUiAtlas(ImFontAtlas& atlas, const std::vector<UiFontSource>& sources, const std::string& file,
                 std::string* error);

// Fills an empty atlas from the file, as buildUiAtlas() would have left it
// (its texels in TexPixelsAlpha8, the fonts ready to draw). False and why
// when the file is missing, damaged, or made from other sources; the atlas
// is left empty then.
bool readUiAtlas(ImFontAtlas& atlas, const std::vector<UiFontSource>& sources, const std::string& file,
                 std::string* why);

// The atlas file the build made for the game's faces: beside the program,
// or in <prefix>/share/zo-game when installed; "" when there is none.
std::string bakedUiAtlasFile();

}  // namespace zo::desktop
