// Font.cpp - fontconfig look-up and the distance-field atlas.
#include "desktop/Font.h"

#include "engine/Files.h"

#ifndef __EMSCRIPTEN__
#include <fontconfig/fontconfig.h>
#endif
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace zo::desktop {

namespace {
// Finds font files, turns a face into a distance-field atlas and lays text out with it.
// SdfFont::load() reads the face and first tries a baked atlas through readAtlas(); when that is
// refused, bake() draws the glyphs with stb_truetype. saveAtlas() writes what readAtlas() accepts,
// so the field order, the row differences and the run packing must change on both sides together.
// Glyph metrics are kept in atlas pixels, and lineWidth() and layout() divide by lineHeight_ to
// answer in line heights. kern() uses the table from the atlas file if there is one and otherwise
// asks the face, which must then stay in memory.
constexpr float kPixelHeight = 48.0f;  // glyph size in the atlas
constexpr int kPadding = 6;            // texels of field around each glyph
constexpr int kFirst = 32, kLast = 255;

// The atlas file, little-endian: a header naming the face it was baked from
// (its size and faceHash()), the bake's parameters and the count of
// kerning pairs, then one record a code point, the kerning pairs, then the
// texels row by row, each row but the first as its difference from the row
// above (a distance field changes slowly: the page's download, compressed,
// is a third smaller so), packed in runs (packRuns).
constexpr char kMagic[8] = {'Z', 'O', 'S', 'D', 'F', 'A', 'T', '5'};
// 52 bytes: the magic, the face's size and hash, then seven four-byte fields. It must match what
// saveAtlas() puts, since readAtlas() works out from it where the records end.
constexpr std::size_t kHeaderBytes = 8 + 8 + 8 + 4 * 7;
// The code point and nine floats.
constexpr std::size_t kGlyphBytes = 4 * 10;
constexpr std::size_t kKernBytes = 2 + 4;
// 224 slots, the unused control codes included, so a slot's index is the code point less kFirst.
constexpr int kCount = kLast - kFirst + 1;
// Bounds what a file can make readAtlas() allocate: 4096 x 4096 one-byte texels are 16 MiB.
constexpr int kMaxSide = 4096;

}  // namespace

// saveAtlas() stores this and readAtlas() compares it, so a change to the steps makes earlier
// atlas files count as baked from another face. Ten bytes take one step for the first eight and
// two for the rest.
std::uint64_t faceHash(const std::vector<unsigned char>& bytes) {
    // FNV-1a over eight bytes at a time: a byte at a time took the page
    // several milliseconds a face.
    std::uint64_t h = 14695981039346656037ull;
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, bytes.data() + i, 8);
        h = (h ^ w) * 1099511628211ull;
    }
    for (; i < bytes.size(); ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}

// A code byte: 0x00-0x7F, that many plus one literal bytes follow;
// 0x80-0xBF, a run of (code & 0x3F) + 1 zeros; 0xC0-0xFF, of 255s.
void packRuns(const unsigned char* data, std::size_t n, std::vector<unsigned char>& out) {
    // A lone 0 or 255 stays among the literals, where it costs one byte and does not split them.
    // So 0 0 0 7 255 packs to 0x82, 0x01, 7, 255.
    auto runAt = [&](std::size_t i) { return (data[i] == 0 || data[i] == 255) && i + 1 < n && data[i + 1] == data[i]; };
    std::size_t i = 0;
    while (i < n) {
        if (runAt(i)) {
            const unsigned char b = data[i];
            // A run stops at 64 so that its length less one fits six bits; 100 zeros become 0xBF
            // for 64 and 0xA3 for the other 36.
            std::size_t j = i;
            while (j < n && data[j] == b && j - i < 64) ++j;
            out.push_back(static_cast<unsigned char>((b == 0 ? 0x80 : 0xC0) | (j - i - 1)));
            i = j;
            continue;
        }
        // runAt(i) was false above, so at least one byte is taken and the length less one cannot
        // wrap; the limit of 128 keeps the top bit of the code clear.
        std::size_t j = i;
        while (j < n && j - i < 128 && !runAt(j)) ++j;
        out.push_back(static_cast<unsigned char>(j - i - 1));
        out.insert(out.end(), data + i, data + j);
        i = j;
    }
}

// Succeeds only when exactly n bytes were made, and leaves at just past the last byte used. On
// failure out may be partly filled, so the caller must discard it.
bool unpackRuns(const std::vector<unsigned char>& in, std::size_t& at, unsigned char* out, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        if (at >= in.size()) return false;
        const unsigned char code = in[at++];
        const std::size_t count = static_cast<std::size_t>(code & (code & 0x80 ? 0x3F : 0x7F)) + 1;
        // Compared with the room left, so a run cannot write past the end of out.
        if (count > n - done) return false;
        if (code & 0x80) {
            std::memset(out + done, code & 0x40 ? 255 : 0, count);
        } else {
            // at is no greater than in.size() here, so the subtraction cannot wrap.
            if (count > in.size() - at) return false;
            std::memcpy(out + done, in.data() + at, count);
            at += count;
        }
        done += count;
    }
    return true;
}

// Opens at the end to learn the size. An empty file counts as a failure, and out may already have
// been resized when the read itself fails.
bool readWholeFile(const std::string& path, std::vector<unsigned char>& out) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (size <= 0) return false;
    out.resize(static_cast<std::size_t>(size));
    return in.seekg(0) && in.read(reinterpret_cast<char*>(out.data()), size);
}

// Looks beside the executable first, then in the share folder next to its own: for /usr/bin/game
// that is /usr/share/zo-game. An empty result means that there is no baked file, which load()
// takes as a request to bake.
std::string bakedFile(const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "";
    for (const fs::path& p : {exe.parent_path() / name, exe.parent_path().parent_path() / "share" / "zo-game" / name})
        if (fs::is_regular_file(p, ec)) return p.string();
    return "";
}

#ifdef __EMSCRIPTEN__
std::string bakedAtlasFile() { return "/fonts/labels.sdf"; }
#else
std::string bakedAtlasFile() { return bakedFile("zo-game-labels.sdf"); }
#endif

namespace {

#ifdef __EMSCRIPTEN__
// The page has no fontconfig: the labels' face travels with its packed
// files, and serves the inspector too (a second face was a sixth of the
// page's download).
std::string findFontFile(const std::string&) { return "/fonts/DejaVuSans-Bold.ttf"; }
#else
// Fontconfig answers with the nearest match, so a family that is not installed can still yield a
// file of another one. An empty string means that nothing was found.
std::string findFontFile(const std::string& pattern) {
    if (!FcInit()) return "";
    std::string file;
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str()));
    if (!pat) return "";
    // Both substitutions must come before the match: they fill in the configured aliases and the
    // defaults that it compares.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pat, &result)) {
        FcChar8* path = nullptr;
        // The path belongs to the match, so it is copied before the match is destroyed.
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) file = reinterpret_cast<char*>(path);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    return file;
}
#endif

}  // namespace

// One entry a pattern in the same order, with an empty string for a failed one, so callers can
// pair them by index.
std::vector<std::string> findFontFiles(const std::vector<std::string>& patterns) {
    std::vector<std::string> files;
    for (const std::string& p : patterns) files.push_back(findFontFile(p));
#ifndef __EMSCRIPTEN__
    FcFini();  // the configuration and its caches are not needed again
#endif
    return files;
}

// Walks the face's big-endian table directory to the hhea table, testing the length before each
// read. On false the caller falls back to stb_truetype.
bool verticalMetrics(const std::vector<unsigned char>& face, int* ascent, int* descent, int* gap) {
    auto u16 = [&](std::size_t at) { return static_cast<std::uint32_t>(face[at]) << 8 | face[at + 1]; };
    // Through 16 bits signed, so that a descent stored as 0xFF00 comes out as -256.
    auto s16 = [&](std::size_t at) { return static_cast<int>(static_cast<std::int16_t>(static_cast<std::uint16_t>(u16(at)))); };
    // A collection starts with its own header instead of a table directory, so it is turned away
    // here.
    if (face.size() < 12 || std::memcmp(face.data(), "ttcf", 4) == 0) return false;
    const std::size_t tables = u16(4);
    for (std::size_t i = 0; i < tables; ++i) {
        const std::size_t entry = 12 + 16 * i;
        if (entry + 16 > face.size()) return false;
        if (std::memcmp(&face[entry], "hhea", 4) != 0) continue;
        // The 32-bit offset is joined from two halves: 0x0001 and 0x0200 give 0x10200.
        const std::size_t at = static_cast<std::size_t>(u16(entry + 8) << 16 | u16(entry + 10));
        // The first test keeps the subtraction from wrapping; ten bytes are needed because the gap
        // ends at offset 10.
        if (at > face.size() || face.size() - at < 10) return false;
        *ascent = s16(at + 4);
        *descent = s16(at + 6);
        *gap = s16(at + 8);
        // load() divides by ascent less descent, so equal values are refused.
        return *ascent != *descent;
    }
    return false;
}

// Needs i below s.size() and moves it on by at least one byte, so loops over a line end. The bytes
// C3 A9 give 3, then 3 * 64 + 41 = 233.
int nextCodepoint(std::string_view s, std::size_t& i) {
    const auto c = static_cast<unsigned char>(s[i++]);
    int extra = 0, cp = 0;
    if (c < 0x80) return c;
    if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; }
    else return '?';
    for (int k = 0; k < extra; ++k) {
        // The byte that does not fit is left unread, so it starts the next code point and a cut
        // sequence costs one '?' without swallowing the character after it.
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return '?';
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    return cp;
}

bool SdfFont::load(const std::string& path, const std::string& atlasFile, std::string* error) {
    glyphs_.clear();
    atlas_.clear();
    kerning_.clear();
    atlasNote_.clear();
    fromAtlasFile_ = false;
    if (!readWholeFile(path, file_)) {
        // A failed read may leave a buffer of the full size, which must not pass for a face.
        file_.clear();
        *error = path + ": cannot read the font";
        return false;
    }
    // With its baked atlas the face needs no rasteriser, only its vertical
    // metrics (stb's code stays untouched, and so out of memory).
    if (int ascent = 0, descent = 0, gap = 0; !atlasFile.empty() && verticalMetrics(file_, &ascent, &descent, &gap)) {
        // Not reported from here: if the face opens below, readAtlas() runs once more and its
        // reason goes into atlasNote_.
        std::string why;
        if (readAtlas(atlasFile, &why)) {
            // With ascent 1900, descent -500 and no gap, the scale is 48 / 2400 = 0.02, ascent_ is
            // 38 and lineHeight_ is 48.
            scale_ = kPixelHeight / static_cast<float>(ascent - descent);  // stbtt_ScaleForPixelHeight
            ascent_ = static_cast<float>(ascent) * scale_;
            lineHeight_ = static_cast<float>(ascent - descent + gap) * scale_;
            reach_ = static_cast<float>(kPadding) / lineHeight_;
            fromAtlasFile_ = true;
            return true;
        }
        glyphs_.clear();
        atlas_.clear();
        kerning_.clear();
    }
    // Raw bytes hold the stbtt_fontinfo, which keeps a pointer into file_: file_ must not be
    // changed while info_ is in use.
    info_.assign(sizeof(stbtt_fontinfo), 0);
    auto* info = reinterpret_cast<stbtt_fontinfo*>(info_.data());
    if (!stbtt_InitFont(info, file_.data(), stbtt_GetFontOffsetForIndex(file_.data(), 0))) {
        *error = path + ": not a TrueType font";
        return false;
    }
    scale_ = stbtt_ScaleForPixelHeight(info, kPixelHeight);
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(info, &ascent, &descent, &gap);
    ascent_ = static_cast<float>(ascent) * scale_;
    lineHeight_ = static_cast<float>(ascent - descent + gap) * scale_;
    reach_ = static_cast<float>(kPadding) / lineHeight_;

    if (!atlasFile.empty()) {
        std::string why;
        fromAtlasFile_ = readAtlas(atlasFile, &why);
        if (fromAtlasFile_) return true;
        // A refused atlas is a note and not an error, because the bake below still makes the font
        // usable.
        atlasNote_ = atlasFile + ": " + why + "; baking the atlas";
        glyphs_.clear();
        atlas_.clear();
    }
    bake();
    return true;
}

void SdfFont::bake() {
    const auto* info = reinterpret_cast<const stbtt_fontinfo*>(info_.data());
    // Rasterise every glyph, then pack them on shelves.
    struct Bitmap {
        unsigned char* pixels = nullptr;
        int w = 0, h = 0, x = 0, y = 0;
    };
    std::vector<Bitmap> bitmaps(kLast - kFirst + 1);
    // A slot that stays at code point 0 is one without a glyph; glyph() answers null for it.
    glyphs_.assign(bitmaps.size(), Glyph{});
    // The outline has the value 128 and the field loses about 21.3 a texel, so it reaches 0 just
    // at the 6 texels of padding.
    const float distScale = 128.0f / kPadding;
    // Touches only the two slots of its own code point, so the threads need no lock; neither
    // vector may be resized while they run.
    auto bakeOne = [&](int cp) {
        if (cp >= 127 && cp < 160) return;  // control characters
        Glyph& g = glyphs_[cp - kFirst];
        Bitmap& b = bitmaps[cp - kFirst];
        g.codepoint = cp;
        int adv = 0, lsb = 0;
        stbtt_GetCodepointHMetrics(info, cp, &adv, &lsb);
        g.advance = static_cast<float>(adv) * scale_;
        int xoff = 0, yoff = 0;
        // A glyph without an outline, such as the space, gives null and leaves w and h at 0;
        // layout() then moves the pen and draws nothing.
        b.pixels = stbtt_GetCodepointSDF(info, scale_, cp, kPadding, 128, distScale, &b.w, &b.h, &xoff, &yoff);
        // stb's y runs downwards and this offset is the lower left corner with y upwards: yoff -40
        // and height 46 give -6.
        g.offset = {static_cast<float>(xoff), -static_cast<float>(yoff + b.h)};
        g.size = {static_cast<float>(b.w), static_cast<float>(b.h)};
    };
    // Distance fields are slow to make and a large part of the window's
    // start-up; each glyph is independent, so the cores share them.
#ifdef __EMSCRIPTEN__
    const int workers = 1;  // the page runs without threads
#else
    // hardware_concurrency() may answer 0 when it does not know, which the clamp turns into 1.
    const int workers = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
#endif
    std::vector<std::thread> pool;
    // Worker w takes every workers-th code point from kFirst + w, and the calling thread takes the
    // share of 0. With four workers that one bakes 32, 36, 40 and so on.
    for (int w = 1; w < workers; ++w)
        pool.emplace_back([&, w] {
            for (int cp = kFirst + w; cp <= kLast; cp += workers) bakeOne(cp);
        });
    for (int cp = kFirst; cp <= kLast; cp += workers) bakeOne(cp);
    // Packing reads the sizes and pixels of all glyphs, so every worker must be done first.
    for (auto& t : pool) t.join();
    width_ = 512;
    // Packs the whole set anew for each width tried, since a wider atlas changes where the shelves
    // break.
    for (;;) {
        int x = 0, y = 0, shelf = 0;
        for (auto& b : bitmaps) {
            if (!b.pixels) continue;
            // A glyph that does not fit starts a new shelf below the tallest one of this shelf.
            // The texel left between neighbours keeps filtering from mixing them.
            if (x + b.w > width_) { x = 0; y += shelf + 1; shelf = 0; }
            b.x = x;
            b.y = y;
            x += b.w + 1;
            shelf = std::max(shelf, b.h);
        }
        height_ = 1;
        while (height_ < y + shelf) height_ *= 2;
        // Stops once the atlas is no taller than wide: 700 rows at width 512 round up to 1024, so
        // the width doubles and the packing starts over.
        if (height_ <= width_) break;
        width_ *= 2;
    }
    atlas_.assign(static_cast<std::size_t>(width_) * height_, 0);
    for (std::size_t i = 0; i < bitmaps.size(); ++i) {
        Bitmap& b = bitmaps[i];
        if (!b.pixels) continue;
        for (int row = 0; row < b.h; ++row)
            std::copy_n(b.pixels + row * b.w, b.w, atlas_.begin() + (static_cast<std::size_t>(b.y + row) * width_ + b.x));
        Glyph& g = glyphs_[i];
        // The bitmap's first row is the glyph's top and lands at v = 0 of the texture.
        g.uvMin = {static_cast<float>(b.x) / width_, static_cast<float>(b.y + b.h) / height_};
        g.uvMax = {static_cast<float>(b.x + b.w) / width_, static_cast<float>(b.y) / height_};
        stbtt_FreeSDF(b.pixels, nullptr);
    }
}

bool SdfFont::saveAtlas(const std::string& path, std::string* error) const {
    if (!loaded() || atlas_.empty()) {
        *error = path + ": no atlas to write";
        return false;
    }
    BytesOut w;
    w.out.insert(w.out.end(), kMagic, kMagic + sizeof kMagic);
    w.put<std::uint64_t>(file_.size());
    w.put<std::uint64_t>(faceHash(file_));
    w.put<float>(kPixelHeight);
    w.put<std::int32_t>(kPadding);
    w.put<std::int32_t>(kFirst);
    w.put<std::int32_t>(kLast);
    w.put<std::int32_t>(width_);
    w.put<std::int32_t>(height_);
    // An atlas that came from a file already has its pairs; after a bake they are read from the
    // face.
    const std::vector<std::pair<std::uint16_t, float>> kerning = fromAtlasFile_ ? kerning_ : kerningTable();
    w.put<std::int32_t>(static_cast<std::int32_t>(kerning.size()));
    for (const Glyph& g : glyphs_) {
        w.put<std::int32_t>(g.codepoint);
        for (float f : {g.offset.x, g.offset.y, g.size.x, g.size.y, g.uvMin.x, g.uvMin.y, g.uvMax.x, g.uvMax.y, g.advance})
            w.put<float>(f);
    }
    for (const auto& [key, pixels] : kerning) {
        w.put<std::uint16_t>(key);
        w.put<float>(pixels);
    }
    std::vector<unsigned char> rows = atlas_;
    const auto row = static_cast<std::size_t>(width_);
    // Runs from the end so that the row above still holds its original values. Differences wrap at
    // 256: 10 below 250 is stored as 16, and 16 + 250 gives 10 again on reading.
    for (std::size_t i = rows.size(); i-- > row;) rows[i] = static_cast<unsigned char>(rows[i] - rows[i - row]);
    packRuns(rows.data(), rows.size(), w.out);
    return engine::writeWholeFile(path, w.out.data(), w.out.size(), error);
}

// The file comes from outside: every size, index and number is checked
// before anything of it is used.
bool SdfFont::readAtlas(const std::string& path, std::string* why) {
    std::vector<unsigned char> bytes;
    if (!readWholeFile(path, bytes)) {
        *why = "cannot read it";
        return false;
    }
    // The size is tested before any field is read, so the whole header is known to be there.
    if (bytes.size() < kHeaderBytes || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        *why = "not an atlas of this game";
        return false;
    }
    BytesIn r{bytes};
    r.at = sizeof kMagic;
    const auto faceSize = r.get<std::uint64_t>();
    const auto hash = r.get<std::uint64_t>();
    const auto pixelHeight = r.get<float>();
    const auto padding = r.get<std::int32_t>();
    const auto first = r.get<std::int32_t>();
    const auto last = r.get<std::int32_t>();
    const auto width = r.get<std::int32_t>();
    const auto height = r.get<std::int32_t>();
    const auto kerns = r.get<std::int32_t>();
    // file_ must already hold the face, so load() reads that before it calls this.
    if (faceSize != file_.size() || hash != faceHash(file_)) {
        *why = "baked from another version of the face";
        return false;
    }
    if (pixelHeight != kPixelHeight || padding != kPadding || first != kFirst || last != kLast) {
        *why = "baked with other parameters";
        return false;
    }
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide) {
        *why = "bad atlas size " + std::to_string(width) + " x " + std::to_string(height);
        return false;
    }
    // With 224 slots there are at most 50176 pairs, whose keys fit in 16 bits.
    if (kerns < 0 || kerns > kCount * kCount) {
        *why = "bad count of kerning pairs " + std::to_string(kerns);
        return false;
    }
    const std::size_t count = static_cast<std::size_t>(kCount);
    const std::size_t texels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const std::size_t records = kHeaderBytes + count * kGlyphBytes + static_cast<std::size_t>(kerns) * kKernBytes;
    // From here the glyph and kerning records are known to be present in full; the packed texels
    // have no fixed length and are checked by unpackRuns().
    if (bytes.size() < records) {
        *why = std::to_string(bytes.size()) + " bytes, cut short before the texels at " + std::to_string(records);
        return false;
    }
    std::vector<Glyph> glyphs(count);
    for (std::size_t i = 0; i < count; ++i) {
        Glyph& g = glyphs[i];
        g.codepoint = r.get<std::int32_t>();
        float f[9];
        for (float& v : f) v = r.get<float>();
        const bool finite = std::all_of(std::begin(f), std::end(f), [](float v) { return std::isfinite(v); });
        const bool inside = std::all_of(f + 4, f + 8, [](float v) { return v >= 0.0f && v <= 1.0f; });
        const bool sized = f[2] >= 0.0f && f[2] <= static_cast<float>(width) && f[3] >= 0.0f &&
                           f[3] <= static_cast<float>(height);
        // A slot holds either 0 for unused or its own code point: slot 33 may hold 0 or 65.
        if ((g.codepoint != 0 && g.codepoint != kFirst + static_cast<int>(i)) || !finite || !inside || !sized) {
            *why = "bad record for code point " + std::to_string(kFirst + static_cast<int>(i));
            return false;
        }
        g.offset = {f[0], f[1]};
        g.size = {f[2], f[3]};
        g.uvMin = {f[4], f[5]};
        g.uvMax = {f[6], f[7]};
        g.advance = f[8];
    }
    // glyph() and kern() put '?' in place of code points outside the atlas, so its record has to
    // exist.
    if (glyphs['?' - kFirst].codepoint != '?') {
        *why = "no record for '?'";
        return false;
    }
    std::vector<std::pair<std::uint16_t, float>> kerning(static_cast<std::size_t>(kerns));
    for (std::size_t i = 0; i < kerning.size(); ++i) {
        const auto key = r.get<std::uint16_t>();
        const auto pixels = r.get<float>();
        // Keys must rise strictly, without duplicates, because kern() finds them by binary search.
        if (key >= kCount * kCount || (i > 0 && key <= kerning[i - 1].first) || !std::isfinite(pixels)) {
            *why = "bad kerning pair " + std::to_string(i);
            return false;
        }
        kerning[i] = {key, pixels};
    }
    std::vector<unsigned char> atlas(texels);
    std::size_t at = r.at;
    // Both too few and too many packed bytes are refused: the runs must fill the texels and end
    // with the file.
    if (!unpackRuns(bytes, at, atlas.data(), texels) || at != bytes.size()) {
        *why = "the texels' runs do not make " + std::to_string(width) + " x " + std::to_string(height) + " texels";
        return false;
    }
    const auto row = static_cast<std::size_t>(width);
    // Runs forwards, so the row above is already restored when it is added; the first row was
    // stored as it is.
    for (std::size_t i = row; i < atlas.size(); ++i) atlas[i] = static_cast<unsigned char>(atlas[i] + atlas[i - row]);
    // The members change only after all checks have passed, so a refused file leaves them as they
    // were.
    glyphs_ = std::move(glyphs);
    kerning_ = std::move(kerning);
    width_ = width;
    height_ = height;
    atlas_ = std::move(atlas);
    return true;
}

// Outside 32 to 255 the answer is the glyph of '?', but an unused slot inside, such as 130, gives
// null and its character is skipped by the callers.
const SdfFont::Glyph* SdfFont::glyph(int cp) const {
    if (glyphs_.empty()) return nullptr;
    if (cp < kFirst || cp > kLast) cp = '?';
    const Glyph& g = glyphs_[cp - kFirst];
    return g.codepoint ? &g : nullptr;
}

// Scans all pairs of slots and keeps those with kerning, in atlas pixels. With a in the outer loop
// the keys come out rising, as readAtlas() demands: 'A' and 'V' give 33 * 224 + 54 = 7446.
std::vector<std::pair<std::uint16_t, float>> SdfFont::kerningTable() const {
    std::vector<std::pair<std::uint16_t, float>> out;
    if (info_.empty()) return out;
    const auto* info = reinterpret_cast<const stbtt_fontinfo*>(info_.data());
    std::vector<int> index(kCount, 0);
    for (int i = 0; i < kCount; ++i)
        if (glyphs_[static_cast<std::size_t>(i)].codepoint) index[static_cast<std::size_t>(i)] = stbtt_FindGlyphIndex(info, kFirst + i);
    for (int a = 0; a < kCount; ++a)
        for (int b = 0; b < kCount; ++b) {
            const int ga = index[static_cast<std::size_t>(a)], gb = index[static_cast<std::size_t>(b)];
            // Index 0 stands for a slot without a glyph or a character that the face lacks, so
            // such pairs are left out.
            if (!ga || !gb) continue;
            if (const int k = stbtt_GetGlyphKernAdvance(info, ga, gb))
                out.emplace_back(static_cast<std::uint16_t>(a * kCount + b), static_cast<float>(k) * scale_);
        }
    return out;
}

void SdfFont::releaseFace() {
    if (!fromAtlasFile_) return;  // its kerning is read from the face
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<unsigned char>().swap(file_);
    std::vector<unsigned char>().swap(info_);
}

float SdfFont::kern(int a, int b) const {
    if (fromAtlasFile_) {
        // What is not in the atlas is drawn, and so kerned, as '?'.
        auto at = [](int cp) { return cp < kFirst || cp > kLast ? '?' - kFirst : cp - kFirst; };
        // The same formula as in kerningTable(); the two must agree or pairs are looked up under
        // wrong keys.
        const auto key = static_cast<std::uint16_t>(at(a) * kCount + at(b));
        const auto it = std::lower_bound(kerning_.begin(), kerning_.end(), key,
                                         [](const std::pair<std::uint16_t, float>& p, std::uint16_t k) { return p.first < k; });
        // lower_bound() stops at the first key not below the wanted one, so it must be compared; a
        // pair that is not stored has no kerning.
        return it != kerning_.end() && it->first == key ? it->second : 0.0f;
    }
    if (info_.empty()) return 0.0f;
    return static_cast<float>(stbtt_GetCodepointKernAdvance(reinterpret_cast<const stbtt_fontinfo*>(info_.data()), a, b)) * scale_;
}

// Steps through the line just as layout() does. If the two differ in glyphs, kerning or advances,
// lines are no longer centred.
float SdfFont::lineWidth(std::string_view line) const {
    float x = 0.0f;
    int prev = 0;
    for (std::size_t i = 0; i < line.size();) {
        const int cp = nextCodepoint(line, i);
        const Glyph* g = glyph(cp);
        // prev is kept, so the characters on either side of a skipped one are kerned against each
        // other.
        if (!g) continue;
        if (prev) x += kern(prev, cp);
        x += g->advance;
        prev = cp;
    }
    return x / lineHeight_;
}

// Centres the block on the origin with y upwards and appends to out without clearing it. The
// result is the widest line and the number of lines, so an empty text gives 0 by 1.
glm::vec2 SdfFont::layout(std::string_view text, std::vector<GlyphQuad>& out) const {
    if (!loaded()) return glm::vec2(0.0f);
    const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    float widest = 0.0f;
    // Two lines start at 1.0 above the origin and end at 1.0 below it.
    float top = static_cast<float>(lines) * 0.5f;  // in line heights
    std::size_t start = 0;
    for (int l = 0; l < lines; ++l) {
        // Without a further newline find() gives npos, which min() cuts down to the end of the
        // text.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        const float w = lineWidth(line);
        widest = std::max(widest, w);
        float pen = -w * 0.5f * lineHeight_;  // pixels
        // The line's top less the ascent, in pixels like the pen; the quads below are divided by
        // the line height.
        const float baseline = (top - static_cast<float>(l)) * lineHeight_ - ascent_;
        int prev = 0;
        for (std::size_t i = 0; i < line.size();) {
            const int cp = nextCodepoint(line, i);
            const Glyph* g = glyph(cp);
            if (!g) continue;
            if (prev) pen += kern(prev, cp);
            if (g->size.x > 0.0f) {
                const glm::vec2 lo = glm::vec2(pen, baseline) + g->offset;
                out.push_back({lo / lineHeight_, (lo + g->size) / lineHeight_, g->uvMin, g->uvMax});
            }
            pen += g->advance;
            prev = cp;
        }
        // Steps over the newline. After the last line this lies past the end of the text, but the
        // loop stops before it is used.
        start = end + 1;
    }
    return {widest, static_cast<float>(lines)};
}

}  // namespace zo::desktop
