// Font.h - the game's font: found through fontconfig, baked with stb_truetype
// into a signed-distance atlas, so world labels stay sharp at any size and
// get an outline for free. The atlas is baked once at build time
// (zo-font-atlas) and read at start; baked at start when that file is
// missing or was made from other bytes of the face.
#pragma once

#include <glm/vec2.hpp>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zo::desktop {

// The file fontconfig picks for each pattern ("DejaVu Sans:bold"; "" when
// none), then fontconfig's memory freed (no lookup may run meanwhile).
std::vector<std::string> findFontFiles(const std::vector<std::string>& patterns);

// The atlas file the build made for the labels' face ("DejaVu Sans:bold"):
// beside the program, or in <prefix>/share/zo-game when installed; "" when
// there is none.
std::string bakedAtlasFile();
// A file of that name the build made: beside the program, or in
// <prefix>/share/zo-game when installed; "" when there is none.
std::string bakedFile(const std::string& name);

// A hash of a face's bytes (FNV-1a over 8-byte words): with its size, names
// the face an atlas file was made from.
std::uint64_t faceHash(const std::vector<unsigned char>& bytes);
// Reads a whole file; false when it cannot be read or is empty.
bool readWholeFile(const std::string& path, std::vector<unsigned char>& out);

// The atlas files' fields, in the machine's byte order (x86 and WebAssembly are both little-endian).
struct BytesOut {
    std::vector<unsigned char> out;
    template <class T> void put(T v) {
        unsigned char b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        out.insert(out.end(), b, b + sizeof(T));
    }
};
struct BytesIn {
    const std::vector<unsigned char>& in;
    std::size_t at = 0;
    bool has(std::size_t n) const { return in.size() - at >= n; }
    template <class T> T get() {
        T v{};
        std::memcpy(&v, in.data() + at, sizeof(T));
        at += sizeof(T);
        return v;
    }
};

// The atlas files' texels: a run of up to 64 bytes of 0 or of 255 as one
// byte, other bytes as counted literals (the texels are mostly blank or
// full: the page's files are a third of the size so, and compress as well).
void packRuns(const unsigned char* data, std::size_t n, std::vector<unsigned char>& out);
// Unpacks runs from in at `at` into exactly n bytes of out, moving `at` past
// them; false when the runs are damaged or make other than n bytes.
bool unpackRuns(const std::vector<unsigned char>& in, std::size_t& at, unsigned char* out, std::size_t n);

// One glyph's quad; positions in line heights (y up), texture coordinates 0..1.
struct GlyphQuad {
    glm::vec2 min, max;
    glm::vec2 uvMin, uvMax;
};

class SdfFont {
public:
    // Printable ASCII and Latin-1 of a TrueType file: read from atlasFile
    // when it holds this face's atlas, else baked now ("" bakes). False and
    // a reason when the face cannot be used.
    bool load(const std::string& file, const std::string& atlasFile, std::string* error);
    bool load(const std::string& file, std::string* error) { return load(file, bakedAtlasFile(), error); }
    bool loaded() const { return !glyphs_.empty(); }
    // Why the atlas file was not used ("" when it was, or none was given).
    const std::string& atlasNote() const { return atlasNote_; }
    bool fromAtlasFile() const { return fromAtlasFile_; }
    // Writes the glyphs and texels for a later load(); false and a reason on failure.
    bool saveAtlas(const std::string& file, std::string* error) const;

    // One byte per texel, 0.5 on the glyph's edge; empty after releaseAtlas().
    const std::vector<unsigned char>& atlas() const { return atlas_; }
    int atlasWidth() const { return width_; }
    int atlasHeight() const { return height_; }
    // Frees the texels once a texture holds them; layout keeps working.
    void releaseAtlas() { std::vector<unsigned char>().swap(atlas_); }
    // The TrueType file's bytes, for others drawing the same face; empty
    // after releaseFace().
    const std::vector<unsigned char>& face() const { return file_; }
    // Frees the TrueType file once the others have drawn from it, when the
    // atlas file gave the kerning too (a baked font keeps reading it).
    void releaseFace();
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
    void bake();
    std::vector<std::pair<std::uint16_t, float>> kerningTable() const;
    bool readAtlas(const std::string& atlasFile, std::string* why);

    std::vector<unsigned char> file_;
    std::vector<unsigned char> info_;  // stbtt_fontinfo, kept opaque here
    std::vector<Glyph> glyphs_;        // indexed by codepoint - 32
    std::vector<unsigned char> atlas_;
    // Pairs that kern, by (a - 32) * 224 + (b - 32), sorted; pixels.
    std::vector<std::pair<std::uint16_t, float>> kerning_;
    int width_ = 0, height_ = 0;
    float scale_ = 1.0f;       // font units to pixels
    float lineHeight_ = 1.0f;  // pixels
    float ascent_ = 0.0f;      // pixels
    float reach_ = 0.0f;
    std::string atlasNote_;
    bool fromAtlasFile_ = false;
};

// Decodes the next UTF-8 code point of s at i (advancing i); '?' for a bad byte.
int nextCodepoint(std::string_view s, std::size_t& i);

// A TrueType face's ascent, descent and line gap in font units, from its
// hhea table as stb_truetype reads them; false for a collection, a face
// without the table or one cut short.
bool verticalMetrics(const std::vector<unsigned char>& face, int* ascent, int* descent, int* gap);

}  // namespace zo::desktop
