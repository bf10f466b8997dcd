// font-atlas.cpp - zo-font-atlas LABELS UI [BOLD [REGULAR]]: bakes the
// labels' distance-field atlas and Dear ImGui's atlas of the UI's and the
// inspector's fonts once, at build time, so the window and the page read
// them at start instead of rasterising. The faces default to the ones the
// game asks fontconfig for (REGULAR defaults to BOLD when BOLD is given, as
// on the page); the game checks that the files were made from the faces it
// finds.
#include "desktop/Font.h"
#include "desktop/UiFonts.h"

#include <imgui.h>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace zo::desktop;
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr, "usage: zo-font-atlas LABELS UI [BOLD [REGULAR]]\n");
        return 2;
    }
    std::vector<std::string> fonts;
    if (argc >= 4)
        fonts = {argv[3], argc == 5 ? argv[4] : argv[3]};
    else
        fonts = findFontFiles({"DejaVu Sans:bold", "DejaVu Sans"});
    if (fonts[0].empty() || fonts[1].empty()) {
        std::fprintf(stderr, "zo-font-atlas: fontconfig finds no \"DejaVu Sans:bold\" or \"DejaVu Sans\" (install fonts-dejavu-core)\n");
        return 1;
    }
    SdfFont labels;
    std::string error;
    if (!labels.load(fonts[0], "", &error) || !labels.saveAtlas(argv[1], &error)) {
        std::fprintf(stderr, "zo-font-atlas: %s\n", error.c_str());
        return 1;
    }
    std::vector<unsigned char> regular;
    if (fonts[1] != fonts[0] && !readWholeFile(fonts[1], regular)) {
        std::fprintf(stderr, "zo-font-atlas: %s: cannot read the font\n", fonts[1].c_str());
        return 1;
    }
    const std::vector<UiFontSource> sources = uiFontSources(fonts[1] == fonts[0] ? &labels.face() : &regular, &labels.face());
    ImFontAtlas atlas;
    if (!buildUiAtlas(atlas, sources)) {
        std::fprintf(stderr, "zo-font-atlas: Dear ImGui cannot read %s or %s\n", fonts[0].c_str(), fonts[1].c_str());
        return 1;
    }
    if (!saveUiAtlas(atlas, sources, argv[2], &error)) {
        std::fprintf(stderr, "zo-font-atlas: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
