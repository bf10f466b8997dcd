// UiInputTest.cpp - the engine's UI step: layout and hit-testing, the
// pointer and key paths into buttons, toggles and sliders, the key bindings
// file, and the real scene's buttons pressed by scripted taps headless.
#include "app/Loop.h"
#include "app/Session.h"
#include "core/Zo_StartButton.h"
#include "engine/Runtime.h"
#include "engine/UiInput.h"
#include "engine/UiLayout.h"
#include "engine/UiPointers.h"
#include "platform/Ui.h"
#include "player/Zo_H_Player.h"
#include "support/TestDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace zo;
using namespace zo::engine;

namespace {

// Counts the UI events bound to it.
class UiProbe : public Component {
public:
    // Makes the three methods reachable by name: bind() looks up "Press", "Release" and "Click"
    // through the registry, so an entry renamed here must be renamed in UiPointer::SetUp too.
    static void describe(ClassBuilder<UiProbe>& r) {
        r.entry("Press", &UiProbe::Press).entry("Release", &UiProbe::Release).entry("Click", &UiProbe::Click);
    }
    // Nothing resets these counts during a test, so the expectations compare running totals: two
    // full taps give 2, 2 and, if both ended on the button, 2.
    int presses = 0, releases = 0, clicks = 0;
    void Press() { ++presses; }
    void Release() { ++releases; }
    void Click() { ++clicks; }
};
ZO_REGISTER(UiProbe)

void bind(UiEvent& ev, UiProbe* probe, const char* entry) {
    // The registry's find() result is used without a null test, so UiProbe must be registered
    // under exactly this name before a fixture runs.
    ev.bindings.push_back({Ref<Component>(probe), Registry::instance().find("UiProbe")->entry(entry), {}});
}

// Anchors are fractions of the parent's box, with y growing upwards, so 1 is the top edge. When
// both anchors are the same point, size is the box's own size. When they are apart, size is added
// to the stretch between them.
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
    // The first three are fractions, position and size are lengths. Only the lengths are
    // multiplied by scale.
    glm::vec2 anchorMin, anchorMax, pivot, position, size;
    float scale;
    glm::vec2 wantMin, wantMax;
};

class UiPlaceRect : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(UiPlaceRect, AnchorsPivotPositionAndSizeGiveTheBox) {
    const PlaceCase& c = GetParam();
    UiRect r;
    r.anchorMin = c.anchorMin;
    r.anchorMax = c.anchorMax;
    r.pivot = c.pivot;
    r.position = c.position;
    r.size = c.size;
    // With a corner away from the origin, a placement that forgot to add the parent's minimum
    // would miss every row of the table.
    const UiBox parent{{100, 200}, {820, 1480}};  // 720 x 1280, not at the origin
    // The box is as large as the anchor span plus size times scale. Its pivot point sits at the
    // same fraction of the anchor span, moved by position times scale. For "centred" the pivot
    // point is (100 + 360, 200 + 640) = (460, 840), and taking off half of 100 x 50 gives the
    // minimum (410, 815).
    const UiBox b = placeRect(r, parent, c.scale);
    EXPECT_NEAR(b.min.x, c.wantMin.x, 1e-3) << c.what;
    EXPECT_NEAR(b.min.y, c.wantMin.y, 1e-3) << c.what;
    EXPECT_NEAR(b.max.x, c.wantMax.x, 1e-3) << c.what;
    EXPECT_NEAR(b.max.y, c.wantMax.y, 1e-3) << c.what;
}

// Rows can be checked by hand. For the inset, the width is 720 - 6 = 714 about the centre 460, so
// x runs 103..817. At half scale the anchor corner stays at (820, 200), the offset becomes (-20,
// 30) and the size 150 x 130, which gives 650..800 by 230..360.
INSTANTIATE_TEST_SUITE_P(
    Ui, UiPlaceRect,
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
    // The screen size in pixels, to be measured against the 720 x 1280 reference.
    glm::vec2 screen;
    float want;
};

class UiCanvasScale : public ::testing::TestWithParam<ScaleCase> {};

// The scale is the smaller of width / 720 and height / 1280, so nothing of the reference is cut
// off. A 360 x 1280 screen gives min(0.5, 1) = 0.5. An empty screen gives 1 and not 0.
TEST_P(UiCanvasScale, TheReferenceFitsInsideTheScreen) {
    EXPECT_FLOAT_EQ(canvasScale(GetParam().screen), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Ui, UiCanvasScale,
                         ::testing::Values(ScaleCase{{720, 1280}, 1.0f}, ScaleCase{{1440, 2560}, 2.0f},
                                           ScaleCase{{1280, 1280}, 1.0f},   // wide: the height decides
                                           ScaleCase{{360, 1280}, 0.5f},    // narrow: the width decides
                                           ScaleCase{{0, 0}, 1.0f}));

// --- hit-testing and the pointer paths ----------------------------------------

// A 720 x 1280 canvas with a button, a later panel half over it, a probe.
class UiPointer : public ::testing::Test {
protected:
    // The canvas fills a screen of exactly the reference size, so the scale is 1 and the numbers
    // in the tests are pixels. The probe has no rect and stands outside the canvas, so it takes no
    // part in hit-testing. The layout comes last because it is built from the objects made before
    // it.
    void SetUp() override {
        canvas = rt.createObject("Canvas");
        rectOn(canvas, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
        probe = rt.createObject("Probe")->addComponent<UiProbe>();
        buttonObj = rt.createObject("Button", canvas);
        rectOn(buttonObj, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 200});  // 260..460 x 540..740
        buttonObj->addComponent<UiImage>();
        button = buttonObj->addComponent<UiButton>();
        bind(button->onPress, probe, "Press");
        bind(button->onRelease, probe, "Release");
        bind(button->onClick, probe, "Click");
        layout();
    }
    // The UiPointer tests run this again after they add objects, switch them off or scale them,
    // since hits are looked up in the elements of the last build.
    void layout() { ui.build(rt.objects(), {720, 1280}); }
    engine::Runtime rt;
    // The UiPointer tests work this layout and these pointers by hand. The UiStep tests go through
    // rt.uiInput() and Runtime::frame() instead.
    UiLayout ui;
    UiPointers pointers;
    SceneObject* canvas = nullptr;
    SceneObject* buttonObj = nullptr;
    UiButton* button = nullptr;
    UiProbe* probe = nullptr;
    // The middle of the button's box. offButton is inside the canvas but outside the button, so it
    // also shows what the canvas itself catches.
    const glm::vec2 onButton{360, 640};
    const glm::vec2 offButton{100, 100};
};

// The two boxes share 360..460 x 640..740. The point (400, 700) lies in both and goes to the
// object created later, while (300, 600) lies only in the first.
TEST_F(UiPointer, TheLaterOfTwoOverlappingButtonsWinsAndABareRectCatchesNothing) {
    SceneObject* second = rt.createObject("Second", canvas);
    rectOn(second, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {200, 200});  // 360..560 x 640..840
    second->addComponent<UiImage>();
    second->addComponent<UiButton>();
    layout();
    // A hit holds indices into elements(): element is what was struck, control is what reacts to
    // it. Either is negative when there is none, so it may index the list only where a hit is
    // certain.
    EXPECT_EQ(ui.elements()[ui.hitTest({400, 700}).control].object, second);
    EXPECT_EQ(ui.elements()[ui.hitTest({300, 600}).control].object, buttonObj);
    EXPECT_EQ(ui.hitTest(offButton).element, -1) << "the canvas has no image: taps there reach the game";
    // down() returns whether the UI took the pointer. False leaves the tap to the game.
    EXPECT_FALSE(pointers.down(0, offButton, ui));
}

// A press belongs to its pointer from the down to the up, wherever the pointer goes between. Only
// the place of the up decides about the click, so the first round ends at 1 press, 1 release, 0
// clicks and the second at 2, 2, 1.
TEST_F(UiPointer, PointerPressesOnDownReleasesOnUpAndClicksOnlyOverTheButton) {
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

// The two ways of being unable to react are tried one at a time: interactable goes back to true
// before the component is disabled. As the counts only grow, a sum of 0 shows that no event of any
// kind was sent.
TEST_F(UiPointer, AButtonThatCannotReactIsHitButNeverPressed) {
    button->interactable = false;
    EXPECT_TRUE(pointers.down(0, onButton, ui)) << "it still stops the pointer";
    pointers.up(0, onButton, ui);
    button->interactable = true;
    button->setEnabled(false);
    pointers.down(1, onButton, ui);
    pointers.up(1, onButton, ui);
    EXPECT_EQ(probe->presses + probe->releases + probe->clicks, 0);
}

// The button counts its holders. The first one sends the press and the last one to leave sends the
// release, so two overlapping holds give one of each. The single click comes from the finger's up
// over the button.
TEST_F(UiPointer, AKeyAndAFingerHoldingOneButtonPressItOnceAndReleaseAfterBoth) {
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

// Two holders go in one call, yet the button sends one release. The later up finds no press of
// pointer 0 to finish, so it adds neither a release nor a click.
TEST_F(UiPointer, LosingFocusLetsEveryHoldGo) {
    pointers.hold(1, button);
    pointers.down(0, onButton, ui);
    pointers.letGoAll();
    EXPECT_FALSE(button->isPressed());
    EXPECT_EQ(probe->releases, 1);
    pointers.up(0, onButton, ui);
    EXPECT_EQ(probe->clicks, 0) << "the up after a lost focus is not a click";
}

// A full-size image without a control of its own takes the hit, so down() returns true while
// control stays negative and the button below hears nothing.
TEST_F(UiPointer, APanelLaterInTheSceneShieldsTheButtonAndATextDoesNot) {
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
    // Pointer 0 is still down from the tap on the panel, so this tap needs a pointer of its own.
    pointers.down(1, onButton, ui);
    EXPECT_EQ(probe->presses, 1);
}

// The icon fills the button less 100 in each direction, 310..410 x 590..690, so the tap strikes
// the icon first. The control is then found further up, on the parent that has the button.
TEST_F(UiPointer, AnImageInsideAButtonPassesTheHitToIt) {
    SceneObject* icon = rt.createObject("Icon", buttonObj);
    rectOn(icon, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-100, -100});
    icon->addComponent<UiImage>();
    layout();
    const UiHit hit = ui.hitTest(onButton);
    EXPECT_EQ(ui.elements()[hit.element].object, icon);
    EXPECT_EQ(ui.elements()[hit.control].object, buttonObj);
}

// Doubling the 200 x 200 button about its pivot (360, 640) gives 160..560 x 440..840. The child
// starts from that new corner: 160 + 10 * 2 = 180, and its width is 20 * 2 = 40.
TEST_F(UiPointer, ScaledObjectsGrowAroundTheirPivotWithTheirChildren) {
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

// A toggle obeys the same rule as a click: down and up must both be on it. A slider takes its
// value from the pointer's x and keeps following that pointer outside its box until the up.
TEST_F(UiPointer, TogglesFlipOnATapAndSlidersFollowTheDrag) {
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

    // The tap is a quarter of the way along: (200 - 100) / 400 = 0.25, and 10 + 0.25 * (20 - 10) =
    // 12.5. At x 900 the fraction would be 2, so it is held at 1 and the value at 20.
    pointers.down(1, {200, 1250}, ui);
    EXPECT_FLOAT_EQ(slider->value, 12.5f);
    pointers.move(1, {900, 10}, ui);
    EXPECT_FLOAT_EQ(slider->value, 20.0f) << "dragging off the end clamps";
    pointers.up(1, {900, 10}, ui);
    // If the slider still followed this pointer, x 100 would set it to 10.
    pointers.move(1, {100, 1250}, ui);
    EXPECT_FLOAT_EQ(slider->value, 20.0f) << "after the up the slider is free";
}

// --- the UI step of the frame ---------------------------------------------------

// The same button, worked through Input and Runtime::frame as every front end does.
class UiStep : public UiPointer {
protected:
    void SetUp() override {
        UiPointer::SetUp();
        // Each binding is a path, the keys that hold the button and the keys that click it. One
        // path may appear in several bindings, and here both name the same button.
        rt.uiInput().setBindings({{"Canvas/Button", {"Left", "PadDpadLeft"}, {}}, {"Canvas/Button", {}, {"Return"}}});
    }
    zo::engine::InputState& in() { return rt.inputState(); }
    // Runs a frame without opening a new input frame, so a test can call it twice to show that an
    // event already handled isn't handled again.
    void frame() { rt.frame(1.0f / 60.0f); }
    // Opens a new input frame with no events in it and runs it. Tests that do send events call
    // beginFrame() themselves, then send, then call frame().
    void next() {
        in().beginFrame();
        frame();
    }
};

// Input only records the touch. The button changes when the frame's UI step routes it, which is
// why isPressed() is still false between touchDown() and frame().
TEST_F(UiStep, ATapThroughInputPressesOnTheFrameOfTheDownAndClicksOnTheUp) {
    in().touchDown(2, onButton);
    EXPECT_FALSE(button->isPressed()) << "nothing is pressed before the frame's UI step";
    frame();
    EXPECT_TRUE(button->isPressed());
    EXPECT_EQ(probe->presses, 1);
    frame();  // the same input again: the down is not routed twice
    EXPECT_EQ(probe->presses, 1);
    in().beginFrame();
    in().touchUp(2, onButton);
    frame();
    EXPECT_FALSE(button->isPressed());
    EXPECT_EQ(probe->clicks, 1);

    // The mouse, and a down and an up inside one frame.
    in().beginFrame();
    // The position is set first because setMouseButton() carries none. Both changes of the button
    // must survive to the UI step, though it ends the frame up: press, release and click all come
    // from this one frame.
    in().setMousePosition(onButton);
    in().setMouseButton(0, true);
    in().setMouseButton(0, false);
    frame();
    EXPECT_EQ(probe->presses, 2);
    EXPECT_EQ(probe->clicks, 2);
    EXPECT_FALSE(button->isPressed());
}

// Whichever way the platform doubles a tap, the button must count it once. The first half reports
// one tap as both the mouse and finger 0, the second half as finger 1 and a mouse made from it.
TEST_F(UiStep, APhonesMouseAndItsFingerAreOnePointerAndATouchMadeMouseIsNone) {
    // A phone: the mouse plays finger 0, and both report the same tap.
    in().setMousePosition(onButton);
    in().setMouseButton(0, true);
    in().touchDown(0, onButton);
    frame();
    in().beginFrame();
    in().setMouseButton(0, false);
    in().touchUp(0, onButton);
    frame();
    EXPECT_EQ(probe->presses, 1);
    EXPECT_EQ(probe->clicks, 1);

    // A touch screen: the finger's emulated mouse moves no pointer of its own.
    next();
    in().touchDown(1, onButton);
    // The false marks this mouse movement as made from a touch. The button calls below carry the
    // same mark, for the down and for the up.
    in().setMousePosition(onButton, false);
    in().setMouseButton(0, true, false);
    frame();
    in().beginFrame();
    in().touchUp(1, onButton);
    in().setMouseButton(0, false, false);
    frame();
    EXPECT_EQ(probe->presses, 2);
    EXPECT_EQ(probe->clicks, 2) << "one tap, one click";
}

// Hold keys press the button for as long as at least one of them is down, and end in a release
// without a click. A click key sends one whole tap when it goes down, however many frames it stays
// down.
TEST_F(UiStep, BoundKeysHoldAndClickAndACancelLetsGoWithoutAClick) {
    in().setKey("Left", true);
    frame();
    frame();
    EXPECT_TRUE(button->isPressed());
    EXPECT_EQ(probe->presses, 1);
    in().beginFrame();
    in().setKey("PadDpadLeft", true);  // a second key on the same button
    frame();
    in().beginFrame();
    in().setKey("Left", false);
    frame();
    EXPECT_TRUE(button->isPressed()) << "the pad still holds it";
    in().beginFrame();
    in().setKey("PadDpadLeft", false);
    frame();
    EXPECT_FALSE(button->isPressed());
    EXPECT_EQ(probe->releases, 1);
    EXPECT_EQ(probe->clicks, 0) << "a hold is not a tap";

    in().beginFrame();
    in().setKey("Return", true);
    frame();
    frame();
    EXPECT_EQ(probe->clicks, 1) << "a click key taps once per press";

    // The window loses focus with a finger on the button.
    in().beginFrame();
    in().touchDown(4, onButton);
    frame();
    in().beginFrame();
    // The cancel comes before the up within the same frame, and it has to win: the finger lifts
    // over the button, yet the total stays at the 1 click that Return made.
    in().cancelPointers();
    in().touchUp(4, onButton);
    frame();
    EXPECT_FALSE(button->isPressed());
    EXPECT_EQ(probe->clicks, 1) << "the up after a lost focus is not a click";
}

// No test code builds a layout here. The frame's UI step makes its own from the objects as they
// are at that moment, so a button switched on between two frames can be hit in the second.
TEST_F(UiStep, TheLayoutIsTheUiAsTheFramesInputFindsIt) {
    // The button shows up between frames: the next tap finds it.
    buttonObj->setActive(false);
    in().touchDown(0, onButton);
    frame();
    EXPECT_EQ(probe->presses, 0);
    in().beginFrame();
    // The finger has to lift first, so that the next touchDown() is a new press and not the old
    // one going on.
    in().touchUp(0, onButton);
    frame();
    buttonObj->setActive(true);
    in().beginFrame();
    in().touchDown(0, onButton);
    frame();
    EXPECT_EQ(probe->presses, 1);
}

// --- the bindings file ----------------------------------------------------------

TEST(UiBindings, AGoodFileGivesItsBindingsAndABadOneNamesWhereItIsWrong) {
    std::vector<KeyBinding> b;
    // parseBindings() returns an error, and an empty result means success.
    ASSERT_FALSE(parseBindings(R"({"buttons": [{"path": "Canvas/L", "hold": ["Left", "PadDpadLeft"]},
                                              {"path": "Canvas/S", "click": ["Return"]}]})",
                               "bindings.json", &b));
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0].path, "Canvas/L");
    EXPECT_EQ(b[0].hold, (std::vector<std::string>{"Left", "PadDpadLeft"}));
    // A list left out of the file comes out empty, so a binding may have only hold keys or only
    // click keys.
    EXPECT_TRUE(b[1].hold.empty());
    EXPECT_EQ(b[1].click, std::vector<std::string>{"Return"});

    // Each message gives the file name, then the path to the faulty value with list positions from
    // 0, then what was expected. Text that isn't JSON has no such path, so that message stops
    // after the file name.
    const std::pair<const char*, const char*> bad[] = {
        {"{", "bindings.json: not valid JSON"},
        {"[]", "bindings.json: /buttons: expected a list of bindings"},
        {R"({"buttons": [3]})", "bindings.json: /buttons/0: expected an object"},
        {R"({"buttons": [{"hold": ["Left"]}]})", "bindings.json: /buttons/0/path: expected an object path"},
        {R"({"buttons": [{"path": "A", "hold": "Left"}]})", "bindings.json: /buttons/0/hold: expected a list of key names"},
        {R"({"buttons": [{"path": "A", "click": [""]}]})", "bindings.json: /buttons/0/click: expected a list of key names"},
        {R"({"buttons": [{"path": "A", "press": ["X"]}]})", "bindings.json: /buttons/0/press: unknown field"},
    };
    for (const auto& [text, want] : bad) {
        // The list starts with an entry of its own, so an error path that emptied it or added to
        // it would show in the size.
        std::vector<KeyBinding> out{{"kept", {}, {}}};
        const auto err = parseBindings(text, "bindings.json", &out);
        ASSERT_TRUE(err) << text;
        EXPECT_EQ(*err, want);
        EXPECT_EQ(out.size(), 1u) << "a bad file changes nothing";
    }
}

// --- the real scene, headless -----------------------------------------------------

namespace fs = std::filesystem;

class UiScene : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own directory for the game's data and the script, and TearDown()
        // removes it with all that the sessions wrote.
        dir = test_support::freshTestDir("zo-ui-");
    }
    void TearDown() override { fs::remove_all(dir); }
    // An empty script leaves the input option unset. A session that fails to open is reported here
    // with its error but comes back null, so callers that go on to use it have to test it.
    std::unique_ptr<app::Session> open(const std::string& script) {
        app::Options o;
        o.headless = true;
        o.assets = ZO_ASSETS;
        o.dataDir = (dir / "data").string();
        if (!script.empty()) {
            o.input = (dir / "script.txt").string();
            // The stream is a temporary, so the file is written out and closed at the end of this
            // statement, before the session opens it.
            std::ofstream(o.input) << script;
        }
        std::string error;
        auto s = app::Session::open(o, "zo-game", &error);
        EXPECT_TRUE(s) << error;
        return s;
    }
    // Where a UI object's middle is on the headless screen, after the
    // script's first frames.
    glm::vec2 centreOf(const std::string& path, const std::string& script = "", int frames = 0) {
        // Measures in a session of its own, which is gone before the caller opens the one it
        // tests.
        auto s = open(script);
        play(*s, frames);
        engine::Runtime& rt = s->runtime();
        UiLayout l;
        l.build(rt.objects(), {static_cast<float>(rt.screen().width), static_cast<float>(rt.screen().height)});
        const int i = l.find(rt.findPath(path));
        EXPECT_GE(i, 0) << path << " is not laid out";
        // A path that isn't laid out has already failed the test above. This point off the screen
        // only avoids indexing with -1.
        return i >= 0 ? l.elements()[i].box.centre() : glm::vec2(-1.0f);
    }
    static std::string at(glm::vec2 p) {
        std::ostringstream s;
        s << p.x << " " << p.y;
        return s.str();
    }
    // Runs that many more frames of the session. A second call goes on where the first stopped, so
    // playing 30 and then 15 brings the script to frame 45.
    static void play(app::Session& s, int frames) {
        app::NoFrontEnd headless;
        app::Loop loop(s, headless, frames);
        while (loop.frame()) {
        }
    }
    static Zo_StartButton* runFlag(app::Session& s) {
        SceneObject* gc = s.runtime().find("GameControl");
        return gc ? gc->getComponent<Zo_StartButton>() : nullptr;
    }
    fs::path dir;
};

TEST_F(UiScene, AScriptedTapAtTheStartButtonStartsTheRunAndATapBesideItDoesNot) {
    // The scripts take real coordinates from the scene's layout, so moving the button in the scene
    // doesn't break the test.
    const glm::vec2 start = centreOf("Canvas/StartButton");
    struct Case {
        const char* what;
        std::string script;
        bool starts;
    };
    const Case cases[] = {
        {"a touch on it", "10 touchdown 0 " + at(start) + "\n12 touchup 0 " + at(start) + "\n", true},
        {"the mouse on it", "10 mousedown 0 " + at(start) + "\n11 mouseup 0 " + at(start) + "\n", true},
        {"Return", "10 keydown Return\n11 keyup Return\n", true},
        {"a touch that slides off before the up", "10 touchdown 3 " + at(start) + "\n11 touchmove 3 5 5\n12 touchup 3 5 5\n", false},
        {"a touch in a corner", "10 touchdown 0 5 5\n12 touchup 0 5 5\n", false},
        {"the right mouse button", "10 mousedown 1 " + at(start) + "\n11 mouseup 1 " + at(start) + "\n", false},
    };
    for (const Case& c : cases) {
        // A fresh session for each case, since a run started by one would leave its flag set for
        // the next.
        auto s = open(c.script);
        ASSERT_TRUE(s && runFlag(*s)) << c.what;
        // The last script line is at frame 12, so 40 frames leave time for the tap to take effect.
        play(*s, 40);
        EXPECT_EQ(runFlag(*s)->bMoveStart, c.starts) << c.what;
        EXPECT_EQ(s->scriptFailures(), 0) << c.what;
    }
}

TEST_F(UiScene, TheArrowKeyHoldsTheMoveButtonAsAFingerDoes) {
    // The move button is measured 20 frames into a session whose run was started at frame 5, the
    // same state in which the sessions below touch it.
    const glm::vec2 left = centreOf("Canvas/LeftButton", "5 click Canvas/StartButton\n", 20);
    // The first element is spelled as a std::string so that both have one type. A bare literal
    // beside a string would not compile in this list.
    for (const std::string& hold : {std::string("keydown Left"), "touchdown 1 " + at(left)}) {
        // The release has to match the way of holding: a line that begins with 'k' is the key, the
        // other is the finger.
        const std::string let = hold[0] == 'k' ? "keyup Left" : "touchup 1 " + at(left);
        auto s = open("5 click Canvas/StartButton\n20 " + hold + "\n40 " + let + "\n");
        ASSERT_TRUE(s);
        SceneObject* p = s->runtime().find("Playercore");
        auto* player = p ? p->getComponent<Zo_H_Player>() : nullptr;
        ASSERT_TRUE(player);
        // Frame 30 falls between the hold at 20 and the release at 40. The 15 frames played below
        // pass the release.
        play(*s, 30);
        EXPECT_TRUE(player->bPushLeft) << hold;
        play(*s, 15);
        EXPECT_FALSE(player->bPushLeft) << hold;
    }
}

}  // namespace
