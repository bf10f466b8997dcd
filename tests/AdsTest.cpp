// Ads, continues and the small UI helpers: the simulated ad network, the
// interstitial cadence, the rewarded continue and start bonus, the ad-gated
// scene change and the menus' helpers.
#include "ads/Zo_AppEnd.h"
#include "ads/Zo_Qx_GameComtroller.h"
#include "ads/Zo_Qx_GameControllerWithAdmob.h"
#include "ads/Zo_Qx_GameControllerWithAdmobReward.h"
#include "ads/Zo_Qx_GameControllerWithAdmobReward2.h"
#include "ads/Zo_Qx_GamecontrollerWithGame.h"
#include "ads/Zo_Qx_GamecontrollerWithGameAdstart.h"
#include "core/Zo_StartButton.h"
#include "engine/Runtime.h"
#include "engine/SimulatedAds.h"
#include "engine/SqliteSettings.h"
#include "platform/Ui.h"
#include "player/Zo_HP.h"
#include "ui/Zo_ButtonAndToggleEnabled.h"
#include "ui/Zo_Qx_DisableWithStart.h"
#include "ui/Zo_Qx_ShowDialgBox.h"
#include "ui/Zo_TimeSlider.h"
#include "ui/Zo_ToggleChange.h"
#include "support/World.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using zo::engine::AdKind;
using zo::engine::AdsConfig;
using zo::engine::MemorySettings;
using zo::engine::Runtime;
using zo::engine::RuntimeOptions;
using zo::engine::SimulatedAds;

// The simulated ads are timed in seconds and the tests step in frames, so 60 frames make one
// second and no real waiting is involved.
constexpr float kFrame = 1.0f / 60.0f;

// A device whose network the test switches.
struct NetDevice final : zo::Device {
    // Tests flip this in mid-run. It is read at each reachability call, so the next check already
    // sees the new state.
    bool online = true;
    zo::PlatformKind platform() const override { return zo::PlatformKind::Android; }
    zo::Reachability reachability() const override {
        return online ? zo::Reachability::ViaCarrierDataNetwork : zo::Reachability::NotReachable;
    }
    void vibrate(std::int64_t) override {}
};

// Something to listen with: any live object will do.
struct Listener final : zo::Object {};

// The waits in the tests are fitted to these times: with a load delay of 0.5 s, 0.4 s is too early
// and 0.6 s is enough. A failure rate of 0 lets loads succeed whenever nothing else stands in the
// way. Tests that need something else change single fields of the copy they get.
AdsConfig testConfig() {
    AdsConfig c;
    c.ids.appId = "app-1";
    c.ids.interstitialUnit = "unit-inter";
    c.ids.rewardedUnit = "unit-reward";
    c.ids.secondAppId = "app-2";
    c.ids.secondRewardedUnit = "unit-reward-2";
    c.placementGameId = "game-1";
    c.loadDelay = 0.5f;
    c.failureRate = 0.0f;
    c.interstitialSeconds = 1.0f;
    c.rewardedSeconds = 2.0f;
    c.placementSeconds = 2.0f;
    c.skipAfterSeconds = 0.5f;
    c.placementRetrySeconds = 1.0f;
    return c;
}

void tickFor(SimulatedAds& ads, float seconds) {
    // Runs whole frames until the time is reached. The small margin keeps rounding in the running
    // sum from adding a frame: 0.6 s gives 36 ticks, because the sum after them is about 0.6 and
    // no longer below 0.5999.
    for (float t = 0; t < seconds - 1e-4f; t += kFrame) ads.tick(kFrame);
}

// --- the network on its own ----------------------------------------------------

TEST(AdsNetwork, LoadsSucceedOnlyAfterTheirDelayWhileReachableAndInitialised) {
    struct Case {
        const char* name;
        bool online;
        bool initialise;
        float failureRate;
        std::string unit;
        const char* failure;  // nullptr: loads
    };
    // The first row is the good case, and each later row spoils one condition, so the expected
    // message can be traced to that condition alone.
    const Case cases[] = {
        {"online", true, true, 0.0f, "unit-inter", nullptr},
        {"offline", false, true, 0.0f, "unit-inter", "Network Error"},
        {"always failing", true, true, 1.0f, "unit-inter", "No fill"},
        {"not initialised", true, false, 0.0f, "unit-inter", "Ad service not initialized"},
        {"no ad unit", true, true, 0.0f, "", "Invalid ad unit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetDevice dev;
        dev.online = c.online;
        zo::engine::LogState log;
        AdsConfig cfg = testConfig();
        cfg.failureRate = c.failureRate;
        SimulatedAds ads(dev, log, cfg);
        // Skipping this must not break the load call itself; the failure has to arrive later
        // through the event, like the others.
        if (c.initialise) ads.initialize("app-1");
        Listener who;
        auto ad = ads.createInterstitial(c.unit);
        std::vector<std::string> failures;
        ad->failedToLoad.subscribe(who, [&](const std::string& m) { failures.push_back(m); });
        ad->loadAd({}, who);
        // Still short of the 0.5 s delay, so neither outcome may be there yet: failures wait for
        // the delay just as successes do. Another 0.2 s brings the total to 0.6 s, when either is
        // due.
        tickFor(ads, 0.4f);
        EXPECT_FALSE(ad->isLoaded()) << "not before the delay";
        EXPECT_TRUE(failures.empty());
        tickFor(ads, 0.2f);
        EXPECT_EQ(ad->isLoaded(), c.failure == nullptr);
        // Comparing the whole list also proves that the failure was reported once and not repeated
        // on later ticks.
        if (c.failure) EXPECT_EQ(failures, std::vector<std::string>{c.failure});
        else EXPECT_TRUE(failures.empty());
    }
}

// There is one rewarded video object for all listeners. Here b loads it and a shows it, so a count
// on b would mean that the events of a show go to the loader or to everybody.
TEST(AdsNetwork, EventsReachOnlyTheListenerThatAskedAndOnlyOnce) {
    NetDevice dev;
    zo::engine::LogState log;
    SimulatedAds ads(dev, log, testConfig());
    ads.initialize("app-1");
    zo::RewardedVideo& video = ads.rewardedVideo();
    Listener a, b;
    int closedA = 0, closedB = 0, rewardedA = 0, rewardedB = 0;
    // Both subscribe, and a subscribes twice (every request subscribes again).
    for (int i = 0; i < 2; ++i) {
        // If a second subscription by the same listener were added to the first, the counters of a
        // would end at 2 instead of 1.
        video.closed.subscribe(a, [&] { ++closedA; });
        video.rewarded.subscribe(a, [&](const zo::AdReward&) { ++rewardedA; });
    }
    video.closed.subscribe(b, [&] { ++closedB; });
    video.rewarded.subscribe(b, [&](const zo::AdReward&) { ++rewardedB; });

    video.loadAd({}, "unit-reward", b);
    tickFor(ads, 0.6f);
    ASSERT_TRUE(video.isLoaded()) << "the one shared video is loaded for everyone";
    video.show(a);
    EXPECT_TRUE(ads.overlay().showing);
    EXPECT_FALSE(video.isLoaded()) << "a shown video leaves the slot";
    tickFor(ads, 2.1f);
    EXPECT_FALSE(ads.overlay().showing) << "closes by itself once watched";
    EXPECT_EQ(rewardedA, 1);
    EXPECT_EQ(closedA, 1);
    EXPECT_EQ(rewardedB, 0) << "b loaded it, but a showed it";
    EXPECT_EQ(closedB, 0);
}

// Compares the two kinds of ad under manual closing. The interstitial offers its close control
// only when its full 1 s has run, the rewarded video already after 0.5 s, well before the 2 s that
// earn the reward.
TEST(AdsNetwork, AShownAdCountsDownAndOffersItsControlsByKind) {
    NetDevice dev;
    zo::engine::LogState log;
    AdsConfig cfg = testConfig();
    cfg.autoClose = false;  // as in the window: the player closes it
    SimulatedAds ads(dev, log, cfg);
    ads.initialize("app-1");
    Listener who;

    // An interstitial closes only once its countdown is over.
    auto inter = ads.createInterstitial("unit-inter");
    int closed = 0;
    inter->closed.subscribe(who, [&] { ++closed; });
    inter->loadAd({}, who);
    tickFor(ads, 0.6f);
    inter->show(who);
    ASSERT_TRUE(ads.overlay().showing);
    EXPECT_EQ(ads.overlay().kind, AdKind::Interstitial);
    EXPECT_FALSE(ads.overlay().canClose);
    // A press that comes too early must be dropped and not remembered: the ad is still showing 1.1
    // s later, when closing has become possible, and needs a second press.
    ads.pressClose();  // the close control, or Escape
    ads.tick(kFrame);
    EXPECT_TRUE(ads.overlay().showing) << "no close control yet";
    tickFor(ads, 1.1f);
    EXPECT_TRUE(ads.overlay().canClose);
    EXPECT_FLOAT_EQ(ads.overlay().secondsLeft, 0.0f);
    EXPECT_TRUE(ads.overlay().showing) << "without autoClose it waits for the player";
    ads.pressClose();
    ads.tick(kFrame);
    EXPECT_FALSE(ads.overlay().showing);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(inter->isLoaded()) << "an interstitial is shown once";

    // A rewarded video skipped early pays nothing; leaving the app is reported.
    zo::RewardedVideo& video = ads.rewardedVideo();
    int rewarded = 0, left = 0, vclosed = 0;
    video.rewarded.subscribe(who, [&](const zo::AdReward&) { ++rewarded; });
    video.leftApplication.subscribe(who, [&] { ++left; });
    video.closed.subscribe(who, [&] { ++vclosed; });
    video.loadAd({}, "unit-reward", who);
    tickFor(ads, 0.6f);
    video.show(who);
    ads.pressAd();
    // By now the video has run 0.6 s, past the skip point of 0.5 s but short of its 2 s. Closing
    // it here is therefore a skip, which reports closed but not rewarded.
    tickFor(ads, 0.6f);
    EXPECT_EQ(left, 1);
    EXPECT_TRUE(ads.overlay().canClose) << "skippable after skipAfterSeconds";
    ads.pressClose();  // the close control, or Escape
    ads.tick(kFrame);
    EXPECT_FALSE(ads.overlay().showing);
    EXPECT_EQ(rewarded, 0);
    EXPECT_EQ(vclosed, 1);
}

// Uses a whole runtime instead of the bare network, because the point is who gets a tap first, the
// ad on top or the game's UI beneath it.
TEST(AdsNetwork, WhileAnAdIsUpTapsWorkItsControlsAndNeverTheGamesUi) {
    NetDevice dev;
    MemorySettings store;
    Runtime rt{RuntimeOptions{.seed = 3, .settings = &store, .device = &dev}};
    AdsConfig cfg = testConfig();
    cfg.autoClose = false;
    rt.simulatedAds().configure(cfg);
    rt.simulatedAds().initialize("app-1");
    // A button over the whole screen: any tap that reaches the UI presses it.
    zo::SceneObject* b = rt.createObject("Button");
    auto* rect = b->addComponent<zo::UiRect>();
    rect->anchorMin = {0, 0};
    rect->anchorMax = {1, 1};
    rect->size = {0, 0};
    auto* button = b->addComponent<zo::UiButton>();
    Listener who;
    zo::RewardedVideo& video = rt.simulatedAds().rewardedVideo();
    int left = 0, closed = 0;
    video.leftApplication.subscribe(who, [&] { ++left; });
    video.closed.subscribe(who, [&] { ++closed; });
    video.loadAd({}, "unit-reward", who);
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            rt.inputState().beginFrame();
            rt.frame(kFrame);
        }
    };
    // Down and up go into separate frames so that the runtime sees the press and the release one
    // after the other. Each call lasts two frames, which counts towards the ad's running time.
    auto tap = [&](glm::vec2 p) {
        rt.inputState().beginFrame();
        rt.inputState().touchDown(0, p);
        rt.frame(kFrame);
        rt.inputState().beginFrame();
        rt.inputState().touchUp(0, p);
        rt.frame(kFrame);
    };
    // 40 frames are about 0.67 s, enough for the load delay of 0.5 s.
    frames(40);
    video.show(who);
    ASSERT_TRUE(rt.simulatedAds().overlay().showing);
    const auto box = zo::engine::adCloseBox(720, 1280);
    // The box is measured from the top of the screen and touches from the bottom, so the y of its
    // centre is turned over. A box starting at 20 with a height of 40 would have its centre at 40
    // from the top, which is 1280 - 40 = 1240 for a touch.
    const glm::vec2 onClose{box[0] + box[2] * 0.5f, 1280 - (box[1] + box[3] * 0.5f)};  // from the bottom
    tap({360, 640});
    EXPECT_EQ(left, 1) << "a tap on the ad";
    EXPECT_FALSE(button->isPressed());
    tap(onClose);
    EXPECT_TRUE(rt.simulatedAds().overlay().showing) << "before the skip control is offered it is the ad too";
    EXPECT_EQ(left, 2);
    // The two taps took four frames, so the video is now at 44 frames, about 0.73 s: past the skip
    // point of 0.5 s and well short of its end at 2 s.
    frames(40);
    ASSERT_TRUE(rt.simulatedAds().overlay().canClose);
    tap(onClose);
    EXPECT_FALSE(rt.simulatedAds().overlay().showing);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(left, 2);

    // With the ad gone the same place is the game's again.
    rt.inputState().beginFrame();
    // The finger stays down, because isPressed is asked while the press is held.
    rt.inputState().touchDown(0, onClose);
    rt.frame(kFrame);
    EXPECT_TRUE(button->isPressed());
}

// Nothing here asks for a load or initialises the network: with a placementGameId configured, the
// placement loads on its own. The test goes through the three results of a show, Failed, Finished
// and Skipped, and then a show whose listener has gone.
TEST(AdsNetwork, PlacementsLoadByThemselvesAndReportEveryShow) {
    NetDevice dev;
    dev.online = false;
    zo::engine::LogState log;
    SimulatedAds ads(dev, log, testConfig());
    std::vector<zo::ShowResult> results;
    Listener who;
    zo::ShowOptions opt{&who, [&](zo::ShowResult r) { results.push_back(r); }};

    EXPECT_FALSE(ads.isReady("rewardedVideo"));
    ads.show("rewardedVideo", opt);
    EXPECT_TRUE(results.empty()) << "results come inside a later frame";
    // Showing an unready placement still gives an answer, but one tick later, so a caller is not
    // called back from inside its own show call.
    ads.tick(kFrame);
    EXPECT_EQ(results, std::vector<zo::ShowResult>{zo::ShowResult::Failed});

    tickFor(ads, 3.0f);
    EXPECT_FALSE(ads.isReady("rewardedVideo")) << "offline it keeps retrying";
    dev.online = true;
    // Leaves room for a retry wait of 1 s followed by a load of 0.5 s.
    tickFor(ads, 2.0f);
    ASSERT_TRUE(ads.isReady("rewardedVideo"));
    EXPECT_FALSE(ads.isReady("otherPlacement"));

    results.clear();
    ads.show("rewardedVideo", opt);
    tickFor(ads, 2.1f);
    EXPECT_EQ(results, std::vector<zo::ShowResult>{zo::ShowResult::Finished});
    tickFor(ads, 0.6f);
    ASSERT_TRUE(ads.isReady("rewardedVideo")) << "the next one loads after a show";

    results.clear();
    ads.show("rewardedVideo", opt);
    // 0.6 s is past the skip point of 0.5 s and short of the full 2 s, so closing now gives
    // Skipped and not Finished.
    tickFor(ads, 0.6f);
    ads.pressClose();  // the close control, or Escape
    ads.tick(kFrame);
    EXPECT_EQ(results, std::vector<zo::ShowResult>{zo::ShowResult::Skipped});

    // A listener that is gone hears nothing.
    tickFor(ads, 0.6f);
    ASSERT_TRUE(ads.isReady("rewardedVideo"));
    results.clear();
    {
        Listener gone;
        // The listener is destroyed at the end of this block while the video plays on. The
        // callback captures only results, which outlives it, so a wrong delivery would show as an
        // extra entry in the list. The ad itself must still run to its end and close.
        ads.show("rewardedVideo", {&gone, [&](zo::ShowResult r) { results.push_back(r); }});
    }
    tickFor(ads, 2.1f);
    EXPECT_TRUE(results.empty());
    EXPECT_FALSE(ads.overlay().showing);
}

// The game's random numbers must not depend on ads, or the same seed would give different runs
// with and without them. Twenty loads are settled by chance, and then the game's generator is
// compared with an unused one of the same seed.
TEST(AdsNetwork, AdsDrawFromTheirOwnGeneratorNeverTheGames) {
    NetDevice dev;
    Runtime rt(RuntimeOptions{.seed = 42, .device = &dev});
    AdsConfig cfg = testConfig();
    // With a rate between 0 and 1 the outcome of each load has to be drawn; at 0 or 1 the test
    // could pass without any draw being made.
    cfg.failureRate = 0.5f;
    cfg.placementGameId.clear();  // only the interstitials load
    rt.simulatedAds().configure(cfg);
    rt.simulatedAds().initialize("app-1");
    Listener who;
    // Keeps the ads alive beyond the loop. Each one would otherwise lose its only owner here
    // before its load was decided.
    std::vector<std::shared_ptr<zo::InterstitialAd>> held;
    for (int i = 0; i < 20; ++i) {
        held.push_back(rt.ads().createInterstitial("unit-inter"));
        held.back()->loadAd({}, who);
    }
    for (int i = 0; i < 60; ++i) rt.frame(kFrame);
    // 60 frames are 1 s, twice the load delay, so all twenty loads have ended one way or the
    // other. The next check makes sure that chance really played a part.
    EXPECT_EQ(rt.simulatedAds().stats().loadsSucceeded + rt.simulatedAds().stats().loadsFailed, 20);
    EXPECT_GT(rt.simulatedAds().stats().loadsFailed, 0);
    // Same seed as the runtime. If an ad had taken even one number from the game's generator, the
    // two next values would come from different places in the sequence.
    zo::Random fresh(42);
    EXPECT_EQ(rt.random().next(), fresh.next()) << "the game's draws are untouched";
}

TEST(AdsNetwork, TheConfigurationFileIsCheckedAndNamesWhatIsWrong) {
    AdsConfig c;
    // A false result means success: the parser hands back a message only when something is wrong,
    // and fills the configuration through the pointer.
    ASSERT_FALSE(zo::engine::parseAdsConfig(
        R"({"appId":"a","interstitialUnit":"i","rewardedUnit":"r","secondAppId":"b","secondRewardedUnit":"t",
            "placementGameId":"g","loadDelay":0.25,"failureRate":0.5,"seed":9})",
        "ads.json", &c));
    EXPECT_EQ(c.ids.appId, "a");
    EXPECT_EQ(c.ids.secondRewardedUnit, "t");
    // The text above has no placement entry, so this is the default; a missing key is not an
    // error.
    EXPECT_EQ(c.ids.placement, "rewardedVideo");
    EXPECT_FLOAT_EQ(c.loadDelay, 0.25f);
    EXPECT_EQ(c.seed, 9u);

    // Each text goes with the beginning of the message it must give. The messages name the file
    // and, for a bad value, the key, so that a mistake in the file can be found.
    const std::pair<const char*, const char*> bad[] = {
        {"[1]", "ads.json: expected an object"},
        {"{", "ads.json: not valid JSON"},
        {R"({"appId": 5})", "ads.json: /appId: expected a string"},
        {R"({"failureRate": 2})", "ads.json: /failureRate: expected a number from"},
        {R"({"loadDelay": -1})", "ads.json: /loadDelay: expected a number from"},
    };
    for (auto [text, want] : bad) {
        auto err = zo::engine::parseAdsConfig(text, "ads.json", &c);
        ASSERT_TRUE(err) << text;
        // rfind with position 0 can match only at the start, so this is a prefix test; the rest of
        // the message, such as the limits of a range, may change freely.
        EXPECT_EQ(err->rfind(want, 0), 0u) << *err;
    }
    // The same object went through all five bad texts and still holds the value from the good one,
    // although one of them had a wrong appId.
    EXPECT_EQ(c.ids.appId, "a") << "a bad file changes nothing";
}

// Reads the real asset folder. Only the presence of the identifiers is checked, so their values
// can be changed without touching this test, except for the placement name, which other tests here
// use as well.
TEST(AdsNetwork, TheShippedConfigurationLoads) {
    NetDevice dev;
    Runtime rt(RuntimeOptions{.assets = ZO_ASSETS, .device = &dev});
    rt.log().setKeep(10);
    const auto& ids = rt.ads().identifiers();
    EXPECT_FALSE(ids.appId.empty());
    EXPECT_FALSE(ids.interstitialUnit.empty());
    EXPECT_FALSE(ids.rewardedUnit.empty());
    EXPECT_FALSE(ids.secondAppId.empty());
    EXPECT_FALSE(ids.secondRewardedUnit.empty());
    EXPECT_EQ(ids.placement, "rewardedVideo");
}

// --- the game's ad flows in a small scene ------------------------------------------

// A scene with everything the ad flows touch, written to a temporary assets folder.
const char* kPlayScene = R"({ "objects": [
  { "name": "GameControl", "components": [ { "type": "Zo_StartButton" } ] },
  { "name": "RecodeSystem", "components": [ { "type": "Zo_Qx_RecodeSystem" } ] },
  { "name": "Playercore", "components": [
      { "type": "Zo_HP", "fields": { "start": "GameControl", "GameOverView": "Canvas/GameOverView" } } ] },
  { "name": "Admob", "components": [ { "type": "Zo_Qx_GameControllerWithAdmob" } ] },
  { "name": "AdmobReward", "components": [ { "type": "Zo_Qx_GameControllerWithAdmobReward" } ] },
  { "name": "AdmobReward2", "components": [
      { "type": "Zo_Qx_GameControllerWithAdmobReward2", "fields": { "adStart": "Canvas/BonusButton" } } ] },
  { "name": "Flows", "components": [
      { "type": "Zo_AppEnd", "fields": { "ad": "Admob" } },
      { "type": "Zo_Qx_GamecontrollerWithGame", "fields": {
          "GameOverView": "Canvas/GameOverView", "HP": "Playercore", "start": "GameControl",
          "RewardButton": "Canvas/GameOverView/VideoButton", "recode": "RecodeSystem",
          "ContinueView": "Canvas/ContinueUI" } },
      { "type": "Zo_Qx_GamecontrollerWithGameAdstart", "fields": {
          "HP": "Playercore", "start": "GameControl", "recode": "RecodeSystem" } } ] },
  { "name": "Gate", "components": [
      { "type": "Zo_Qx_GameComtroller", "fields": { "scenename": "Other", "LoadUI": "Canvas/Loading" } } ] },
  { "name": "Canvas", "children": [
      { "name": "GameOverView", "active": false, "children": [
          { "name": "VideoButton", "components": [ { "type": "UiButton", "fields": { "onClick": [
              { "target": "Flows", "component": "Zo_Qx_GamecontrollerWithGame", "call": "ShowRewardedAdAdmob" } ] } } ] },
          { "name": "PlayAgainButton", "components": [ { "type": "UiButton", "fields": { "onClick": [
              { "target": "Flows", "component": "Zo_AppEnd", "call": "AppReload" } ] } } ] } ] },
      { "name": "ContinueUI", "active": false },
      { "name": "Loading", "components": [ { "type": "UiImage" } ] },
      { "name": "BonusButton", "components": [ { "type": "UiButton", "fields": { "onClick": [
          { "target": "Flows", "component": "Zo_Qx_GamecontrollerWithGameAdstart", "call": "ShowRewardedAdAdmobStart" } ] } } ] } ] }
] })";

// Fixture that writes a small asset folder and plays the game in it through its own buttons. SetUp
// only writes files; each test calls open itself, so that it can switch the network off first. The
// settings store and the device belong to the fixture and outlast a runtime, which lets a test
// open the game a second time.
class AdsScene : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name make the folder unique, so tests running side by side
        // do not delete each other's files.
        dir = std::filesystem::temp_directory_path() /
              ("zo-ads-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir / "scenes");
        write("scenes/Play.json", kPlayScene);
        write("scenes/Other.json", R"({ "objects": [ { "name": "elsewhere" } ] })");
        // These times differ from testConfig: an interstitial runs 2 s and a rewarded video 3 s,
        // skippable after 1 s. The waits of 2.2 s and 3.1 s in the scene tests are just longer
        // than that.
        write("ads.json", R"({ "appId": "app-1", "interstitialUnit": "unit-inter", "rewardedUnit": "unit-reward",
            "secondAppId": "app-2", "secondRewardedUnit": "unit-reward-2", "placementGameId": "game-1",
            "loadDelay": 0.5, "failureRate": 0, "interstitialSeconds": 2, "rewardedSeconds": 3,
            "placementSeconds": 3, "skipAfterSeconds": 1, "placementRetrySeconds": 1, "seed": 3 })");
    }
    void TearDown() override {
        // The runtime goes before the folder it was opened on is deleted.
        rt.reset();
        std::filesystem::remove_all(dir);
    }
    void write(const std::string& rel, const std::string& text) { std::ofstream(dir / rel) << text; }
    // Builds a fresh runtime on the fixture's store and device and loads the scene at once. The
    // log limit is set high because tests count lines from the whole run. A failed ASSERT in here
    // leaves only this helper, not the test that called it.
    void open() {
        rt = std::make_unique<Runtime>(RuntimeOptions{.seed = 42, .assets = dir, .settings = &store, .device = &dev});
        rt->log().setKeep(5000);
        ASSERT_FALSE(rt->loadSceneNow("Play"));
    }
    void frames(int n) { test_support::frames(*rt, n, kFrame); }
    // Adding 0.5 rounds to the nearest frame, so a product that falls a hair below a whole number
    // does not lose one: 2.2 s is always 132 frames.
    void seconds(float s) { frames(static_cast<int>(s * 60.0f + 0.5f)); }
    // Gives null if the path or the component is missing. Objects belong to the loaded scene, so
    // tests look them up again after a reload and do not keep the old pointer.
    template <class T>
    T* get(const std::string& path) {
        zo::SceneObject* o = rt->findPath(path);
        return o ? o->getComponent<T>() : nullptr;
    }
    // False means that there is no such button or that the button refused the click, as one that
    // is not interactable does. Tests use both answers.
    bool click(const std::string& path) {
        auto* b = get<zo::UiButton>(path);
        return b && b->click();
    }
    std::vector<std::string> debugLines() const { return test_support::debugLines(*rt); }
    int count(const std::string& text) const {
        int n = 0;
        // Only a line that matches as a whole counts, so a longer message containing the text is
        // not included.
        for (auto& l : rt->log().kept()) n += l.text == text ? 1 : 0;
        return n;
    }
    void gameOver() {
        // Only the hit points are set; the game over view has to be raised by the game itself
        // within two frames, and the check below fails the test if it is not.
        get<Zo_HP>("Playercore")->HP = 0;
        frames(2);
        ASSERT_TRUE(rt->findPath("Canvas/GameOverView")->activeSelf());
    }

    std::filesystem::path dir;
    MemorySettings store;
    NetDevice dev;
    // Declared last and so destroyed first: the runtime was given the addresses of store and dev.
    std::unique_ptr<Runtime> rt;
};

// The countdown's log values, in the order requests logged them.
std::vector<int> countdownLog(const std::vector<std::string>& lines) {
    // Takes only lines made of a single digit, which skips the rest of the log; a countdown
    // starting at 10 or more would lose its larger values here.
    std::vector<int> out;
    for (auto& l : lines)
        if (l.size() == 1 && l[0] >= '0' && l[0] <= '9') out.push_back(l[0] - '0');
    return out;
}

// Each request logs the countdown's value. At 5, 4, 3 and 2 the scene reloads at once, at 1 the ad
// comes first, and at 0 it reloads and the count goes back to 5. One round is therefore six
// requests long, which puts the ads at requests 5 and 11.
TEST_F(AdsScene, PlayAgainShowsTheInterstitialOnTheFifthAndEleventhRequest) {
    open();
    seconds(1.0f);  // the first interstitial loads
    std::vector<int> showsAt;
    for (int request = 1; request <= 11; ++request) {
        const int showsBefore = rt->simulatedAds().stats().shows;
        const auto loadsBefore = rt->sceneLoads();
        gameOver();
        ASSERT_TRUE(click("Canvas/GameOverView/PlayAgainButton"));
        frames(1);
        // The test does not say beforehand which request shows an ad; it watches the counter and
        // compares the collected list at the end, so an ad too many is caught as well as a missing
        // one.
        if (rt->simulatedAds().stats().shows > showsBefore) {
            showsAt.push_back(request);
            EXPECT_TRUE(rt->simulatedAds().overlay().showing);
            EXPECT_EQ(rt->sceneLoads(), loadsBefore) << "the reload waits for the ad";
            seconds(2.2f);  // the countdown runs out; the ad closes as watched
            EXPECT_FALSE(rt->simulatedAds().overlay().showing);
        }
        // With or without an ad, a request must end in exactly one reload.
        EXPECT_EQ(rt->sceneLoads(), loadsBefore + 1) << "request " << request;
        // 1 s is more than the load delay of 0.5 s. Without this wait the fifth request could come
        // before its interstitial was ready.
        seconds(1.0f);  // the new scene's controller loads its interstitial
    }
    EXPECT_EQ(countdownLog(debugLines()), (std::vector<int>{5, 4, 3, 2, 1, 0, 5, 4, 3, 2, 1}));
    EXPECT_EQ(showsAt, (std::vector<int>{5, 11}));
}

TEST_F(AdsScene, WithNoInterstitialTheFifthRequestChecksElevenTimesAndStays) {
    dev.online = false;
    open();
    seconds(1.0f);
    // The countdown is static, so it can be set directly to the value at which an ad is due,
    // without playing four requests first.
    Zo_AppEnd::InterstitialCountDown = 1;  // the fifth request
    const auto loads = rt->sceneLoads();
    auto* admob = get<Zo_Qx_GameControllerWithAdmob>("Admob");
    get<Zo_AppEnd>("Flows")->AppReload();
    // Begins with the count straight after the request, when the first check has been made. The
    // loop then notes a value only when it changes, so the list shows the order of the checks
    // without depending on the frames between them. The closing 0 means that the routine has given
    // up and reset itself.
    std::vector<int> seen{admob->checksMade()};
    for (int i = 0; i < 120; ++i) {
        frames(1);
        if (admob->checksMade() != seen.back()) seen.push_back(admob->checksMade());
    }
    // Each check after the first is a delayed call that moves the count on; the last gives up.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0}));
    EXPECT_EQ(rt->sceneLoads(), loads) << "the scene stays";
    EXPECT_EQ(rt->simulatedAds().stats().shows, 0);
    EXPECT_EQ(Zo_AppEnd::GetCount(), 0);

    // The count stands at 0 after the failed request, and at 0 no ad is wanted: this request
    // reloads and sets the count back to 5. A player without a network is held up once, not for
    // good.
    get<Zo_AppEnd>("Flows")->AppReload();
    frames(1);
    EXPECT_EQ(rt->sceneLoads(), loads + 1) << "the next request reloads at once";
    EXPECT_EQ(Zo_AppEnd::GetCount(), 5);
}

// Counted from the opening, the load fails at 0.5 s and the checks follow at 30.5 s and 60.5 s.
// The waits add up to 45 s, 60.4 s and 60.6 s, so the network returns between two checks and the
// second request is caught within 0.2 s of its time.
TEST_F(AdsScene, AFailedInterstitialLoadWaitsThirtySecondsAtATimeForTheNetwork) {
    dev.online = false;
    open();
    auto loads = [&] { return rt->simulatedAds().stats().interstitialLoadRequests; };
    seconds(1.0f);  // the first load failed at 0.5 s
    ASSERT_EQ(loads(), 1);
    seconds(44.0f);
    EXPECT_EQ(loads(), 1) << "offline the 30-second checks request nothing";
    dev.online = true;  // back between two checks
    seconds(15.4f);
    EXPECT_EQ(loads(), 1) << "the next check comes 60 s after the failure";
    seconds(0.2f);
    EXPECT_EQ(loads(), 2);
    // Runs past 90.5 s, where a third check would fall if the routine were still going.
    seconds(31.0f);
    EXPECT_EQ(loads(), 2) << "one request, then the routine ends";
    // Shows that the late request really filled the slot: with the count at 1 the ad must come up
    // at once.
    Zo_AppEnd::InterstitialCountDown = 1;
    get<Zo_AppEnd>("Flows")->AppReload();
    EXPECT_TRUE(rt->simulatedAds().overlay().showing);
}

// The two rewarded controllers stay alive across scene loads, yet the scene file contains them, so
// every reload creates a second pair. These copies must remove themselves without initialising the
// network again, and the first pair must go on serving the new scene.
TEST_F(AdsScene, TheRewardedControllersSurviveReloadsAndTheirCopiesRemoveThemselves) {
    open();
    frames(2);
    zo::Ref<Zo_Qx_GameControllerWithAdmobReward> first(Zo_Qx_GameControllerWithAdmobReward::instance);
    zo::Ref<Zo_Qx_GameControllerWithAdmobReward2> first2(Zo_Qx_GameControllerWithAdmobReward2::instance);
    ASSERT_TRUE(first && first2);
    const int inits = rt->simulatedAds().stats().initializations;
    EXPECT_EQ(inits, 3) << "interstitial, continue and start-bonus controllers";

    for (int reload = 0; reload < 3; ++reload) {
        rt->load("Play");
        // Gives the requested load time to happen and the new copies time to go.
        frames(3);
    }
    EXPECT_EQ(Zo_Qx_GameControllerWithAdmobReward::instance, first);
    EXPECT_EQ(Zo_Qx_GameControllerWithAdmobReward2::instance, first2);
    int rewardObjects = 0, reward2Objects = 0;
    // An unchanged instance pointer does not prove that the copies are gone, so the objects that
    // carry the components are counted too.
    for (auto& o : rt->objects()) {
        rewardObjects += o->getComponent<Zo_Qx_GameControllerWithAdmobReward>() ? 1 : 0;
        reward2Objects += o->getComponent<Zo_Qx_GameControllerWithAdmobReward2>() ? 1 : 0;
    }
    EXPECT_EQ(rewardObjects, 1);
    EXPECT_EQ(reward2Objects, 1);
    // The interstitial controller is an ordinary scene object: three reloads make three new ones
    // with one initialisation each, 3 + 3 = 6 in all. A copy of a rewarded controller that
    // initialised before leaving would push the number higher.
    EXPECT_EQ(rt->simulatedAds().stats().initializations, inits + 3) << "only each new interstitial controller";

    // The live start-bonus controller follows this scene's button.
    seconds(1.0f);
    auto* bonus = get<zo::UiButton>("Canvas/BonusButton");
    ASSERT_TRUE(bonus);
    // The controller comes from the first scene, whose button went with it. It has to have been
    // pointed at the button of the present scene, or the bonus button would no longer react to
    // loaded videos.
    EXPECT_EQ(first2->adStart.get(), bonus);
    EXPECT_TRUE(bonus->enabled());
}

// Follows a continue from the click to the reward: the player is restored, but the run stays
// stopped behind the continue view until the player resumes it. The reward also unlocks skin 20,
// and the scene's one continue is used up.
TEST_F(AdsScene, AWatchedContinueRestoresTheRunOncePerScene) {
    open();
    seconds(1.0f);
    auto* button = get<zo::UiButton>("Canvas/GameOverView/VideoButton");
    gameOver();
    EXPECT_TRUE(button->interactable);
    ASSERT_TRUE(click("Canvas/GameOverView/VideoButton"));
    frames(1);
    ASSERT_TRUE(rt->simulatedAds().overlay().showing);
    EXPECT_EQ(rt->simulatedAds().overlay().kind, AdKind::Rewarded);
    // The video runs 3 s and then closes by itself as watched, which is what pays the reward.
    seconds(3.1f);
    EXPECT_FALSE(rt->simulatedAds().overlay().showing);

    auto* hp = get<Zo_HP>("Playercore");
    EXPECT_EQ(hp->HP, 2);
    EXPECT_TRUE(hp->bSuperMode) << "Fever mode";
    EXPECT_FALSE(get<Zo_StartButton>("GameControl")->bMoveStart) << "the player resumes the run";
    EXPECT_TRUE(rt->findPath("Canvas/ContinueUI")->activeSelf());
    EXPECT_FALSE(rt->findPath("Canvas/GameOverView")->activeSelf());
    EXPECT_EQ(store.getInt("bSkinUnlock20", 0), 1);
    EXPECT_EQ(get<Zo_Qx_GamecontrollerWithGame>("Flows")->continueNumber, 0);
    EXPECT_FALSE(button->interactable);
    EXPECT_EQ(count("HandleRewardBasedVideoRewarded event received for 1 Reward"), 1) << "one line per event";

    // The next video is loaded again, but this scene has no continue left.
    seconds(1.0f);
    // Makes sure that a video is ready before the second attempt, so that the refused click can
    // only come from the spent continue and not from a missing ad.
    ASSERT_TRUE(rt->ads().rewardedVideo().isLoaded());
    gameOver();
    EXPECT_FALSE(click("Canvas/GameOverView/VideoButton"));
    frames(1);
    EXPECT_FALSE(rt->simulatedAds().overlay().showing);
}

// The three rewards treat the run flag differently. The start bonus and TESTADS leave the run
// going, while the watched continue of the test before this one leaves it stopped; a change to one
// must not carry over to the others.
TEST_F(AdsScene, ContinueAndStartBonusSetTheRunFlagAsDesigned) {
    open();
    seconds(1.0f);
    // The start bonus: two points and the run starts.
    auto* run = get<Zo_StartButton>("GameControl");
    ASSERT_TRUE(get<zo::UiButton>("Canvas/BonusButton")->enabled());
    ASSERT_TRUE(click("Canvas/BonusButton"));
    frames(1);
    ASSERT_TRUE(rt->simulatedAds().overlay().showing);
    EXPECT_FALSE(get<zo::UiButton>("Canvas/BonusButton")->enabled()) << "no video loaded while one shows";
    seconds(3.1f);
    EXPECT_EQ(get<Zo_HP>("Playercore")->HP, 2);
    EXPECT_TRUE(run->bMoveStart);
    EXPECT_EQ(store.getInt("bSkinUnlock20", 0), 1);
    EXPECT_EQ(count("Zo_Qx_GamecontrollerWithGameAdstart.StartBonus"), 1);

    // TESTADS: the continue without a video.
    gameOver();
    get<Zo_Qx_GamecontrollerWithGame>("Flows")->TESTADS();
    // The player was at 0 after the game over, so TESTADS gives three points here, against two for
    // a watched continue.
    EXPECT_EQ(get<Zo_HP>("Playercore")->HP, 3);
    EXPECT_TRUE(run->bMoveStart);
    EXPECT_FALSE(rt->findPath("Canvas/GameOverView")->activeSelf());
    // The button is brought up to date in a frame, not in the call itself.
    frames(1);
    EXPECT_FALSE(get<zo::UiButton>("Canvas/GameOverView/VideoButton")->interactable);
}

// Both rewarded controllers depend on the one shared video, so a failed load could easily be
// reported twice or retried by both. The test holds them to one failure line and, once the network
// is back, one new request.
TEST_F(AdsScene, OfflineTheRewardedVideoRetriesOnceASecondUntilTheNetworkReturns) {
    dev.online = false;
    open();
    // The load fails at 0.5 s, so this takes in the checks at about 1.5, 2.5, 3.5 and 4.5 s.
    seconds(4.9f);
    const std::string line = "HandleRewardBasedVideoFailedToLoad event received with message: Network Error";
    // Both controllers asked for the one shared video: one failure, heard once,
    // then a reachability check every second that requests nothing.
    EXPECT_EQ(count(line), 1);
    // The general counter includes interstitial loads, which have their own retry rhythm; taking
    // them off leaves the number that the rewarded side must not raise while offline.
    const int requests = rt->simulatedAds().stats().loadRequests - rt->simulatedAds().stats().interstitialLoadRequests;
    gameOver();
    ASSERT_TRUE(click("Canvas/GameOverView/VideoButton"));
    frames(1);
    EXPECT_FALSE(rt->simulatedAds().overlay().showing) << "nothing to show, nothing given";
    EXPECT_EQ(get<Zo_HP>("Playercore")->HP, 0);

    EXPECT_EQ(rt->simulatedAds().stats().loadRequests - rt->simulatedAds().stats().interstitialLoadRequests, requests);
    dev.online = true;
    // The checks come one second apart, so whatever the moment of the change, one of them falls
    // into this second.
    seconds(1.0f);  // the next check finds the network and requests once
    EXPECT_EQ(rt->simulatedAds().stats().loadRequests - rt->simulatedAds().stats().interstitialLoadRequests,
              requests + 1);
    seconds(0.6f);
    EXPECT_TRUE(rt->ads().rewardedVideo().isLoaded());
    seconds(5.0f);
    EXPECT_EQ(count(line), 1);
    ASSERT_TRUE(click("Canvas/GameOverView/VideoButton"));
    seconds(3.2f);
    EXPECT_EQ(get<Zo_HP>("Playercore")->HP, 2);
}

// The gate changes the scene only for a video watched to its end. The three calls cover an ad that
// is not ready, one that is skipped and one that is finished; only the last may set the flag
// behind GetABS and load the other scene.
TEST_F(AdsScene, TheAdGatedChangeLoadsOnlyAfterAFinishedVideo) {
    open();
    EXPECT_EQ(count("Not ADS"), 1) << "the placement is still loading at the first scene";
    EXPECT_FALSE(rt->findPath("Canvas/Loading")->activeSelf());
    auto* gate = get<Zo_Qx_GameComtroller>("Gate");
    gate->ShowRewardedAd();
    frames(1);
    EXPECT_FALSE(rt->simulatedAds().overlay().showing) << "not ready: nothing happens";
    seconds(1.0f);
    ASSERT_TRUE(rt->placementAds().isReady("rewardedVideo"));

    // Skipped: logged, nothing loads.
    gate->ShowRewardedAd();
    // Just past the 1 s after which this configuration lets a video be skipped; Escape then works
    // as the close control.
    seconds(1.1f);
    rt->inputState().setKey("Escape", true);
    frames(1);
    rt->inputState().beginFrame();
    rt->inputState().setKey("Escape", false);
    EXPECT_EQ(count("Skipped"), 1);
    EXPECT_EQ(count("The ad was skipped before reaching the end."), 1);
    EXPECT_FALSE(Zo_Qx_GameComtroller::GetABS());
    EXPECT_EQ(rt->activeSceneName(), "Play");

    // Finished: the loading view goes up and the scene changes over later frames.
    seconds(1.0f);
    ASSERT_TRUE(rt->placementAds().isReady("rewardedVideo"));
    gate->ShowRewardedAd();
    seconds(3.0f);
    // After 3.0 s the video is right at its end, so one more frame makes sure that the result has
    // been delivered.
    frames(1);
    EXPECT_EQ(count("The ad was successfully shown."), 1);
    EXPECT_TRUE(Zo_Qx_GameComtroller::GetABS());
    frames(3);
    EXPECT_EQ(rt->activeSceneName(), "Other");
}

TEST_F(AdsScene, APlainChangeSkipsTheAdAndAMissingSceneTakesTheLoadingViewDown) {
    open();
    auto* gate = get<Zo_Qx_GameComtroller>("Gate");
    // A scene name with no file behind it. SceneChange puts the loading view up at once and finds
    // out only in later frames that there is nothing to load.
    gate->scenename = "Nowhere";
    gate->SceneChange();
    EXPECT_TRUE(rt->findPath("Canvas/Loading")->activeSelf());
    frames(4);
    EXPECT_EQ(rt->activeSceneName(), "Play");
    EXPECT_FALSE(rt->findPath("Canvas/Loading")->activeSelf()) << "the player is not left on a loading view";
    EXPECT_EQ(rt->simulatedAds().stats().shows, 0);

    gate->scenename = "Other";
    gate->SceneChange();
    // The load is spread over frames: after one it is still under way, and two more complete the
    // change.
    frames(1);
    EXPECT_TRUE(gate->loading());
    frames(2);
    EXPECT_EQ(rt->activeSceneName(), "Other");
}

// The count must outlive the scene but not the game. Three requests take it from 5 to 2 although
// each one replaces the objects, and a new runtime starts again at 5.
TEST_F(AdsScene, TheCountdownSurvivesReloads) {
    open();
    seconds(1.0f);
    for (int i = 0; i < 3; ++i) {
        get<Zo_AppEnd>("Flows")->AppReload();
        frames(2);
    }
    EXPECT_EQ(Zo_AppEnd::GetCount(), 2);
    // The opening counts as a load too: one for it and three for the reloads.
    EXPECT_EQ(rt->sceneLoads(), 4u);

    // A new game (a new world) starts the countdown again.
    rt.reset();
    open();
    EXPECT_EQ(Zo_AppEnd::GetCount(), 5);
}

// --- the menus' helpers -------------------------------------------------------------

class AdsUiHelpers : public ::testing::Test {
protected:
    // These tests build their objects in code and need no scene file; without a parent the object
    // becomes a root.
    zo::SceneObject* obj(const char* name, zo::SceneObject* parent = nullptr) { return rt.createObject(name, parent); }
    void frames(int n) { test_support::frames(rt, n, kFrame); }
    MemorySettings store;
    NetDevice dev;
    // Initialised after store and dev, whose addresses it takes; moving it above them would hand
    // over objects that do not exist yet.
    Runtime rt{RuntimeOptions{.seed = 42, .settings = &store, .device = &dev}};
};

TEST_F(AdsUiHelpers, MoveButtonsShowForTheFirst180RunningFramesThenTurnTransparent) {
    Zo_StartButton* run;
    Zo_Qx_DisableWithStart* d;
    zo::SceneObject *startUi, *cont, *left, *right;
    zo::UiText *leftText, *rightText;
    {
        // Inside this scope components are added without being woken, so their fields can be
        // filled in first. The later call to wake then runs awake on finished objects, which
        // matters here because awake reads the button lists.
        Runtime::BuildScope scope(rt);
        run = obj("GameControl")->addComponent<Zo_StartButton>();
        zo::SceneObject* canvas = obj("Canvas");
        startUi = obj("StartUI", canvas);
        cont = obj("ContinueUI", canvas);
        left = obj("Left", canvas);
        right = obj("Right", canvas);
        // The two images start with different colours, so that copying the first one to the second
        // can be seen. The alpha of 0.35 tells the original colour apart from both opaque and
        // transparent.
        left->addComponent<zo::UiImage>()->color = {1, 1, 1, 0.35f};
        right->addComponent<zo::UiImage>()->color = {0, 0, 0, 1};
        leftText = obj("Text", left)->addComponent<zo::UiText>();
        rightText = obj("Text", right)->addComponent<zo::UiText>();
        d = obj("Screens")->addComponent<Zo_Qx_DisableWithStart>();
        d->Gamestart = run;
        d->StartUI = startUi;
        d->MoveButtonObj = {left, right};
        // Each button sits on the same object as its image, because the component looks for the
        // image on the button's own object.
        d->moveButton = {left->addComponent<zo::UiButton>(), right->addComponent<zo::UiButton>()};
        d->movetext = {leftText, rightText};
        d->continueUI = cont;
    }
    rt.wake({rt.find("GameControl"), rt.find("Canvas"), rt.find("Screens")});
    EXPECT_FALSE(left->activeSelf());
    EXPECT_FALSE(cont->activeSelf());
    EXPECT_FLOAT_EQ(right->getComponent<zo::UiImage>()->color.x, 1.0f) << "all take the first button's colour";
    frames(30);
    EXPECT_FALSE(left->activeSelf()) << "nothing changes before the first run";
    EXPECT_TRUE(startUi->activeSelf());

    run->bMoveStart = true;
    // 100 of the 180 running frames are used up, which leaves 80; the 30 frames before the start
    // did not count.
    frames(100);
    EXPECT_TRUE(left->activeSelf());
    EXPECT_TRUE(leftText->enabled());
    EXPECT_FALSE(startUi->activeSelf());
    EXPECT_FLOAT_EQ(d->framesLeft(), 80.0f);

    run->bMoveStart = false;  // pause: the count stops
    frames(200);
    EXPECT_FLOAT_EQ(d->framesLeft(), 80.0f);
    run->bMoveStart = true;
    // The remaining 80 frames bring the count to exactly 0, and the last of them still takes the
    // showing branch. Only the frame after that makes the images transparent.
    frames(80);
    EXPECT_FLOAT_EQ(left->getComponent<zo::UiImage>()->color.w, 0.35f) << "still shown on running frame 180";
    frames(1);
    EXPECT_FLOAT_EQ(left->getComponent<zo::UiImage>()->color.w, 0.0f);
    EXPECT_FLOAT_EQ(right->getComponent<zo::UiImage>()->color.w, 0.0f);
    EXPECT_FALSE(leftText->enabled());
    EXPECT_TRUE(left->activeSelf()) << "transparent, still there";
}

TEST_F(AdsUiHelpers, TheTimeSliderFillsThenDropsBackAndRaisesItsFlag) {
    Zo_TimeSlider* s;
    zo::UiSlider* bar;
    {
        Runtime::BuildScope scope(rt);
        zo::SceneObject* o = obj("Timer");
        bar = o->addComponent<zo::UiSlider>();
        s = o->addComponent<Zo_TimeSlider>();
        s->TimeBar = bar;
        // Both fields are private, so the test sets them by name through the registry, the same
        // way the scene does.
        auto* info = zo::Registry::instance().find("Zo_TimeSlider");
        info->field("_leftValue")->set(*s, {0.25f});
        info->field("fNowCount")->set(*s, {9.0f});  // replaced at creation
        s->bSliderMove = true;
    }
    rt.wake({rt.find("Timer")});
    // Frames of a quarter of the countdown each (exact in binary).
    std::vector<float> values;
    for (int i = 0; i < 5; ++i) {
        rt.frame(0.0625f);
        values.push_back(bar->value);
    }
    // Each frame adds a quarter: 0.25, 0.5 and 0.75. The fourth reaches the full length and is set
    // back to 0 before anyone can read 1, and the fifth changes nothing because the slider has
    // stopped.
    EXPECT_EQ(values, (std::vector<float>{0.25f, 0.5f, 0.75f, 0.0f, 0.0f}));
    EXPECT_FALSE(s->bSliderMove);
    EXPECT_TRUE(s->breturnFlag);
    EXPECT_FLOAT_EQ(s->elapsed(), 0.0f);
    // Raising the flag is enough, since the count was set back to 0 when the first countdown
    // ended.
    s->bSliderMove = true;  // a new full countdown
    rt.frame(0.0625f);
    EXPECT_FLOAT_EQ(bar->value, 0.25f);
}

TEST_F(AdsUiHelpers, IndexedEnablingDialogsAndToggles) {
    Zo_ButtonAndToggleEnabled* e;
    Zo_Qx_ShowDialgBox* box;
    Zo_ToggleChange* tc;
    std::vector<zo::UiButton*> buttons;
    std::vector<zo::UiToggle*> toggles;
    zo::SceneObject* dialog;
    zo::UiText* msg;
    {
        Runtime::BuildScope scope(rt);
        for (const char* n : {"B0", "B1", "B2"}) {
            // Locked from the start, so that a button that turns interactable can only have been
            // enabled by the call under test.
            buttons.push_back(obj(n)->addComponent<zo::UiButton>());
            buttons.back()->interactable = false;
        }
        for (const char* n : {"T0", "T1"}) toggles.push_back(obj(n)->addComponent<zo::UiToggle>());
        zo::SceneObject* h = obj("Helpers");
        e = h->addComponent<Zo_ButtonAndToggleEnabled>();
        e->Button = {buttons[0], buttons[1], buttons[2]};
        e->Toggle = {toggles[0], toggles[1]};
        for (auto* t : toggles) t->interactable = false;
        tc = h->addComponent<Zo_ToggleChange>();
        tc->toggleArray = {toggles[0], toggles[1]};
        tc->nInitIsOnNumber = 1;
        // The private switch has to be on, because awake does nothing without it; it is set before
        // the objects are woken.
        zo::Registry::instance().find("Zo_ToggleChange")->field("bInitisOn")->set(*tc, {true});
        dialog = obj("Dialog");
        msg = dialog->addComponent<zo::UiText>();
        msg->text = "old";
        box = h->addComponent<Zo_Qx_ShowDialgBox>();
        box->Dialog = dialog;
        box->txt = msg;
    }
    rt.wake({rt.find("Helpers")});
    EXPECT_FALSE(toggles[0]->isOn);
    EXPECT_TRUE(toggles[1]->isOn) << "switched on at creation";
    EXPECT_FALSE(dialog->activeSelf());

    e->setInteractable(1);
    EXPECT_FALSE(buttons[0]->interactable);
    EXPECT_TRUE(buttons[1]->interactable);
    EXPECT_FALSE(buttons[2]->interactable);
    EXPECT_EQ(e->nInteratableNum, 1);
    e->setInteractable(7);  // out of range: remembered, nothing else
    EXPECT_EQ(e->nInteratableNum, 7);
    e->setInteractableToggle(0);
    EXPECT_TRUE(toggles[0]->interactable);
    EXPECT_FALSE(toggles[1]->interactable);

    // An empty message is a message too: it must replace the old text and still open the box.
    box->ShowDialog("");
    EXPECT_TRUE(dialog->activeSelf());
    EXPECT_EQ(msg->text, "");
    box->HideDialog();
    EXPECT_FALSE(dialog->activeSelf());
}

}  // namespace

namespace {

// The real main scene, worked through its buttons.
class AdsMainScene : public ::testing::Test {
protected:
    void open() {
        // Uses the shipped assets, and with them the shipped ad times, which is why the waits in
        // these tests are generous and not fitted to the frame.
        rt = std::make_unique<Runtime>(RuntimeOptions{.seed = 5, .assets = ZO_ASSETS, .settings = &store, .device = &dev});
        rt->log().setKeep(5000);
        ASSERT_FALSE(rt->loadSceneNow("Main"));
    }
    void frames(int n) { test_support::frames(*rt, n, kFrame); }
    bool click(const std::string& path) {
        zo::SceneObject* o = rt->findPath(path);
        auto* b = o ? o->getComponent<zo::UiButton>() : nullptr;
        return b && b->click();
    }
    int count(const std::string& text) const {
        int n = 0;
        for (auto& l : rt->log().kept()) n += l.text == text ? 1 : 0;
        return n;
    }
    // Looked up on each call, because a reload replaces the player object.
    Zo_HP* hp() { return rt->find("Playercore")->getComponent<Zo_HP>(); }
    void die() {
        // Needs a scene that still shows its start button, so it can follow a load but not a game
        // over. The 30 frames let the run get going before the hit points are taken away.
        ASSERT_TRUE(click("Canvas/StartButton"));
        frames(30);
        hp()->HP = 0;
        frames(2);
        ASSERT_TRUE(rt->findPath("Canvas/GameOverView")->activeSelf());
    }

    MemorySettings store;
    NetDevice dev;
    std::unique_ptr<Runtime> rt;
};

// The same continue as in the small scene, here with the real wiring of the main scene, and
// followed through to the resume button that sets the run going again.
TEST_F(AdsMainScene, DieWatchTheContinueVideoAndResume) {
    open();
    frames(120);  // the video loads
    die();
    ASSERT_TRUE(click("Canvas/GameOverView/ContinueVideoButton"));
    frames(1);
    ASSERT_TRUE(rt->simulatedAds().overlay().showing);
    // 11 s, meant to outlast the rewarded video with its shipped length.
    frames(60 * 11);
    EXPECT_FALSE(rt->simulatedAds().overlay().showing);
    EXPECT_EQ(hp()->HP, 2);
    EXPECT_TRUE(hp()->bSuperMode);
    EXPECT_TRUE(rt->findPath("Canvas/ContinueUI")->activeSelf()) << "the continue view";
    EXPECT_EQ(store.getInt("bSkinUnlock20", 0), 1);
    EXPECT_FALSE(rt->findPath("Canvas/GameOverView/ContinueVideoButton")->getComponent<zo::UiButton>()->interactable);
    ASSERT_TRUE(click("Canvas/ContinueUI/ContinueButton"));
    frames(2);
    EXPECT_TRUE(rt->find("GameControl")->getComponent<Zo_StartButton>()->bMoveStart);
    EXPECT_FALSE(rt->findPath("Canvas/ContinueUI")->activeSelf());
    EXPECT_EQ(hp()->HP, 2) << "Fever mode: nothing hurts";
}

// Plays offline through a whole round of requests. Each of the first four must reload the scene,
// and the fifth, where an interstitial is due, must give up without blocking anything; when the
// network returns the rewarded video has to load without a restart.
TEST_F(AdsMainScene, OfflineTheContinueWaitsForTheNetworkAndNothingHangs) {
    dev.online = false;
    open();
    frames(60 * 5);
    const std::string line = "HandleRewardBasedVideoFailedToLoad event received with message: Network Error";
    EXPECT_EQ(count(line), 1);
    die();
    EXPECT_FALSE(click("Canvas/GameOverView/ContinueVideoButton")) << "offline the video continue is not offered";
    frames(2);
    EXPECT_FALSE(rt->simulatedAds().overlay().showing);
    EXPECT_EQ(hp()->HP, 0);
    // Play again works offline, the fifth request included.
    for (int i = 0; i < 5; ++i) {
        const auto loads = rt->sceneLoads();
        // The click comes first in the condition, so it is made in the fifth round too; only its
        // answer is not insisted on there.
        ASSERT_TRUE(click("Canvas/GameOverView/PlayAgainButton") || i == 4);
        // 1.5 s for the reload or, in the fifth round, for the checks for an interstitial.
        frames(90);
        if (i < 4) EXPECT_EQ(rt->sceneLoads(), loads + 1);
        else EXPECT_EQ(rt->sceneLoads(), loads) << "no interstitial: the scene stays";
        // A new game over is needed only after a reload. The one before the loop and the four made
        // here supply the five rounds; after the fifth the scene has stayed as it was.
        if (i < 4) die();
    }
    dev.online = true;
    frames(60 * 3);  // a check within a second, then the load's delay
    EXPECT_TRUE(rt->ads().rewardedVideo().isLoaded());
    EXPECT_EQ(count(line), 1) << "one failure, then reachability checks until the network returned";
}

}  // namespace
