// DeviceUiTest.cpp - platform codes, the tap effect, the pointer marker, the
// vibration setting and the vibration bridge.
#include "engine/HostDevice.h"
#include "engine/Runtime.h"
#include "engine/SqliteSettings.h"
#include "platform/Ui.h"
#include "platform/Visuals.h"
#include "ui/VibrateAnd.h"
#include "ui/Zo_DIsplayTouch.h"
#include "ui/Zo_MouseSynchronize.h"
#include "ui/Zo_OSCheak.h"
#include "ui/Zo_Qx_VibrateEnable.h"
#include "support/World.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using zo::PlatformKind;
using zo::engine::HostDevice;
using zo::engine::MemorySettings;
using zo::engine::Runtime;
using zo::engine::RuntimeOptions;

namespace {

using test_support::debugLines;

// --- platform code -----------------------------------------------------------

struct PlatformCase {
    PlatformKind kind;
    int code;
};

// Each instance gets one kind and the code it must map to, so a new platform kind needs a new pair
// in the list below.
class DeviceUiPlatform : public ::testing::TestWithParam<PlatformCase> {};

// No BuildScope and no wake call here: the code has to be set by the time addComponent returns.
TEST_P(DeviceUiPlatform, CodeFollowsTheDevice) {
    // Declared before the runtime, which takes its address, so the device is destroyed after the
    // runtime that points at it.
    HostDevice dev({.platform = GetParam().kind, .offline = true}, nullptr);
    Runtime rt(RuntimeOptions{.seed = 42, .device = &dev});
    auto* os = rt.createObject("OS")->addComponent<Zo_OSCheak>();
    EXPECT_EQ(os->nPlatform, GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(AllKinds, DeviceUiPlatform,
                         ::testing::Values(PlatformCase{PlatformKind::Android, 1}, PlatformCase{PlatformKind::IPhone, 2},
                                           PlatformCase{PlatformKind::WindowsPlayer, 3},
                                           PlatformCase{PlatformKind::Other, 4}));

// Readers woken in the same batch see the code at their own creation.
class PlatformReader : public zo::Component {
public:
    static void describe(zo::ClassBuilder<PlatformReader>&) {}
    zo::Ref<Zo_OSCheak> os;
    // -1 lies outside the codes 1 to 4, so a reader that never woke, or woke with no reference,
    // can't pass for one that saw a platform.
    int seen = -1;
    void awake() override { seen = os ? os->nPlatform : -1; }
};
ZO_REGISTER(PlatformReader)

TEST(DeviceUiPlatformOrder, SetBeforeOtherComponentsWake) {
    HostDevice dev({.platform = PlatformKind::Android, .offline = true}, nullptr);
    Runtime rt(RuntimeOptions{.seed = 42, .device = &dev});
    zo::SceneObject* o = nullptr;
    PlatformReader* reader = nullptr;
    {
        // While the scope is open, adding a component doesn't wake it. That leaves time to set os
        // on the reader, and the scope must close before wake is called.
        Runtime::BuildScope scope(rt);
        o = rt.createObject("Stage");
        reader = o->addComponent<PlatformReader>();  // created first, on purpose
        reader->os = o->addComponent<Zo_OSCheak>();
    }
    rt.wake({o});
    // 1 is the Android code. The reader was added before the component it reads, so plain creation
    // order would have it look too early; the value shows that the code is set ahead of the
    // reader's awake.
    EXPECT_EQ(reader->seen, 1);
}

// --- tap effect --------------------------------------------------------------

class DeviceUiTouch : public ::testing::Test {
protected:
    // Builds a fresh world but leaves it asleep until wakeAll, so a test can still move the camera
    // or change references. Passing withOs as false leaves touch->OS unset.
    void build(PlatformKind kind, bool withOs = true) {
        dev.emplace(zo::engine::HostDeviceOptions{.platform = kind, .offline = true}, nullptr);
        rt.emplace(RuntimeOptions{.seed = 42, .device = &*dev});
        // Lives until build returns, so the effect, camera and OS references are all in place
        // before anything wakes.
        Runtime::BuildScope scope(*rt);
        auto* root = rt->createObject("Touch");
        auto* camObj = rt->createObject("Camera");
        camera = camObj->addComponent<zo::Camera>();
        auto* fxObj = rt->createObject("Tap");
        tap = fxObj->addComponent<zo::ParticleEmitter>();
        touch = root->addComponent<Zo_DIsplayTouch>();
        touch->tapEffect = tap;
        touch->_camera = camera;
        if (withOs) touch->OS = root->addComponent<Zo_OSCheak>();
        // Assigned rather than appended, so a second build in the same test drops the pointers
        // into the previous runtime.
        objs = {root, camObj, fxObj};
    }
    void wakeAll() { rt->wake(objs); }
    // Steps the world first and clears the per-frame input state afterwards. Input set by a test
    // just before this call therefore counts as new for exactly one step and as held in the next;
    // the other order would wipe a press before it was seen.
    void frame() {
        rt->frame(1.0f / 60);
        rt->inputState().beginFrame();
    }

    // Keep this above rt: members are destroyed in reverse order, and the runtime holds a pointer
    // to the device.
    std::optional<HostDevice> dev;
    std::optional<Runtime> rt;
    std::vector<zo::SceneObject*> objs;
    zo::Camera* camera = nullptr;
    zo::ParticleEmitter* tap = nullptr;
    Zo_DIsplayTouch* touch = nullptr;
};

TEST_F(DeviceUiTouch, HeldFingerTapsOnceAndSecondFingerNever) {
    build(PlatformKind::Android);
    wakeAll();
    rt->inputState().touchDown(0, {360.0f, 640.0f});
    frame();
    EXPECT_EQ(tap->emittedTotal(), 1u);
    // Five more steps with the finger down must leave the total at 1, because the effect follows
    // the start of a touch and not its presence.
    for (int i = 0; i < 5; ++i) frame();  // still held
    EXPECT_EQ(tap->emittedTotal(), 1u);

    rt->inputState().touchDown(1, {100.0f, 100.0f});  // second finger, first still down
    frame();
    EXPECT_EQ(tap->emittedTotal(), 1u);
}

TEST_F(DeviceUiTouch, TapLandsTenInFrontOfTheCameraUnderTheFinger) {
    build(PlatformKind::IPhone);
    camera->object().setPosition({1.0f, 2.0f, -5.0f});
    wakeAll();
    rt->inputState().touchDown(0, {200.0f, 900.0f});
    frame();
    // Forward is (0, 0, 1) for this camera, so the screen point gets depth 10.
    const glm::vec3 expected = camera->screenToWorldPoint({200.0f, 900.0f, 10.0f});
    const glm::vec3 at = tap->object().position();
    EXPECT_FLOAT_EQ(at.x, expected.x);
    EXPECT_FLOAT_EQ(at.y, expected.y);
    // The camera stands at z = -5 and looks along +z, so ten units ahead is -5 + 10 = 5. Writing
    // the number out checks the depth without relying on screenToWorldPoint.
    EXPECT_FLOAT_EQ(at.z, 5.0f);
}

TEST_F(DeviceUiTouch, DesktopTapsOncePerPressNotWhileHeld) {
    for (PlatformKind kind : {PlatformKind::WindowsPlayer, PlatformKind::Other}) {
        build(kind);
        wakeAll();
        rt->inputState().setMousePosition({10.0f, 20.0f});
        rt->inputState().setMouseButton(0, true);
        // The first step sees the new press and emits; the next two see a held button and must add
        // nothing.
        frame();
        frame();
        frame();
        EXPECT_EQ(tap->emittedTotal(), 1u);
        rt->inputState().setMouseButton(0, false);
        // The release gets a step of its own, so the following press is a new one and brings the
        // total to 2.
        frame();
        rt->inputState().setMouseButton(0, true);
        frame();
        EXPECT_EQ(tap->emittedTotal(), 2u);

        // A touch is not a click here.
        rt->inputState().touchDown(3, {5.0f, 5.0f});
        frame();
        EXPECT_EQ(tap->emittedTotal(), 2u);
        // The runtime goes before the device it points at. Leaving this to the next build would
        // replace the device while the old runtime still existed.
        rt.reset();
        dev.reset();
    }
}

TEST_F(DeviceUiTouch, TouchPlatformIgnoresTheMouseAndUnknownCodeIgnoresAll) {
    build(PlatformKind::Android);
    wakeAll();
    rt->inputState().setMouseButton(0, true);
    frame();
    EXPECT_EQ(tap->emittedTotal(), 0u);

    // 7 is outside the codes 1 to 4, so it selects neither the touch nor the mouse branch.
    touch->OS->nPlatform = 7;
    // Release and step first, so that the press below is new. A button still held would emit
    // nothing anyway and the zero would prove nothing.
    rt->inputState().setMouseButton(0, false);
    frame();
    rt->inputState().setMouseButton(0, true);
    rt->inputState().touchDown(0, {1.0f, 1.0f});
    frame();
    EXPECT_EQ(tap->emittedTotal(), 0u);
}

TEST_F(DeviceUiTouch, MissingReferencesDoNothing) {
    build(PlatformKind::WindowsPlayer, /*withOs=*/false);
    wakeAll();
    rt->inputState().setMouseButton(0, true);
    frame();
    EXPECT_EQ(tap->emittedTotal(), 0u);  // no platform code: nothing

    // Added outside a BuildScope, so it wakes at once and has its code. The camera is now the one
    // missing reference.
    touch->OS = touch->object().addComponent<Zo_OSCheak>();
    touch->_camera = nullptr;
    rt->inputState().setMouseButton(0, false);
    frame();
    rt->inputState().setMouseButton(0, true);
    frame();
    EXPECT_EQ(tap->emittedTotal(), 0u);
}

// --- pointer marker ----------------------------------------------------------

class DeviceUiMouse : public ::testing::Test {
protected:
    // switched goes into nObjNum independently of how many objects are made, which lets a test ask
    // for more or fewer than exist. The objects are children of root, so the wake lists name just
    // root and the camera.
    void build(int objectCount, int switched) {
        Runtime::BuildScope scope(rt);
        root = rt.createObject("Mouse");
        camera = rt.createObject("Camera")->addComponent<zo::Camera>();
        mouse = root->addComponent<Zo_MouseSynchronize>();
        mouse->cam = camera;
        mouse->nObjNum = switched;
        for (int i = 0; i < objectCount; ++i) {
            objects.push_back(rt.createObject("Obj" + std::to_string(i), root));
            mouse->Obj.emplace_back(objects.back());
        }
    }
    // Reads the fixture's own raw pointers, not mouse->Obj, so it still works on entries beyond
    // nObjNum. Don't call it after one of the objects has been destroyed.
    std::vector<bool> shown() const {
        std::vector<bool> out;
        for (auto* o : objects) out.push_back(o->activeSelf());
        return out;
    }

    Runtime rt{RuntimeOptions{.seed = 42}};
    zo::SceneObject* root = nullptr;
    zo::Camera* camera = nullptr;
    Zo_MouseSynchronize* mouse = nullptr;
    std::vector<zo::SceneObject*> objects;
};

TEST_F(DeviceUiMouse, CreationHidesOnlyTheSwitchedEntries) {
    build(4, 3);
    rt.wake({root, &camera->object()});
    // With four objects and nObjNum at 3, entries 0 to 2 are hidden and entry 3 keeps its active
    // state.
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(mouse->nNowObjNum, 0);
    EXPECT_FALSE(mouse->bView);
}

TEST_F(DeviceUiMouse, ChangeShowsOnlyTheChosenEntryAndEntryZeroFollows) {
    build(3, 3);
    rt.wake({root, &camera->object()});
    mouse->ChnageObj(2);
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(mouse->nNowObjNum, 2);

    rt.inputState().setMousePosition({100.0f, 300.0f});
    rt.frame(1.0f / 60);
    // x and y come from the mouse and z is a fixed 300, which screenToWorldPoint then takes as the
    // depth.
    EXPECT_EQ(mouse->postion, glm::vec3(100.0f, 300.0f, 300.0f));
    const glm::vec3 expected = camera->screenToWorldPoint({100.0f, 300.0f, 300.0f});
    EXPECT_EQ(mouse->ScreenPos, expected);
    // Entry 0 is moved although it is hidden and entry 2 is the current one.
    EXPECT_EQ(objects[0]->position(), expected);
    EXPECT_EQ(objects[2]->position(), glm::vec3(0.0f));  // the current one stays put
}

TEST_F(DeviceUiMouse, DeleteTwiceReturnsToTheFirstState) {
    build(3, 3);
    rt.wake({root, &camera->object()});
    mouse->ChnageObj(1);  // shown, bView still false
    // Each call flips bView and gives the current entry that same state. The entry is already
    // visible while bView is false, so the first call changes just the flag; the second hides the
    // entry and the third shows it again.
    mouse->DeleteOBj();
    EXPECT_TRUE(mouse->bView);
    EXPECT_TRUE(objects[1]->activeSelf());
    mouse->DeleteOBj();
    EXPECT_FALSE(mouse->bView);
    EXPECT_FALSE(objects[1]->activeSelf());
    mouse->DeleteOBj();
    EXPECT_TRUE(mouse->bView);
    EXPECT_TRUE(objects[1]->activeSelf());
}

TEST_F(DeviceUiMouse, ShortOrEmptyArraysDoNotCrash) {
    build(2, 5);  // the scene claims five switched entries but holds two
    objects[1]->setActive(true);
    rt.wake({root, &camera->object()});
    EXPECT_EQ(shown(), (std::vector<bool>{false, false}));
    // An index past the end must neither read out of range nor show an entry, and the DeleteOBj
    // that follows must cope with the same index.
    mouse->ChnageObj(7);
    mouse->DeleteOBj();
    EXPECT_EQ(shown(), (std::vector<bool>{false, false}));

    rt.destroy(*objects[0]);
    rt.frame(1.0f / 60);  // entry 0 is gone by the end of this frame
    mouse->cam = nullptr;
    // Runs with both the camera and entry 0 missing.
    rt.frame(1.0f / 60);
    mouse->Obj.clear();
    mouse->cam = camera;
    rt.inputState().setMousePosition({50.0f, 60.0f});
    rt.frame(1.0f / 60);
    // With no entries left to move, the world position is still computed from the mouse.
    EXPECT_EQ(mouse->ScreenPos, camera->screenToWorldPoint({50.0f, 60.0f, 300.0f}));
}

// --- vibration setting -------------------------------------------------------

struct StoredCase {
    std::optional<int> stored;  // nullopt: first launch, no key
    bool on;
    // Value in the store after the first toggle, always 0 or 1 whatever number was there before.
    int afterToggle;
};

class DeviceUiVibrateSetting : public ::testing::TestWithParam<StoredCase> {};

TEST_P(DeviceUiVibrateSetting, ReadsAnyNonZeroAsOnAndToggleStores) {
    MemorySettings store;
    // Writes nothing for nullopt, so the missing key itself is tested and not a stored 0.
    if (GetParam().stored) store.setInt("vibrate", *GetParam().stored);
    Runtime rt(RuntimeOptions{.seed = 42, .settings = &store});
    rt.log().setKeep(100);
    zo::SceneObject* canvas = nullptr;
    Zo_Qx_VibrateEnable* v = nullptr;
    zo::UiText* label = nullptr;
    {
        // Waking fills in the label, so the label and both strings must be set before the scope
        // closes.
        Runtime::BuildScope scope(rt);
        canvas = rt.createObject("Canvas");
        label = canvas->addComponent<zo::UiText>();
        v = canvas->addComponent<Zo_Qx_VibrateEnable>();
        v->text = label;
        v->textString_ON = "Vibration ON";
        v->textString_OFF = "Vibration OFF";
    }
    rt.wake({canvas});

    EXPECT_EQ(v->bVibrate, GetParam().on);
    EXPECT_EQ(label->text, GetParam().on ? "Vibration ON" : "Vibration OFF");
    // Waking logs the raw stored number, not the on/off reading: 2 gives "2", and a missing key
    // gives "0".
    EXPECT_EQ(debugLines(rt), std::vector<std::string>{std::to_string(GetParam().stored.value_or(0))});

    v->Changevibrate();
    // The fallback -99 can't be mistaken for a stored 0 or 1, so this also proves that the key was
    // written.
    EXPECT_EQ(store.getInt("vibrate", -99), GetParam().afterToggle);
    EXPECT_EQ(store.saves(), 1);
    EXPECT_EQ(v->bVibrate, GetParam().afterToggle != 0);
    EXPECT_EQ(label->text, GetParam().afterToggle ? "Vibration ON" : "Vibration OFF");

    v->Changevibrate();
    // The toggle works on the on/off state and doesn't bring back the old number: a stored 2
    // becomes 0, then 1.
    EXPECT_EQ(store.getInt("vibrate", -99), 1 - GetParam().afterToggle);
    EXPECT_EQ(store.saves(), 2);
    EXPECT_EQ(v->bVibrate, GetParam().afterToggle == 0);
}

INSTANTIATE_TEST_SUITE_P(StoredValues, DeviceUiVibrateSetting,
                         ::testing::Values(StoredCase{std::nullopt, false, 1}, StoredCase{0, false, 1},
                                           StoredCase{1, true, 0}, StoredCase{2, true, 0},
                                           StoredCase{-5, true, 0}));

TEST(DeviceUiVibrateSettingNoText, WorksWithoutALabel) {
    MemorySettings store;
    Runtime rt(RuntimeOptions{.seed = 42, .settings = &store});
    // Wakes on being added, with text unset, so both the first display and the toggle run without
    // a label.
    auto* v = rt.createObject("Canvas")->addComponent<Zo_Qx_VibrateEnable>();
    EXPECT_FALSE(v->bVibrate);
    v->Changevibrate();
    EXPECT_TRUE(v->bVibrate);
    EXPECT_EQ(store.getInt("vibrate", 0), 1);
}

// --- vibration bridge --------------------------------------------------------

TEST(DeviceUiVibrateBridge, ReachesTheDeviceWhichKeepsCountAndTheLogStaysQuiet) {
    HostDevice dev({.platform = PlatformKind::Android, .offline = true}, nullptr);
    std::vector<std::int64_t> asked;
    dev.onVibrate = [&](std::int64_t ms) { asked.push_back(ms); };
    Runtime rt(RuntimeOptions{.seed = 42, .device = &dev});
    rt.log().setKeep(100);

    VibrateAnd::Vibrate(rt, 80);
    // 5,000,000,000 doesn't fit in 32 bits; cut down to them it would arrive as 705,032,704.
    VibrateAnd::Vibrate(rt, 5000000000LL);  // a 64-bit duration passes through whole
    EXPECT_EQ(dev.vibrations(), 2);
    EXPECT_EQ(asked, (std::vector<std::int64_t>{80, 5000000000LL}));
    EXPECT_EQ(dev.vibratedMilliseconds(), 80 + 5000000000LL);
    EXPECT_TRUE(debugLines(rt).empty()) << "the debug log holds the game's own lines only";
}

TEST(DeviceUiVibrateBridge, FollowsTheWorldItIsGiven) {
    // A second world with its own device: nothing of the first is kept.
    for (int round = 0; round < 2; ++round) {
        HostDevice dev({.platform = PlatformKind::WindowsPlayer, .offline = true}, nullptr);
        Runtime rt(RuntimeOptions{.seed = 42, .device = &dev});
        VibrateAnd::Vibrate(rt, 80);
        // Had the bridge held on to the first round's device, the new one would still count 0 in
        // round 1.
        EXPECT_EQ(dev.vibrations(), 1) << "round " << round;
    }
}

}  // namespace
