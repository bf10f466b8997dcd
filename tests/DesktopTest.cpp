// DesktopTest.cpp - the windowed front end: UI layout and hit-testing, the
// pointer and key paths into buttons, toggles and sliders, key names, the
// generated meshes, the font, the animator's bob, and - with a display - a
// real window fed real SDL events, and a screenshot of the main scene.
#include "core/Zo_StartButton.h"
#include "desktop/App.h"
#include "desktop/Font.h"
#include "desktop/InputMap.h"
#include "desktop/Meshes.h"
#include "desktop/Renderer.h"
#include "desktop/UiLayout.h"
#include "desktop/UiPointers.h"
#include "engine/Runtime.h"
#include "engine/SqliteSettings.h"
#include "platform/Ui.h"
#include "platform/Visuals.h"
#include "player/Zo_H_Player.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cmath>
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

// Counts the UI events bound to it.
class DesktopProbe : public Component {
public:
    static void describe(ClassBuilder<DesktopProbe>& r) {
        r.entry("Press", &DesktopProbe::Press).entry("Release", &DesktopProbe::Release).entry("Click", &DesktopProbe::Click);
    }
    int presses = 0, releases = 0, clicks = 0;
    void Press() { ++presses; }
    void Release() { ++releases; }
    void Click() { ++clicks; }
};
ZO_REGISTER(DesktopProbe)

void bind(UiEvent& ev, DesktopProbe* probe, const char* entry) {
    ev.bindings.push_back({Ref<Component>(probe), Registry::instance().find("DesktopProbe")->entry(entry), {}});
}

UiRect* rectOn(SceneObject* o, glm::vec2 amin, glm::vec2 amax, glm::vec2 pivot, glm::vec2 pos, glm::vec2 size) {
    auto* r = o->addComponent<UiRect>();
    r->anchorMin = amin;
    r->anchorMax = amax;
    r->pivot = pivot;
    r->position = pos;
    r->size = size;
    return r;
}

// --- layout math --------------------------------------------------------------

struct PlaceCase {
    const char* what;
    glm::vec2 anchorMin, anchorMax, pivot, position, size;
    float scale;
    glm::vec2 wantMin, wantMax;
};

class DesktopPlaceRect : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(DesktopPlaceRect, AnchorsPivotPositionAndSizeGiveTheBox) {
    const PlaceCase& c = GetParam();
    UiRect r;
    r.anchorMin = c.anchorMin;
    r.anchorMax = c.anchorMax;
    r.pivot = c.pivot;
    r.position = c.position;
    r.size = c.size;
    const UiBox parent{{100, 200}, {820, 1480}};  // 720 x 1280, not at the origin
    const UiBox b = placeRect(r, parent, c.scale);
    EXPECT_NEAR(b.min.x, c.wantMin.x, 1e-3) << c.what;
    EXPECT_NEAR(b.min.y, c.wantMin.y, 1e-3) << c.what;
    EXPECT_NEAR(b.max.x, c.wantMax.x, 1e-3) << c.what;
    EXPECT_NEAR(b.max.y, c.wantMax.y, 1e-3) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, DesktopPlaceRect,
    ::testing::Values(
        PlaceCase{"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, 1.0f, {410, 815}, {510, 865}},
        PlaceCase{"centred, moved down", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -120}, {300, 300}, 1.0f, {310, 570}, {610, 870}},
        PlaceCase{"stretched with a 3 px inset", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-6, -6}, 1.0f, {103, 203}, {817, 1477}},
        PlaceCase{"top centre, hanging 40 below the top", {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -40}, {400, 90}, 1.0f, {260, 1350}, {660, 1440}},
        PlaceCase{"top left corner, pivot top left", {0, 1}, {0, 1}, {0, 1}, {30, -40}, {220, 50}, 1.0f, {130, 1390}, {350, 1440}},
        PlaceCase{"bottom right, pivot bottom right", {1, 0}, {1, 0}, {1, 0}, {-40, 60}, {300, 260}, 1.0f, {480, 260}, {780, 520}},
        PlaceCase{"half scale shrinks offsets and sizes, not anchors", {1, 0}, {1, 0}, {1, 0}, {-40, 60}, {300, 260}, 0.5f, {650, 230}, {800, 360}},
        PlaceCase{"a band across the top half", {0, 0.5f}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, 2.0f, {100, 840}, {820, 1480}}));

struct ScaleCase {
    glm::vec2 screen;
    float want;
};

class DesktopCanvasScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(DesktopCanvasScale, TheReferenceFitsInsideTheScreen) {
    EXPECT_FLOAT_EQ(canvasScale(GetParam().screen), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Desktop, DesktopCanvasScale,
                         ::testing::Values(ScaleCase{{720, 1280}, 1.0f}, ScaleCase{{1440, 2560}, 2.0f},
                                           ScaleCase{{1280, 1280}, 1.0f},   // wide: the height decides
                                           ScaleCase{{360, 1280}, 0.5f},    // narrow: the width decides
                                           ScaleCase{{0, 0}, 1.0f}));

// --- hit-testing and the pointer paths ----------------------------------------

// A 720 x 1280 canvas with a button, a later panel half over it, a probe.
class DesktopUi : public ::testing::Test {
protected:
    void SetUp() override {
        canvas = rt.createObject("Canvas");
        rectOn(canvas, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
        probe = rt.createObject("Probe")->addComponent<DesktopProbe>();
        buttonObj = rt.createObject("Button", canvas);
        rectOn(buttonObj, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 200});  // 260..460 x 540..740
        buttonObj->addComponent<UiImage>();
        button = buttonObj->addComponent<UiButton>();
        bind(button->onPress, probe, "Press");
        bind(button->onRelease, probe, "Release");
        bind(button->onClick, probe, "Click");
        layout();
    }
    void layout() { ui.build(rt.objects(), {720, 1280}); }
    engine::Runtime rt;
    UiLayout ui;
    UiPointers pointers;
    SceneObject* canvas = nullptr;
    SceneObject* buttonObj = nullptr;
    UiButton* button = nullptr;
    DesktopProbe* probe = nullptr;
    const glm::vec2 onButton{360, 640};
    const glm::vec2 offButton{100, 100};
};

TEST_F(DesktopUi, TheLaterOfTwoOverlappingButtonsWinsAndABareRectCatchesNothing) {
    SceneObject* second = rt.createObject("Second", canvas);
    rectOn(second, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {200, 200});  // 360..560 x 640..840
    second->addComponent<UiImage>();
    second->addComponent<UiButton>();
    layout();
    EXPECT_EQ(ui.elements()[ui.hitTest({400, 700}).control].object, second);
    EXPECT_EQ(ui.elements()[ui.hitTest({300, 600}).control].object, buttonObj);
    EXPECT_EQ(ui.hitTest(offButton).element, -1) << "the canvas has no image: taps there reach the game";
    EXPECT_FALSE(pointers.down(0, offButton, ui));
}

TEST_F(DesktopUi, PointerPressesOnDownReleasesOnUpAndClicksOnlyOverTheButton) {
    EXPECT_TRUE(pointers.down(0, onButton, ui));
    EXPECT_TRUE(button->isPressed());
    EXPECT_EQ(probe->presses, 1);
    pointers.move(0, offButton, ui);
    EXPECT_TRUE(button->isPressed()) << "a held press survives the pointer leaving";
    pointers.up(0, offButton, ui);
    EXPECT_FALSE(button->isPressed());
    EXPECT_EQ(probe->releases, 1);
    EXPECT_EQ(probe->clicks, 0) << "let go away from the button: no click";

    pointers.down(0, onButton, ui);
    pointers.up(0, onButton, ui);
    EXPECT_EQ(probe->presses, 2);
    EXPECT_EQ(probe->releases, 2);
    EXPECT_EQ(probe->clicks, 1);
}

TEST_F(DesktopUi, AButtonThatCannotReactIsHitButNeverPressed) {
    button->interactable = false;
    EXPECT_TRUE(pointers.down(0, onButton, ui)) << "it still stops the pointer";
    pointers.up(0, onButton, ui);
    button->interactable = true;
    button->setEnabled(false);
    pointers.down(1, onButton, ui);
    pointers.up(1, onButton, ui);
    EXPECT_EQ(probe->presses + probe->releases + probe->clicks, 0);
}

TEST_F(DesktopUi, AKeyAndAFingerHoldingOneButtonPressItOnceAndReleaseAfterBoth) {
    pointers.hold(1, button);
    pointers.down(3, onButton, ui);
    EXPECT_EQ(probe->presses, 1);
    pointers.letGo(1);
    EXPECT_TRUE(button->isPressed()) << "the finger still holds it";
    pointers.up(3, onButton, ui);
    EXPECT_FALSE(button->isPressed());
    EXPECT_EQ(probe->releases, 1);
    EXPECT_EQ(probe->clicks, 1);
    pointers.letGo(1);  // letting go twice changes nothing
    EXPECT_EQ(probe->releases, 1);
}

TEST_F(DesktopUi, LosingFocusLetsEveryHoldGo) {
    pointers.hold(1, button);
    pointers.down(0, onButton, ui);
    pointers.letGoAll();
    EXPECT_FALSE(button->isPressed());
    EXPECT_EQ(probe->releases, 1);
    pointers.up(0, onButton, ui);
    EXPECT_EQ(probe->clicks, 0) << "the up after a lost focus is not a click";
}

TEST_F(DesktopUi, APanelLaterInTheSceneShieldsTheButtonAndATextDoesNot) {
    SceneObject* panel = rt.createObject("Panel", canvas);
    rectOn(panel, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    panel->addComponent<UiImage>();
    layout();
    EXPECT_TRUE(pointers.down(0, onButton, ui));
    EXPECT_EQ(probe->presses, 0);
    EXPECT_LT(ui.hitTest(onButton).control, 0);

    panel->setActive(false);  // inactive: neither drawn nor hit
    SceneObject* label = rt.createObject("Label", canvas);
    rectOn(label, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    label->addComponent<UiText>()->text = "over everything";
    layout();
    EXPECT_EQ(ui.find(panel), -1);
    pointers.down(1, onButton, ui);
    EXPECT_EQ(probe->presses, 1);
}

TEST_F(DesktopUi, AnImageInsideAButtonPassesTheHitToIt) {
    SceneObject* icon = rt.createObject("Icon", buttonObj);
    rectOn(icon, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-100, -100});
    icon->addComponent<UiImage>();
    layout();
    const UiHit hit = ui.hitTest(onButton);
    EXPECT_EQ(ui.elements()[hit.element].object, icon);
    EXPECT_EQ(ui.elements()[hit.control].object, buttonObj);
}

TEST_F(DesktopUi, ScaledObjectsGrowAroundTheirPivotWithTheirChildren) {
    buttonObj->setLocalScale({2, 2, 1});
    SceneObject* child = rt.createObject("Child", buttonObj);
    rectOn(child, {0, 0}, {0, 0}, {0, 0}, {10, 10}, {20, 20});
    layout();
    const UiBox& b = ui.elements()[ui.find(buttonObj)].box;
    EXPECT_FLOAT_EQ(b.min.x, 160);
    EXPECT_FLOAT_EQ(b.max.y, 840);
    const UiBox& c = ui.elements()[ui.find(child)].box;
    EXPECT_FLOAT_EQ(c.min.x, 180) << "offsets double with the parent's scale";
    EXPECT_FLOAT_EQ(c.size().x, 40);
}

TEST_F(DesktopUi, TogglesFlipOnATapAndSlidersFollowTheDrag) {
    SceneObject* t = rt.createObject("Toggle", canvas);
    rectOn(t, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {100, 100});
    auto* toggle = t->addComponent<UiToggle>();
    SceneObject* s = rt.createObject("Slider", canvas);
    rectOn(s, {0, 1}, {0, 1}, {0, 1}, {100, 0}, {400, 50});  // x 100..500, y 1230..1280
    auto* slider = s->addComponent<UiSlider>();
    slider->minValue = 10;
    slider->maxValue = 20;
    layout();

    pointers.down(0, {50, 50}, ui);
    pointers.up(0, {50, 50}, ui);
    EXPECT_TRUE(toggle->isOn);
    pointers.down(0, {50, 50}, ui);
    pointers.up(0, {600, 600}, ui);
    EXPECT_TRUE(toggle->isOn) << "let go elsewhere: no flip";

    pointers.down(1, {200, 1250}, ui);
    EXPECT_FLOAT_EQ(slider->value, 12.5f);
    pointers.move(1, {900, 10}, ui);
    EXPECT_FLOAT_EQ(slider->value, 20.0f) << "dragging off the end clamps";
    pointers.up(1, {900, 10}, ui);
    pointers.move(1, {100, 1250}, ui);
    EXPECT_FLOAT_EQ(slider->value, 20.0f) << "after the up the slider is free";
}

// --- key names -----------------------------------------------------------------

TEST(DesktopKeys, SdlKeysGetTheGamesNames) {
    const std::pair<SDL_Keycode, const char*> cases[] = {
        {SDLK_a, "A"},          {SDLK_z, "Z"},           {SDLK_SPACE, "Space"}, {SDLK_LEFT, "Left"},
        {SDLK_RIGHT, "Right"},  {SDLK_UP, "Up"},         {SDLK_DOWN, "Down"},   {SDLK_ESCAPE, "Escape"},
        {SDLK_RETURN, "Return"}, {SDLK_F1, "F1"},        {SDLK_1, "1"},         {SDLK_LSHIFT, "LeftShift"},
    };
    for (const auto& [key, name] : cases) EXPECT_EQ(keyName(key), name);
}

// --- meshes ----------------------------------------------------------------------

struct MeshCase {
    MeshKind kind;
    glm::vec3 lo, hi;
};

class DesktopMesh : public ::testing::TestWithParam<MeshCase> {};

TEST_P(DesktopMesh, ClosedOutwardFacingAndOfTheDocumentedSize) {
    const MeshData m = buildMesh(GetParam().kind);
    ASSERT_FALSE(m.indices.empty());
    ASSERT_EQ(m.indices.size() % 3, 0u);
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
    int inward = 0;
    for (std::size_t i = 0; i < m.indices.size(); i += 3) {
        ASSERT_LT(m.indices[i + 2], m.vertices.size());
        const auto& a = m.vertices[m.indices[i]];
        const auto& b = m.vertices[m.indices[i + 1]];
        const auto& c = m.vertices[m.indices[i + 2]];
        const glm::vec3 face = glm::cross(b.position - a.position, c.position - a.position);
        if (glm::length(face) < 1e-9f) continue;  // a sliver at a pole
        if (glm::dot(face, a.normal + b.normal + c.normal) <= 0.0f) ++inward;
    }
    EXPECT_EQ(inward, 0) << meshKindName(GetParam().kind) << ": triangles wound the wrong way are culled away";
}

INSTANTIATE_TEST_SUITE_P(Desktop, DesktopMesh,
                         ::testing::Values(MeshCase{MeshKind::Box, glm::vec3(-0.5f), glm::vec3(0.5f)},
                                           MeshCase{MeshKind::Sphere, glm::vec3(-0.5f), glm::vec3(0.5f)},
                                           MeshCase{MeshKind::Cylinder, {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}},
                                           MeshCase{MeshKind::Capsule, {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}},
                                           MeshCase{MeshKind::Plane, {-0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}}));

TEST(DesktopMesh, NamesMapToKindsAndUnknownNamesDrawABox) {
    EXPECT_EQ(meshKindOf("capsule"), MeshKind::Capsule);
    EXPECT_EQ(meshKindOf("plane"), MeshKind::Plane);
    EXPECT_EQ(meshKindOf("teapot"), MeshKind::Box);
    for (int k = 0; k < static_cast<int>(MeshKind::Count); ++k)
        EXPECT_EQ(meshKindOf(meshKindName(static_cast<MeshKind>(k))), static_cast<MeshKind>(k));
}

// --- font --------------------------------------------------------------------------

TEST(DesktopFont, Utf8DecodesAndBadBytesBecomeQuestionMarks) {
    const std::string s = "A\xC3\xA9\xE2\x82\xAC\xFFz\xC3";
    std::size_t i = 0;
    std::vector<int> got;
    while (i < s.size()) got.push_back(nextCodepoint(s, i));
    EXPECT_EQ(got, (std::vector<int>{'A', 0xE9, 0x20AC, '?', 'z', '?'}));
}

TEST(DesktopFont, LabelsAreCentredOneLineHighPerLine) {
    const std::string file = findFontFile("DejaVu Sans:bold");
    if (file.empty()) GTEST_SKIP() << "no font through fontconfig";
    SdfFont font;
    std::string error;
    ASSERT_TRUE(font.load(file, &error)) << error;
    std::vector<GlyphQuad> quads;
    const glm::vec2 size = font.layout("Hi\nthere", quads);
    EXPECT_EQ(quads.size(), 7u);
    EXPECT_FLOAT_EQ(size.y, 2.0f);
    EXPECT_GT(font.lineWidth("WWW"), font.lineWidth("iii"));
    EXPECT_NEAR(size.x, font.lineWidth("there"), 1e-5f);
    // First line above the middle, second below; each centred on x = 0.
    EXPECT_GT(quads[0].min.y, 0.0f);
    EXPECT_LT(quads[2].max.y, 0.0f);
    const float left = quads[2].min.x, right = quads.back().max.x;
    EXPECT_NEAR(left, -right, 0.15f);
    quads.clear();
    font.layout("\xC3\xA9", quads);
    EXPECT_EQ(quads.size(), 1u) << "Latin-1 letters are in the atlas";
}

// --- the animator's bob ---------------------------------------------------------------

TEST(DesktopAnimation, RunBobsWhileEnabledAndHoldsItsPoseWhenDisabled) {
    engine::Runtime rt;
    SceneObject* body = rt.createObject("Body");
    auto* anim = body->addComponent<Animator>();
    SceneObject* child = rt.createObject("Hat", body);
    anim->defaultState = "Idle";
    anim->play("Idle");
    for (int i = 0; i < 10; ++i) rt.frame(1.0f / 60.0f);
    EXPECT_EQ(animationLift(*body), 0.0f) << "only Run bobs";
    anim->play("Run");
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
    EXPECT_EQ(animationLift(*body), held);
}

// --- with a display: a real window and real SDL events ------------------------------------

bool haveDisplay() { return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"); }

class DesktopWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "no display";
        dir = fs::temp_directory_path() / ("zo-desktop-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        app.reset();
        if (!dir.empty()) fs::remove_all(dir);
    }
    void open(const std::string& platform = "") {
        app::Options o;
        o.scene = "Main";
        o.assets = ZO_ASSETS;
        o.dataDir = (dir / "data").string();
        o.platform = platform;
        AppConfig c;
        c.offscreen = true;
        c.fixedStep = 1.0f / 60.0f;
        std::string error;
        app = App::open(o, "zo-game", c, &error);
        ASSERT_TRUE(app) << error;
        ASSERT_TRUE(app->frame());
    }
    // The middle of a UI object on the screen, in window coordinates.
    glm::vec2 centreOf(const char* path) {
        SceneObject* o = app->runtime().findPath(path);
        EXPECT_TRUE(o) << path;
        const int i = o ? app->layout().find(o) : -1;
        EXPECT_GE(i, 0) << path << " is not laid out";
        return i >= 0 ? app->toWindow(app->layout().elements()[i].box.centre()) : glm::vec2(-1.0f);
    }
    void mouse(Uint32 type, glm::vec2 at) {
        SDL_Event e{};
        if (type == SDL_MOUSEMOTION) {
            e.motion = {type, 0, app->windowId(), 0, type == SDL_MOUSEMOTION ? SDL_BUTTON_LMASK : 0u,
                        static_cast<Sint32>(at.x), static_cast<Sint32>(at.y), 0, 0};
        } else {
            e.button.type = type;
            e.button.windowID = app->windowId();
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = static_cast<Sint32>(at.x);
            e.button.y = static_cast<Sint32>(at.y);
        }
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    void key(Uint32 type, SDL_Keycode k) {
        SDL_Event e{};
        e.key.type = type;
        e.key.windowID = app->windowId();
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = k;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(k);
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    void pad(Uint32 type, Uint8 button) {
        SDL_Event e{};
        e.cbutton.type = type;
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
        button(kStartButtonPath)->click();
        for (int i = 0; i < 3; ++i) app->frame();
        ASSERT_TRUE(runFlag() && runFlag()->bMoveStart);
    }
    Zo_H_Player* player() {
        SceneObject* p = app->runtime().find("Playercore");
        return p ? p->getComponent<Zo_H_Player>() : nullptr;
    }

    fs::path dir;
    std::unique_ptr<App> app;
};

TEST_F(DesktopWindow, AClickOnTheStartButtonSetsTheRunFlag) {
    open();
    ASSERT_TRUE(runFlag());
    EXPECT_FALSE(runFlag()->bMoveStart);
    const glm::vec2 at = centreOf(kStartButtonPath);
    mouse(SDL_MOUSEBUTTONDOWN, at);
    app->frame();
    EXPECT_TRUE(button(kStartButtonPath)->isPressed());
    EXPECT_FALSE(runFlag()->bMoveStart) << "a button clicks on the up, not the down";
    mouse(SDL_MOUSEBUTTONUP, at);
    app->frame();
    EXPECT_TRUE(runFlag()->bMoveStart);
    EXPECT_FALSE(button(kStartButtonPath)->isPressed());
}

TEST_F(DesktopWindow, AHeldMouseOnAMoveButtonHoldsThePlayersPushUntilTheUpAnywhere) {
    open();
    ASSERT_TRUE(player());
    startRun();
    const glm::vec2 left = centreOf(kLeftButtonPath);
    mouse(SDL_MOUSEBUTTONDOWN, left);
    for (int i = 0; i < 5; ++i) app->frame();
    EXPECT_TRUE(button(kLeftButtonPath)->isPressed());
    EXPECT_TRUE(player()->bPushLeft);
    mouse(SDL_MOUSEMOTION, {left.x + 300.0f, left.y - 400.0f});
    app->frame();
    EXPECT_TRUE(player()->bPushLeft) << "sliding off the button keeps the press";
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
    const Input& in = app->runtime().inputState();
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.touches()[0].phase, TouchPhase::Began);
    const glm::vec2 screenAt = in.touches()[0].position;
    EXPECT_NEAR(app->toWindow(screenAt).x, at.x, 1.0f);
    EXPECT_NEAR(app->toWindow(screenAt).y, at.y, 1.0f);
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
    for (int i = 0; i < 12; ++i) app->frame();
    EXPECT_EQ(cam->shake, glm::vec3(0.0f)) << "the shake is over after about 0.15 s";

    key(SDL_KEYDOWN, SDLK_F1);
    app->frame();
    EXPECT_TRUE(app->inspector().isOpen());
    key(SDL_KEYUP, SDLK_F1);
    key(SDL_KEYDOWN, SDLK_F1);
    app->frame();
    EXPECT_FALSE(app->inspector().isOpen());
}

TEST_F(DesktopWindow, ClosingTheWindowEndsTheLoopAndCloseSavesTheSettings) {
    for (const bool viaWindow : {false, true}) {
        open();
        app->runtime().settings().setInt("High", viaWindow ? 4321 : 1234);
        SDL_Event e{};
        if (viaWindow) {
            e.window.type = SDL_WINDOWEVENT;
            e.window.event = SDL_WINDOWEVENT_CLOSE;
            e.window.windowID = app->windowId();
        } else {
            e.type = SDL_QUIT;
        }
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        EXPECT_FALSE(app->frame());
        EXPECT_FALSE(app->frame()) << "a closed game stays closed";
        app->close();
        app.reset();
        engine::SqliteSettings stored(dir / "data" / "settings.db", nullptr);
        EXPECT_EQ(stored.getInt("High"), viaWindow ? 4321 : 1234);
    }
}

TEST_F(DesktopWindow, ScreenshotOfTheMainSceneShowsAPicture) {
    const fs::path png = dir / "main.png";
    const pid_t pid = fork();
    if (pid == 0) {
        const std::string bin = ZO_GAME_BINARY, data = (dir / "data").string(), shot = png.string();
        std::freopen((dir / "out").c_str(), "w", stdout);
        std::freopen((dir / "err").c_str(), "w", stderr);
        execl(bin.c_str(), bin.c_str(), "--screenshot", shot.c_str(), "--frames", "30", "--data-dir", data.c_str(),
              "--assets", ZO_ASSETS, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    int w = 0, h = 0, n = 0;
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
                colours.insert((p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3));
                const double lum = 0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2];
                sum += lum;
                sum2 += lum * lum;
            }
        const double count = static_cast<double>(rows) * w;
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
    EXPECT_EQ(err, "zo-game: cannot write /dev/full (No space left on device)\n");
}

}  // namespace
