// Run control, score counter, difficulty bands and the stored-settings facade.
#include "core/ScoreText.h"
#include "core/Zo_CountScore.h"
#include "core/Zo_Qx_Anime.h"
#include "core/Zo_Qx_GameControll.h"
#include "core/Zo_Qx_ScoreView.h"
#include "core/Zo_Qx_StartWithParticle.h"
#include "core/Zo_StartButton.h"
#include "engine/HostDevice.h"
#include "engine/Runtime.h"
#include "engine/SqliteSettings.h"
#include "platform/Visuals.h"
#include "progress/Zo_Qx_Database.h"

#include <gtest/gtest.h>

#include <limits>

#include <climits>

using zo::engine::Runtime;
using zo::engine::RuntimeOptions;

namespace {

// Builds the objects that control a run in code, without a scene file, then steps frames of a
// sixtieth of a second by hand and looks at flags, labels and stored settings. build() links the
// components by pointer and wakes them; frames() then drives them. They meet in two places:
// Zo_StartButton's bMoveStart flag, which the tests toggle, and the settings store. The store
// outlives each Runtime, so what a test puts there before build() is what the components find at
// creation. The tests of score text and difficulty bands need no Runtime.
constexpr float kFrame = 1.0f / 60.0f;

// A scene's worth of the run core, built in code.
class RunCore : public ::testing::Test {
protected:
    // Starts offline, so the continue button stays disabled until a test calls setOffline(false).
    RunCore() : device({.platform = zo::PlatformKind::Other, .offline = true}, nullptr) {}

    // May be called again within a test: the new Runtime uses the same store and device, the old
    // one is destroyed with its objects, and the pointers below are set to the new objects. A
    // pointer a test saved before the second call is dangling after it.
    void build(std::vector<std::string> launch = {}) {
        rt = std::make_unique<Runtime>(
            RuntimeOptions{.seed = 7, .settings = &store, .device = &device, .launchOptions = std::move(launch)});
        {
            // The braces end the build scope before wake(), so the components are fully linked by
            // the time they wake. A link set later would miss whatever a component does at
            // creation, such as stopping the dash.
            Runtime::BuildScope scope(*rt);
            auto* canvas = rt->createObject("Canvas");
            startObj = rt->createObject("StartButton", canvas);
            startImage = startObj->addComponent<zo::UiImage>();
            startButton = startObj->addComponent<zo::UiButton>();
            continueUi = rt->createObject("ContinueUI", canvas);
            continueUi->setActive(false);
            continueButton = rt->createObject("ContinueButton", continueUi)->addComponent<zo::UiButton>();
            scoreText = rt->createObject("Score", canvas)->addComponent<zo::UiText>();
            hiText = rt->createObject("Hi", canvas)->addComponent<zo::UiText>();
            levelText = rt->createObject("Level", canvas)->addComponent<zo::UiText>();
            maxText = rt->createObject("Max", canvas)->addComponent<zo::UiText>();

            db = rt->createObject("Database")->addComponent<Zo_Qx_Database>();
            auto* gc = rt->createObject("GameControl");
            sb = gc->addComponent<Zo_StartButton>();
            sb->StartButton = startButton;
            // The order matters: the tests expect the second name, "play", while stopped and the
            // first, "pause", while running.
            sb->ButtonSprite = {"pause", "play"};
            sb->continueButton = continueButton;
            ctl = gc->addComponent<Zo_Qx_GameControll>();
            ctl->DB = db;
            ctl->start = sb;
            ctl->StartButton = startObj;
            ctl->MaxLevelText = maxText;
            ctl->LevelText = levelText;
            ctl->ContinueUI = continueUi;

            auto* so = rt->createObject("SCORE");
            score = so->addComponent<Zo_CountScore>();
            score->DB = db;
            score->ScoreValue = scoreText;
            score->HiScoreValue = hiText;
            score->start = sb;
            // The controller is made before the counter exists, so this link can be set only here.
            ctl->score = score;

            auto* player = rt->createObject("Playercore");
            dash = rt->createObject("Dash", player)->addComponent<zo::ParticleEmitter>();
            dash->burst = 1;  // each play() emits exactly one particle
            dash->rate = 0.0f;
            dash->playOnAwake = true;  // the starter must stop it at creation
            auto* p = player->addComponent<Zo_Qx_StartWithParticle>();
            p->start = sb;
            p->DashEffect = dash;
            auto* body = rt->createObject("Body", player);
            animator = body->addComponent<zo::Animator>();
            auto* anime = player->addComponent<Zo_Qx_Anime>();
            anime->body = body;
            anime->start = sb;
            anime->animename = "Run";
        }
        std::vector<zo::SceneObject*> roots;
        // wake() is given the objects without a parent: Canvas, Database, GameControl, SCORE and
        // Playercore. Buttons, labels, Dash and Body hang below these.
        for (auto& o : rt->objects())
            if (!o->parent()) roots.push_back(o.get());
        rt->wake(roots);
    }
    // Tests that hold a key down call rt->frame() themselves and leave out beginFrame().
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            rt->inputState().beginFrame();
            rt->frame(kFrame);
        }
    }

    // store and device are declared before rt because members are destroyed in reverse order: the
    // Runtime holds pointers to both and has to go first.
    zo::engine::MemorySettings store;
    zo::engine::HostDevice device;
    std::unique_ptr<Runtime> rt;
    // These pointers own nothing. The objects belong to the Runtime and the pointers are valid
    // until the next build().
    zo::SceneObject* startObj = nullptr;
    zo::SceneObject* continueUi = nullptr;
    zo::UiImage* startImage = nullptr;
    zo::UiButton* startButton = nullptr;
    zo::UiButton* continueButton = nullptr;
    zo::UiText *scoreText = nullptr, *hiText = nullptr, *levelText = nullptr, *maxText = nullptr;
    Zo_Qx_Database* db = nullptr;
    Zo_StartButton* sb = nullptr;
    Zo_Qx_GameControll* ctl = nullptr;
    Zo_CountScore* score = nullptr;
    zo::ParticleEmitter* dash = nullptr;
    zo::Animator* animator = nullptr;
};

// --- run control -------------------------------------------------------------

TEST_F(RunCore, ToggleIsNotIdempotentAndPauseOnlyStopsARun) {
    build();
    EXPECT_FALSE(sb->bMoveStart);
    // Both methods flip the same flag: false to true, then back to false. Two handlers on one
    // button would therefore cancel each other.
    sb->PlayOrStop();
    sb->PlayOrStopQx();
    EXPECT_FALSE(sb->bMoveStart) << "two toggles in one frame leave the flag as it was";

    ctl->Pause();
    EXPECT_FALSE(continueUi->activeSelf()) << "pause while stopped shows nothing";
    sb->PlayOrStop();
    // Pause clears the flag and opens the continue panel, but only from a running state. If it
    // were a plain toggle, the call above on a stopped game would have started a run.
    ctl->Pause();
    EXPECT_FALSE(sb->bMoveStart);
    EXPECT_TRUE(continueUi->activeSelf());
}

TEST_F(RunCore, ButtonImageFollowsTheFlagAtTheTimeOfTheCall) {
    build();
    // The image is chosen from bMoveStart at the moment of this call, so a caller has to toggle
    // first and change the image afterwards.
    sb->ChangeButtonImage();
    EXPECT_EQ(startImage->sprite, "play");
    sb->PlayOrStop();
    sb->ChangeButtonImage();
    EXPECT_EQ(startImage->sprite, "pause");
}

TEST_F(RunCore, ContinueButtonFollowsReachabilityFrameByFrame) {
    build();
    frames(1);
    EXPECT_FALSE(continueButton->enabled());
    device.setOffline(false);
    frames(1);
    // Being switched online is not enough: the result also depends on the machine running the
    // test, so the expected value is asked for, not fixed to true.
    EXPECT_EQ(continueButton->enabled(), zo::engine::hostHasNetwork());
    device.setOffline(true);
    frames(1);
    EXPECT_FALSE(continueButton->enabled());
    EXPECT_FALSE(continueButton->click()) << "a disabled button does not react";
}

TEST_F(RunCore, DashPlaysOnlyAtTheFirstStart) {
    build();
    EXPECT_FALSE(dash->isPlaying()) << "stopped at creation";
    // With a burst of one and a rate of zero, the particle total grows by one for each play(). The
    // count is taken after build(), so particles from before the first start do not matter.
    const auto before = dash->emittedTotal();
    sb->PlayOrStop();
    frames(1);
    EXPECT_TRUE(dash->isPlaying());
    // Stopped by hand, so that isPlaying() would show a second play() after the pause.
    dash->stop();
    ctl->Pause();
    frames(1);
    sb->PlayOrStop();
    frames(2);
    EXPECT_FALSE(dash->isPlaying()) << "a start after a pause does not dash again";
    EXPECT_EQ(dash->emittedTotal() - before, 1u) << "one play in the whole scene";
}

TEST_F(RunCore, AnimatorHoldsWhileStoppedAndContinuesWhileRunning) {
    build();
    sb->PlayOrStop();
    frames(10);
    EXPECT_EQ(animator->currentState(), "Run");
    EXPECT_GT(animator->stateTime(), 0.0f);
    sb->PlayOrStop();
    frames(1);  // the animator may run once more before it hears of the stop
    const float t = animator->stateTime();
    frames(10);
    EXPECT_FLOAT_EQ(animator->stateTime(), t) << "holds its pose while stopped";
    sb->PlayOrStop();
    frames(2);  // switched on in the first frame, advancing from the second
    // A restart would leave at most two frames on the clock, about 0.033 seconds, well below a t
    // gathered over some ten frames.
    EXPECT_GT(animator->stateTime(), t) << "continues, not restarted";
}

// --- score counter -------------------------------------------------------------

TEST(ScoreText, TruncatesTowardZeroAndSaturates) {
    struct Case {
        float score;
        const char* text;
    };
    // The fraction is dropped, not rounded, so 199.9 shows 199, and -0.5 shows "0" without a sign.
    // Converting a float beyond the int range is undefined in C++, so 1e20 has to be clamped
    // before the conversion.
    const Case cases[] = {{12.9f, "12"}, {-3.7f, "-3"}, {-0.5f, "0"}, {199.9f, "199"}, {200.0f, "200"},
                          {1e20f, "2147483647"}, {-1e20f, "-2147483648"}};
    for (const Case& c : cases) EXPECT_EQ(scoreText(c.score), c.text) << c.score;
    EXPECT_EQ(parseScoreText("-42"), -42);
    // Text too large for an int gives the largest int, and empty text gives 0, so the parser has
    // an answer for a label that was never filled.
    EXPECT_EQ(parseScoreText("99999999999"), INT_MAX);
    EXPECT_EQ(parseScoreText(""), 0);
}

TEST_F(RunCore, ScoreTextFollowsScoreEvenWhileStoppedButChanceTimerFreezes) {
    build();
    EXPECT_EQ(scoreText->text, "0");
    // NowTime holds the score itself: 42.7 appears as 42 in the label.
    score->NowTime = 42.7f;
    frames(1);
    EXPECT_EQ(scoreText->text, "42");
    frames(1);  // the level step may read the text of the previous frame
    EXPECT_EQ(levelText->text, "42") << "the level label shows the same number";
    // Stopped: a Fever-item chance never comes, however long we wait.
    score->NowTime = 500.0f;
    // 60 * 60 frames are one minute, or twelve periods of five seconds. The score of 500 is past
    // the threshold of 200, so it is the stopped run that holds the chance back.
    int raised = 0;
    for (int i = 0; i < 60 * 60; ++i) {
        frames(1);
        raised += score->bDorpSuperItem;
    }
    EXPECT_EQ(raised, 0);
}

TEST_F(RunCore, FeverItemChanceNeedsTwoHundredAndComesEveryFiveSeconds) {
    // 199.9 never draws; 200 draws once per five running seconds (1 in 101).
    for (float value : {199.9f, 200.0f}) {
        build();
        score->NowTime = value;
        sb->PlayOrStop();
        int ticks = 0;
        // 60 * 5 frames make one five-second period, so this is 600000 frames for 2000 draws.
        for (int i = 0; i < 60 * 5 * 2000; ++i) {  // 2000 ticks
            rt->frame(kFrame);
            if (score->bDorpSuperItem) {
                ++ticks;
                score->bDorpSuperItem = false;  // the planner would consume it
            }
        }
        if (value < 200.0f) {
            EXPECT_EQ(ticks, 0);
        } else {
            // The limits are wide for a random count: the spread around 20 is about 4.4, so 5 and
            // 45 both lie more than three spreads away. The seed is fixed in build(), which keeps
            // the outcome the same from run to run.
            EXPECT_GT(ticks, 5);   // about 2000 / 101 = 20
            EXPECT_LT(ticks, 45);
        }
    }
}

TEST_F(RunCore, HighScoreShownAtCreationOnly) {
    store.setInt("High", 1234);
    build();
    EXPECT_EQ(hiText->text, "1234");
    // Written behind the label's back: the label must not read the store again in later frames.
    store.setInt("High", 5);
    frames(3);
    EXPECT_EQ(hiText->text, "1234");
}

TEST_F(RunCore, ScoreViewShowsPlusTextParentedToThePlayer) {
    build();
    zo::SceneObject* proto = rt->createPrototype("PlusText", nullptr);
    proto->addComponent<zo::TextLabel>();
    // Added after build() has woken the scene, as no other test needs this component.
    auto* view = rt->find("Playercore")->addComponent<Zo_Qx_ScoreView>();
    view->counttext = zo::Template{zo::Ref<zo::SceneObject>(proto)};
    rt->find("Playercore")->setPosition({2, 0, 6});
    view->makeScore(25);
    auto* player = rt->find("Playercore");
    zo::SceneObject* text = nullptr;
    // The search covers the player's children alone, so a text created at the top level of the
    // scene would not be found and the test would fail.
    for (auto* c : player->children())
        if (c->name() == "PlusText") text = c;
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getComponent<zo::TextLabel>()->text, "+25");
    // x must be the player's 2 and not the 0 of an object left at the origin.
    EXPECT_NEAR(text->position().x, 2.0f, 1e-5);
}

// --- difficulty ------------------------------------------------------------------

TEST(DifficultyBands, EdgesOfEveryBand) {
    struct Case {
        int score, weight;
        float multiplier;
    };
    // The upper edge belongs to the lower band: 100 still has weight 0, and 101 has weight 1. The
    // weight is not a running number, since it goes from 1 straight to 3 at 201. Scores below zero
    // fall in the first band, and the last band has no upper edge.
    const Case cases[] = {{-50, 0, 1.0f},   {100, 0, 1.0f},   {101, 1, 1.05f},  {200, 1, 1.05f},   {201, 3, 1.07f},
                          {1200, 3, 1.07f}, {1201, 4, 1.1f},  {2400, 4, 1.1f},  {2401, 5, 1.15f},  {3601, 6, 1.2f},
                          {4801, 7, 1.25f}, {7200, 8, 1.3f},  {7201, 9, 1.35f}, {1000000, 9, 1.35f}, {INT_MAX, 9, 1.35f}};
    for (const Case& c : cases) {
        const auto b = Zo_Qx_GameControll::bandOf(c.score);
        EXPECT_EQ(b.weight, c.weight) << c.score;
        // The floats are compared exactly, so a multiplier worked out by arithmetic could miss by
        // its last bit; bandOf has to give the same constants as the table.
        EXPECT_EQ(b.multiplier, c.multiplier) << c.score;
    }
}

TEST_F(RunCore, RecordsAreOfferedOnlyWhileStoppedWithAPositiveScore) {
    store.setInt("High", 300);
    build();
    EXPECT_EQ(maxText->text, "1") << "the level record defaults to 1";
    score->NowTime = -20.0f;
    frames(3);
    EXPECT_EQ(store.getInt("High", 0), 300) << "a negative score is never offered";
    EXPECT_FALSE(store.hasKey("Level"));

    sb->PlayOrStop();
    score->NowTime = 350.0f;
    // The first frame brings 350 into the score label, and the second lets the level step catch
    // up, as it may read the previous frame's text. After the stop below, one frame is then enough
    // to store 350 under both keys.
    frames(2);
    EXPECT_EQ(store.getInt("High", 0), 300) << "nothing is stored while running";
    EXPECT_FALSE(startObj->activeSelf()) << "the start button hides while running";
    sb->PlayOrStop();
    frames(1);
    EXPECT_EQ(store.getInt("High", 0), 350);
    EXPECT_EQ(store.getInt("Level", 1), 350) << "the previous step's level, unchanged here";
}

// --- stored-settings facade -------------------------------------------------------

TEST_F(RunCore, FreshStoreReadsTheDefaultsOfTheKeyTable) {
    build();
    EXPECT_EQ(db->LoadHighScore(), 0);
    EXPECT_EQ(db->Loadlevel(), 1);
    // The name passed in makes no difference: loading and saving a skin both use the key
    // "skinnum".
    EXPECT_EQ(db->LoadSkin("ignored"), 0);
    EXPECT_EQ(db->LoadPlaycount(), 0);
    for (int n = 2; n <= 20; ++n) EXPECT_EQ(db->LoadAchieve("bSkinUnlock" + std::to_string(n)), 0);
    EXPECT_EQ(db->LoadAchieve("vibrate"), 0);
}

TEST_F(RunCore, SavesWriteOnlyRecordsAndSaveAtOnce) {
    build();
    db->Savelevel(1);
    EXPECT_FALSE(store.hasKey("Level")) << "the default 1 is not smaller than 1";
    db->Savelevel(2);
    EXPECT_EQ(store.getInt("Level", 1), 2);
    store.setInt("High", 10);
    // Read after the setInt above, so that the difference below counts SaveHighScore() alone.
    const int saves = store.saves();
    db->SaveHighScore(10);
    EXPECT_EQ(store.saves(), saves) << "an equal score writes nothing";
    db->SaveHighScore(11);
    EXPECT_EQ(store.getInt("High", 0), 11);
    EXPECT_EQ(store.saves(), saves + 1);
    db->SaveSkin("whatever", 7);
    EXPECT_EQ(store.getInt("skinnum", 0), 7);
    // false is stored as 0 and does not remove the key. The default of 9 below shows that the 0
    // came from the store.
    db->SaveAchieve("bSkinUnlock5", false);
    EXPECT_TRUE(store.hasKey("bSkinUnlock5"));
    EXPECT_EQ(store.getInt("bSkinUnlock5", 9), 0);
}

TEST_F(RunCore, PlayCountCountsFromTheCopyLoadedAtCreation) {
    store.setInt("playcount", 4);
    build();
    db->DeleteAllKey();
    // LoadPlaycount() reads the emptied store and gives 0, while SavePlaycount() adds to the copy
    // taken at creation: 4 + 1 = 5. Counting from the store would write 1.
    EXPECT_EQ(db->LoadPlaycount(), 0);
    db->SavePlaycount();
    EXPECT_EQ(store.getInt("playcount", 0), 5);
}

TEST_F(RunCore, PlayCountAtTheMaximumStaysThere) {
    store.setInt("playcount", std::numeric_limits<std::int32_t>::max());
    build();
    // Adding 1 to the largest 32-bit value would overflow, which is undefined for signed integers.
    // The second call shows that the first did not leave a wrapped value behind.
    db->SavePlaycount();
    db->SavePlaycount();
    EXPECT_EQ(store.getInt("playcount", 0), std::numeric_limits<std::int32_t>::max());
}

TEST_F(RunCore, DebugKeyAUnlocksFourSkinsWhileHeld) {
    build();
    // This key works without the "debug-keys" launch option, as build() got no options here; the
    // wipe by Space in the next test needs it.
    rt->inputState().setKey("A", true);
    rt->frame(kFrame);
    // Skins 10 to 13 are unlocked; 9 and 14, just outside the range, must have no key at all.
    for (int n : {10, 11, 12, 13}) EXPECT_EQ(store.getInt("bSkinUnlock" + std::to_string(n), 0), 1) << n;
    EXPECT_FALSE(store.hasKey("bSkinUnlock9"));
    EXPECT_FALSE(store.hasKey("bSkinUnlock14"));
}

TEST_F(RunCore, SpaceWipesOnlyWithDebugKeysAndAfterTwoSecondsHeld) {
    for (bool enabled : {false, true}) {
        // The store is shared by both rounds, so the key wiped or kept in one round is set afresh
        // for the next.
        store.deleteAll();
        store.setInt("High", 99);
        build(enabled ? std::vector<std::string>{"debug-keys"} : std::vector<std::string>{});
        rt->inputState().setKey("Space", true);
        // 119 frames are 1.983 seconds, just short of the two needed. Two more frames follow, not
        // one, because 120 added steps of 1/60 in floating point can end slightly below 2.
        for (int i = 0; i < 119; ++i) rt->frame(kFrame);
        EXPECT_TRUE(store.hasKey("High")) << "not before two seconds";
        rt->frame(kFrame);
        rt->frame(kFrame);
        EXPECT_EQ(store.hasKey("High"), !enabled);
        rt->inputState().setKey("Space", false);
    }
}

}  // namespace
