// The mechanics a player sees, played in the shipped scenes and templates:
// objects are placed where the game would put them and the physics step
// makes every contact.
#include "core/Zo_CountScore.h"
#include "core/Zo_StageMove.h"
#include "core/Zo_StartButton.h"
#include "engine/Runtime.h"
#include "engine/SqliteSettings.h"
#include "gate_variant/Zo_DefenceMake_Qx_2.h"
#include "gate_variant/Zo_Player2.h"
#include "hazards/Zo_Qx_OwnNumber.h"
#include "hazards/Zo_Qx_StageColor.h"
#include "platform/Physics.h"
#include "platform/Ui.h"
#include "platform/Visuals.h"
#include "player/Zo_HP.h"
#include "ui/Zo_TimeSlider.h"
#include "support/World.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

namespace {

using zo::engine::MemorySettings;
using zo::engine::Runtime;
using zo::engine::RuntimeOptions;

// Stands in for the phone. The runtime keeps a pointer to it, so a test can change a field mid-run
// and the game sees the new answer on its next query.
struct TestDevice final : zo::Device {
    bool online = false;
    zo::PlatformKind kind = zo::PlatformKind::Android;
    // Collects the requested durations instead of buzzing, so a test can compare both the number
    // of vibrations and their length.
    std::vector<std::int64_t> vibrations;
    zo::PlatformKind platform() const override { return kind; }
    zo::Reachability reachability() const override {
        return online ? zo::Reachability::ViaLocalAreaNetwork : zo::Reachability::NotReachable;
    }
    void vibrate(std::int64_t ms) override { vibrations.push_back(ms); }
};

// All limits below are counts of these frames: 60 frames are one second of game time, so 240 means
// four seconds.
constexpr float kFrame = 1.0f / 60.0f;

// One shipped scene, played frame by frame.
class SceneGame {
public:
    explicit SceneGame(const std::string& scene, bool online = false,
                       zo::PlatformKind platform = zo::PlatformKind::Android) {
        // The device is filled in before the runtime exists, so scene code that asks for the
        // network while loading already gets the wanted answer.
        device.online = online;
        device.kind = platform;
        // The fixed seed makes whatever the runtime draws from it repeat from run to run. The
        // store starts empty for each SceneGame, so no unlock or setting carries over between
        // tests.
        rt = std::make_unique<Runtime>(RuntimeOptions{.seed = 11, .assets = ZO_ASSETS, .settings = &store, .device = &device});
        // debugLines() reads the log back after hundreds of frames, so a generous amount of it has
        // to be kept.
        rt->log().setKeep(100000);
        // loadSceneNow hands back an error text on failure and nothing on success. ADD_FAILURE is
        // used because the ASSERT macros return from the function, which a constructor does not
        // allow.
        if (auto err = rt->loadSceneNow(scene)) ADD_FAILURE() << *err;
        // One frame is already played when a test gets the scene. A test that must see the state
        // before the first update has to build its own Runtime.
        frames(1);
    }

    void frames(int n) { test_support::frames(*rt, n, kFrame); }
    // Plays until done() holds, at most limit frames; false (and a failure
    // naming what was awaited) when it never did.
    bool until(const std::function<bool()>& done, int limit, const std::string& what) {
        // The condition is tested before each frame, so one that already holds costs no frame at
        // all. With limit 5 it is tested up to five times here and once more after the fifth
        // frame.
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            rt->frame(kFrame);
        }
        if (done()) return true;
        // The failure is not fatal: callers that ignore the result carry on with their checks, and
        // those then report against a state that was not reached.
        ADD_FAILURE() << "not within " << limit << " frames: " << what;
        return false;
    }

    // Finds inactive objects too, which the tests need to look at hidden views. A wrong path
    // throws, and GoogleTest reports the exception as a failure of that test alone instead of a
    // crash on a null pointer.
    zo::SceneObject& at(const std::string& path) {
        zo::SceneObject* o = rt->findPath(path);
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }
    template <class T>
    T& get(const std::string& path) {
        T* c = at(path).getComponent<T>();
        if (!c) throw std::runtime_error(path + " has no such component");
        return *c;
    }
    // A tap on a button, as the UI routes it; false when the button cannot react.
    bool click(const std::string& path) { return get<zo::UiButton>(path).click(); }

    // A copy of a template file at a world position, optionally under a parent.
    zo::SceneObject* spawn(const std::string& name, glm::vec3 pos, zo::SceneObject* parent = nullptr) {
        std::string err;
        zo::SceneObject* proto = rt->loader().templatePrototype(name, &err);
        if (!proto) throw std::runtime_error(err);
        // The identity rotation is written with w first, as glm expects. The caller gets a plain
        // pointer, so a test that waits for the object to vanish must wrap it in a zo::Ref before
        // playing on.
        return rt->instantiate(zo::Template{zo::Ref<zo::SceneObject>(proto)}, pos, glm::quat(1, 0, 0, 0), parent);
    }

    Zo_HP& hp() { return get<Zo_HP>("Playercore"); }
    Zo_StartButton& run() { return get<Zo_StartButton>("GameControl"); }
    Zo_CountScore& score() { return get<Zo_CountScore>("SCORE"); }
    // Returns void because ASSERT_TRUE needs that. A failed assertion leaves this function but not
    // the calling test, which goes on with a run that has not started.
    void start() {
        ASSERT_TRUE(click("Canvas/StartButton"));
        frames(1);
        ASSERT_TRUE(run().bMoveStart);
    }
    std::vector<std::string> debugLines() const { return test_support::debugLines(*rt); }

    // The runtime holds pointers to store and device. Members are destroyed in reverse order, so
    // rt has to stay declared after both of them or it would outlive what it points to.
    MemorySettings store;
    TestDevice device;
    std::unique_ptr<Runtime> rt;
};

// Where things meet the player of the main scene: its lane, just ahead.
constexpr float kLaneX = 3.5f;
// Things travel towards smaller z, so z = 7 is ahead of the player and an object put here rolls
// into it without steering.
const glm::vec3 kOnBelt{kLaneX, 0.6f, 7.0f};

// --- pickups -------------------------------------------------------------------

struct PickupCase {
    const char* name;
    const char* templ;
    // Also picks the spawn point: stage riders become children of Stage at height 1.0 and z = 8,
    // the others start without a parent at kOnBelt.
    bool ridesTheStage;  // kinematic pickups come with the stage; the rest roll on the belt
    // May be null. It runs after the spawn but before the next frame, so a changed value is in
    // place before any contact.
    std::function<void(zo::SceneObject&)> prepare;
    // Gets the score and health taken before the spawn, so it can test the change instead of an
    // absolute value.
    std::function<void(SceneGame&, float score0, int hp0)> check;
};

// GoogleTest finds this by argument-dependent lookup. Without it a failing case would be printed
// as raw bytes.
void PrintTo(const PickupCase& c, std::ostream* os) { *os << c.name; }

class ScenePickups : public ::testing::TestWithParam<PickupCase> {};

TEST_P(ScenePickups, ReachThePlayerAndDoWhatTheySay) {
    const PickupCase& c = GetParam();
    SceneGame g("Main");
    g.start();
    // Taken before the item exists. The checks compare for the exact sum, so any other scoring
    // during the wait would make them fail.
    const float score0 = g.score().NowTime;
    const int hp0 = g.hp().HP;
    zo::SceneObject* parent = c.ridesTheStage ? &g.at("Stage") : nullptr;
    // The Ref turns false once the object is destroyed, which is how the test notices that the
    // item was collected.
    zo::Ref<zo::SceneObject> item(g.spawn(c.templ, c.ridesTheStage ? glm::vec3(kLaneX, 1.0f, 8.0f) : kOnBelt, parent));
    // Without this check a failed spawn would look like an item collected at once, since the wait
    // below ends as soon as the Ref is false.
    ASSERT_TRUE(item);
    if (c.prepare) c.prepare(*item);
    g.until([&] { return !item; }, 240, std::string(c.templ) + " collected");
    // Two more frames give effects that are applied in a later update the time to show before they
    // are checked.
    g.frames(2);
    c.check(g, score0, hp0);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ScenePickups,
    ::testing::Values(
        PickupCase{"Health", "HPItem", true, nullptr,
                   [](SceneGame& g, float, int hp0) { EXPECT_EQ(g.hp().HP, hp0 + 1); }},
        PickupCase{"Boost", "BoostItem", true, nullptr,
                   [](SceneGame& g, float, int) { EXPECT_FLOAT_EQ(g.get<Zo_StageMove>("Stage").speed, -0.4f); }},
        PickupCase{"Score", "ScoreItem1000", true, nullptr,
                   [](SceneGame& g, float s0, int) { EXPECT_FLOAT_EQ(g.score().NowTime, s0 + 1000.0f); }},
        PickupCase{"MinusScore", "MinusScoreItem1000", true, nullptr,
                   [](SceneGame& g, float s0, int) { EXPECT_FLOAT_EQ(g.score().NowTime, s0 - 1000.0f); }},
        PickupCase{"FeverItem", "FeverItem", false, nullptr,
                   [](SceneGame& g, float, int) {
                       EXPECT_TRUE(g.hp().bSuperMode) << "the Fever item starts Fever mode";
                   }},
        // A number item reaches the super counter: 1 + 9 is a multiple of ten.
        PickupCase{"NumberItemIntoCounterStartsFever", "NumberItem", false,
                   [](zo::SceneObject& item) { item.getComponent<Zo_Qx_OwnNumber>()->nThisnumber = 9; },
                   [](SceneGame& g, float, int) {
                       EXPECT_TRUE(g.hp().bSuperMode) << "counter " << g.hp().nSuperMode;
                   }}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(SceneMechanics, NumberItemsAddUpOverSeveralPickups) {
    SceneGame g("Main");
    g.start();
    // The counter starts at 1 and goes to 5 and then to 3. Neither is a multiple of ten, so Fever
    // has to stay off. Each item is awaited before the next is spawned, which keeps the order of
    // the sums fixed.
    for (int value : {4, -2}) {
        zo::Ref<zo::SceneObject> item(g.spawn("NumberItem", kOnBelt));
        item->getComponent<Zo_Qx_OwnNumber>()->nThisnumber = value;
        g.until([&] { return !item; }, 240, "number item collected");
    }
    EXPECT_EQ(g.hp().nSuperMode, 1 + 4 - 2);
    EXPECT_FALSE(g.hp().bSuperMode);
}

TEST(SceneMechanics, SkinUnlockFromAScorePickup) {
    SceneGame g("Main");
    g.start();
    zo::Ref<zo::SceneObject> item(g.spawn("ScoreItem1000", {kLaneX, 1.0f, 8.0f}, &g.at("Stage")));
    // Waits for the stored flag, not for the item to vanish, because the unlock follows from the
    // score and may come later than the pickup.
    g.until([&] { return g.store.getInt("bSkinUnlock3", 0) == 1; }, 240, "skin 3 unlocked at a score of 1000");
    g.frames(1);
    EXPECT_TRUE(g.at("Canvas/SkinPopup").activeSelf()) << "the new skin is announced";
    // A score of about 1000 must unlock one skin and not the next as well.
    EXPECT_EQ(g.store.getInt("bSkinUnlock4", 0), 0);
}

// --- obstacles -------------------------------------------------------------------

TEST(SceneMechanics, FeverKnocksAnObstacleVisiblyAway) {
    SceneGame g("Main");
    g.start();
    // Sets the counter straight to a multiple of ten, so Fever starts within a few frames without
    // any pickups.
    g.hp().nSuperMode = 10;
    g.until([&] { return g.hp().bSuperMode; }, 5, "Fever mode");
    const float score0 = g.score().NowTime;
    zo::Ref<zo::SceneObject> ob(g.spawn("Obstacle", {kLaneX, 0.8f, 15.0f}));
    // The body belongs to the obstacle and goes with it, so this pointer may be used only while ob
    // still holds.
    auto* body = ob->getComponent<zo::RigidBody>();
    // Both are maxima starting from zero. The obstacle approaches with negative z velocity, so
    // only movement away from the player can raise the first one.
    float fastestAway = 0.0f, highest = 0.0f;
    for (int i = 0; i < 90 && ob; ++i) {
        g.frames(1);
        // The frame just played may have destroyed the obstacle, and body would then dangle. The
        // loop condition alone would notice that too late.
        if (!ob) break;
        fastestAway = std::max(fastestAway, body->velocity().z);
        highest = std::max(highest, ob->position().y);
    }
    EXPECT_GT(fastestAway, 15.0f) << "the knock sends it back up the belt, not just to a halt";
    EXPECT_GT(highest, 1.0f) << "it leaves the belt (resting, its centre is at 0.6)";
    // An obstacle that reaches the zone behind the player is worth three points, so a total of one
    // point shows that the knocked one did not get there within these 90 frames.
    EXPECT_FLOAT_EQ(g.score().NowTime, score0 + 1.0f) << "one point for the knock, none for reaching the zone";
}

TEST(SceneMechanics, AHitCostsOnePointAndTheCoolDownIgnoresTheNext) {
    SceneGame g("Main");
    g.start();
    // A run starts with one point, and the first hit would end it. Three points leave room for two
    // hits with one to spare.
    g.hp().HP = 3;
    zo::Ref<zo::SceneObject> first(g.spawn("Obstacle", kOnBelt));
    g.until([&] { return g.hp().HP == 2; }, 240, "first hit");
    EXPECT_TRUE(g.get<Zo_HP>("Playercore").bGameOver == false);
    // Another obstacle within the cool-down costs nothing.
    zo::Ref<zo::SceneObject> second(g.spawn("Obstacle", {kLaneX, 0.6f, 4.5f}));
    // The second obstacle starts at z = 4.5 instead of 7, so its shorter way lets it arrive within
    // these 20 frames, a third of a second after the first hit was seen.
    g.frames(20);
    EXPECT_EQ(g.hp().HP, 2) << "within the cool-down";
    // After it, the next one costs a point again.
    g.frames(60);
    // By now 80 frames, about 1.3 seconds, have passed since the first hit was seen.
    g.spawn("Obstacle", {kLaneX, 0.6f, 4.5f});
    g.until([&] { return g.hp().HP == 1; }, 120, "hit after the cool-down");
}

TEST(SceneMechanics, GameOverStopsTheRunAndPlaysSixBursts) {
    SceneGame g("Main");
    g.start();
    // The rest relies on a single hit being fatal, so a different starting health stops the test
    // here.
    ASSERT_EQ(g.hp().HP, 1);
    g.spawn("Obstacle", kOnBelt);
    g.until([&] { return g.hp().bGameOver; }, 240, "game over");
    g.frames(10);
    EXPECT_FALSE(g.run().bMoveStart);
    EXPECT_TRUE(g.at("Canvas/GameOverView").activeSelf());
    int copies = 0, playedCopies = 0;
    // Copies are told from the original by having no parent. A copy that exists but has emitted no
    // particle is counted in copies and not in playedCopies, so the two checks tell a missing
    // burst from a silent one.
    for (auto& o : g.rt->objects()) {
        if (o->name() != "Burst" || o->parent()) continue;  // the original sits under the player
        ++copies;
        if (o->getComponent<zo::ParticleEmitter>()->emittedTotal() > 0) ++playedCopies;
    }
    EXPECT_EQ(copies, 6);
    EXPECT_EQ(playedCopies, 6) << "every burst copy shows its burst";
}

TEST(SceneMechanics, ScoringObstacleVibratesWithoutALogLine) {
    SceneGame g("Main");
    // The button sits on the start screen, so vibration has to be switched on before start().
    ASSERT_TRUE(g.click("Canvas/StartUI/VibrateButton"));
    g.start();
    const float score0 = g.score().NowTime;
    // Five units to the side of the lane it passes the player without a contact and rolls on into
    // the zone behind, where it scores.
    zo::Ref<zo::SceneObject> ob(g.spawn("Obstacle", {kLaneX + 5.0f, 0.6f, 6.0f}));  // beside the player
    g.until([&] { return !ob; }, 400, "the obstacle reaches the zone behind the player");
    EXPECT_FLOAT_EQ(g.score().NowTime, score0 + 3.0f);
    // Comparing the whole list demands exactly one vibration, of 80 ms. A second one would fail as
    // well.
    EXPECT_EQ(g.device.vibrations, (std::vector<std::int64_t>{80}));
    // With a start position of 0, rfind can match at the beginning of the line and nowhere else,
    // so a line that merely mentions the word further on is accepted.
    for (const std::string& line : g.debugLines()) EXPECT_EQ(line.rfind("vibrate", 0), std::string::npos) << line;
}

// A scene loaded at a frame's end is drawn before its first update: that
// picture shows the health the run starts with, not the scene file's fill.
TEST(SceneMechanics, TheFirstPictureOfTheSceneShowsTheStartingHealth) {
    // Built by hand because the SceneGame constructor plays a frame, and that would hide what the
    // scene looks like before its first update.
    MemorySettings store;
    TestDevice device;
    Runtime rt(RuntimeOptions{.seed = 11, .assets = ZO_ASSETS, .settings = &store, .device = &device});
    // An empty result means success, so false is the good outcome here.
    ASSERT_FALSE(rt.loadSceneNow("Main"));
    zo::SceneObject* player = rt.findPath("Playercore");
    ASSERT_NE(player, nullptr);
    const Zo_HP* hp = player->getComponent<Zo_HP>();
    ASSERT_TRUE(hp && hp->Life);
    EXPECT_FLOAT_EQ(hp->Life->fillAmount, 0.33f);
}

// --- ads, pause and continue ------------------------------------------------------

TEST(SceneMechanics, StartBonusGivesTwoHealthPointsOverTheUsualOne) {
    SceneGame g("Main", true);
    EXPECT_EQ(g.hp().HP, 1) << "a run without the bonus starts with one point";
    EXPECT_FALSE(g.at("Playercore/Barrier").activeSelf());
    auto& bonus = g.get<zo::UiButton>("Canvas/StartUI/BonusButton");
    // The button becomes enabled when its video is ready. The wait allows 15 seconds of game time.
    g.until([&] { return bonus.enabled(); }, 900, "the start-bonus video loads");
    ASSERT_TRUE(g.click("Canvas/StartUI/BonusButton"));
    // The run is started by the reward itself, so this test does not call start().
    g.until([&] { return g.run().bMoveStart; }, 60 * 20, "the video pays out and the run starts");
    EXPECT_EQ(g.hp().HP, 2);
    g.frames(2);
    EXPECT_TRUE(g.at("Playercore/Barrier").activeSelf()) << "the barrier shows the extra point";
}

TEST(SceneMechanics, ContinueAfterGameOverWithAVideo) {
    SceneGame g("Main", true);
    g.start();
    g.spawn("Obstacle", kOnBelt);
    g.until([&] { return g.hp().bGameOver; }, 240, "game over");
    auto& video = g.get<zo::UiButton>("Canvas/GameOverView/ContinueVideoButton");
    // All three must hold before the click: enabled follows the network, interactable tells
    // whether the continue is still unused, and the ad itself has to be loaded.
    g.until([&] { return video.enabled() && video.interactable && g.rt->simulatedAds().rewardedVideo().isLoaded(); }, 900,
            "the continue video can be asked for");
    ASSERT_TRUE(g.click("Canvas/GameOverView/ContinueVideoButton"));
    g.until([&] { return !g.at("Canvas/GameOverView").activeSelf(); }, 60 * 20, "the continue is granted");
    // The game over left no health, so the continue grants two points, together with Fever mode.
    EXPECT_EQ(g.hp().HP, 2);
    EXPECT_TRUE(g.hp().bSuperMode);
    EXPECT_FALSE(g.run().bMoveStart) << "the player resumes by hand";
    EXPECT_TRUE(g.at("Canvas/ContinueUI").activeSelf());
    ASSERT_TRUE(g.click("Canvas/ContinueUI/ContinueButton"));
    g.frames(2);
    EXPECT_TRUE(g.run().bMoveStart);
    EXPECT_FALSE(g.at("Canvas/ContinueUI").activeSelf());
    EXPECT_FALSE(video.interactable) << "one continue a scene";
}

TEST(SceneMechanics, TheVideoContinueIsOfferedOnlyOnline) {
    SceneGame g("Main", false);
    g.start();
    g.spawn("Obstacle", kOnBelt);
    g.until([&] { return g.hp().bGameOver; }, 240, "game over");
    g.frames(2);
    EXPECT_FALSE(g.get<zo::UiButton>("Canvas/GameOverView/ContinueVideoButton").enabled());
    // The connection comes back while the view is already open. The button has to follow within
    // two frames, so the network must be checked repeatedly and not once at game over.
    g.device.online = true;
    g.frames(2);
    EXPECT_TRUE(g.get<zo::UiButton>("Canvas/GameOverView/ContinueVideoButton").enabled());
}

// The parameter says whether the device is online; pausing and resuming must work in both cases.
class ScenePause : public ::testing::TestWithParam<bool> {};

TEST_P(ScenePause, PauseAndResume) {
    SceneGame g("Main", GetParam());
    g.start();
    g.frames(30);
    ASSERT_TRUE(g.click("Canvas/PauseButton"));
    g.frames(1);
    EXPECT_FALSE(g.run().bMoveStart);
    EXPECT_TRUE(g.at("Canvas/ContinueUI").activeSelf());
    // Taken one frame after the click, once the pause has taken effect, so a last step of the
    // stage in that frame does not count as movement.
    const float stageZ = g.at("Stage").position().z;
    g.frames(30);
    EXPECT_FLOAT_EQ(g.at("Stage").position().z, stageZ) << "nothing moves while paused";
    EXPECT_TRUE(g.click("Canvas/ContinueUI/ContinueButton")) << "the pause screen's resume works";
    g.frames(2);
    EXPECT_TRUE(g.run().bMoveStart);
    EXPECT_FALSE(g.at("Canvas/ContinueUI").activeSelf());
}

INSTANTIATE_TEST_SUITE_P(Network, ScenePause, ::testing::Values(true, false),
                         [](const auto& p) { return p.param ? "Online" : "Offline"; });

// --- screens -------------------------------------------------------------------------

TEST(SceneMechanics, HelpOpensFromTheStartScreenAndCloses) {
    SceneGame g("Main");
    EXPECT_FALSE(g.at("Canvas/HelpDialog").activeSelf());
    ASSERT_TRUE(g.click("Canvas/StartUI/HelpButton"));
    // No frame is played between the click and this check, so the dialog has to open within the
    // click itself. The same goes for closing it.
    EXPECT_TRUE(g.at("Canvas/HelpDialog").activeSelf());
    EXPECT_NE(g.get<zo::UiText>("Canvas/HelpDialog/Message").text.find("Fever"), std::string::npos);
    ASSERT_TRUE(g.click("Canvas/HelpDialog/CloseButton"));
    EXPECT_FALSE(g.at("Canvas/HelpDialog").activeSelf());
}

TEST(SceneMechanics, TheVideoOfferBarFillsWhileTheGameOverViewShows) {
    SceneGame g("Main");
    auto& bar = g.get<zo::UiSlider>("Canvas/GameOverView/OfferBar");
    g.start();
    // These two seconds would fill a quarter of the 8-second bar if it already ran from the start
    // of the scene.
    g.frames(120);
    EXPECT_FLOAT_EQ(bar.value, 0.0f) << "it waits for the game over";
    g.spawn("Obstacle", kOnBelt);
    g.until([&] { return g.hp().bGameOver; }, 240, "game over");
    // 240 frames are 4 of the 8 seconds, which gives 0.5. The tolerance of 0.05 allows for 0.4
    // seconds, or 24 frames.
    g.frames(240);
    EXPECT_NEAR(bar.value, 0.5f, 0.05f) << "half of its 8 seconds";
    // Together with the 240 frames before, this makes 490, just past the 480 frames of a full bar,
    // so it has run out and been reset.
    g.frames(250);
    EXPECT_FLOAT_EQ(bar.value, 0.0f);
    EXPECT_TRUE(g.get<Zo_TimeSlider>("Canvas/GameOverView/OfferBar").breturnFlag);
}

TEST(SceneMechanics, TheFloatingPointsRiseUntilTheyGo) {
    SceneGame g("Main");
    g.start();
    g.spawn("Obstacle", {kLaneX + 5.0f, 0.6f, 6.0f});  // beside the player: it scores and shows "+3"
    zo::Ref<zo::SceneObject> text;
    // Searches the object list after each frame, since the text does not exist until the obstacle
    // scores. Objects already being destroyed are passed over, so the Ref does not start out on a
    // dying text.
    g.until([&] {
        for (auto& o : g.rt->objects())
            if (o->name() == "PlusText" && !o->destroying()) text = o.get();
        return static_cast<bool>(text);
    }, 400, "the floating text of a scored obstacle");
    ASSERT_TRUE(text);
    const float y0 = text->position().y;
    g.frames(10);
    // Ten frames at 0.3 units give a rise of 3.0.
    EXPECT_NEAR(text->position().y - y0, 10 * 0.3f, 0.01f) << "a fixed step up each frame";
    g.until([&] { return !text; }, 60, "the text removes itself");
}

// --- the stage -------------------------------------------------------------------

TEST(SceneMechanics, TheStagePostsShowThePalette) {
    SceneGame g("Main");
    const auto& palette = g.get<Zo_Qx_StageColor>("Stage").EmiColor;
    ASSERT_GE(palette.size(), 4u);
    auto colourOf = [&](const std::string& post) { return zo::materialOf(&g.at(post))->getColor("_EmissionColor"); };
    // Finds the palette entry equal to the colour, or -1. The comparison is exact, so a blended or
    // tinted colour counts as not from the palette.
    auto index = [&](glm::vec4 c) {
        for (std::size_t i = 0; i < palette.size(); ++i)
            if (c == palette[i]) return static_cast<int>(i);
        return -1;
    };
    g.start();
    std::vector<int> seen;
    for (int beat = 0; beat < 4; ++beat) {
        // Samples the posts once a second, four times in all.
        g.frames(60);
        const int a = index(colourOf("Stage/PostL0")), b = index(colourOf("Stage/PostL1"));
        EXPECT_GE(a, 0);
        EXPECT_GE(b, 0);
        EXPECT_NE(a, b) << "neighbouring posts differ";
        EXPECT_EQ(index(colourOf("Stage/PostR0")), a) << "a pair of posts shares its colour";
        seen.push_back(a);
    }
    // The count includes the first sample, so 4 would mean that each sample had the same colour.
    // One differing sample is enough to pass.
    EXPECT_NE(std::count(seen.begin(), seen.end(), seen.front()), 4) << "the colours change as the stage plays";
    EXPECT_TRUE(zo::materialOf(&g.at("Stage/PostL5"))->isKeywordEnabled("_EMISSION"));
}

// --- the gate run ------------------------------------------------------------------

// The lane button that puts the runner in front of gate g (0 left, 1 centre, 2 right).
const char* laneButtonFor(int gate) {
    return gate == 0 ? "Canvas/LeftButton" : gate == 2 ? "Canvas/RightButton" : "Canvas/CenterButton";
}

// The parameter is true for taking the open gate and false for running into a closed one.
class SceneGates : public ::testing::TestWithParam<bool> {};

TEST_P(SceneGates, TheRunnerMeetsTheGate) {
    const bool takeTheOpenGate = GetParam();
    SceneGame g("Gate");
    g.start();
    // Called directly, so the test need not play on until the pattern brings the gates.
    g.get<Zo_DefenceMake_Qx_2>("Defence").ChangeDefence(3);  // what the pattern's beat calls
    g.frames(2);
    // The open gate is the one whose pass area is armed.
    int open = -1;
    // Which gate opens is not assumed but read from the scene. The index stays -1 when none is
    // armed, and the assertion below stops the test.
    for (int i = 0; i < 3; ++i)
        if (g.get<zo::BoxCollider>("GateWall/Gate" + std::to_string(i) + "/Pass").enabled()) open = i;
    ASSERT_GE(open, 0);
    // The next gate, wrapping round, is a closed one: for open = 2 the runner takes gate 0.
    const int chosen = takeTheOpenGate ? open : (open + 1) % 3;
    g.get<zo::UiButton>(laneButtonFor(chosen)).press();
    const int hp0 = g.hp().HP;
    auto& ok = g.get<zo::ParticleEmitter>("Playercore/OKEffect");
    // Either result ends the wait, so a wrong outcome is reported by the checks below and not as a
    // timeout.
    g.until([&] { return ok.emittedTotal() > 0 || g.hp().HP < hp0; }, 60 * 12, "the runner meets the gate");
    // Half a second more lets an unwanted second effect, such as a lost point after a success,
    // show up too.
    g.frames(30);
    if (takeTheOpenGate) {
        EXPECT_GT(ok.emittedTotal(), 0u) << "passing the open gate plays the success effect";
        EXPECT_EQ(g.hp().HP, hp0);
    } else {
        EXPECT_EQ(ok.emittedTotal(), 0u);
        EXPECT_EQ(g.hp().HP, hp0 - 1) << "a closed gate costs a point";
    }
}

INSTANTIATE_TEST_SUITE_P(Choice, SceneGates, ::testing::Values(true, false),
                         [](const auto& p) { return p.param ? "Passed" : "Missed"; });


// The walls and gates come at the floor's pace, which follows the score.
struct WallCase {
    const char* name;
    int pattern;       // what the beat switches to
    const char* wall;  // what then comes at the runner
};

// Lets GoogleTest print a failing case by its name instead of as raw bytes.
void PrintTo(const WallCase& c, std::ostream* os) { *os << c.name; }

class SceneWallPace : public ::testing::TestWithParam<WallCase> {};

// Frames from the switch until the wall reaches the runner, at a given score.
int framesToArrive(const WallCase& c, float score, float* floorStep, float* wallStep) {
    SceneGame g("Gate");
    g.start();
    g.score().NowTime = score;
    // The pace follows the score, so it gets two frames to take up the new one before the wall is
    // sent.
    g.frames(2);
    g.get<Zo_DefenceMake_Qx_2>("Defence").ChangeDefence(c.pattern);
    zo::SceneObject& wall = g.at(c.wall);
    zo::SceneObject& floor = g.at("Stage");
    const float runnerZ = g.at("Playercore").position().z;
    *floorStep = *wallStep = 0.0f;
    for (int n = 1; n <= 60 * 8; ++n) {
        // Positions before the frame, from which the steps are taken. When the floor wraps, its z
        // jumps up instead of falling, and such a frame is left out because its difference is not
        // a speed.
        const float w0 = wall.position().z, f0 = floor.position().z;
        g.frames(1);
        // One straight stretch of the way, where the floor does not wrap.
        if (wall.position().z < 30.0f && wall.position().z > 10.0f && floor.position().z < f0) {
            *floorStep = f0 - floor.position().z;
            *wallStep = w0 - wall.position().z;
        }
        if (wall.position().z <= runnerZ) return n;
    }
    ADD_FAILURE() << c.wall << " never reached the runner";
    // The recorded failure marks the test as failed whatever the caller's comparisons make of the
    // zero.
    return 0;
}

TEST_P(SceneWallPace, ComesSoonerAtAHighScore) {
    const WallCase& c = GetParam();
    float floorLow = 0, wallLow = 0, floorHigh = 0, wallHigh = 0;
    // If the whole way is run at 1.35 times the pace it takes 1 / 1.35, about 0.74 of the frames.
    // The limit of 0.9 leaves room for parts of the way that do not speed up.
    const int low = framesToArrive(c, 0.0f, &floorLow, &wallLow);
    const int high = framesToArrive(c, 8000.0f, &floorHigh, &wallHigh);
    // Above 7200 points the floor runs 1.35 times as fast; the wall keeps up with it.
    EXPECT_LT(high, low * 0.9) << "frames to the runner: " << low << " at 0 points, " << high << " at 8000";
    // Steps that were not measured stay at zero and are caught here, before the gains are
    // compared.
    ASSERT_GT(floorHigh, floorLow);
    // Gains are compared, not speeds, so the wall may have a pace of its own on top of the
    // floor's. If the floor went from 0.20 to 0.27 a frame, the wall would have to gain more than
    // 0.063.
    EXPECT_GT(wallHigh - wallLow, 0.9f * (floorHigh - floorLow))
        << "the wall gains on the way what the floor gains: wall " << wallLow << " -> " << wallHigh << ", floor "
        << floorLow << " -> " << floorHigh << " a frame";
}

INSTANTIATE_TEST_SUITE_P(Walls, SceneWallPace,
                         ::testing::Values(WallCase{"Pattern", 1, "PatternWall"}, WallCase{"Gate", 3, "GateWall"}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(SceneMechanics, TheOpenGateCanStillBeTakenAtAHighScore) {
    SceneGame g("Gate");
    g.start();
    // Above the 7200 points at which the floor runs faster, so the runner has less time to change
    // lanes.
    g.score().NowTime = 8000.0f;
    g.frames(2);
    g.get<Zo_DefenceMake_Qx_2>("Defence").ChangeDefence(3);
    g.frames(2);
    int open = -1;
    for (int i = 0; i < 3; ++i)
        if (g.get<zo::BoxCollider>("GateWall/Gate" + std::to_string(i) + "/Pass").enabled()) open = i;
    ASSERT_GE(open, 0);
    g.get<zo::UiButton>(laneButtonFor(open)).press();
    const int hp0 = g.hp().HP;
    auto& ok = g.get<zo::ParticleEmitter>("Playercore/OKEffect");
    g.until([&] { return ok.emittedTotal() > 0 || g.hp().HP < hp0; }, 60 * 12, "the runner meets the gate");
    // Both checks are needed: the wait also ends when health is lost, and that must not pass for a
    // success.
    EXPECT_GT(ok.emittedTotal(), 0u);
    EXPECT_EQ(g.hp().HP, hp0);
}

}  // namespace
