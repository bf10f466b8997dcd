// UiDraw.cpp - panels, icons, texts, toggles and sliders.
#include "desktop/UiDraw.h"

#include "engine/SimulatedAds.h"

#include "platform/SceneObject.h"
#include "platform/Ui.h"

#include "desktop/Gl.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

namespace zo::desktop {

namespace {

ImU32 colour(glm::vec4 c) {
    // Clamping comes before rounding, so a component out of range cannot spill into the
    // neighbouring byte of the packed colour.
    auto b = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return IM_COL32(b(c.x), b(c.y), b(c.z), b(c.w));
}

// Greyed and faded, the way a control that cannot react looks.
glm::vec4 disabled(glm::vec4 c) {
    // White comes out at 0.75 and black at 0.15, so a disabled control stays visible but loses its
    // contrast.
    const float grey = (c.x + c.y + c.z) / 3.0f * 0.6f + 0.15f;
    return {grey, grey, grey, c.w * 0.6f};
}

// Carries the conversion from layout pixels, with y up, to ImGui units, with y down. The drawing
// helpers below take their coordinates through it.
struct Frame {
    ImDrawList& dl;
    float ps;     // screen pixels per ImGui unit
    float height; // screen height in pixels
    float scale;  // screen pixels per reference pixel
    // With a height of 1200 and two pixels a unit, the point (100, 200) becomes (50, 500).
    ImVec2 to(glm::vec2 p) const { return {p.x / ps, (height - p.y) / ps}; }
    // Top-left and bottom-right of a box in ImGui units.
    ImVec2 lo(const UiBox& b) const { return to({b.min.x, b.max.y}); }
    // The y axis flips, so the bottom-right corner takes the box's smallest y and the top-left one
    // its largest.
    ImVec2 hi(const UiBox& b) const { return to({b.max.x, b.min.y}); }
};

// Fills a polygon whose whole outline is seen from its first point (a fan
// from there covers it): one piece, so see-through ink has no seams.
void fan(ImDrawList& dl, ImVec2* p, int n, ImU32 col) {
    float area = 0.0f;
    // The shoelace sum gives twice the signed area, and its sign tells the winding.
    for (int i = 0; i < n; ++i) area += p[i].x * p[(i + 1) % n].y - p[(i + 1) % n].x * p[i].y;
    // Reversing from the second point on keeps p[0] in place, so the fan still starts where the
    // whole outline is visible. The mirrored left arrow winds the other way from the right one, so
    // one of them needs this.
    if (area < 0.0f) std::reverse(p + 1, p + n);  // clockwise on screen, as ImGui's anti-aliasing wants
    dl.AddConvexPolyFilled(p, n, col);
}

// An icon glyph in a square of half-size r around c (ImGui units, y down).
void glyph(ImDrawList& dl, std::string_view sprite, ImVec2 c, float r, ImU32 col) {
    // Ink faded to nothing: its triangles would still be shaded (Dear ImGui
    // leaves out only its own shapes of no alpha, not a polygon of ours).
    if ((col & IM_COL32_A_MASK) == 0) return;
    // Shapes are given as fractions of r around the centre, so -1 to 1 spans the glyph's square.
    auto at = [&](float x, float y) { return ImVec2(c.x + x * r, c.y + y * r); };
    if (sprite == "play") {
        dl.AddTriangleFilled(at(-0.32f, -0.5f), at(0.55f, 0.0f), at(-0.32f, 0.5f), col);
    } else if (sprite == "pause") {
        dl.AddRectFilled(at(-0.42f, -0.48f), at(-0.12f, 0.48f), col, 0.06f * r);
        dl.AddRectFilled(at(0.12f, -0.48f), at(0.42f, 0.48f), col, 0.06f * r);
    } else if (sprite == "right" || sprite == "left") {
        const float s = sprite == "right" ? 1.0f : -1.0f;
        // The outline starts at the arrow's tip, from which the head and the shaft can both be
        // seen, as fan() requires. Negating x turns the right arrow into the left one.
        ImVec2 p[] = {at(0.55f * s, 0.0f),   at(0.0f, 0.48f),       at(0.0f, 0.15f), at(-0.5f * s, 0.15f),
                      at(-0.5f * s, -0.15f), at(0.0f, -0.15f),      at(0.0f, -0.48f)};
        fan(dl, p, 7, col);
    } else if (sprite == "heart") {
        // The curve is seen whole from its bottom tip, where the fan starts.
        constexpr int kPoints = 48;
        ImVec2 p[kPoints];
        for (int i = 0; i < kPoints; ++i) {
            // Starting at half a turn makes the first point the bottom tip. The last point stops
            // one step short of a full turn, so the tip is not repeated.
            const float t = 3.14159265f + 6.2831853f * static_cast<float>(i) / kPoints;
            const float s = std::sin(t);
            const float x = 16.0f * s * s * s;
            const float y = 13.0f * std::cos(t) - 5.0f * std::cos(2 * t) - 2.0f * std::cos(3 * t) - std::cos(4 * t);
            // The curve runs from -17 at the tip to about 12 at the lobes, so adding 2.5 centres
            // it. The minus sign turns it upright for a y axis that points down.
            p[i] = at(x / 17.0f, -(y + 2.5f) / 17.0f);
        }
        fan(dl, p, kPoints, col);
    }
}

// The heart is left out because image() draws it alone, without a panel, before asking this.
bool hasIcon(std::string_view s) { return s == "play" || s == "pause" || s == "left" || s == "right"; }

void image(const Frame& f, const UiElement& e, const UiImage& img, glm::vec4 c, bool isControl, const UiBox& screen) {
    const ImVec2 lo = f.lo(e.box), hi = f.hi(e.box);
    const float w = hi.x - lo.x, h = hi.y - lo.y;
    // An empty or inverted box has nothing to show, and returning here comes before the clip is
    // pushed.
    if (w <= 0.0f || h <= 0.0f) return;
    if (img.sprite == "heart") {
        glyph(f.dl, "heart", {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f}, std::min(w, h) * 0.5f, colour(c));
        return;
    }
    const bool icon = hasIcon(img.sprite);
    // A panel that covers the whole screen keeps square corners, or the scene would show through
    // at the edges.
    const bool whole = e.box.min == screen.min && e.box.max == screen.max;
    // Corners measure 14 reference pixels, held to half the shorter side so that small panels do
    // not over-round.
    const float rounding = whole ? 0.0f : icon ? std::min(w, h) * 0.3f : std::min(14.0f * f.scale / f.ps, std::min(w, h) * 0.5f);
    // An icon panel whose sides differ by less than a tenth becomes a circle: 100 by 95 does, 100
    // by 85 does not.
    const bool round = icon && std::abs(w - h) < 0.1f * std::max(w, h);
    const ImVec2 centre((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f);
    // Fills from the left: a box 200 wide at 0.25 shows its first 50. The pop at the end tests the
    // same flag, and there is no return between them, so the clip stack stays balanced.
    if (img.filled) f.dl.PushClipRect(lo, {lo.x + w * std::clamp(img.fillAmount, 0.0f, 1.0f), hi.y}, true);
    // disabled() multiplies alpha by 0.6, so a greyed control falls under this limit and casts no
    // shadow.
    if (isControl && c.w > 0.9f) {  // a soft drop shadow lifts solid controls off the scene
        const float d = 5.0f * f.scale / f.ps;
        const ImU32 shadow = colour({0, 0, 0, 0.28f * c.w});
        if (round) f.dl.AddCircleFilled({centre.x, centre.y + d}, w * 0.5f, shadow, 64);
        else f.dl.AddRectFilled({lo.x, lo.y + d}, {hi.x, hi.y + d}, shadow, rounding);
    }
    if (round) f.dl.AddCircleFilled(centre, w * 0.5f, colour(c), 64);
    else f.dl.AddRectFilled(lo, hi, colour(c), rounding);
    // An element with a text of its own shows that instead of the glyph.
    if (icon && !e.text) {
        // Dark on a bright solid panel, white on anything darker or see-through.
        const float seen = (0.3f * c.x + 0.59f * c.y + 0.11f * c.z) * c.w;
        // The ink fades with the panel, so an image faded to nothing shows nothing.
        const float inkAlpha = std::min(1.0f, 2.0f * c.w);
        // A solid white panel scores 1 and gets dark ink; at half alpha it scores 0.5 and gets
        // white. Ink alpha is twice the panel's, up to 1, so a panel at 0.25 has ink at 0.5.
        const glm::vec4 ink = seen > 0.7f ? glm::vec4(0.12f, 0.12f, 0.16f, inkAlpha) : glm::vec4(1.0f, 1.0f, 1.0f, inkAlpha);
        glyph(f.dl, img.sprite, centre, std::min(w, h) * 0.32f, colour(ink));
    }
    if (img.filled) f.dl.PopClipRect();
}

void toggleBox(const Frame& f, const UiElement& e, bool on, bool live) {
    const ImVec2 lo = f.lo(e.box), hi = f.hi(e.box);
    const float s = std::min(hi.x - lo.x, hi.y - lo.y) * 0.8f;
    // The gap on the left equals the one above and below: in a box 200 by 40 the square is 32 wide
    // and starts 4 in. The label, placed by draw() at 1.1 heights, starts at 44, clear of the
    // square's edge at 36.
    const ImVec2 a(lo.x + (hi.y - lo.y - s) * 0.5f, (lo.y + hi.y - s) * 0.5f), b(a.x + s, a.y + s);
    glm::vec4 box = on ? glm::vec4(0.2f, 0.7f, 0.4f, 1.0f) : glm::vec4(0.15f, 0.15f, 0.2f, 0.9f);
    if (!live) box = disabled(box);
    f.dl.AddRectFilled(a, b, colour(box), s * 0.2f);
    f.dl.AddRect(a, b, colour({1, 1, 1, live ? 0.9f : 0.5f}), s * 0.2f, 0, std::max(1.0f, s * 0.07f));
    if (on) {
        const ImVec2 p[] = {{a.x + s * 0.22f, a.y + s * 0.52f}, {a.x + s * 0.42f, a.y + s * 0.72f}, {a.x + s * 0.78f, a.y + s * 0.3f}};
        f.dl.AddPolyline(p, 3, colour({1, 1, 1, 1}), 0, std::max(1.5f, s * 0.12f));
    }
}

void sliderBar(const Frame& f, const UiElement& e, const UiSlider& s, bool live) {
    const ImVec2 lo = f.lo(e.box), hi = f.hi(e.box);
    const float h = hi.y - lo.y, cy = (lo.y + hi.y) * 0.5f, th = h * 0.3f;
    const float range = s.maxValue - s.minValue;
    // A slider whose ends are equal would divide by zero, so its knob rests at the left. A value
    // outside the range stops at the nearer end.
    const float t = range != 0.0f ? std::clamp((s.value - s.minValue) / range, 0.0f, 1.0f) : 0.0f;
    const float x = lo.x + (hi.x - lo.x) * t;
    glm::vec4 fill{0.3f, 0.75f, 1.0f, 1.0f}, knob{1, 1, 1, 1};
    if (!live) { fill = disabled(fill); knob = disabled(knob); }
    f.dl.AddRectFilled({lo.x, cy - th * 0.5f}, {hi.x, cy + th * 0.5f}, colour({0, 0, 0, 0.45f}), th * 0.5f);
    // The filled part goes over the track and the knob over both, so the order of these three
    // calls matters.
    f.dl.AddRectFilled({lo.x, cy - th * 0.5f}, {x, cy + th * 0.5f}, colour(fill), th * 0.5f);
    f.dl.AddCircleFilled({x, cy}, h * 0.45f, colour(knob), 32);
}

}  // namespace

void UiDraw::uploadFonts(ImFontAtlas& atlas) {
    // One byte a texel, read as white with the coverage for alpha: the
    // RGBA that Dear ImGui's backend uploads would be 4 MiB in the driver
    // for ours, three bytes of every four white.
    unsigned char* alpha = nullptr;
    int w = 0, h = 0;
    // This builds the atlas if that has not been done, so the fonts must be added before the call.
    // A GL context must be current for what follows.
    atlas.GetTexDataAsAlpha8(&alpha, &w, &h);
    GLint last = 0;
    // The texture bound now is remembered and bound again at the end, so the caller's binding
    // survives.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &last);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Rows are packed without padding. With GL's default alignment of 4, a width that is not a
    // multiple of 4 would skew the image.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
#ifdef __EMSCRIPTEN__
    // WebGL cannot swizzle: two bytes a texel, white and the coverage.
    const std::size_t texels = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    // Filling with 255 makes the colour bytes white, so the loop writes just the coverage.
    std::vector<unsigned char> la(texels * 2, 255);
    for (std::size_t i = 0; i < texels; ++i) la[2 * i + 1] = alpha[i];
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, w, h, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, la.data());
#else
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, alpha);
    // Colour reads as constant one and alpha takes the red channel, where the coverage is stored.
    const GLint swizzle[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
#endif
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(last));
    // The GL name travels inside ImGui's texture id, and releaseFonts() reads it back from there.
    atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(texture)));
    // Drops the pixels in main memory. This has to follow glTexImage2D, which reads them and has
    // its own copy once it returns.
    atlas.ClearTexData();
}

// Must run while the GL context is still current. Clearing the id makes a second call harmless and
// keeps the deleted name from being used.
void UiDraw::releaseFonts(ImFontAtlas& atlas) {
    const auto texture = static_cast<GLuint>(reinterpret_cast<std::intptr_t>(atlas.TexID));
    if (texture) glDeleteTextures(1, &texture);
    atlas.SetTexID(nullptr);
}

// Expects the fonts of kFontSizes one after another in the atlas, from index first on. On failure
// fonts_ is left empty, and fontFor() falls back to ImGui's current font.
bool UiDraw::useFonts(const ImFontAtlas& atlas, int first) {
    fonts_ = {};
    if (first < 0 || atlas.Fonts.Size < first + static_cast<int>(kFontSizes.size())) return false;
    for (std::size_t i = 0; i < kFontSizes.size(); ++i) {
        const ImFont* f = atlas.Fonts[first + static_cast<int>(i)];
        if (f->FontSize != kFontSizes[i]) {
            // Forgets the fonts already accepted, so a partly matching set is not used.
            fonts_ = {};
            return false;
        }
        fonts_[i] = f;
    }
    return true;
}

// w and h are in ImGui units. The text helper takes pixels, because fontFor() chooses by pixels,
// so sizes are multiplied by ps here and divided again inside it.
void UiDraw::drawAd(const engine::AdOverlay& ad, ImDrawList& list, float w, float h, float pointScale) const {
    if (!ad.showing) return;
    const float ps = pointScale > 0.0f ? pointScale : 1.0f;
    auto text = [&](const std::string& s, float pixels, ImVec2 centre, ImU32 colour) {
        float baked = 1.0f;
        const ImFont* font = fontFor(pixels, &baked);
        const float size = pixels / ps;
        const ImVec2 ext = const_cast<ImFont*>(font)->CalcTextSizeA(size, 1e9f, 0.0f, s.c_str());
        list.AddText(font, size, ImVec2(centre.x - ext.x * 0.5f, centre.y - ext.y * 0.5f), colour, s.c_str());
    };
    const bool rewarded = ad.kind != engine::AdKind::Interstitial;
    list.AddRectFilledMultiColor(ImVec2(0, 0), ImVec2(w, h), IM_COL32(28, 20, 70, 250), IM_COL32(60, 25, 90, 250),
                                 IM_COL32(20, 60, 110, 250), IM_COL32(15, 30, 60, 250));
    // Sizing by the shorter side keeps the picture and texts in proportion in both portrait and
    // landscape.
    const float unit = std::min(w, h);
    const ImVec2 c(w * 0.5f, h * 0.42f);
    list.AddCircleFilled(c, unit * 0.22f, IM_COL32(255, 200, 60, 255), 48);
    list.AddCircleFilled(c, unit * 0.17f, IM_COL32(255, 120, 60, 255), 48);
    text(rewarded ? "REWARD" : "AD", unit * 0.09f * ps, c, IM_COL32(255, 255, 255, 255));
    text(rewarded ? "Watch to the end for your reward" : "A word from our sponsor", unit * 0.05f * ps,
         ImVec2(w * 0.5f, h * 0.68f), IM_COL32(235, 235, 255, 255));
    text("Simulated ad: " + ad.adUnit, unit * 0.035f * ps, ImVec2(w * 0.5f, h * 0.74f), IM_COL32(180, 180, 220, 255));
    // Rounding up shows 5 at 4.2 seconds left, and 0 only once the time has run out.
    const int left = static_cast<int>(std::ceil(std::max(0.0f, ad.secondsLeft)));
    text(ad.watched ? "Thanks for watching" : std::to_string(left), unit * 0.07f * ps, ImVec2(w * 0.5f, h * 0.84f),
         IM_COL32(255, 230, 120, 255));
    if (ad.canClose) {
        // The box holds x, y, width and height, in the same units as w and h.
        const auto b = engine::adCloseBox(w, h);
        list.AddRectFilled(ImVec2(b[0], b[1]), ImVec2(b[0] + b[2], b[1] + b[3]), IM_COL32(0, 0, 0, 170), b[3] * 0.5f);
        text(ad.watched || !rewarded ? "Close X" : "Skip >", b[3] * 0.45f * ps,
             ImVec2(b[0] + b[2] * 0.5f, b[1] + b[3] * 0.5f), IM_COL32(255, 255, 255, 255));
    }
}

// Works in two passes: the first measures the widest word and shrinks the size if it does not fit,
// the second wraps at that size. A word 200 wide at size 40 in a width of 100 gives 19.98. The
// lines point into text, which must outlive them, and text beyond the line array's capacity is
// dropped.
TextLines breakText(const ImFont& font, float size, float baked, const std::string& text, float width) {
    TextLines out;
    const char* s = text.c_str();
    const char* end = s + text.size();
    float widest = 0.0f;
    for (const char* p = s; p < end;) {
        while (p < end && (*p == ' ' || *p == '\n')) ++p;
        const char* q = p;
        while (q < end && *q != ' ' && *q != '\n') ++q;
        if (q > p) widest = std::max(widest, font.CalcTextSizeA(size, FLT_MAX, 0.0f, p, q).x);
        p = q;
    }
    // A hair under the exact fit, so the wrap's own sums keep the word whole.
    if (widest > width) size *= width / widest * 0.999f;
    // The caller has to draw at this size, since the line breaks were worked out for it.
    out.size = size;
    for (const char* p = s; p < end && out.count < static_cast<int>(out.line.size());) {
        const char* nl = std::find(p, end, '\n');
        // The wrap function wants a scale relative to the baked size, not a size. Ending at the
        // newline keeps each paragraph separate.
        const char* cut = font.CalcWordWrapPositionA(size / baked, p, nl, width);
        // At least one character is taken, or a very narrow width would loop forever. On a newline
        // the cut stays at p, which gives an empty line.
        if (cut == p) cut = std::min(nl, p + 1);
        out.line[out.count++] = {p, cut};
        p = cut;
        while (p < end && *p == ' ') ++p;
        // Steps over the newline that ended this line, so "a", two newlines and "b" make three
        // lines with a blank one between.
        if (p < end && *p == '\n' && p == nl) ++p;
    }
    return out;
}

const ImFont* UiDraw::fontFor(float pixels, float* baked) const {
    // Takes the first size at least as large as needed, so glyphs are scaled down rather than
    // blurred up; beyond the largest, the last one serves. With sizes 20 and 40, a request for 25
    // takes 40. This relies on kFontSizes being in ascending order.
    for (std::size_t i = 0; i < kFontSizes.size(); ++i)
        if (fonts_[i] && (kFontSizes[i] >= pixels || i + 1 == kFontSizes.size())) {
            *baked = kFontSizes[i];
            return fonts_[i];
        }
    const ImFont* f = ImGui::GetFont();
    *baked = f->FontSize;
    return f;
}

// Elements are painted in layout order, later ones over earlier ones. Within an element the image
// comes first, then the toggle or slider, then the text.
void UiDraw::draw(const UiLayout& layout, ImDrawList& list, float pointScale) const {
    const Frame f{list, pointScale > 0.0f ? pointScale : 1.0f, layout.screen().y, layout.scale()};
    const UiBox screen{{0, 0}, layout.screen()};
    for (const UiElement& e : layout.elements()) {
        // A control that cannot react greys the picture it sits on.
        bool live = true, pressed = false;
        if (e.button) { live = e.button->canReact(); pressed = e.button->isPressed(); }
        else if (e.toggle) live = e.toggle->canReact();
        else if (e.slider) live = e.slider->interactable && e.slider->isActiveAndEnabled();
        if (e.image) {
            glm::vec4 c = e.image->color;
            // Disabled wins over pressed; a press darkens the colour and leaves the alpha alone.
            if (!live) c = disabled(c);
            else if (pressed) c = glm::vec4(glm::vec3(c) * 0.78f, c.w);
            image(f, e, *e.image, c, e.control(), screen);
        }
        if (e.toggle) toggleBox(f, e, e.toggle->isOn, live);
        if (e.slider) sliderBar(f, e, *e.slider, live);
        if (e.text && !e.text->text.empty()) {
            const UiText& t = *e.text;
            // Pixels choose the font, while ImGui units set the drawn size: font size 30 at scale
            // 2 with two pixels a unit picks a font for 60 and draws at 30.
            const float pixels = t.fontSize * f.scale;
            float baked = 1.0f;
            const ImFont* font = fontFor(pixels, &baked);
            const float size = pixels / f.ps;  // ImGui units
            const ImVec2 lo = f.lo(e.box), hi = f.hi(e.box);
            // A toggle's label sits right of its box.
            const float left = lo.x + (e.toggle ? (hi.y - lo.y) * 1.1f : 0.0f);
            // The width is at least one font size, so a box narrower than its label's offset does
            // not pass zero or less to the wrap.
            const TextLines broken = breakText(*font, size, baked, t.text, std::max(hi.x - left, size));
            const int n = broken.count;
            glm::vec4 c = t.color;
            if (!live) c = disabled(c);
            const float drawn = broken.size;
            const float lineH = drawn * 1.15f;
            // Centres the block of lines: three lines at size 20 are 23 apart and 69 high, so the
            // first starts 34.5 above the middle, plus 1.5 for half its spare height.
            float y = (lo.y + hi.y) * 0.5f - lineH * static_cast<float>(n) * 0.5f + (lineH - drawn) * 0.5f;
            const float shadow = std::max(1.0f, 2.0f * f.scale / f.ps);
            for (int i = 0; i < n; ++i) {
                const TextLines::Line& line = broken.line[static_cast<std::size_t>(i)];
                const float w = font->CalcTextSizeA(drawn, FLT_MAX, 0.0f, line.begin, line.end).x;
                float x = left;
                // Each line is aligned by its own width; a value other than "center" or "right"
                // leaves it at the left.
                if (t.align == "center") x = (left + hi.x - w) * 0.5f;
                else if (t.align == "right") x = hi.x - w;
                // The shadow goes down before the text and follows its alpha, so both fade
                // together.
                list.AddText(font, drawn, {x + shadow, y + shadow}, colour({0, 0, 0, 0.45f * c.w}), line.begin, line.end);
                list.AddText(font, drawn, {x, y}, colour(c), line.begin, line.end);
                y += lineH;
            }
        }
    }
}

}  // namespace zo::desktop
