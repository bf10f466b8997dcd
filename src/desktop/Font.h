// Font.h - the game's font: found through fontconfig, baked with stb_truetype
// into a signed-distance atlas, so world labels stay sharp at any size and
// get an outline for free.
#pragma once

#include <glm/vec2.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace zo::desktop {

// The file fontconfig picks for a pattern ("DejaVu Sans:bold"); "" when none.
std::string findFontFile(const std::string& pattern);

// One glyph's quad; positions in line heights (y up), texture coordinates 0..1.
struct GlyphQuad {
    glm::vec2 min, max;
    glm::vec2 uvMin, uvMax;
};

class SdfFont {
public:
    // Bakes printable ASCII and Latin-1 from a TrueType file; false and a reason on failure.
    bool load(const std::string& file, std::string* error);
    bool loaded() const { return !glyphs_.empty(); }

    // One byte per texel, 0.5 on the glyph's edge; empty after releaseAtlas().
    const std::vector<unsigned char>& atlas() const { return atlas_; }
    int atlasWidth() const { return width_; }
    int atlasHeight() const { return height_; }
    // Frees the texels once a texture holds them; layout keeps working.
    void releaseAtlas() { std::vector<unsigned char>().swap(atlas_); }
    // The TrueType file's bytes, for others drawing the same face.
    const std::vector<unsigned char>& face() const { return file_; }
    // How far, in line heights, the distance field reaches past an edge.
    float fieldReach() const { return reach_; }

    // Appends the quads of UTF-8 text, lines centred on the origin, one line
    // high per line; returns the size of the block in line heights.
    glm::vec2 layout(std::string_view text, std::vector<GlyphQuad>& out) const;
    // The width of one line of text in line heights.
    float lineWidth(std::string_view line) const;

private:
    struct Glyph {
        int codepoint = 0;
        glm::vec2 offset{0.0f}, size{0.0f};  // quad, in pixels from the pen (y up)
        glm::vec2 uvMin{0.0f}, uvMax{0.0f};
        float advance = 0.0f;
    };
    const Glyph* glyph(int codepoint) const;
    float kern(int a, int b) const;

    std::vector<unsigned char> file_;
    std::vector<unsigned char> info_;  // stbtt_fontinfo, kept opaque here
    std::vector<Glyph> glyphs_;        // indexed by codepoint - 32
    std::vector<unsigned char> atlas_;
    int width_ = 0, height_ = 0;
    float scale_ = 1.0f;       // font units to pixels
    float lineHeight_ = 1.0f;  // pixels
    float ascent_ = 0.0f;      // pixels
    float reach_ = 0.0f;
};

// Decodes the next UTF-8 code point of s at i (advancing i); '?' for a bad byte.
int nextCodepoint(std::string_view s, std::size_t& i);

}  // namespace zo::desktop
