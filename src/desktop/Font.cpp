// Font.cpp - fontconfig look-up and the distance-field atlas.
#include "desktop/Font.h"

#ifndef __EMSCRIPTEN__
#include <fontconfig/fontconfig.h>
#endif
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <thread>

namespace zo::desktop {

namespace {
constexpr float kPixelHeight = 48.0f;  // glyph size in the atlas
constexpr int kPadding = 6;            // texels of field around each glyph
constexpr int kFirst = 32, kLast = 255;
}  // namespace

#ifdef __EMSCRIPTEN__
// The page has no fontconfig: the two faces travel with its packed files.
std::string findFontFile(const std::string& pattern) {
    return pattern.find(":bold") != std::string::npos ? "/fonts/DejaVuSans-Bold.ttf" : "/fonts/DejaVuSans.ttf";
}
#else
std::string findFontFile(const std::string& pattern) {
    if (!FcInit()) return "";
    std::string file;
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str()));
    if (!pat) return "";
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pat, &result)) {
        FcChar8* path = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) file = reinterpret_cast<char*>(path);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    return file;
}
#endif

int nextCodepoint(std::string_view s, std::size_t& i) {
    const auto c = static_cast<unsigned char>(s[i++]);
    int extra = 0, cp = 0;
    if (c < 0x80) return c;
    if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; }
    else return '?';
    for (int k = 0; k < extra; ++k) {
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return '?';
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    return cp;
}

bool SdfFont::load(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    file_.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
    if (size <= 0 || !in.seekg(0) || !in.read(reinterpret_cast<char*>(file_.data()), size)) {
        file_.clear();
        *error = path + ": cannot read the font";
        return false;
    }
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

    // Rasterise every glyph, then pack them on shelves.
    struct Bitmap {
        unsigned char* pixels = nullptr;
        int w = 0, h = 0, x = 0, y = 0;
    };
    std::vector<Bitmap> bitmaps(kLast - kFirst + 1);
    glyphs_.assign(bitmaps.size(), Glyph{});
    const float distScale = 128.0f / kPadding;
    auto bake = [&](int cp) {
        if (cp >= 127 && cp < 160) return;  // control characters
        Glyph& g = glyphs_[cp - kFirst];
        Bitmap& b = bitmaps[cp - kFirst];
        g.codepoint = cp;
        int adv = 0, lsb = 0;
        stbtt_GetCodepointHMetrics(info, cp, &adv, &lsb);
        g.advance = static_cast<float>(adv) * scale_;
        int xoff = 0, yoff = 0;
        b.pixels = stbtt_GetCodepointSDF(info, scale_, cp, kPadding, 128, distScale, &b.w, &b.h, &xoff, &yoff);
        g.offset = {static_cast<float>(xoff), -static_cast<float>(yoff + b.h)};
        g.size = {static_cast<float>(b.w), static_cast<float>(b.h)};
    };
    // Distance fields are slow to make and a large part of the window's
    // start-up; each glyph is independent, so the cores share them.
#ifdef __EMSCRIPTEN__
    const int workers = 1;  // the page runs without threads
#else
    const int workers = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
#endif
    std::vector<std::thread> pool;
    for (int w = 1; w < workers; ++w)
        pool.emplace_back([&, w] {
            for (int cp = kFirst + w; cp <= kLast; cp += workers) bake(cp);
        });
    for (int cp = kFirst; cp <= kLast; cp += workers) bake(cp);
    for (auto& t : pool) t.join();
    width_ = 512;
    for (;;) {
        int x = 0, y = 0, shelf = 0;
        for (auto& b : bitmaps) {
            if (!b.pixels) continue;
            if (x + b.w > width_) { x = 0; y += shelf + 1; shelf = 0; }
            b.x = x;
            b.y = y;
            x += b.w + 1;
            shelf = std::max(shelf, b.h);
        }
        height_ = 1;
        while (height_ < y + shelf) height_ *= 2;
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
    return true;
}

const SdfFont::Glyph* SdfFont::glyph(int cp) const {
    if (glyphs_.empty()) return nullptr;
    if (cp < kFirst || cp > kLast) cp = '?';
    const Glyph& g = glyphs_[cp - kFirst];
    return g.codepoint ? &g : nullptr;
}

float SdfFont::kern(int a, int b) const {
    if (info_.empty()) return 0.0f;
    return static_cast<float>(stbtt_GetCodepointKernAdvance(reinterpret_cast<const stbtt_fontinfo*>(info_.data()), a, b)) * scale_;
}

float SdfFont::lineWidth(std::string_view line) const {
    float x = 0.0f;
    int prev = 0;
    for (std::size_t i = 0; i < line.size();) {
        const int cp = nextCodepoint(line, i);
        const Glyph* g = glyph(cp);
        if (!g) continue;
        if (prev) x += kern(prev, cp);
        x += g->advance;
        prev = cp;
    }
    return x / lineHeight_;
}

glm::vec2 SdfFont::layout(std::string_view text, std::vector<GlyphQuad>& out) const {
    if (!loaded()) return glm::vec2(0.0f);
    const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    float widest = 0.0f;
    float top = static_cast<float>(lines) * 0.5f;  // in line heights
    std::size_t start = 0;
    for (int l = 0; l < lines; ++l) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        const float w = lineWidth(line);
        widest = std::max(widest, w);
        float pen = -w * 0.5f * lineHeight_;  // pixels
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
        start = end + 1;
    }
    return {widest, static_cast<float>(lines)};
}

}  // namespace zo::desktop
