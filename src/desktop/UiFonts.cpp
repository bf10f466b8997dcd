// UiFonts.cpp - Dear ImGui's atlas built, written and read back.
#include "desktop/UiFonts.h"

#include "desktop/Font.h"
#include "desktop/UiDraw.h"
#include "engine/Files.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

namespace zo::desktop {

// The build may compile the desktop's files as one unit: these names are
// kept apart from Font.cpp's.
namespace {

// Makes Dear ImGui's font atlas from a list of sources, by rasterising the faces or by loading a
// file saved from an earlier build. The list comes from uiFontSources and its order is the order
// of the atlas's fonts, so builder, writer and reader must be given the same list. The glyphs'
// texel rectangles are not stored in the file: writer and reader both derive them from the glyphs'
// texture coordinates through addGlyphRects, and must visit fonts and glyphs in the same order.
// The reader collects everything in local records and changes the atlas after the last check, so a
// refused file leaves it ready for buildUiAtlas.
constexpr float kInspectorSize = 15.0f;
constexpr int kInspectorOversampleH = 3;  // Dear ImGui's default

// The file, little-endian: a header naming Dear ImGui's version and the
// sources (each face's size and hash, the size and oversampling), the
// texture's size, its white texel and line texture coordinates, the
// rectangle of what is not a glyph (the white texel, lines, cursors), then
// per font its metrics and glyphs, then the texels: each glyph's rectangle
// row by row, in the order of the glyphs, then that other rectangle, packed
// in runs (packRuns); the rest of the texture is blank. Compressed, as the
// page is downloaded, the glyphs one after the other take an eighth less
// than the texture's rows.
constexpr char kUiMagic[8] = {'Z', 'O', 'U', 'I', 'A', 'T', 'L', '3'};
// The magic, then four 32-bit values: Dear ImGui's version, the size of ImWchar, the number of
// line coordinates and the number of sources, 24 bytes in all. These sizes must follow the put and
// get calls below, because the reader checks a whole block's length once and then reads its
// fields.
constexpr std::size_t kUiHeaderBytes = 8 + 4 * 4;
constexpr std::size_t kUiSourceBytes = 8 + 8 + 4 + 4;
constexpr int kUiLineUvs = IM_DRAWLIST_TEX_LINES_WIDTH_MAX + 1;
// Width and height, the white texel's two coordinates, four floats for each line entry, and the
// corners of the rectangle of other texels.
constexpr std::size_t kUiAtlasBytes = 4 * 2 + 4 * 2 + std::size_t{kUiLineUvs} * 4 * 4 + 4 * 4;
constexpr std::size_t kUiFontBytes = 4 * 3 + 4 * 3 + 4 + 4;
// Codepoint, flags and nine floats: 44 bytes, so 100 glyphs need 4400 bytes of file.
constexpr std::size_t kUiGlyphBytes = 4 + 4 + 4 * 9;
// Limits what a file can make the reader allocate, and keeps coordinates within the 16 bits each
// has in addGlyphRects' key.
constexpr int kUiMaxSide = 8192;
constexpr int kUiMaxGlyphs = 0xFFFE;  // Dear ImGui indexes glyphs in 16 bits

// Half open: x1 and y1 lie one past the last texel, and the default is an empty rectangle. area()
// needs x1 >= x0 and y1 >= y0, as a negative side would turn into a huge unsigned number.
struct TexRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::size_t area() const { return static_cast<std::size_t>(x1 - x0) * static_cast<std::size_t>(y1 - y0); }
};

// Appends the texels' rectangles of the glyphs not already there; their
// texture coordinates are within 0..1.
void addGlyphRects(const ImFontGlyph* begin, const ImFontGlyph* end, int w, int h, std::set<std::uint64_t>& seen,
                   std::vector<TexRect>& out) {
    const auto fw = static_cast<float>(w), fh = static_cast<float>(h);
    for (const ImFontGlyph* g = begin; g != end; ++g) {
        // Rounded, not truncated: a coordinate stored as 7/300 and multiplied by 300 can come out
        // just below 7, and truncating would shift the rectangle by a texel. The min and max put
        // the corners in order whichever way round the glyph has them.
        const TexRect r{static_cast<int>(std::lround(std::min(g->U0, g->U1) * fw)),
                        static_cast<int>(std::lround(std::min(g->V0, g->V1) * fh)),
                        static_cast<int>(std::lround(std::max(g->U0, g->U1) * fw)),
                        static_cast<int>(std::lround(std::max(g->V0, g->V1) * fh))};
        // A glyph without area, such as a blank one, has no texels to store.
        if (r.x1 <= r.x0 || r.y1 <= r.y0) continue;
        // Four 16-bit fields make one key: corners 3, 5, 11, 17 become 3 + (5 << 16) + (11 << 32)
        // + (17 << 48). Glyphs that share a rectangle, in one font or across several, thus have
        // their texels stored once, at the first one's place in the order.
        const std::uint64_t key = static_cast<std::uint64_t>(r.x0) | static_cast<std::uint64_t>(r.y0) << 16 |
                                  static_cast<std::uint64_t>(r.x1) << 32 | static_cast<std::uint64_t>(r.y1) << 48;
        if (seen.insert(key).second) out.push_back(r);
    }
}

bool allFinite(std::initializer_list<float> values) {
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}
// NaN fails both comparisons and is refused too, so coordinates that pass can be scaled and
// rounded to texels within the texture.
bool allUnit(std::initializer_list<float> values) {
    return std::all_of(values.begin(), values.end(), [](float v) { return v >= 0.0f && v <= 1.0f; });
}

}  // namespace

// A null or empty face adds nothing, so the list may be empty. The inspector's font comes first,
// which puts the UI's sizes at index 1 when it is there and at 0 otherwise; Window passes that
// index to UiDraw::useFonts. The entries point at the caller's vectors, which must outlive the
// list's use.
std::vector<UiFontSource> uiFontSources(const std::vector<unsigned char>* inspector,
                                        const std::vector<unsigned char>* ui) {
    std::vector<UiFontSource> out;
    if (inspector && !inspector->empty()) out.push_back({inspector, kInspectorSize, kInspectorOversampleH});
    if (ui && !ui->empty())
        for (float size : UiDraw::kFontSizes)
            // Sub-pixel steps only show on small text; oversampling the big
            // sizes would make the atlas, and its texture, several times larger.
            out.push_back({ui, size, size < 40.0f ? 2 : 1});
    return out;
}

// With no sources at all, Dear ImGui adds its own default font while building, so the atlas can
// still be drawn with.
bool buildUiAtlas(ImFontAtlas& atlas, const std::vector<UiFontSource>& sources) {
    // Rows past the last glyph would be texture memory drawn from nothing.
    atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    for (const UiFontSource& s : sources) {
        ImFontConfig cfg;
        // Otherwise the atlas would free memory that belongs to the caller's vector.
        cfg.FontDataOwnedByAtlas = false;  // the caller keeps the bytes until the atlas is built
        cfg.OversampleH = s.oversampleH;
        cfg.OversampleV = 1;
        auto* data = const_cast<unsigned char*>(s.face->data());  // ImGui only reads it
        if (!atlas.AddFontFromMemoryTTF(data, static_cast<int>(s.face->size()), s.size, &cfg)) {
            // Drops the fonts added so far, so that a failure does not leave half a list behind.
            atlas.Clear();
            return false;
        }
    }
    // Rasterised now, not during the first frame; the faces are not needed after that.
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // Asking for the pixels is what makes Dear ImGui build the atlas.
    atlas.GetTexDataAsAlpha8(&pixels, &w, &h);
    // Drops the font configurations, whose pointers lead into the faces; the caller may free those
    // afterwards. The glyphs and texels stay.
    atlas.ClearInputData();
    return pixels != nullptr;
}

bool saveUiAtlas(ImFontAtlas& atlas, const std::vector<UiFontSource>& sources, const std::string& file,
                 std::string* error) {
    // The texels must still be in memory, so saving has to come before they are freed. The reader
    // pairs fonts with sources by index, hence the equal counts.
    if (!atlas.TexPixelsAlpha8 || atlas.Fonts.Size != static_cast<int>(sources.size()) || sources.empty()) {
        *error = file + ": no atlas of these fonts to write";
        return false;
    }
    BytesOut w;
    w.out.assign(kUiMagic, kUiMagic + sizeof kUiMagic);
    w.put<std::uint32_t>(IMGUI_VERSION_NUM);
    w.put<std::uint32_t>(sizeof(ImWchar));
    w.put<std::uint32_t>(kUiLineUvs);
    w.put<std::int32_t>(static_cast<std::int32_t>(sources.size()));
    for (const UiFontSource& s : sources) {
        w.put<std::uint64_t>(s.face->size());
        w.put<std::uint64_t>(faceHash(*s.face));
        w.put<float>(s.size);
        w.put<std::int32_t>(s.oversampleH);
    }
    const int tw = atlas.TexWidth, th = atlas.TexHeight;
    const unsigned char* tex = atlas.TexPixelsAlpha8;
    std::vector<TexRect> rects;
    std::set<std::uint64_t> seen;
    // One set serves all fonts, as the reader's does; a set per font would store shared rectangles
    // twice and put the two sides out of step.
    for (const ImFont* f : atlas.Fonts) addGlyphRects(f->Glyphs.begin(), f->Glyphs.end(), tw, th, seen, rects);
    // What the glyphs leave out is Dear ImGui's own drawing: kept as one rectangle around it.
    std::vector<bool> inGlyph(static_cast<std::size_t>(tw) * static_cast<std::size_t>(th), false);
    for (const TexRect& r : rects)
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x) inGlyph[static_cast<std::size_t>(y) * static_cast<std::size_t>(tw) + static_cast<std::size_t>(x)] = true;
    // Starts inside out, so the first texel found sets all four sides. Texels at (2, 0) and (27,
    // 4) give the corners 2, 0, 28, 5.
    TexRect rest{tw, th, 0, 0};
    for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(tw) + static_cast<std::size_t>(x);
            // Blank texels need no storing, since the reader starts from a zeroed texture.
            if (tex[i] == 0 || inGlyph[i]) continue;
            rest = {std::min(rest.x0, x), std::min(rest.y0, y), std::max(rest.x1, x + 1), std::max(rest.y1, y + 1)};
        }
    // Nothing was found: the inside-out start becomes an empty rectangle, which the reader
    // accepts.
    if (rest.x1 <= rest.x0) rest = {};
    w.put<std::int32_t>(tw);
    w.put<std::int32_t>(th);
    w.put<float>(atlas.TexUvWhitePixel.x);
    w.put<float>(atlas.TexUvWhitePixel.y);
    for (const ImVec4& uv : atlas.TexUvLines)
        for (float f : {uv.x, uv.y, uv.z, uv.w}) w.put<float>(f);
    for (int v : {rest.x0, rest.y0, rest.x1, rest.y1}) w.put<std::int32_t>(v);
    // Last in the list, and left out when empty, exactly as the reader does it. It may overlap
    // glyphs; those texels are then stored twice with the same values, so the copying order does
    // not matter.
    if (rest.area() > 0) rects.push_back(rest);
    for (const ImFont* f : atlas.Fonts) {
        for (float v : {f->FontSize, f->Ascent, f->Descent}) w.put<float>(v);
        for (ImWchar c : {f->FallbackChar, f->EllipsisChar, f->DotChar}) w.put<std::uint32_t>(c);
        w.put<std::int32_t>(f->MetricsTotalSurface);
        w.put<std::int32_t>(f->Glyphs.Size);
        for (const ImFontGlyph& g : f->Glyphs) {
            w.put<std::uint32_t>(g.Codepoint);
            // Bit 0 is Colored and bit 1 Visible: a plain visible glyph has 2, and the reader
            // refuses anything above 3.
            w.put<std::uint32_t>((g.Colored ? 1u : 0u) | (g.Visible ? 2u : 0u));
            for (float v : {g.AdvanceX, g.X0, g.Y0, g.X1, g.Y1, g.U0, g.V0, g.U1, g.V1}) w.put<float>(v);
        }
    }
    // The rectangles' rows laid end to end without positions or separators, which is why the order
    // of rects must be the same on both sides.
    std::vector<unsigned char> stream;
    for (const TexRect& r : rects)
        for (int y = r.y0; y < r.y1; ++y) {
            const unsigned char* row = tex + static_cast<std::size_t>(y) * static_cast<std::size_t>(tw);
            stream.insert(stream.end(), row + r.x0, row + r.x1);
        }
    packRuns(stream.data(), stream.size(), w.out);
    return engine::writeWholeFile(file, w.out.data(), w.out.size(), error);
}

// The file comes from outside: every size, count and number is checked
// before anything of it reaches the atlas.
bool readUiAtlas(ImFontAtlas& atlas, const std::vector<UiFontSource>& sources, const std::string& file,
                 std::string* why) {
    std::vector<unsigned char> bytes;
    if (!readWholeFile(file, bytes)) {
        *why = "cannot read it";
        return false;
    }
    BytesIn r{bytes};
    // The length is checked first, so that comparing the magic cannot run past a short file.
    if (!r.has(kUiHeaderBytes) || std::memcmp(bytes.data(), kUiMagic, sizeof kUiMagic) != 0) {
        *why = "not a UI atlas of this game";
        return false;
    }
    r.at = sizeof kUiMagic;
    const auto version = r.get<std::uint32_t>();
    const auto wcharSize = r.get<std::uint32_t>();
    const auto lineUvs = r.get<std::uint32_t>();
    const auto count = r.get<std::int32_t>();
    // The count of line coordinates must match because the sizes below and the array they are read
    // into are fixed by it.
    if (version != IMGUI_VERSION_NUM || wcharSize != sizeof(ImWchar) || lineUvs != kUiLineUvs) {
        *why = "made by another version of Dear ImGui (" + std::to_string(version) + ")";
        return false;
    }
    // Covers the source records and the atlas block together, so the reads up to the first font
    // need no further length check.
    if (count != static_cast<std::int32_t>(sources.size()) || sources.empty() ||
        !r.has(sources.size() * kUiSourceBytes + kUiAtlasBytes)) {
        *why = "made from other fonts";
        return false;
    }
    // The sources share faces: each face is hashed once.
    std::vector<std::pair<const std::vector<unsigned char>*, std::uint64_t>> hashes;
    // Looks faces up by address, not content: the UI's sizes all point at one vector, so its bytes
    // are hashed for the first of them and the result is reused.
    auto hashOf = [&hashes](const std::vector<unsigned char>* face) {
        for (const auto& [f, h] : hashes)
            if (f == face) return h;
        hashes.emplace_back(face, faceHash(*face));
        return hashes.back().second;
    };
    for (const UiFontSource& s : sources) {
        const auto faceSize = r.get<std::uint64_t>();
        const auto hash = r.get<std::uint64_t>();
        const auto size = r.get<float>();
        const auto oversample = r.get<std::int32_t>();
        // Exact comparison of floats works here, as the size was written and read back without any
        // arithmetic.
        if (size != s.size || oversample != s.oversampleH) {
            *why = "made from other fonts";
            return false;
        }
        // A different length settles it without hashing the face.
        if (faceSize != s.face->size() || hash != hashOf(s.face)) {
            *why = "made from another version of the face";
            return false;
        }
    }
    const auto width = r.get<std::int32_t>();
    const auto height = r.get<std::int32_t>();
    if (width < 1 || width > kUiMaxSide || height < 1 || height > kUiMaxSide) {
        *why = "bad atlas size " + std::to_string(width) + " x " + std::to_string(height);
        return false;
    }
    // Braces matter: a braced list is evaluated from left to right, so x is read before y.
    // Arguments in parentheses would have no such order. The same holds for the lines below.
    const ImVec2 white{r.get<float>(), r.get<float>()};
    ImVec4 lines[kUiLineUvs];
    for (ImVec4& uv : lines) uv = {r.get<float>(), r.get<float>(), r.get<float>(), r.get<float>()};
    if (!allUnit({white.x, white.y}) ||
        !std::all_of(std::begin(lines), std::end(lines), [](const ImVec4& v) { return allUnit({v.x, v.y, v.z, v.w}); })) {
        *why = "bad texture coordinates of the white texel or the lines";
        return false;
    }
    TexRect rest;
    rest.x0 = r.get<std::int32_t>();
    rest.y0 = r.get<std::int32_t>();
    rest.x1 = r.get<std::int32_t>();
    rest.y1 = r.get<std::int32_t>();
    // Equal sides are allowed, as that is how an empty rectangle is written. Reversed or outlying
    // corners would break area() and make the copying below write outside the texture.
    if (rest.x0 < 0 || rest.y0 < 0 || rest.x1 < rest.x0 || rest.y1 < rest.y0 || rest.x1 > width || rest.y1 > height) {
        *why = "bad rectangle of the texture's other texels";
        return false;
    }
    // Holds a font until the whole file has passed, so an error in a later font does not leave
    // earlier ones in the atlas.
    struct FontRecord {
        float size, ascent, descent;
        ImWchar fallback, ellipsis, dot;
        int surface;
        std::vector<ImFontGlyph> glyphs;
    };
    std::vector<FontRecord> fonts(sources.size());
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        FontRecord& f = fonts[i];
        const std::string which = "font " + std::to_string(i);
        if (!r.has(kUiFontBytes)) {
            *why = "cut short in " + which;
            return false;
        }
        f.size = r.get<float>();
        f.ascent = r.get<float>();
        f.descent = r.get<float>();
        // Read at full width so the range can be checked before narrowing: with a 16-bit ImWchar,
        // 65536 would turn into 0 in the cast.
        std::uint32_t chars[3];
        for (std::uint32_t& c : chars) c = r.get<std::uint32_t>();
        f.surface = r.get<std::int32_t>();
        const auto glyphs = r.get<std::int32_t>();
        if (!allFinite({f.size, f.ascent, f.descent}) || f.size <= 0.0f ||
            std::any_of(std::begin(chars), std::end(chars), [](std::uint32_t c) { return c > ImWchar(-1); })) {
            *why = "bad metrics of " + which;
            return false;
        }
        f.fallback = static_cast<ImWchar>(chars[0]);
        f.ellipsis = static_cast<ImWchar>(chars[1]);
        f.dot = static_cast<ImWchar>(chars[2]);
        // Must precede the cast to an unsigned size, which would make a negative count enormous.
        if (glyphs < 1 || glyphs > kUiMaxGlyphs) {
            *why = "bad count of glyphs " + std::to_string(glyphs) + " in " + which;
            return false;
        }
        // Checked before the resize, so a damaged count cannot allocate for more glyphs than the
        // file has bytes for.
        if (!r.has(static_cast<std::size_t>(glyphs) * kUiGlyphBytes)) {
            *why = "cut short in " + which;
            return false;
        }
        f.glyphs.resize(static_cast<std::size_t>(glyphs));
        bool fallbackThere = false;
        for (ImFontGlyph& g : f.glyphs) {
            const auto cp = r.get<std::uint32_t>();
            const auto flags = r.get<std::uint32_t>();
            float v[9];
            for (float& x : v) x = r.get<float>();
            // The advance and corners are in pixels and may be negative, so they need only be
            // finite; the texture coordinates must lie within 0..1 because rectangles are made
            // from them.
            if (cp > IM_UNICODE_CODEPOINT_MAX || flags > 3u || !allFinite({v[0], v[1], v[2], v[3], v[4]}) ||
                !allUnit({v[5], v[6], v[7], v[8]})) {
                *why = "bad glyph " + std::to_string(&g - f.glyphs.data()) + " in " + which;
                return false;
            }
            g.Codepoint = cp;
            g.Colored = flags & 1u;
            g.Visible = (flags >> 1) & 1u;
            g.AdvanceX = v[0];
            g.X0 = v[1];
            g.Y0 = v[2];
            g.X1 = v[3];
            g.Y1 = v[4];
            g.U0 = v[5];
            g.V0 = v[6];
            g.U1 = v[7];
            g.V1 = v[8];
            fallbackThere = fallbackThere || cp == f.fallback;
        }
        // Characters the font lacks are drawn with the fallback's glyph, so the font has to
        // contain it.
        if (!fallbackThere) {
            *why = "no glyph for the fallback character in " + which;
            return false;
        }
    }
    // Repeats the writer's steps on the glyphs just read, which gives the same rectangles in the
    // same order.
    std::vector<TexRect> rects;
    std::set<std::uint64_t> seen;
    for (const FontRecord& f : fonts)
        addGlyphRects(f.glyphs.data(), f.glyphs.data() + f.glyphs.size(), width, height, seen, rects);
    if (rest.area() > 0) rects.push_back(rest);
    std::size_t stored = 0;
    for (const TexRect& t : rects) stored += t.area();
    std::vector<unsigned char> stream(stored);
    std::size_t at = r.at;
    // The runs must yield exactly the expected number of texels and end at the file's last byte,
    // so both a file cut short and one with bytes left over are refused.
    if (!unpackRuns(bytes, at, stream.data(), stored) || at != bytes.size()) {
        *why = "the texels' runs do not fill the glyphs' rectangles (" + std::to_string(stored) + " texels)";
        return false;
    }

    // All checked: the atlas as its build leaves it, the faces' data cleared.
    atlas.Clear();
    for (FontRecord& rec : fonts) {
        // Allocated through Dear ImGui because the atlas owns its fonts and deletes them the same
        // way.
        auto* font = IM_NEW(ImFont);
        font->ContainerAtlas = &atlas;
        font->FontSize = rec.size;
        font->Ascent = rec.ascent;
        font->Descent = rec.descent;
        font->FallbackChar = rec.fallback;
        font->EllipsisChar = rec.ellipsis;
        font->DotChar = rec.dot;
        font->MetricsTotalSurface = rec.surface;
        font->Glyphs.resize(static_cast<int>(rec.glyphs.size()));
        std::copy(rec.glyphs.begin(), rec.glyphs.end(), font->Glyphs.begin());
        // Has to follow the glyphs and the special characters, from which it builds the index by
        // codepoint and the fallback.
        font->BuildLookupTable();
        atlas.Fonts.push_back(font);
    }
    atlas.TexWidth = width;
    atlas.TexHeight = height;
    atlas.TexUvScale = ImVec2(1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height));
    atlas.TexUvWhitePixel = white;
    std::copy(std::begin(lines), std::end(lines), atlas.TexUvLines);
    const std::size_t texels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // From Dear ImGui's allocator, since the atlas frees its texels with it.
    atlas.TexPixelsAlpha8 = static_cast<unsigned char*>(IM_ALLOC(texels));
    std::memset(atlas.TexPixelsAlpha8, 0, texels);
    const unsigned char* from = stream.data();
    // Undoes the writer's loop: a rectangle with corners 3, 5, 11, 17 takes 12 rows of 8 bytes, 96
    // in all, and in a texture 512 wide its first row goes to offset 5 * 512 + 3 = 2563.
    for (const TexRect& t : rects)
        for (int y = t.y0; y < t.y1; ++y) {
            const auto n = static_cast<std::size_t>(t.x1 - t.x0);
            std::memcpy(atlas.TexPixelsAlpha8 + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(t.x0), from, n);
            from += n;
        }
    // Marks the atlas as built; it has no font sources here from which Dear ImGui could build it.
    atlas.TexReady = true;
    return true;
}

#ifdef __EMSCRIPTEN__
// A fixed path in the page's virtual file system, returned without looking whether the file is
// there. If it is not, readUiAtlas fails and Window::loadFonts rasterises the faces.
std::string bakedUiAtlasFile() { return "/fonts/ui.atlas"; }
#else
// Window::loadFonts takes an empty name to mean there is no such file and goes straight to
// rasterising, without noting any trouble.
std::string bakedUiAtlasFile() { return bakedFile("zo-game-ui.atlas"); }
#endif

}  // namespace zo::desktop
