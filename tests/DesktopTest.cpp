// DesktopTest.cpp - the windowed front end: key names, the generated meshes,
// the font, the animator's bob, and - with a display - a real window fed
// real SDL events, and a screenshot of the main scene.
#include "core/Zo_StartButton.h"
#include "app/Windowed.h"
#include "desktop/Font.h"
#include "desktop/Gl.h"
#include "desktop/InputMap.h"
#include "desktop/Meshes.h"
#include "desktop/Renderer.h"
#include "desktop/UiDraw.h"
#include "desktop/UiFonts.h"
#include "engine/Runtime.h"
#include "engine/SqliteSettings.h"
#include "platform/Ui.h"
#include "platform/Visuals.h"
#include "player/Zo_H_Player.h"
#include "support/TestDir.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <stb_image.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <glm/geometric.hpp>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace zo;
using namespace zo::desktop;

namespace {

// Both paths are looked up with Runtime::findPath in the running scene, so they must match the
// object names there; a lookup that finds nothing gives null, which the fixture's helpers report
// or pass on.
constexpr const char* kLeftButtonPath = "Canvas/LeftButton";
constexpr const char* kStartButtonPath = "Canvas/StartButton";

// --- key names -----------------------------------------------------------------

TEST(DesktopKeys, SdlKeysGetTheGamesNames) {
    // SDL's keycodes for letters are the lower-case characters, so SDLK_a has to come out as "A".
    // The left shift, a modifier, must have a name of its own as well.
    const std::pair<SDL_Keycode, const char*> cases[] = {
        {SDLK_a, "A"},          {SDLK_z, "Z"},           {SDLK_SPACE, "Space"}, {SDLK_LEFT, "Left"},
        {SDLK_RIGHT, "Right"},  {SDLK_UP, "Up"},         {SDLK_DOWN, "Down"},   {SDLK_ESCAPE, "Escape"},
        {SDLK_RETURN, "Return"}, {SDLK_F1, "F1"},        {SDLK_1, "1"},         {SDLK_LSHIFT, "LeftShift"},
    };
    for (const auto& [key, name] : cases) EXPECT_EQ(keyName(key), name);
}

// --- meshes ----------------------------------------------------------------------

struct MeshCase {
    // Handed to buildMesh together with cells and sides, and named in the message when triangles
    // face the wrong way.
    MeshKind kind;
    // The corners of the box the shape must fill exactly, to within 1e-4 on each axis. A mesh that
    // is too small fails as surely as one that is too large.
    glm::vec3 lo, hi;
    // How many cells each axis is cut into; the default of one leaves every face whole.
    glm::ivec3 cells{1};
    std::size_t vertices = 0;  // when the shape is cut into cells or has other sides: how many it has then
    int sides = kRoundSides;
};

class DesktopMesh : public ::testing::TestWithParam<MeshCase> {};

// Runs once per MeshCase and checks extents, unit normals, area and winding. The area check
// compares the mesh with an uncut build of the same kind, so cutting a shape into cells may add
// vertices but must not change the surface.
TEST_P(DesktopMesh, ClosedOutwardFacingAndOfTheDocumentedSize) {
    const MeshData m = buildMesh(GetParam().kind, GetParam().cells, GetParam().sides);
    // Zero stands for no expected count, so the plain shapes may change their vertex count without
    // touching this test.
    if (GetParam().vertices) {
        EXPECT_EQ(m.vertices.size(), GetParam().vertices);
    }
    // Both checks come before the loops: a mesh without triangles would pass the winding check
    // with nothing counted, and a length that is not a multiple of three would make the last group
    // read past the end.
    ASSERT_FALSE(m.indices.empty());
    ASSERT_EQ(m.indices.size() % 3, 0u);
    // The bounds start inside out, so the first vertex replaces both corners and the result
    // depends on the mesh alone.
    glm::vec3 lo(1e9f), hi(-1e9f);
    for (const auto& v : m.vertices) {
        lo = glm::min(lo, v.position);
        hi = glm::max(hi, v.position);
        EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-4f);
    }
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(lo[a], GetParam().lo[a], 1e-4f);
        EXPECT_NEAR(hi[a], GetParam().hi[a], 1e-4f);
    }
    // Cut or not, the triangles cover the shape once: no cell missing or doubled.
    auto area = [](const MeshData& d) {
        // The cross product of two edges is twice the triangle's area, hence the half. Summed over
        // the triangles, a missing cell lowers the total and a doubled one raises it.
        float sum = 0.0f;
        for (std::size_t i = 0; i + 2 < d.indices.size(); i += 3)
            sum += 0.5f * glm::length(glm::cross(d.vertices[d.indices[i + 1]].position - d.vertices[d.indices[i]].position,
                                                 d.vertices[d.indices[i + 2]].position - d.vertices[d.indices[i]].position));
        return sum;
    };
    // The uncut mesh is built with the same number of sides, because the area of a round shape
    // depends on it: a 12-sided cylinder has less surface than one with more sides, cut or not.
    EXPECT_NEAR(area(m), area(buildMesh(GetParam().kind, glm::ivec3(1), GetParam().sides)), 1e-3f);
    int inward = 0;
    for (std::size_t i = 0; i < m.indices.size(); i += 3) {
        ASSERT_LT(m.indices[i + 2], m.vertices.size());
        const auto& a = m.vertices[m.indices[i]];
        const auto& b = m.vertices[m.indices[i + 1]];
        const auto& c = m.vertices[m.indices[i + 2]];
        // For a triangle wound counter-clockwise as seen from outside, this cross product points
        // outward, so its dot product with the sum of the three vertex normals must be positive.
        // Swapping two indices flips the sign.
        const glm::vec3 face = glm::cross(b.position - a.position, c.position - a.position);
        // The cross product of a triangle with almost no area has no dependable direction, so it
        // is left out of the count.
        if (glm::length(face) < 1e-9f) continue;  // a sliver at a pole
        if (glm::dot(face, a.normal + b.normal + c.normal) <= 0.0f) ++inward;
    }
    EXPECT_EQ(inward, 0) << meshKindName(GetParam().kind) << ": triangles wound the wrong way are culled away";
}

// The counts multiply corners, one more than the cells along each axis. The box cut {2, 1, 4} has
// 3, 2 and 5 corners, so 2 * (15 + 10 + 6) = 62 vertices. The plane cut {4, 8, 2} has 5 * 3 = 15,
// its eight cells in y making no difference. The cylinder of 12 sides has 2 * 13 + 2 * 14 = 54.
INSTANTIATE_TEST_SUITE_P(Desktop, DesktopMesh,
                         ::testing::Values(MeshCase{MeshKind::Box, glm::vec3(-0.5f), glm::vec3(0.5f)},
                                           MeshCase{MeshKind::Sphere, glm::vec3(-0.5f), glm::vec3(0.5f)},
                                           MeshCase{MeshKind::Cylinder, {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}},
                                           MeshCase{MeshKind::Capsule, {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}},
                                           MeshCase{MeshKind::Plane, {-0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}},
                                           // Cut into cells: each face a grid of (cells + 1)^2 corners.
                                           MeshCase{MeshKind::Box, glm::vec3(-0.5f), glm::vec3(0.5f), {2, 1, 4}, 2 * (3 * 5 + 5 * 2 + 3 * 2)},
                                           MeshCase{MeshKind::Plane, {-0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {4, 8, 2}, 5 * 3},
                                           // Fewer sides: two rings and two caps of (sides + 1) corners, a centre each.
                                           MeshCase{MeshKind::Cylinder, {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}, {1, 1, 1}, 2 * 13 + 2 * 14, 12}));

TEST(DesktopMesh, NamesMapToKindsAndUnknownNamesDrawABox) {
    EXPECT_EQ(meshKindOf("capsule"), MeshKind::Capsule);
    EXPECT_EQ(meshKindOf("plane"), MeshKind::Plane);
    EXPECT_EQ(meshKindOf("teapot"), MeshKind::Box);
    // The loop runs up to Count, so a kind added before it is covered without editing the test; it
    // fails if its name does not lead back to it.
    for (int k = 0; k < static_cast<int>(MeshKind::Count); ++k)
        EXPECT_EQ(meshKindOf(meshKindName(static_cast<MeshKind>(k))), static_cast<MeshKind>(k));
}

// --- font --------------------------------------------------------------------------

TEST(DesktopFont, Utf8DecodesAndBadBytesBecomeQuestionMarks) {
    // Six results from eleven bytes: A takes one byte, C3 A9 gives 0xE9, E2 82 AC gives 0x20AC, FF
    // can start no sequence, z is plain, and the last C3 lacks its second byte. The two bad bytes
    // become one question mark each, and the z after the first is not swallowed.
    const std::string s = "A\xC3\xA9\xE2\x82\xAC\xFFz\xC3";
    // nextCodepoint moves this index itself. It has to advance on a bad byte too, or the loop
    // below would never end.
    std::size_t i = 0;
    std::vector<int> got;
    while (i < s.size()) got.push_back(nextCodepoint(s, i));
    EXPECT_EQ(got, (std::vector<int>{'A', 0xE9, 0x20AC, '?', 'z', '?'}));
}

TEST(DesktopFont, LabelsAreCentredOneLineHighPerLine) {
    // findFontFiles answers with one entry per pattern, in the order asked, and an empty string
    // where nothing was found. A machine without the font skips the test instead of failing it.
    const std::string file = findFontFiles({"DejaVu Sans:bold"})[0];
    if (file.empty()) GTEST_SKIP() << "no font through fontconfig";
    SdfFont font;
    std::string error;
    ASSERT_TRUE(font.load(file, &error)) << error;
    std::vector<GlyphQuad> quads;
    // The size is in lines, not pixels: two lines give a height of 2, and the width is that of the
    // longer line, "there". The line break makes no quad, so 2 + 5 letters give seven.
    const glm::vec2 size = font.layout("Hi\nthere", quads);
    EXPECT_EQ(quads.size(), 7u);
    EXPECT_FLOAT_EQ(size.y, 2.0f);
    EXPECT_GT(font.lineWidth("WWW"), font.lineWidth("iii"));
    EXPECT_NEAR(size.x, font.lineWidth("there"), 1e-5f);
    // First line above the middle, second below; each centred on x = 0.
    EXPECT_GT(quads[0].min.y, 0.0f);
    // The quads come in reading order, so index 2 is the t that starts the second line, after the
    // H and the i. Here y points up, which puts the second line below zero.
    EXPECT_LT(quads[2].max.y, 0.0f);
    const float left = quads[2].min.x, right = quads.back().max.x;
    // The line is centred by its measured width, while a glyph's quad need not begin or end
    // exactly where that width does. The tolerance leaves room for this difference.
    EXPECT_NEAR(left, -right, 0.15f);
    quads.clear();
    font.layout("\xC3\xA9", quads);
    EXPECT_EQ(quads.size(), 1u) << "Latin-1 letters are in the atlas";
}

// The quads of a text, for comparing two loads of a face.
std::vector<float> quadsOf(const SdfFont& font, std::string_view text) {
    // Each quad becomes eight floats: its two corners and its two texture corners, x before y.
    // Comparing two such vectors with == asks for exactly equal numbers in the same order, so a
    // shifted texture coordinate shows up as well as a shifted letter.
    std::vector<GlyphQuad> quads;
    font.layout(text, quads);
    std::vector<float> out;
    for (const GlyphQuad& q : quads)
        for (glm::vec2 v : {q.min, q.max, q.uvMin, q.uvMax}) out.insert(out.end(), {v.x, v.y});
    return out;
}

// Reads the file unformatted, so bytes that look like white space are kept. A file that cannot be
// opened gives an empty vector, so callers check the size before they index into it.
std::vector<char> slurpBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// before the caller loads it. Truncating matters because the damaged cases reuse one file name: a
// shorter case must not keep the tail of the one before.
void writeBytes(const fs::path& p, const std::vector<char>& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The UI's texts break between words; a word wider than its box made the
// switch's label read "Sound" over ": on".
TEST(DesktopFont, UiTextBreaksBetweenWordsAndShrinksAWordWiderThanItsBox) {
    // The atlas and its font belong to this context, so the references below hold only until
    // DestroyContext at the end. No window is needed: building the atlas only fills memory.
    ImGui::CreateContext();
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    const ImFont& font = *atlas.AddFontDefault();
    atlas.Build();
    const float size = font.FontSize;
    // Widths are measured with no limit and no wrapping, and the boxes below are derived from
    // them. The cases therefore hold whatever the default font measures.
    auto width = [&](const char* s) { return font.CalcTextSizeA(size, FLT_MAX, 0.0f, s).x; };
    // The same label in three boxes: wide enough it stays on one line; one pixel wider than
    // "Sound:" it breaks at the space, which is dropped; at 0.7 of that word's width no break can
    // help, so the size must go down while the two lines stay. In the last case the line feed
    // forces the break and nothing shrinks.
    struct Case {
        const char* text;
        float width;
        std::vector<std::string> lines;
        bool shrinks;
    } cases[] = {
        {"Sound: on", width("Sound: on") + 1.0f, {"Sound: on"}, false},
        {"Sound: on", width("Sound:") + 1.0f, {"Sound:", "on"}, false},
        {"Sound: on", width("Sound:") * 0.7f, {"Sound:", "on"}, true},
        {"Start\nwith 2 lives", width("with 2 lives") + 1.0f, {"Start", "with 2 lives"}, false},
    };
    for (const Case& c : cases) {
        const std::string text = c.text;
        const TextLines got = breakText(font, size, font.FontSize, text, c.width);
        std::vector<std::string> lines;
        // The lines come back as begin and end ranges; copying them into strings lets the
        // comparison go by content.
        for (int i = 0; i < got.count; ++i) lines.emplace_back(got.line[i].begin, got.line[i].end);
        EXPECT_EQ(lines, c.lines) << c.text << " in " << c.width;
        // A size below the one asked for is the sign of shrinking. The check after it measures
        // each line at the size that came back, so shrinking too little fails too.
        EXPECT_EQ(got.size < size, c.shrinks) << c.text << " in " << c.width << ": drawn at " << got.size;
        for (const std::string& l : lines)
            EXPECT_LE(font.CalcTextSizeA(got.size, FLT_MAX, 0.0f, l.c_str()).x, c.width) << l;
    }
    ImGui::DestroyContext();
}

// The metrics a face with a baked atlas is set up from, without stb: the
// same as stb_truetype's, and refused where there is no table to read.
TEST(DesktopFont, VerticalMetricsAreStbsAndAShortOrForeignFileHasNone) {
    for (const char* pattern : {"DejaVu Sans:bold", "DejaVu Sans"}) {
        const std::string file = findFontFiles({pattern})[0];
        if (file.empty()) GTEST_SKIP() << "no font through fontconfig";
        std::vector<unsigned char> face;
        ASSERT_TRUE(readWholeFile(file, face));
        stbtt_fontinfo info;
        ASSERT_TRUE(stbtt_InitFont(&info, face.data(), 0));
        int a = 0, d = 0, g = 0, sa = 0, sd = 0, sg = 0;
        // stb_truetype reads the same bytes and serves as the reference for ascent, descent and
        // line gap, all in the font's own units.
        ASSERT_TRUE(verticalMetrics(face, &a, &d, &g)) << file;
        stbtt_GetFontVMetrics(&info, &sa, &sd, &sg);
        EXPECT_EQ(glm::ivec3(a, d, g), glm::ivec3(sa, sd, sg)) << file;
        // The descent lies below the baseline and is stored as a signed 16-bit number; reading it
        // unsigned would give a large positive value.
        EXPECT_LT(d, 0) << file;

        // A font file opens with a 12-byte header followed by 16-byte table records. Forty bytes
        // hold the header, one whole record and 12 bytes of the next, so the directory ends in the
        // middle.
        std::vector<unsigned char> cut(face.begin(), face.begin() + 40);
        std::vector<unsigned char> collection = face;
        // The tag "ttcf" marks a collection of several faces, whose header is not followed by a
        // table directory the way a single face's is.
        std::memcpy(collection.data(), "ttcf", 4);
        std::vector<unsigned char> noTable = face;
        // Steps through the table records, with the tag in the first four bytes, and renames the
        // hhea entry so that a search for it finds nothing. The limit of 64 records keeps the loop
        // from running on through the table data.
        for (std::size_t i = 12; i + 16 <= noTable.size() && i < 12 + 16 * 64; i += 16)
            if (std::memcmp(&noTable[i], "hhea", 4) == 0) std::memcpy(&noTable[i], "xxxx", 4);
        std::vector<unsigned char> farTable = face;
        // Bytes 8 to 11 of a record are the table's offset. Setting them to 0xFFFFFFFF puts the
        // table past any end, and adding even a small length to it in 32 bits would wrap round to
        // a low number that looks valid.
        for (std::size_t i = 12; i + 16 <= farTable.size() && i < 12 + 16 * 64; i += 16)
            if (std::memcmp(&farTable[i], "hhea", 4) == 0) std::memset(&farTable[i + 8], 0xFF, 4);
        const std::pair<const char*, const std::vector<unsigned char>*> bad[] = {
            {"cut short", &cut}, {"a collection", &collection}, {"no hhea", &noTable}, {"hhea past the end", &farTable}};
        for (const auto& [what, bytes] : bad) EXPECT_FALSE(verticalMetrics(*bytes, &a, &d, &g)) << what << " " << file;
        EXPECT_FALSE(verticalMetrics({}, &a, &d, &g));
    }
}

TEST(DesktopFont, TheBuiltAtlasIsReadAtStartAndMatchesABakeOfTheSameFace) {
    const std::string file = findFontFiles({"DejaVu Sans:bold"})[0];
    if (file.empty()) GTEST_SKIP() << "no font through fontconfig";
    ASSERT_NE(bakedAtlasFile(), "") << "the build bakes zo-game-labels.sdf beside the programs";
    SdfFont read, baked;
    std::string error;
    // Loaded without naming an atlas file, the font is expected to find the one the build made;
    // atlasNote holds the reason when it did not.
    ASSERT_TRUE(read.load(file, &error)) << error;
    EXPECT_TRUE(read.fromAtlasFile()) << read.atlasNote();
    // This form takes the atlas file as its second argument. The flag checked next makes sure the
    // font was really baked, since otherwise the comparison would set the file against itself.
    ASSERT_TRUE(baked.load(file, "", &error)) << error;
    EXPECT_FALSE(baked.fromAtlasFile());
    EXPECT_EQ(read.atlasWidth(), baked.atlasWidth());
    EXPECT_EQ(read.atlasHeight(), baked.atlasHeight());
    EXPECT_TRUE(read.atlas() == baked.atlas()) << "the same texels as baking at start";
    // Mixes digits, a minus sign, a two-byte letter and pairs such as AV and To, so that the
    // comparison covers kerning and not only the glyph boxes.
    const std::string text = "Gate x2 \xC3\xA9t\xC3\xA9 -15 AVA To";
    EXPECT_EQ(quadsOf(read, text), quadsOf(baked, text));
    // Without this the quads could agree merely because neither font kerns at all.
    EXPECT_LT(read.lineWidth("AV"), read.lineWidth("A") + read.lineWidth("V")) << "kerned";
    // Once the others have drawn from the face, the atlas file's font lets
    // it go and kerns from its own table; a baked one keeps it.
    read.releaseFace();
    baked.releaseFace();
    EXPECT_TRUE(read.face().empty());
    EXPECT_FALSE(baked.face().empty());
    // The same comparison as before the release, now with one font kerning from its own table and
    // the other still from the face. Any pair missing from the table would move a letter.
    EXPECT_EQ(quadsOf(read, text), quadsOf(baked, text));
}

// The atlas file is outside input: any damage, or a file made from another
// face, falls back to baking, with the reason.
TEST(DesktopFont, ADamagedOrForeignAtlasFileFallsBackToBaking) {
    const std::vector<std::string> faces = findFontFiles({"DejaVu Sans:bold", "DejaVu Sans"});
    const std::string& bold = faces[0];
    const std::string& regular = faces[1];
    // fontconfig may answer both patterns with the same file when one style is not installed. The
    // foreign face case needs two different ones.
    if (bold.empty() || regular.empty() || bold == regular) GTEST_SKIP() << "no two faces through fontconfig";
    // The process id keeps two test runs at the same time from writing into each other's files.
    const fs::path dir = fs::temp_directory_path() / ("zo-atlas-test-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    SdfFont baked;
    std::string error;
    ASSERT_TRUE(baked.load(bold, "", &error)) << error;
    const fs::path good = dir / "good.sdf";
    ASSERT_TRUE(baked.saveAtlas(good.string(), &error)) << error;
    // A finished save leaves no partial file beside the atlas.
    EXPECT_FALSE(fs::exists(dir / "good.sdf.part"));
    const std::vector<char> bytes = slurpBytes(good);
    ASSERT_GT(bytes.size(), 9008u);

    // The header takes 52 bytes and 224 glyph records of 40 bytes follow, so the kerning records
    // start at 52 + 8960 = 9012. The 224 records fit the code points 32 to 255, which puts 'A' at
    // record 33. A kerning record is six bytes, so kKerning + 6 is the second one. These offsets
    // must follow any change to the file format.
    constexpr std::size_t kGlyphs = 52, kKerning = kGlyphs + 224 * 40;  // where the records start
    // Works on a fresh copy of the good file and overwrites bytes in place. Each case thus differs
    // from a valid file in one spot and keeps its length, so the reason reported belongs to that
    // spot.
    auto poke = [&](std::size_t at, std::vector<char> with) {
        std::vector<char> b = bytes;
        std::copy(with.begin(), with.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    // Stored low byte first these four bytes are 0x7FC00000, a float that is not a number. It
    // fails every ordered comparison, so a range check written as "refuse if below or above" would
    // let it through.
    const char nan[4] = {0, 0, static_cast<char>(0xC0), 0x7F};
    struct Case {
        const char* name;
        std::vector<char> bytes;
        // Text that must appear in the note; it tells which check refused the file, not just that
        // one did.
        const char* reason;
    };
    // The numbers are stored low byte first: {0, 0, 0, 0x40} is 0x40000000, over a thousand
    // million, and 0x80 in the top byte makes the number negative. {0, 0x10} writes only the low
    // half of the width, giving a size plausible enough to pass the size check and fail later at
    // the texels. Those come last, so a missing or extra byte at the end is noticed there.
    const std::vector<Case> cases = {
        {"empty", {}, "cannot read"},
        {"truncated", std::vector<char>(bytes.begin(), bytes.end() - 1), "texels' runs"},
        {"one byte more", [&] { auto b = bytes; b.push_back(0); return b; }(), "texels' runs"},
        {"header only", std::vector<char>(bytes.begin(), bytes.begin() + 20), "not an atlas"},
        {"other magic", poke(0, {'P', 'N', 'G'}), "not an atlas"},
        {"other face size", poke(8, {static_cast<char>(bytes[8] ^ 1)}), "another version"},
        {"other face hash", poke(16, {static_cast<char>(bytes[16] ^ 1)}), "another version"},
        {"other parameters", poke(32, {7}), "other parameters"},
        {"huge width", poke(40, {0, 0, 0, 0x40}), "bad atlas size"},
        {"negative height", poke(44, {0, 0, 0, static_cast<char>(0x80)}), "bad atlas size"},
        {"wider than the texels", poke(40, {0, 0x10}), "texels' runs"},
        {"code point out of place", poke(kGlyphs + 33 * 40, {'B'}), "bad record"},
        {"not a number", poke(kGlyphs + 33 * 40 + 4, std::vector<char>(nan, nan + 4)), "bad record"},
        {"texture coordinate outside", poke(kGlyphs + 33 * 40 + 20, {0, 0, 0, 0x41}), "bad record"},
        {"more kerning pairs than code point pairs", poke(48, {0, 0, 0, 0x10}), "bad count of kerning"},
        {"negative kerning pairs", poke(48, {0, 0, 0, static_cast<char>(0x80)}), "bad count of kerning"},
        {"one kerning pair more", poke(48, {static_cast<char>(bytes[48] + 1)}), "bad kerning pair"},
        {"kerning pair past the code points", poke(kKerning, {-1, -1}), "bad kerning pair"},
        {"kerning pairs out of order", poke(kKerning + 6, {0, 0}), "bad kerning pair"},
        {"kerning not a number", poke(kKerning + 2, std::vector<char>(nan, nan + 4)), "bad kerning pair"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = dir / "bad.sdf";
        writeBytes(p, c.bytes);
        SdfFont f;
        // A bad atlas file is not an error of load: the font must still come up, with the reason
        // in atlasNote.
        ASSERT_TRUE(f.load(bold, p.string(), &error)) << error;
        EXPECT_FALSE(f.fromAtlasFile());
        EXPECT_NE(f.atlasNote().find(c.reason), std::string::npos) << f.atlasNote();
        // Equal to a clean bake, so nothing read before the damage was noticed may be left in the
        // font.
        EXPECT_TRUE(f.atlas() == baked.atlas()) << "baked instead";
        EXPECT_EQ(quadsOf(f, "Abc"), quadsOf(baked, "Abc"));
    }
    {
        SCOPED_TRACE("another face's atlas");
        SdfFont f;
        // The file itself is intact here; only the face it was made from differs, which the size
        // and hash stored in it give away.
        ASSERT_TRUE(f.load(regular, good.string(), &error)) << error;
        EXPECT_FALSE(f.fromAtlasFile());
        EXPECT_NE(f.atlasNote().find("another version"), std::string::npos) << f.atlasNote();
    }
    {
        SCOPED_TRACE("missing file");
        SdfFont f;
        ASSERT_TRUE(f.load(bold, (dir / "none.sdf").string(), &error)) << error;
        EXPECT_FALSE(f.fromAtlasFile());
        EXPECT_NE(f.atlasNote().find("cannot read"), std::string::npos) << f.atlasNote();
    }
    // The untouched file is accepted last, from the same folder and with the same face. This shows
    // that the refusals above came from the damage and not from something about the file as such.
    SdfFont f;
    ASSERT_TRUE(f.load(bold, good.string(), &error)) << error;
    EXPECT_TRUE(f.fromAtlasFile()) << f.atlasNote();
    EXPECT_EQ(f.atlasNote(), "");
    fs::remove_all(dir);
}

// The atlases' texels travel packed in runs: every kind of stretch comes
// back byte for byte, and damaged runs are refused, never read past.
TEST(DesktopFont, TexelRunsUnpackToTheSameBytesAndDamageIsRefused) {
    // Spells out stretches of equal bytes: {{0, 3}, {255, 1}} becomes 0 0 0 255.
    auto bytesOf = [](std::initializer_list<std::pair<int, int>> parts) {  // (value, count) stretches
        std::vector<unsigned char> v;
        for (auto [value, count] : parts) v.insert(v.end(), static_cast<std::size_t>(count), static_cast<unsigned char>(value));
        return v;
    };
    // The values run from 1 to 250 and start again at 1, so the ramp holds neither a blank 0 nor a
    // full 255 and no two neighbours are equal. At 300 bytes its length does not fit in a single
    // byte.
    std::vector<unsigned char> ramp(300);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<unsigned char>(1 + i % 250);
    const std::vector<std::pair<const char*, std::vector<unsigned char>>> cases = {
        {"nothing", {}},
        {"one blank", bytesOf({{0, 1}})},
        {"64 blanks", bytesOf({{0, 64}})},
        {"65 blanks", bytesOf({{0, 65}})},
        {"full, blank, full", bytesOf({{255, 200}, {0, 3}, {255, 1}})},
        {"lone blanks between others", bytesOf({{7, 1}, {0, 1}, {9, 1}, {255, 1}, {3, 2}})},
        {"300 others", ramp},
        {"a glyph's edge", bytesOf({{0, 40}, {12, 1}, {90, 1}, {200, 1}, {255, 70}, {180, 1}, {0, 2}})},
    };
    for (const auto& [name, data] : cases) {
        SCOPED_TRACE(name);
        // packRuns has to append after this byte, and unpacking starts at 1 to step over it.
        std::vector<unsigned char> packed{0xAB};  // runs may start inside a file
        packRuns(data.data(), data.size(), packed);
        // Filled with a value of its own first, so that bytes unpacking forgot to write do not
        // pass as blanks.
        std::vector<unsigned char> back(data.size(), 0x55);
        std::size_t at = 1;
        ASSERT_TRUE(unpackRuns(packed, at, back.data(), back.size()));
        // The position must end exactly behind the runs, since a reader uses it to tell whether
        // anything is left in the file.
        EXPECT_EQ(at, packed.size());
        EXPECT_EQ(back, data);
    }
    std::vector<unsigned char> packed;
    // Seventeen bytes in three stretches: 10 blank, 3 others, 4 full. Asking for 16 makes the last
    // stretch one too long, asking for 18 leaves one byte without a run.
    const std::vector<unsigned char> data = bytesOf({{0, 10}, {5, 3}, {255, 4}});
    packRuns(data.data(), data.size(), packed);
    // Eight bytes longer than the data, so a write past the requested size lands in memory the
    // test owns and changes a 0x55.
    std::vector<unsigned char> out(data.size() + 8, 0x55);
    std::size_t at = 0;
    EXPECT_FALSE(unpackRuns(packed, at, out.data(), data.size() - 1)) << "more than asked for";
    EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(data.size() - 1), out.end(),
                            [](unsigned char b) { return b == 0x55; }))
        << "nothing written past what was asked for";
    // The failed call may have moved the position, so it goes back to the start before each new
    // attempt.
    at = 0;
    EXPECT_FALSE(unpackRuns(packed, at, out.data(), data.size() + 1)) << "fewer than asked for";
    const std::vector<unsigned char> cutLiteral(packed.begin(), packed.begin() + 3);  // a run, then a literal's code and one of its three bytes
    at = 0;
    EXPECT_FALSE(unpackRuns(cutLiteral, at, out.data(), data.size())) << "a literal cut short";
}

// An atlas file names its face by size and hash: a face one byte apart,
// wherever that byte is, must not pass for it.
TEST(DesktopFont, TheFaceHashSeesEveryByte) {
    // Forty-three bytes are five whole groups of eight and three over. The offsets tried below are
    // the first and last byte of the first group, the first of the second, one in the middle, and
    // the first and last of the three left over, where a hash that reads in words could miss
    // something.
    std::vector<unsigned char> face(8 * 5 + 3);
    // Multiplying by an odd number gives different bytes for different i within 256, so no two of
    // the 43 are alike.
    for (std::size_t i = 0; i < face.size(); ++i) face[i] = static_cast<unsigned char>(i * 37 + 11);
    // The set collects the hash of every variant. An insert that reports nothing new means a clash
    // with the original or with an earlier variant.
    std::set<std::uint64_t> hashes{faceHash(face)};
    for (std::size_t at : {std::size_t{0}, std::size_t{7}, std::size_t{8}, std::size_t{20}, face.size() - 3, face.size() - 1}) {
        std::vector<unsigned char> other = face;
        other[at] ^= 0x01;
        EXPECT_TRUE(hashes.insert(faceHash(other)).second) << "byte " << at;
    }
    std::vector<unsigned char> shorter(face.begin(), face.end() - 1);
    EXPECT_TRUE(hashes.insert(faceHash(shorter)).second) << "one byte shorter";
}

// The faces the window gives Dear ImGui: the inspector's and the UI's.
struct UiFaces {
    // The faces' file bytes, which uiFontSources receives by address, so this object should live
    // as long as the sources made from it. The regular face goes to the inspector and the bold one
    // to the UI.
    std::vector<unsigned char> inspector, ui;
    std::vector<UiFontSource> sources() const { return uiFontSources(&inspector, &ui); }
};

// The conditions run left to right and stop at the first that fails, so on false one face may
// already be filled; the callers skip the test then. Two different files are needed because one
// test swaps them and expects a refusal.
bool loadUiFaces(UiFaces& faces) {
    const std::vector<std::string> files = findFontFiles({"DejaVu Sans:bold", "DejaVu Sans"});
    return !files[0].empty() && !files[1].empty() && files[0] != files[1] && readWholeFile(files[0], faces.ui) &&
           readWholeFile(files[1], faces.inspector);
}

// Everything of two atlases a frame draws from, texel by texel and glyph by glyph.
void expectSameAtlas(const ImFontAtlas& a, const ImFontAtlas& b) {
    // The sizes and pointers are asserted before memcmp, which would otherwise read past the
    // smaller texture. A failed ASSERT leaves only this helper, and the calling test goes on with
    // the failure recorded.
    ASSERT_EQ(a.TexWidth, b.TexWidth);
    ASSERT_EQ(a.TexHeight, b.TexHeight);
    ASSERT_TRUE(a.TexPixelsAlpha8 && b.TexPixelsAlpha8);
    EXPECT_EQ(std::memcmp(a.TexPixelsAlpha8, b.TexPixelsAlpha8, static_cast<std::size_t>(a.TexWidth) * a.TexHeight), 0)
        << "the same texels";
    EXPECT_TRUE(a.TexReady && b.TexReady);
    EXPECT_EQ(a.TexUvScale.x, b.TexUvScale.x);
    EXPECT_EQ(a.TexUvScale.y, b.TexUvScale.y);
    EXPECT_EQ(a.TexUvWhitePixel.x, b.TexUvWhitePixel.x);
    EXPECT_EQ(a.TexUvWhitePixel.y, b.TexUvWhitePixel.y);
    EXPECT_EQ(std::memcmp(a.TexUvLines, b.TexUvLines, sizeof a.TexUvLines), 0) << "the lines' texture coordinates";
    ASSERT_EQ(a.Fonts.Size, b.Fonts.Size);
    for (int i = 0; i < a.Fonts.Size; ++i) {
        SCOPED_TRACE("font " + std::to_string(i));
        const ImFont& f = *a.Fonts[i];
        const ImFont& g = *b.Fonts[i];
        EXPECT_EQ(f.FontSize, g.FontSize);
        EXPECT_EQ(f.Ascent, g.Ascent);
        EXPECT_EQ(f.Descent, g.Descent);
        EXPECT_EQ(f.FallbackChar, g.FallbackChar);
        EXPECT_EQ(f.EllipsisChar, g.EllipsisChar);
        EXPECT_EQ(f.DotChar, g.DotChar);
        EXPECT_EQ(f.FallbackAdvanceX, g.FallbackAdvanceX);
        EXPECT_EQ(f.MetricsTotalSurface, g.MetricsTotalSurface);
        EXPECT_EQ(f.Scale, g.Scale);
        // The first argument is the atlas that was read from a file; its fonts must point to it
        // and not to the one they were saved from.
        EXPECT_EQ(f.ContainerAtlas, &a);
        // As with the texture, equal counts come first so that comparing the raw arrays stays
        // inside both. The raw comparison takes in each field of a glyph at once.
        ASSERT_EQ(f.Glyphs.Size, g.Glyphs.Size);
        EXPECT_EQ(std::memcmp(f.Glyphs.Data, g.Glyphs.Data, sizeof(ImFontGlyph) * static_cast<std::size_t>(f.Glyphs.Size)), 0);
        ASSERT_EQ(f.IndexLookup.Size, g.IndexLookup.Size);
        EXPECT_EQ(std::memcmp(f.IndexLookup.Data, g.IndexLookup.Data, sizeof(ImWchar) * static_cast<std::size_t>(f.IndexLookup.Size)), 0);
        ASSERT_EQ(f.IndexAdvanceX.Size, g.IndexAdvanceX.Size);
        EXPECT_EQ(std::memcmp(f.IndexAdvanceX.Data, g.IndexAdvanceX.Data, sizeof(float) * static_cast<std::size_t>(f.IndexAdvanceX.Size)), 0);
        ASSERT_NE(f.FallbackGlyph, nullptr);
        // Each font points into its own glyph array, so the addresses differ by nature. The
        // distance from the start of the array is what must agree.
        EXPECT_EQ(f.FallbackGlyph - f.Glyphs.Data, g.FallbackGlyph - g.Glyphs.Data);
        const char* text = "Start with 2 lives (video)\t\xC3\xA9t\xC3\xA9 \xE2\x82\xAC";  // a tab, Latin-1, one not there
        EXPECT_EQ(f.CalcTextSizeA(f.FontSize, FLT_MAX, 0.0f, text).x, g.CalcTextSizeA(g.FontSize, FLT_MAX, 0.0f, text).x);
    }
}

// The build's atlas of the UI is what rasterising the same faces at start
// gives, so reading it changes no pixel.
TEST(DesktopFont, TheBuiltUiAtlasIsReadAtStartAndMatchesRasterisingTheSameFaces) {
    UiFaces faces;
    if (!loadUiFaces(faces)) GTEST_SKIP() << "no two faces through fontconfig";
    ASSERT_NE(bakedUiAtlasFile(), "") << "the build bakes zo-game-ui.atlas beside the programs";
    const std::vector<UiFontSource> sources = faces.sources();
    // One font for the inspector, then the UI's face once for each size in kFontSizes.
    ASSERT_EQ(sources.size(), 1 + UiDraw::kFontSizes.size());
    ImFontAtlas read, built;
    std::string why;
    ASSERT_TRUE(readUiAtlas(read, sources, bakedUiAtlasFile(), &why)) << why;
    ASSERT_TRUE(buildUiAtlas(built, sources));
    expectSameAtlas(read, built);
    UiDraw draw;
    // The second argument is the index of the UI's first font in the atlas. Here the inspector's
    // font sits at 0, so 1 is the only start of the three tried that lines the sizes up.
    EXPECT_TRUE(draw.useFonts(read, 1)) << "the UI's sizes after the inspector's font";
    EXPECT_FALSE(draw.useFonts(read, 0)) << "the inspector's size is not the UI's";
    EXPECT_FALSE(draw.useFonts(read, 2)) << "one size short";

    // Only the UI's face (no inspector's): its own atlas, read back the same.
    const fs::path dir = fs::temp_directory_path() / ("zo-ui-atlas-test-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Without an inspector's face the UI's sizes begin at index 0, which is why useFonts gets 0
    // for this atlas below.
    const std::vector<UiFontSource> uiOnly = uiFontSources(nullptr, &faces.ui);
    ImFontAtlas small, back;
    ASSERT_TRUE(buildUiAtlas(small, uiOnly));
    ASSERT_TRUE(saveUiAtlas(small, uiOnly, (dir / "ui.atlas").string(), &why)) << why;
    EXPECT_FALSE(fs::exists(dir / "ui.atlas.part"));
    ASSERT_TRUE(readUiAtlas(back, uiOnly, (dir / "ui.atlas").string(), &why)) << why;
    expectSameAtlas(back, small);
    EXPECT_TRUE(draw.useFonts(back, 0));
    EXPECT_FALSE(readUiAtlas(back, sources, (dir / "ui.atlas").string(), &why)) << "made without the inspector's font";
    fs::remove_all(dir);
}

// The UI's atlas file is outside input too: damage, other faces or sizes,
// or another Dear ImGui are refused with the reason, leaving the atlas
// empty for rasterising.
TEST(DesktopFont, ADamagedOrForeignUiAtlasFileIsRefusedWithTheReason) {
    UiFaces faces;
    if (!loadUiFaces(faces)) GTEST_SKIP() << "no two faces through fontconfig";
    const std::vector<UiFontSource> sources = faces.sources();
    const fs::path dir = fs::temp_directory_path() / ("zo-ui-atlas-bad-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path good = dir / "good.atlas";
    std::string why;
    {
        // The scope ends the atlas once it is saved, so the cases below have only the file to go
        // by.
        ImFontAtlas built;
        ASSERT_TRUE(buildUiAtlas(built, sources));
        ASSERT_TRUE(saveUiAtlas(built, sources, good.string(), &why)) << why;
    }
    const std::vector<char> bytes = slurpBytes(good);
    // Where things are: the header, 24 bytes a source, the texture's
    // size, white texel, 64 lines and other rectangle, then the fonts.
    const std::size_t kSources = 24, kTexture = kSources + sources.size() * 24, kRest = kTexture + 16 + 64 * 16;
    // The rectangle takes 16 bytes and the first font's own numbers 32, with the fallback at 12
    // and the glyph count at 28 within them. Glyph records are 44 bytes, so kGlyph + 44 is the
    // second glyph, the one the messages call glyph 1.
    const std::size_t kFont = kRest + 16, kGlyph = kFont + 32;
    // Makes sure the pokes into the second glyph land inside the file; poke itself does not check
    // its range.
    ASSERT_GT(bytes.size(), kGlyph + 44 * 10);
    auto poke = [&](std::size_t at, std::vector<char> with) {
        std::vector<char> b = bytes;
        std::copy(with.begin(), with.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    const char nan[4] = {0, 0, static_cast<char>(0xC0), 0x7F};
    const std::vector<char> big = {0, 0, 0, 0x41};  // 8.0f
    struct Case {
        const char* name;
        std::vector<char> bytes;
        const char* reason;
    };
    // The values lie just outside what a field can hold: {0, 0, 1} writes 65536, one more than a
    // 16-bit code point reaches, and {0, 0, 0x20} writes 0x200000, beyond Unicode's last,
    // 0x10FFFF. The moved glyph keeps a valid rectangle, so it is caught only when the texels no
    // longer add up.
    const std::vector<Case> cases = {
        {"empty", {}, "cannot read"},
        {"header only", std::vector<char>(bytes.begin(), bytes.begin() + 20), "not a UI atlas"},
        {"the labels' atlas", poke(0, {'Z', 'O', 'S', 'D', 'F'}), "not a UI atlas"},
        {"another Dear ImGui", poke(8, {static_cast<char>(bytes[8] + 1)}), "another version of Dear ImGui"},
        {"fewer fonts", poke(20, {static_cast<char>(bytes[20] - 1)}), "other fonts"},
        {"other face size", poke(kSources, {static_cast<char>(bytes[kSources] ^ 1)}), "another version of the face"},
        {"other face hash", poke(kSources + 8, {static_cast<char>(bytes[kSources + 8] ^ 1)}), "another version of the face"},
        {"other pixel size", poke(kSources + 16, big), "other fonts"},
        {"other oversampling", poke(kSources + 20, {9}), "other fonts"},
        {"huge width", poke(kTexture, {0, 0, 0, 0x40}), "bad atlas size"},
        {"negative height", poke(kTexture + 4, {0, 0, 0, static_cast<char>(0x80)}), "bad atlas size"},
        {"white texel outside", poke(kTexture + 8, big), "bad texture coordinates"},
        {"line not a number", poke(kTexture + 16 + 4, std::vector<char>(nan, nan + 4)), "bad texture coordinates"},
        {"other rectangle past the texture", poke(kRest + 8, {0, 0, 1}), "bad rectangle"},
        {"other rectangle inside out", poke(kRest, {0, 0, 1}), "bad rectangle"},
        {"font size not a number", poke(kFont, std::vector<char>(nan, nan + 4)), "bad metrics"},
        {"fallback past the code points", poke(kFont + 12, {0, 0, 1}), "bad metrics"},
        {"fallback without a glyph", poke(kFont + 12, {1, 0}), "no glyph for the fallback"},
        {"no glyphs", poke(kFont + 28, {0, 0, 0, 0}), "bad count of glyphs"},
        {"more glyphs than the file", poke(kFont + 28, {0, 0x7F}), "cut short"},
        {"code point past Unicode", poke(kGlyph + 44, {0, 0, 0x20}), "bad glyph 1"},
        {"unknown flags", poke(kGlyph + 44 + 4, {4}), "bad glyph 1"},
        {"advance not a number", poke(kGlyph + 44 + 8, std::vector<char>(nan, nan + 4)), "bad glyph 1"},
        {"texture coordinate outside", poke(kGlyph + 44 + 28, big), "bad glyph 1"},
        {"a glyph's rectangle moved", poke(kGlyph + 44 + 40, {0, 0, 0, 0}), "texels' runs"},
        {"truncated", std::vector<char>(bytes.begin(), bytes.end() - 1), "texels' runs"},
        {"one byte more", [&] { auto b = bytes; b.push_back(0); return b; }(), "texels' runs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = dir / "bad.atlas";
        writeBytes(p, c.bytes);
        ImFontAtlas atlas;
        EXPECT_FALSE(readUiAtlas(atlas, sources, p.string(), &why));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        // Refusal has to leave no half-read fonts or texels behind, because the same atlas is then
        // used for rasterising.
        EXPECT_EQ(atlas.Fonts.Size, 0) << "left empty";
        EXPECT_EQ(atlas.TexPixelsAlpha8, nullptr);
    }
    {
        SCOPED_TRACE("the faces swapped");
        ImFontAtlas atlas;
        // Both faces are known and the sizes are as before, only each is in the other's place. The
        // check must therefore go source by source and not just ask whether a face occurs
        // somewhere.
        EXPECT_FALSE(readUiAtlas(atlas, uiFontSources(&faces.ui, &faces.inspector), good.string(), &why));
        EXPECT_NE(why.find("another version of the face"), std::string::npos) << why;
    }
    {
        SCOPED_TRACE("missing file");
        ImFontAtlas atlas;
        EXPECT_FALSE(readUiAtlas(atlas, sources, (dir / "none.atlas").string(), &why));
        EXPECT_NE(why.find("cannot read"), std::string::npos) << why;
    }
    ImFontAtlas atlas;
    EXPECT_TRUE(readUiAtlas(atlas, sources, good.string(), &why)) << why;
    fs::remove_all(dir);
}

// --- the animator's bob ---------------------------------------------------------------

TEST(DesktopAnimation, RunBobsWhileEnabledAndHoldsItsPoseWhenDisabled) {
    engine::Runtime rt;
    SceneObject* body = rt.createObject("Body");
    auto* anim = body->addComponent<Animator>();
    // The hat is created under the body and has no Animator itself, so any lift it shows must come
    // from its parent.
    SceneObject* child = rt.createObject("Hat", body);
    anim->defaultState = "Idle";
    anim->play("Idle");
    for (int i = 0; i < 10; ++i) rt.frame(1.0f / 60.0f);
    EXPECT_EQ(animationLift(*body), 0.0f) << "only Run bobs";
    anim->play("Run");
    // Collects the distinct heights over 20 frames. More than ten different ones show a continuous
    // movement and not a jump between two poses.
    std::set<float> lifts;
    for (int i = 0; i < 20; ++i) {
        rt.frame(1.0f / 60.0f);
        lifts.insert(animationLift(*body));
        EXPECT_EQ(animationLift(*child), animationLift(*body)) << "children move with the body";
    }
    EXPECT_GT(lifts.size(), 10u);
    EXPECT_GT(*lifts.rbegin(), 0.05f);
    anim->setEnabled(false);
    const float held = animationLift(*body);
    for (int i = 0; i < 10; ++i) rt.frame(1.0f / 60.0f);
    // Compared exactly: a disabled animator must freeze its time, not fade back or creep on.
    EXPECT_EQ(animationLift(*body), held);
}

// --- with a display: a real window and real SDL events ------------------------------------

bool haveDisplay() { return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"); }

// The fixture for tests in a real window. open() builds the game and has to come before the
// helpers, which use app without checking it. mouse(), key() and pad() only put events into SDL's
// queue; nothing happens in the game until the next app->frame() takes them out.
class DesktopWindow : public ::testing::Test {
protected:
    // Skipping here keeps the test body from running, but TearDown still follows, with dir empty
    // and app null.
    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "no display";
        dir = test_support::freshTestDir("zo-desktop-");
    }
    void TearDown() override {
        // The game goes first, since its settings database lies in the folder removed next.
        app.reset();
        if (!dir.empty()) fs::remove_all(dir);
    }
    // Opens the main scene with its data in the test's own folder. The fixed step makes each
    // frame() count as 1/60 s however long it really takes, so tests can count time in frames. One
    // frame is run at once, so that the UI is laid out before a test asks for positions.
    void open(const std::string& platform = "", const std::string& script = "") {
        app::Options o;
        o.scene = "Main";
        o.assets = ZO_ASSETS;
        o.dataDir = (dir / "data").string();
        o.platform = platform;
        if (!script.empty()) {
            o.input = (dir / "script.txt").string();
            // The temporary stream closes with the statement, so the script is complete on disk
            // when the game opens it.
            std::ofstream(o.input) << script;
        }
        WindowConfig c;
        c.offscreen = true;
        c.fixedStep = 1.0f / 60.0f;
        std::string error;
        app = app::WindowedGame::open(o, "zo-game", c, &error);
        ASSERT_TRUE(app) << error;
        ASSERT_TRUE(app->frame());
    }
    // The middle of a UI object on the screen, in window coordinates.
    glm::vec2 centreOf(const char* path) {
        SceneObject* o = app->runtime().findPath(path);
        EXPECT_TRUE(o) << path;
        // find gives a negative index for an object that is not laid out. As this function returns
        // a value it cannot use ASSERT, so it records the failure and returns a point outside the
        // window.
        const int i = o ? app->window().layout().find(o) : -1;
        EXPECT_GE(i, 0) << path << " is not laid out";
        // The layout works in the game's screen coordinates while mouse events carry window
        // coordinates, hence the conversion.
        return i >= 0 ? app->window().toWindow(app->window().layout().elements()[i].box.centre()) : glm::vec2(-1.0f);
    }
    void mouse(Uint32 type, glm::vec2 at) {
        SDL_Event e{};
        if (type == SDL_MOUSEMOTION) {
            // Filled in the order of SDL_MouseMotionEvent's fields; the state says the left button
            // is down, so this is a drag and not a hover.
            e.motion = {type, 0, app->window().windowId(), 0, type == SDL_MOUSEMOTION ? SDL_BUTTON_LMASK : 0u,
                        static_cast<Sint32>(at.x), static_cast<Sint32>(at.y), 0, 0};
        } else {
            e.button.type = type;
            e.button.windowID = app->window().windowId();
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = static_cast<Sint32>(at.x);
            e.button.y = static_cast<Sint32>(at.y);
        }
        // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a
        // negative number on an error.
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    void key(Uint32 type, SDL_Keycode k) {
        SDL_Event e{};
        e.key.type = type;
        e.key.windowID = app->window().windowId();
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = k;
        // A real key event carries both the keycode and the scancode, so both are filled in,
        // whichever the reader goes by.
        e.key.keysym.scancode = SDL_GetScancodeFromKey(k);
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    void pad(Uint32 type, Uint8 button) {
        SDL_Event e{};
        e.cbutton.type = type;
        // No controller is opened by the test; the events merely carry an id of their own, the
        // same for down and up.
        e.cbutton.which = 7;
        e.cbutton.button = button;
        e.cbutton.state = type == SDL_CONTROLLERBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    Zo_StartButton* runFlag() {
        SceneObject* gc = app->runtime().find("GameControl");
        return gc ? gc->getComponent<Zo_StartButton>() : nullptr;
    }
    UiButton* button(const char* path) {
        SceneObject* o = app->runtime().findPath(path);
        return o ? o->getComponent<UiButton>() : nullptr;
    }
    // Starts a run the way a tap does and lets the run's UI appear.
    void startRun() {
        ASSERT_TRUE(button(kStartButtonPath));
        // Calls click() directly, without any SDL event, so tests about the run itself do not
        // depend on the mouse path.
        button(kStartButtonPath)->click();
        for (int i = 0; i < 3; ++i) app->frame();
        ASSERT_TRUE(runFlag() && runFlag()->bMoveStart);
    }
    Zo_H_Player* player() {
        SceneObject* p = app->runtime().find("Playercore");
        return p ? p->getComponent<Zo_H_Player>() : nullptr;
    }

    fs::path dir;
    // Held by pointer so that a test can end the game and open another one within the same folder.
    std::unique_ptr<app::WindowedGame> app;
};

// The compile status is read only after the link: a shader that does not
// compile still names its stage, a link failure says so, a good pair links.
TEST_F(DesktopWindow, AShaderProgramReportsWhichStageFailed) {
    // open() is called for its OpenGL context, without which no shader can be compiled.
    open();
    // The sources use in and out but have no #version line, so gl::program has to supply one
    // before they reach the compiler.
    const char* vs = "layout(location = 0) in vec3 p; out vec3 v; void main() { v = p; gl_Position = vec4(p, 1.0); }\n";
    const char* fs = "in vec3 v; out vec4 c; void main() { c = vec4(v, 1.0); }\n";
    struct Case {
        const char* vertex;
        const char* fragment;
        const char* errorStart;  // nullptr: links
    };
    const Case cases[] = {
        {vs, fs, nullptr},
        {"void main() { gl_Position = vec4(undeclared, 1.0); }\n", fs, "vertex shader: "},
        {vs, "out vec4 c; void main() { c = vec4(undeclared, 1.0); }\n", "fragment shader: "},
        {"void helper() {}\n", fs, "shader link: "},  // compiles; a program needs a main()
    };
    for (const Case& c : cases) {
        std::string error;
        const GLuint p = gl::program(c.vertex, c.fragment, &error);
        if (!c.errorStart) {
            EXPECT_NE(p, 0u) << error;
            EXPECT_EQ(error, "");
            glDeleteProgram(p);
            continue;
        }
        EXPECT_EQ(p, 0u) << c.errorStart;
        // Checks only that the message starts with the stage; what follows is the driver's own
        // text and differs between machines.
        EXPECT_EQ(error.rfind(c.errorStart, 0), 0u) << "got: " << error;
    }
}

TEST_F(DesktopWindow, AClickOnTheStartButtonSetsTheRunFlag) {
    open();
    ASSERT_TRUE(runFlag());
    EXPECT_FALSE(runFlag()->bMoveStart);
    const glm::vec2 at = centreOf(kStartButtonPath);
    mouse(SDL_MOUSEBUTTONDOWN, at);
    // Down and up get a frame each, so that the pressed state in between can be seen. The flag
    // must still be unset here.
    app->frame();
    EXPECT_TRUE(button(kStartButtonPath)->isPressed());
    EXPECT_FALSE(runFlag()->bMoveStart) << "a button clicks on the up, not the down";
    mouse(SDL_MOUSEBUTTONUP, at);
    app->frame();
    EXPECT_TRUE(runFlag()->bMoveStart);
    EXPECT_FALSE(button(kStartButtonPath)->isPressed());
}

TEST_F(DesktopWindow, AScriptedTapAtTheStartButtonStartsTheRunAsInAHeadlessRun) {
    open();
    // Script positions are in the screen coordinates of the layout, so toWindow is not applied as
    // it is in centreOf. The position is only known once a window has laid the UI out, which is
    // why the game is opened twice.
    const glm::vec2 at = app->window().layout().elements()[app->window().layout().find(app->runtime().findPath(kStartButtonPath))].box.centre();
    app.reset();
    const std::string xy = std::to_string(at.x) + " " + std::to_string(at.y);
    open("", "3 touchdown 0 " + xy + "\n5 touchup 0 " + xy + "\n");
    // With the frame run in open() this makes five, past the touchdown at 3 but before the touchup
    // at 5 has worked. The next four frames take in the release.
    for (int i = 0; i < 4; ++i) app->frame();
    EXPECT_FALSE(runFlag()->bMoveStart) << "a tap clicks on the up";
    EXPECT_TRUE(button(kStartButtonPath)->isPressed());
    for (int i = 0; i < 4; ++i) app->frame();
    EXPECT_TRUE(runFlag()->bMoveStart);
    EXPECT_EQ(app->session().scriptFailures(), 0);
}

TEST_F(DesktopWindow, AHeldMouseOnAMoveButtonHoldsThePlayersPushUntilTheUpAnywhere) {
    open();
    ASSERT_TRUE(player());
    // The run has to be going first, since the move buttons belong to the UI that appears with it.
    startRun();
    const glm::vec2 left = centreOf(kLeftButtonPath);
    mouse(SDL_MOUSEBUTTONDOWN, left);
    for (int i = 0; i < 5; ++i) app->frame();
    EXPECT_TRUE(button(kLeftButtonPath)->isPressed());
    EXPECT_TRUE(player()->bPushLeft);
    mouse(SDL_MOUSEMOTION, {left.x + 300.0f, left.y - 400.0f});
    app->frame();
    EXPECT_TRUE(player()->bPushLeft) << "sliding off the button keeps the press";
    // Let go far from the button, the release must still reach the one that was pressed, or the
    // player would go on being pushed.
    mouse(SDL_MOUSEBUTTONUP, {left.x + 300.0f, left.y - 400.0f});
    app->frame();
    EXPECT_FALSE(button(kLeftButtonPath)->isPressed());
    EXPECT_FALSE(player()->bPushLeft);
}

TEST_F(DesktopWindow, StartClicksStartAndArrowKeysAndShoulderButtonsWorkTheMoveButtons) {
    open();
    ASSERT_TRUE(player());
    pad(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_START);
    app->frame();
    EXPECT_TRUE(runFlag()->bMoveStart) << "the gamepad's start clicks the start button";
    pad(SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_START);
    for (int i = 0; i < 2; ++i) app->frame();

    key(SDL_KEYDOWN, SDLK_RIGHT);
    app->frame();
    EXPECT_TRUE(player()->bPushRight);
    EXPECT_TRUE(app->runtime().inputState().key("Right")) << "the key reaches the game's input as well";
    key(SDL_KEYUP, SDLK_RIGHT);
    app->frame();
    EXPECT_FALSE(player()->bPushRight);

    pad(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
    // The shoulder button and the arrow key now hold the same move button. Letting go of one must
    // not end the push while the other is down, and only the second release does.
    key(SDL_KEYDOWN, SDLK_LEFT);
    app->frame();
    EXPECT_TRUE(player()->bPushLeft);
    pad(SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
    app->frame();
    EXPECT_TRUE(player()->bPushLeft) << "the key still holds it";
    key(SDL_KEYUP, SDLK_LEFT);
    app->frame();
    EXPECT_FALSE(player()->bPushLeft);
}

TEST_F(DesktopWindow, OnAPhoneTheMouseIsAFinger) {
    open("android");
    const glm::vec2 at = centreOf(kStartButtonPath);
    mouse(SDL_MOUSEBUTTONDOWN, at);
    app->frame();
    // A reference to the live input, which the next frame changes; the touch is therefore checked,
    // and its position copied, before the release is sent.
    const Input& in = app->runtime().inputState();
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.touches()[0].phase, TouchPhase::Began);
    const glm::vec2 screenAt = in.touches()[0].position;
    // Converted back to window coordinates it must meet the point of the click. One pixel of
    // tolerance covers the event's whole-number coordinates.
    EXPECT_NEAR(app->window().toWindow(screenAt).x, at.x, 1.0f);
    EXPECT_NEAR(app->window().toWindow(screenAt).y, at.y, 1.0f);
    mouse(SDL_MOUSEBUTTONUP, at);
    app->frame();
    EXPECT_TRUE(runFlag()->bMoveStart) << "the finger's tap works the UI too";
}

TEST_F(DesktopWindow, AVibrationShakesTheCameraBrieflyAndF1OpensTheInspector) {
    open();
    Camera* cam = app->runtime().mainCamera();
    ASSERT_TRUE(cam);
    app->session().device().vibrate(40);
    app->frame();
    EXPECT_GT(glm::length(cam->shake), 0.0f);
    // Together with the frame above this is 13/60 s, about 0.22 s, well past the shake's 0.15 s.
    // The check asks for exactly zero, so the camera must be put back and not merely shaken less.
    for (int i = 0; i < 12; ++i) app->frame();
    EXPECT_EQ(cam->shake, glm::vec3(0.0f)) << "the shake is over after about 0.15 s";

    key(SDL_KEYDOWN, SDLK_F1);
    app->frame();
    EXPECT_TRUE(app->window().inspector().isOpen());
    // The release comes first so that the second down is a new press; both are handled in one
    // frame, in the order they were queued.
    key(SDL_KEYUP, SDLK_F1);
    key(SDL_KEYDOWN, SDLK_F1);
    app->frame();
    EXPECT_FALSE(app->window().inspector().isOpen());
}

TEST_F(DesktopWindow, AKeyTheLoopTakesReachesNeitherTheGameNorTheInspector) {
    open();
    std::vector<std::string> asked;
    // Returning true keeps the key for the loop, false passes it on. Recording each question shows
    // which keys were asked about.
    app->loop().setLoopKeys([&](std::string_view k) {
        asked.emplace_back(k);
        return k == "F5" || k == "F1";
    });
    key(SDL_KEYDOWN, SDLK_F5);
    key(SDL_KEYDOWN, SDLK_F1);
    app->frame();
    const Input& in = app->runtime().inputState();
    EXPECT_FALSE(in.key("F5"));
    EXPECT_FALSE(in.keyDown("F5"));
    EXPECT_FALSE(app->window().inspector().isOpen()) << "F1 went to the loop";
    key(SDL_KEYUP, SDLK_F5);
    key(SDL_KEYDOWN, SDLK_RIGHT);
    app->frame();
    EXPECT_FALSE(in.keyUp("F5")) << "nor its release";
    EXPECT_TRUE(in.key("Right"));
    // Each press is asked about once and F5's release not at all: the answer given for the press
    // covers it.
    EXPECT_EQ(asked, (std::vector<std::string>{"F5", "F1", "Right"}));
}

TEST_F(DesktopWindow, ClosingTheWindowEndsTheLoopAndCloseSavesTheSettings) {
    for (const bool viaWindow : {false, true}) {
        open();
        // Each pass stores a different number, because both use the same folder and the second
        // would otherwise succeed on what the first had left there.
        app->runtime().settings().setInt("High", viaWindow ? 4321 : 1234);
        SDL_Event e{};
        if (viaWindow) {
            e.window.type = SDL_WINDOWEVENT;
            e.window.event = SDL_WINDOWEVENT_CLOSE;
            e.window.windowID = app->window().windowId();
        } else {
            e.type = SDL_QUIT;
        }
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        EXPECT_FALSE(app->frame());
        EXPECT_FALSE(app->frame()) << "a closed game stays closed";
        app->close();
        // The game is gone before the database is opened again, so the value read comes from the
        // file and not from the game's memory.
        app.reset();
        engine::SqliteSettings stored(dir / "data" / "settings.db", nullptr);
        EXPECT_EQ(stored.getInt("High"), viaWindow ? 4321 : 1234);
    }
}

// Dear ImGui's lists go through the renderer's quad program: fills in the
// UI atlas's white texel keep their colour, blend over what is there, stay
// inside their clip rectangles (y down), text takes the atlas's coverage,
// and a list past 65536 vertices draws its later commands from their base.
TEST_F(DesktopWindow, TheRendererDrawsDearImGuisListsInTheirPlacesColoursAndClips) {
    // Opens the game for its OpenGL context and for Dear ImGui's fonts. The renderer tested is a
    // second one, set up with an empty label font since no label is drawn.
    open();
    SdfFont noLabels;
    Renderer r;
    std::string error;
    ASSERT_TRUE(r.init(noLabels, &error)) << error;
    constexpr int W = 720, H = 1280;
    ImDrawList dl(ImGui::GetDrawListSharedData());
    dl._ResetForNewFrame();
    // Dear ImGui's indices are 16 bits wide by default. This flag lets a list go past 65536
    // vertices by starting a new command with its own base vertex.
    dl.Flags |= ImDrawListFlags_AllowVtxOffset;
    dl.PushClipRect({0, 0}, {W, H});
    dl.PushTextureID(ImGui::GetIO().Fonts->TexID);
    dl.AddRectFilled({10, 20}, {50, 60}, IM_COL32(255, 0, 0, 255));
    dl.AddRectFilled({60, 20}, {100, 60}, IM_COL32(0, 0, 255, 128));
    dl.PushClipRect({110, 20}, {130, 60});
    dl.AddRectFilled({110, 20}, {150, 60}, IM_COL32(0, 255, 0, 255));  // its right half clipped away
    dl.PopClipRect();
    ImFont* font = ImGui::GetIO().Fonts->Fonts.back();
    dl.AddText(font, 84.0f, {200, 20}, IM_COL32(255, 255, 255, 255), "WWW");
    // Filler far past 16-bit indices, off the screen, then one more fill.
    for (int i = 0; i < 17000; ++i) dl.AddRectFilled({-20, -20}, {-10, -10}, IM_COL32(255, 255, 255, 255));
    dl.AddRectFilled({10, 100}, {50, 140}, IM_COL32(255, 255, 0, 255));
    ASSERT_GT(dl.CmdBuffer.back().VtxOffset, 0u) << "the last fill should come from a later base vertex";
    ImDrawList* lists[] = {&dl};
    ImDrawData data;
    data.Valid = true;
    data.CmdLists = lists;
    data.CmdListsCount = 1;
    data.TotalVtxCount = dl.VtxBuffer.Size;
    data.TotalIdxCount = dl.IdxBuffer.Size;
    data.DisplayPos = {0, 0};
    data.DisplaySize = {W, H};
    data.FramebufferScale = {1, 1};

    glViewport(0, 0, W, H);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    r.drawUi(data);
    std::vector<unsigned char> px(static_cast<std::size_t>(W) * H * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    auto at = [&](int x, int y) {  // y down, as Dear ImGui places things
        // OpenGL returns the bottom row first, so y = 40 is found in row 1280 - 1 - 40 = 1239.
        const unsigned char* p = &px[(static_cast<std::size_t>(H - 1 - y) * W + x) * 4];
        return glm::ivec3(p[0], p[1], p[2]);
    };
    struct Case {
        int x, y;
        glm::ivec3 colour;
        const char* what;
    };
    // The points lie well inside or outside the fills, away from their edges. The half blue has an
    // alpha of 128 out of 255 over black, so 255 * 128 / 255 leaves 128.
    const Case cases[] = {
        {30, 40, {255, 0, 0}, "an opaque fill"},
        {5, 40, {0, 0, 0}, "left of it"},
        {30, 65, {0, 0, 0}, "below it"},
        {80, 40, {0, 0, 128}, "half a blue over black"},
        {120, 40, {0, 255, 0}, "a fill inside its clip"},
        {140, 40, {0, 0, 0}, "the same fill past its clip"},
        {30, 120, {255, 255, 0}, "the fill after 65536 vertices"},
    };
    for (const Case& c : cases) {
        const glm::ivec3 got = at(c.x, c.y);
        // The three channels' differences are added up, and a total of 3 allows for rounding in
        // the blending.
        EXPECT_LE(std::abs(got.x - c.colour.x) + std::abs(got.y - c.colour.y) + std::abs(got.z - c.colour.z), 3)
            << c.what << " at " << c.x << "," << c.y << ": " << got.x << " " << got.y << " " << got.z;
    }
    // The text: white where the glyphs cover, black between, some edge levels.
    int white = 0, black = 0, between = 0;
    // Covers 220 by 90 pixels around the letters. A solid block would leave too few black pixels,
    // and missing text no white ones. The levels between show that the glyphs' soft edges came
    // through from the atlas.
    for (int y = 20; y < 110; ++y)
        for (int x = 200; x < 420; ++x) {
            const glm::ivec3 c = at(x, y);
            EXPECT_TRUE(c.x == c.y && c.y == c.z) << "text is grey at " << x << "," << y;
            if (c.x >= 250) ++white;
            else if (c.x <= 5) ++black;
            else ++between;
        }
    EXPECT_GT(white, 1500);
    EXPECT_GT(black, 5000);
    EXPECT_GT(between, 100);
}

TEST_F(DesktopWindow, ScreenshotOfTheMainSceneShowsAPicture) {
    const fs::path png = dir / "main.png";
    // Runs the real program in a process of its own, so its command line and exit code are tested
    // too. The fixture's window is not opened here.
    const pid_t pid = fork();
    if (pid == 0) {
        const std::string bin = ZO_GAME_BINARY, data = (dir / "data").string(), shot = png.string();
        std::freopen((dir / "out").c_str(), "w", stdout);
        std::freopen((dir / "err").c_str(), "w", stderr);
        execl(bin.c_str(), bin.c_str(), "--screenshot", shot.c_str(), "--frames", "30", "--data-dir", data.c_str(),
              "--assets", ZO_ASSETS, static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit leaves without running the exit handlers and buffers
        // copied from the test program, and 127 then shows up as a failed exit code in the parent.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    int w = 0, h = 0, n = 0;
    // The last argument asks for three channels whatever the file has, so the pixels below are
    // always three bytes apart.
    unsigned char* px = stbi_load(png.c_str(), &w, &h, &n, 3);
    ASSERT_TRUE(px);
    EXPECT_EQ(w, 720);
    EXPECT_EQ(h, 1280);
    // Each half (the 3D view's far end with the score, the near end with the
    // buttons) has many colours and real contrast.
    for (int half = 0; half < 2; ++half) {
        std::set<int> colours;
        double sum = 0, sum2 = 0;
        const int rows = h / 2;
        for (int y = half * rows; y < (half + 1) * rows; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned char* p = px + (static_cast<std::size_t>(y) * w + x) * 3;
                // Keeps the top five bits of each channel, so shades less than eight levels apart
                // mostly fall together and slight noise does not count as many colours. Pure red,
                // 255 0 0, becomes 31 << 10 = 31744.
                colours.insert((p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3));
                const double lum = 0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2];
                sum += lum;
                sum2 += lum * lum;
            }
        const double count = static_cast<double>(rows) * w;
        // The standard deviation from the sum and the sum of squares. For an even picture rounding
        // could make the difference slightly negative, and its root not a number, hence the max
        // with zero.
        const double sd = std::sqrt(std::max(0.0, sum2 / count - (sum / count) * (sum / count)));
        EXPECT_GT(colours.size(), 40u) << "half " << half;
        EXPECT_GT(sd, 12.0) << "half " << half;
    }
    stbi_image_free(px);
}

TEST_F(DesktopWindow, AScreenshotThatCannotBeWrittenFailsTheRun) {
    const pid_t pid = fork();
    if (pid == 0) {
        const std::string bin = ZO_GAME_BINARY, data = (dir / "data").string();
        std::freopen((dir / "out").c_str(), "w", stdout);
        std::freopen((dir / "err").c_str(), "w", stderr);
        // On Linux /dev/full can be opened, but writing to it fails with "no space left". The run
        // must therefore notice an error that comes with the write and not with the open.
        execl(bin.c_str(), bin.c_str(), "--screenshot", "/dev/full", "--frames", "2", "--data-dir", data.c_str(),
              "--assets", ZO_ASSETS, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream in(dir / "err");
    const std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The whole of the error output is compared, so a second message or a stray warning fails the
    // test as well.
    EXPECT_EQ(err, "zo-game: cannot write /dev/full (No space left on device)\n");
}

}  // namespace
