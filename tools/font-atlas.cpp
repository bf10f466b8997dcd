// font-atlas.cpp - zo-font-atlas OUT [FONT]: bakes the labels' distance-field
// atlas once, at build time, so the window and the page read it at start
// instead of baking it. FONT defaults to the face the game asks fontconfig
// for; the game checks that the file was baked from the face it finds.
#include "desktop/Font.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: zo-font-atlas OUT [FONT]\n");
        return 2;
    }
    const std::string font = argc == 3 ? argv[2] : zo::desktop::findFontFile("DejaVu Sans:bold");
    if (font.empty()) {
        std::fprintf(stderr, "zo-font-atlas: fontconfig finds no \"DejaVu Sans:bold\" (install fonts-dejavu-core)\n");
        return 1;
    }
    zo::desktop::SdfFont f;
    std::string error;
    if (!f.load(font, "", &error) || !f.saveAtlas(argv[1], &error)) {
        std::fprintf(stderr, "zo-font-atlas: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
