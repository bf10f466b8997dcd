// SkinsTest.cpp - milestone unlocks, the "new skin" popup, the skin screen
// and the player model: in small worlds built in code, in the real main
// scene, and through the zo-game program across a restart.
#include "support/Game.h"
#include "core/Zo_CountScore.h"
#include "core/Zo_Qx_Anime.h"
#include "engine/Runtime.h"
#include "engine/SqliteSettings.h"
#include "platform/Device.h"
#include "platform/Ui.h"
#include "platform/Visuals.h"
#include "player/Zo_HP.h"
#include "progress/Zo_Qx_ChangeSkinsystem.h"
#include "progress/Zo_Qx_Database.h"
#include "progress/Zo_Qx_GetSkin.h"
#include "progress/Zo_Qx_PlayerModelChange.h"
#include "progress/Zo_Qx_RecodeSystem.h"
#include "support/World.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using zo::engine::MemorySettings;
using zo::engine::Runtime;
using zo::engine::RuntimeOptions;

namespace {

// One frame is a sixteenth of a second. Sums of it carry no rounding error, so a test can tell
// frame 47 from frame 48 when a three-second timer runs out.
constexpr float kDt = 0.0625f;  // exact in binary: 48 frames are 3 seconds
// Skins are numbered 1 to 20 in flags and object names, but the stored choice and the body list
// count from 0. Skin 5 has the flag bSkinUnlock5 and the choice 4.
constexpr int kSkins = 20;

// Takes the number that counts from 1, so a value of skinnum needs one added before it is passed
// here.
std::string key(int skin) { return "bSkinUnlock" + std::to_string(skin); }

// The score counter, the store's facade and the milestone checker with its
// popup, on a store that outlives the world (a scene load is a new world).
struct UnlockWorld {
    // The default Getter has nineteen slots, one for each of the skins 2 to 20 that can be earned.
    // A test passes a shorter list to see how the checker copes. The store is only referenced, so
    // it must outlive this world.
    explicit UnlockWorld(MemorySettings& s, std::vector<bool> getter = std::vector<bool>(19, false))
        : store(s), rt(RuntimeOptions{.seed = 42, .settings = &s}) {
        std::vector<zo::SceneObject*> roots;
        {
            // Everything is created and wired inside this scope, and wake() follows once it has
            // closed. A component that looks at its references when it wakes then finds them set.
            Runtime::BuildScope scope(rt);
            auto* dbObj = rt.createObject("Database");
            db = dbObj->addComponent<Zo_Qx_Database>();
            auto* textObj = rt.createObject("ScoreText");
            text = textObj->addComponent<zo::UiText>();
            // Before the checker, so the checker reads this frame's text.
            auto* scoreObj = rt.createObject("SCORE");
            counter = scoreObj->addComponent<Zo_CountScore>();
            counter->ScoreValue = text;
            // Nothing here hides the popup, yet frameAt() counts a change from hidden to shown.
            // The tests therefore depend on the popup being inactive once wake() returns.
            popup = rt.createObject("Popup");
            auto* getterObj = rt.createObject("Getter");
            recode = getterObj->addComponent<Zo_Qx_RecodeSystem>();
            getskin = getterObj->addComponent<Zo_Qx_GetSkin>();
            getskin->Getskin = popup;
            recode->score = counter;
            recode->DB = db;
            recode->getskin = getskin;
            recode->Getter = std::move(getter);
            roots = {dbObj, textObj, scoreObj, popup, getterObj};
        }
        rt.wake(roots);
    }

    // One frame at this score; counts the popup's appearances.
    void frameAt(float score) {
        // Written again before every frame, so whatever the counter does to its value during a
        // frame does not add up over a long run at one score.
        counter->NowTime = score;
        // Compares the state before and after the frame. A popup that stays up through a second
        // unlock is not counted twice, and one shown by a direct call between frames is not
        // counted at all.
        const bool before = popup->activeSelf();
        rt.frame(kDt);
        if (!before && popup->activeSelf()) ++popupsShown;
    }
    void frames(int n, float score) {
        for (int i = 0; i < n; ++i) frameAt(score);
    }
    // Skin 1 is left out because it has no flag to earn. Any non-zero flag counts here, as it does
    // for the milestone checker; the skin screen is stricter and wants exactly 1.
    std::set<int> unlocked() const {
        std::set<int> out;
        for (int skin = 2; skin <= kSkins; ++skin)
            if (store.getInt(key(skin), 0) != 0) out.insert(skin);
        return out;
    }

    MemorySettings& store;
    Runtime rt;
    Zo_Qx_Database* db = nullptr;
    zo::UiText* text = nullptr;
    Zo_CountScore* counter = nullptr;
    zo::SceneObject* popup = nullptr;
    Zo_Qx_RecodeSystem* recode = nullptr;
    Zo_Qx_GetSkin* getskin = nullptr;
    // Raised in frameAt() alone, so tests that call getReward() look at the popup's own state
    // instead.
    int popupsShown = 0;
};

// --- milestone unlocks ----------------------------------------------------

struct BandCase {
    float score;
    // An empty set also means that no popup may appear for this score.
    std::set<int> unlocks;
};

// Bands are a hundred points wide with the upper end excluded: 1099 still gives skin 3, 1100 gives
// nothing. The cases from 1000 to 7599 follow score / 500 + 1, so 4550 gives 9 + 1 = skin 10. The
// scores of plus and minus 3.0e9 lie outside a 32-bit integer and must not wrap round into a band.
TEST(SkinsUnlock, EachScoreUnlocksExactlyTheSkinOfItsBand) {
    const std::vector<BandCase> cases = {
        {0, {}},          {99, {}},         {100, {2}},       {199, {2}},       {200, {}},
        {999, {}},        {1000, {3}},      {1099, {3}},      {1100, {}},       {1500, {4}},
        {4550, {10}},     {7000, {15}},     {7599, {16}},     {7600, {}},       {8000, {}},
        {8500, {}},       {8999, {}},       {9000, {17}},     {9099, {17}},     {9100, {}},
        {10000, {18}},    {10099, {18}},    {10100, {}},      {250000, {}},     {-1, {}},
        {-4000, {}},      {3.0e9f, {}},     {-3.0e9f, {}},
    };
    for (const BandCase& c : cases) {
        // A new store and world for each case, because both the flags and the Getter slots would
        // carry an earlier unlock into the next score.
        MemorySettings store;
        UnlockWorld w(store);
        w.frames(2, c.score);
        EXPECT_EQ(w.unlocked(), c.unlocks) << "score " << c.score;
        EXPECT_EQ(w.popupsShown, c.unlocks.empty() ? 0 : 1) << "score " << c.score;
        if (!c.unlocks.empty()) {
            EXPECT_GT(store.saves(), 0) << "an unlock is saved at once";
        }
    }
}

// The checker judges the score of the current frame, not the range crossed since the last one. Of
// the six scores here only 7550 lies in a band, so skin 16 is the single unlock.
TEST(SkinsUnlock, AScoreThatJumpsOverABandDoesNotUnlockIt) {
    MemorySettings store;
    UnlockWorld w(store);
    w.frameAt(50);
    w.frameAt(250);    // over 100 ... 199
    w.frameAt(1450);
    w.frameAt(1600);   // over 1500 ... 1599
    w.frameAt(7550);   // inside 7500 ... 7599
    w.frameAt(9150);   // over 9000 ... 9099
    EXPECT_EQ(w.unlocked(), (std::set<int>{16}));
}

TEST(SkinsUnlock, BandsAreIndependentAndAnyNonZeroFlagCountsAsUnlocked) {
    MemorySettings store;
    // The value 2 serves as a marker: if the checker took the skin for locked it would write 1
    // over it, and the check at the end would see that.
    store.setInt(key(4), 2);  // an edited store: not 1, but not 0 either
    UnlockWorld w(store);
    w.frameAt(1000);
    w.frameAt(1500);
    EXPECT_EQ(store.getInt(key(2), 0), 0) << "skin 3 does not need skin 2";
    EXPECT_EQ(store.getInt(key(3), 0), 1);
    EXPECT_EQ(store.getInt(key(4), 0), 2) << "left as it was";
    EXPECT_EQ(w.popupsShown, 1);
}

// Frame 1 shows the popup, frames 2 to 24 bring the time to 1.5 seconds and frame 25 makes the
// second unlock. The next 23 frames end at frame 48, which is three seconds after the first
// showing. A timer restarted by the second unlock would still be running there.
TEST(SkinsUnlock, TwoUnlocksWithinThreeSecondsStoreBothAndShowThePopupOnce) {
    MemorySettings store;
    UnlockWorld w(store);
    w.frameAt(150);
    ASSERT_TRUE(w.popup->activeSelf());
    w.frames(23, 150);  // 1.5 seconds after the first popup
    w.frameAt(1050);    // the second unlock, while the popup shows
    EXPECT_EQ(w.unlocked(), (std::set<int>{2, 3}));
    EXPECT_TRUE(w.popup->activeSelf());
    w.frames(23, 1050);  // three seconds since the first: the display is not extended
    EXPECT_FALSE(w.popup->activeSelf());
    // Another 3.75 seconds, longer than one display, so that a second popup queued behind the
    // first would have come up and been counted.
    w.frames(60, 1050);
    EXPECT_EQ(w.popupsShown, 1);
}

TEST(SkinsUnlock, ThePopupShowsForThreeSecondsThenTheNextUnlockShowsItAgain) {
    MemorySettings store;
    UnlockWorld w(store);
    w.frameAt(100);
    w.frames(46, 100);
    EXPECT_TRUE(w.popup->activeSelf()) << "47 frames: 2.94 s";
    w.frameAt(100);
    EXPECT_FALSE(w.popup->activeSelf()) << "48 frames: 3 s";
    w.frameAt(1000);
    EXPECT_TRUE(w.popup->activeSelf());
    EXPECT_EQ(w.popupsShown, 2);
}

// The threshold includes 30 itself, hence one value on either side. The score stays at 0, outside
// every band, so a popup could only come from the play count.
TEST(SkinsUnlock, ThirtyPlaysUnlockSkin19OnTheNextFrameWithoutAPopup) {
    for (int plays : {29, 30, 31}) {
        MemorySettings store;
        store.setInt("playcount", plays);
        UnlockWorld w(store);
        w.frameAt(0);
        EXPECT_EQ(w.recode->PlayCount, plays);
        EXPECT_EQ(store.getInt(key(19), 0), plays >= 30 ? 1 : 0) << plays;
        EXPECT_EQ(w.popupsShown, 0) << plays;
    }
}

TEST(SkinsUnlock, TheRewardUnlocksSkin20OncePerSceneAndAnnouncesItAgainAfterALoad) {
    MemorySettings store;
    {
        UnlockWorld w(store);
        // getReward() acts within the call: flag and popup are checked before any frame has run.
        w.recode->getReward();
        EXPECT_EQ(store.getInt(key(20), 0), 1);
        EXPECT_TRUE(w.popup->activeSelf());
        w.frames(60, 0);  // the popup has gone
        ASSERT_FALSE(w.popup->activeSelf());
        // With the flag gone, only the scene's own memory of the award can stop the second call.
        // If the flag came back, it would show that the guard reads the store instead.
        store.deleteKey(key(20));
        w.recode->getReward();
        EXPECT_FALSE(w.popup->activeSelf()) << "the second reward of a scene is not announced";
        EXPECT_FALSE(store.hasKey(key(20))) << "nor stored";
    }
    // The opposite case: the flag is set, but the new world has no memory of the award, so the
    // popup must still appear.
    store.setInt(key(20), 1);
    UnlockWorld reloaded(store);
    reloaded.recode->getReward();
    EXPECT_TRUE(reloaded.popup->activeSelf()) << "a new scene announces its first reward, unlocked before or not";
}

TEST(SkinsUnlock, AnAwardOfThisSceneIsNotRepeatedAfterTheFlagsAreDeleted) {
    MemorySettings store;
    // Together with the score of 120 this earns two awards in one frame: skin 19 from the plays
    // and skin 2 from the band 100 to 199.
    store.setInt("playcount", 30);
    {
        UnlockWorld w(store);
        w.frameAt(120);
        ASSERT_EQ(w.unlocked(), (std::set<int>{2, 19}));
        // Lets the popup run out first, since one still showing would hide a repeated announcement
        // from the count.
        w.frames(60, 120);
        w.db->DeleteAllKey();
        // Deleting all keys removed the play count too. It is put back, and the score stays inside
        // the band, so both conditions hold again and the Getter slots are all that prevents a
        // second award.
        store.setInt("playcount", 30);
        w.frames(5, 130);
        EXPECT_TRUE(w.unlocked().empty()) << "Getter still holds both awards";
        EXPECT_EQ(w.popupsShown, 1);
    }
    UnlockWorld reloaded(store);
    reloaded.frameAt(130);
    EXPECT_EQ(reloaded.unlocked(), (std::set<int>{2, 19})) << "a scene load starts Getter again";
}

// The checker has to bring Getter to its nineteen slots before using one by index, since indexing
// past the end of a vector is undefined. The three awards come by three routes: score 10050, 40
// plays and the reward.
TEST(SkinsUnlock, ASceneWithTooFewGetterSlotsStillUnlocksEverything) {
    MemorySettings store;
    store.setInt("playcount", 40);
    UnlockWorld w(store, {});
    w.frameAt(10050);
    w.recode->getReward();
    EXPECT_EQ(w.unlocked(), (std::set<int>{18, 19, 20}));
    EXPECT_EQ(w.recode->Getter.size(), 19u);
}

// The components get no score text, no database and no popup. Both public calls are made directly
// as well, because frames alone would not reach the popup code without an unlock.
TEST(SkinsUnlock, MissingReferencesNeitherCrashNorUnlock) {
    MemorySettings store;
    Runtime rt(RuntimeOptions{.seed = 1, .settings = &store});
    zo::SceneObject* o = nullptr;
    {
        Runtime::BuildScope scope(rt);
        o = rt.createObject("Getter");
        o->addComponent<Zo_Qx_RecodeSystem>();
        o->addComponent<Zo_Qx_GetSkin>();
    }
    rt.wake({o});
    for (int i = 0; i < 5; ++i) rt.frame(kDt);
    o->getComponent<Zo_Qx_RecodeSystem>()->getReward();
    o->getComponent<Zo_Qx_GetSkin>()->shoGetview();
    rt.frame(kDt);
    EXPECT_EQ(store.getInt(key(20), 0), 1) << "the reward is stored even without a popup";
    EXPECT_EQ(store.getInt(key(2), 0), 0);
}

// --- the skin screen and the player model ------------------------------------

// The screen with its twenty locks, markers and buttons, and the player with
// twenty body models and a barrier. playerFirst puts the player earlier in
// the scene than the screen: the class order must still build the screen first.
struct SkinWorld {
    // The hp argument reaches the player through bAbsResult: 2 sets it and gives a start with two
    // points, and any other value leaves the usual one point.
    explicit SkinWorld(MemorySettings& s, bool playerFirst = false, int hp = 1)
        : store(s), rt(RuntimeOptions{.seed = 7, .settings = &s}) {
        // logged() can count only the lines the log has kept, so the limit is set well above what
        // these short tests write.
        rt.log().setKeep(1000);
        std::vector<zo::SceneObject*> roots;
        {
            Runtime::BuildScope scope(rt);
            zo::SceneObject* playerObj = nullptr;
            // A lambda, because the player may be built before or after the screen. Its links to
            // the screen and the database are set further down, when all of them exist in either
            // order.
            auto makePlayer = [&] {
                playerObj = rt.createObject("Playercore");
                health = playerObj->addComponent<Zo_HP>();
                health->bAbsResult = hp == 2;
                model = playerObj->addComponent<Zo_Qx_PlayerModelChange>();
                for (int i = 0; i < kSkins; ++i) {
                    auto* b = rt.createObject("Skin" + std::to_string(i + 1), playerObj);
                    bodies.push_back(b);
                    // The list index is the stored choice: entry 4 is the body of skin 5.
                    model->BodyModel.push_back(b);
                }
                barrier = rt.createObject("Barrier", playerObj);
                model->barrier = barrier;
                roots.push_back(playerObj);
            };
            // Creation order is also the order in roots, so this one switch moves the player ahead
            // of the screen both in the scene and in the wake() call.
            if (playerFirst) makePlayer();
            auto* dbObj = rt.createObject("Database");
            db = dbObj->addComponent<Zo_Qx_Database>();
            roots.push_back(dbObj);
            auto* screenObj = rt.createObject("SkinSystem");
            screen = screenObj->addComponent<Zo_Qx_ChangeSkinsystem>();
            view = rt.createObject("SkinScreen");
            screen->view = view;
            for (int i = 0; i < kSkins; ++i) {
                auto* cell = rt.createObject("Cell" + std::to_string(i + 1), view);
                auto* button = cell->addComponent<zo::UiButton>();
                auto* lock = rt.createObject("Lock", cell)->addComponent<zo::UiImage>();
                auto* mark = rt.createObject("Mark", view)->addComponent<zo::UiImage>();
                buttons.push_back(button);
                locks.push_back(lock);
                marks.push_back(mark);
                screen->ButtonEnable.push_back(button);
                screen->lockImage.push_back(lock);
                screen->selectImage.push_back(mark);
            }
            hiscore = rt.createObject("Best", view)->addComponent<zo::UiText>();
            plays = rt.createObject("Plays", view)->addComponent<zo::UiText>();
            // A text no screen would write, so that a "0" found later must have been put there by
            // the screen itself.
            hiscore->text = plays->text = "?";
            screen->Hiscore = hiscore;
            screen->playcount = plays;
            screen->DB = db;
            roots.push_back(screenObj);
            roots.push_back(view);
            if (!playerFirst) makePlayer();
            model->skin = screen;
            model->HP = health;
            model->DB = db;
        }
        rt.wake(roots);
    }

    // Looks at the lock's own active state and not at its parents'. The whole view is hidden until
    // ShowView(), and a check through the hierarchy would report no locks at all before then.
    std::vector<int> lockedSkins() const {
        std::vector<int> out;
        for (int i = 0; i < kSkins; ++i)
            if (locks[static_cast<std::size_t>(i)]->object().activeSelf()) out.push_back(i + 1);
        return out;
    }
    std::vector<int> selectableSkins() const {
        std::vector<int> out;
        for (int i = 0; i < kSkins; ++i)
            if (buttons[static_cast<std::size_t>(i)]->interactable) out.push_back(i + 1);
        return out;
    }
    // Returns every marked skin instead of the first, so that a marker left on after a change of
    // choice makes the comparison fail.
    std::vector<int> markedSkins() const {
        std::vector<int> out;
        for (int i = 0; i < kSkins; ++i)
            if (marks[static_cast<std::size_t>(i)]->object().activeSelf()) out.push_back(i + 1);
        return out;
    }
    // The bodies hang under the player and not under the view, so this works the same with the
    // screen open or closed.
    std::vector<int> wornSkins() const {
        std::vector<int> out;
        for (int i = 0; i < kSkins; ++i)
            if (bodies[static_cast<std::size_t>(i)]->activeSelf()) out.push_back(i + 1);
        return out;
    }
    // Counts lines that contain the text, not the number of times it occurs. It is a plain
    // substring match, so a search for "skinnum 2" would also find "skinnum 20".
    int logged(const std::string& part) {
        int n = 0;
        for (const auto& l : rt.log().kept()) n += l.text.find(part) != std::string::npos;
        return n;
    }

    MemorySettings& store;
    Runtime rt;
    Zo_Qx_Database* db = nullptr;
    Zo_Qx_ChangeSkinsystem* screen = nullptr;
    zo::SceneObject* view = nullptr;
    std::vector<zo::UiButton*> buttons;
    std::vector<zo::UiImage*> locks;
    std::vector<zo::UiImage*> marks;
    zo::UiText* hiscore = nullptr;
    zo::UiText* plays = nullptr;
    Zo_HP* health = nullptr;
    Zo_Qx_PlayerModelChange* model = nullptr;
    std::vector<zo::SceneObject*> bodies;
    zo::SceneObject* barrier = nullptr;
};

// Both ends are included, and a first number above the last gives an empty list.
std::vector<int> skinsFrom(int first, int last) {
    std::vector<int> out;
    for (int n = first; n <= last; ++n) out.push_back(n);
    return out;
}

TEST(SkinsScreen, OnAFreshStoreOnlySkin1IsChosableAndMarkedAndTheTextsShowZero) {
    MemorySettings store;
    SkinWorld w(store);
    EXPECT_FALSE(w.view->activeSelf()) << "hidden at creation";
    EXPECT_EQ(w.selectableSkins(), std::vector<int>{1});
    EXPECT_EQ(w.lockedSkins(), skinsFrom(2, 20));
    EXPECT_EQ(w.markedSkins(), std::vector<int>{1});
    EXPECT_EQ(w.hiscore->text, "0");
    EXPECT_EQ(w.plays->text, "0");
    EXPECT_EQ(w.wornSkins(), std::vector<int>{1});
}

// A flag of 2 or -1 leaves the skin locked here, although the milestone checker takes any non-zero
// flag as already earned.
TEST(SkinsScreen, OnlyAStoredFlagOfExactly1UnlocksASkin) {
    MemorySettings store;
    store.setInt(key(2), 2);
    store.setInt(key(3), 1);
    store.setInt(key(19), -1);
    store.setInt(key(20), 1);
    store.setInt("High", 1234);
    store.setInt("playcount", 17);
    SkinWorld w(store);
    EXPECT_EQ(w.selectableSkins(), (std::vector<int>{1, 3, 20}));
    std::vector<int> locked = skinsFrom(4, 19);
    // Completes the expected list as 2, 4, 5 and so on to 19. The 2 goes to the front because
    // lockedSkins() returns ascending numbers and the comparison depends on order.
    locked.insert(locked.begin(), 2);
    EXPECT_EQ(w.lockedSkins(), locked);
    EXPECT_EQ(w.hiscore->text, "1234");
    EXPECT_EQ(w.plays->text, "17");
}

// Choosing moves the marker and the stored value at once, but the body waits for ChangeBody() or a
// new scene. The argument 4 is an index, which is why skin 5 is expected everywhere.
TEST(SkinsScreen, ChoosingASkinStoresItAndTheScreenAndThePlayerShowItFromThen) {
    MemorySettings store;
    store.setInt(key(5), 1);
    {
        SkinWorld w(store);
        w.screen->ShowView();
        w.screen->setSkinNumber(4);
        EXPECT_EQ(store.getInt("skinnum", -1), 4);
        EXPECT_EQ(w.markedSkins(), std::vector<int>{5});
        EXPECT_EQ(w.wornSkins(), std::vector<int>{1}) << "the player picks its body at creation";
        w.model->ChangeBody();
        EXPECT_EQ(w.wornSkins(), std::vector<int>{5});
        w.screen->HideView();
        w.screen->ShowView();
        EXPECT_EQ(w.markedSkins(), std::vector<int>{5});
    }
    SkinWorld next(store);  // the next scene load
    EXPECT_EQ(next.screen->skinNumber, 4);
    EXPECT_EQ(next.wornSkins(), std::vector<int>{5});
    EXPECT_EQ(next.model->shownSkin(), 4);
}

TEST(SkinsScreen, ShowingTheScreenRebuildsItFromTheStore) {
    MemorySettings store;
    SkinWorld w(store);
    // Written straight to the store, past the screen, so the screen cannot know of it until it
    // reads the store again.
    store.setInt(key(7), 1);
    store.setInt("High", 3050);
    EXPECT_EQ(w.selectableSkins(), std::vector<int>{1}) << "not before it is shown again";
    w.screen->ShowView();
    EXPECT_TRUE(w.view->activeSelf());
    EXPECT_EQ(w.selectableSkins(), (std::vector<int>{1, 7}));
    EXPECT_EQ(w.hiscore->text, "3050");
    EXPECT_EQ(w.logged("Test"), 2) << "once at creation, once per showing";
    w.screen->HideView();
    EXPECT_FALSE(w.view->activeSelf());
}

TEST(SkinsScreen, TheStoredChoiceShowsOnThePlayerWhateverTheSceneOrder) {
    for (bool playerFirst : {false, true}) {
        MemorySettings store;
        // Index 6 selects skin 7 in both scene orders. If the player woke before the screen had
        // read the store, it would dress in something else.
        store.setInt("skinnum", 6);
        SkinWorld w(store, playerFirst);
        EXPECT_EQ(w.wornSkins(), std::vector<int>{7}) << (playerFirst ? "player first" : "screen first");
        EXPECT_EQ(w.markedSkins(), std::vector<int>{7});
    }
}

// Valid choices are 0 to 19, so -1 and 20 sit just outside, and the two integer limits catch a
// check that overflows. The log must mention the value once, although the screen and the player
// both use it and a frame runs afterwards.
TEST(SkinsScreen, AStoredChoiceOutsideTheSkinsShowsSkin1AndIsNoted) {
    for (int stored : {-1, 20, 57, INT_MIN, INT_MAX}) {
        MemorySettings store;
        store.setInt("skinnum", stored);
        SkinWorld w(store);
        w.rt.frame(kDt);
        EXPECT_EQ(w.screen->skinNumber, 0) << stored;
        EXPECT_EQ(w.markedSkins(), std::vector<int>{1}) << stored;
        EXPECT_EQ(w.wornSkins(), std::vector<int>{1}) << stored;
        EXPECT_EQ(w.logged("skinnum " + std::to_string(stored)), 1) << stored;
        EXPECT_EQ(store.getInt("skinnum", 0), stored) << "the store is not rewritten behind the player's back";
    }
}

TEST(SkinsScreen, AChoiceThatNamesNoSkinIsRefused) {
    MemorySettings store;
    store.setInt(key(3), 1);
    SkinWorld w(store);
    // Sets a choice other than the default first. A refusal that fell back to skin 1 would
    // otherwise look the same as one that kept the old choice.
    w.screen->setSkinNumber(2);
    for (int bad : {-1, 20, 99}) {
        w.screen->setSkinNumber(bad);
        EXPECT_EQ(store.getInt("skinnum", -1), 2) << bad;
        EXPECT_EQ(w.screen->skinNumber, 2) << bad;
        EXPECT_EQ(w.markedSkins(), std::vector<int>{3}) << bad;
    }
}

TEST(SkinsPlayer, TheBarrierShowsWhileHealthIsAbove1) {
    struct Case {
        int hp;
        bool shown;
    };
    MemorySettings store;
    SkinWorld w(store, false, 2);
    EXPECT_TRUE(w.barrier->activeSelf()) << "two points at the start";
    // The steps cover both directions, a rise from 2 to 3 that must leave the barrier on, and 0,
    // where it must be off. HP is written directly, and the barrier follows in the next frame.
    for (Case c : {Case{1, false}, Case{2, true}, Case{3, true}, Case{0, false}, Case{2, true}, Case{1, false}}) {
        w.health->HP = c.hp;
        w.rt.frame(kDt);
        EXPECT_EQ(w.barrier->activeSelf(), c.shown) << "HP " << c.hp;
    }
}

TEST(SkinsPlayer, ABodyListWithGapsOrNoReferencesAtAllDoesNotCrash) {
    MemorySettings store;
    store.setInt("skinnum", 3);
    Runtime rt(RuntimeOptions{.seed = 1, .settings = &store});
    zo::SceneObject *screenObj = nullptr, *playerObj = nullptr, *bare = nullptr;
    zo::SceneObject* only = nullptr;
    {
        Runtime::BuildScope scope(rt);
        screenObj = rt.createObject("SkinSystem");
        auto* screen = screenObj->addComponent<Zo_Qx_ChangeSkinsystem>();
        screen->lockImage.resize(20);    // all empty
        screen->ButtonEnable.resize(3);  // too short
        playerObj = rt.createObject("Playercore");
        auto* model = playerObj->addComponent<Zo_Qx_PlayerModelChange>();
        only = rt.createObject("Skin1", playerObj);
        // The stored choice 3 meets an empty entry, and the later choice 5 lies past the end of
        // the four. Both must fall back to the first body.
        model->BodyModel = {only, nullptr, nullptr, nullptr};  // skin 4 has no model
        model->skin = screen;
        bare = rt.createObject("Bare");
        bare->addComponent<Zo_Qx_ChangeSkinsystem>();
        bare->addComponent<Zo_Qx_PlayerModelChange>();
    }
    rt.wake({screenObj, playerObj, bare});
    for (int i = 0; i < 3; ++i) rt.frame(kDt);
    auto* screen = screenObj->getComponent<Zo_Qx_ChangeSkinsystem>();
    screen->ShowView();
    screen->setSkinNumber(5);
    screen->HideView();
    playerObj->getComponent<Zo_Qx_PlayerModelChange>()->ChangeBody();
    EXPECT_EQ(store.getInt("skinnum", 0), 3) << "no database: the choice is not stored";
    EXPECT_TRUE(only->activeSelf()) << "a choice without a model shows skin 1";
    // With neither a body list nor a screen the result is -1, which keeps "nothing shown" apart
    // from index 0, skin 1.
    EXPECT_EQ(bare->getComponent<Zo_Qx_PlayerModelChange>()->shownSkin(), -1);
}

// --- the main scene ---------------------------------------------------------------

// Online, so the continue button of the pause works.
struct OnlineDevice final : zo::Device {
    zo::PlatformKind platform() const override { return zo::PlatformKind::Other; }
    zo::Reachability reachability() const override { return zo::Reachability::ViaLocalAreaNetwork; }
    void vibrate(std::int64_t) override {}
};

// The real scene, loaded as the game loads it, worked through its buttons.
class SkinsMainScene : public ::testing::Test {
protected:
    // Called by the tests and not from SetUp(), so that a test can fill the store before the scene
    // reads it. A result that converts to true from loadSceneNow() counts as failure.
    void load() {
        rt = std::make_unique<Runtime>(
            RuntimeOptions{.seed = 3, .assets = ZO_ASSETS, .settings = &store, .device = &device});
        ASSERT_FALSE(rt->loadSceneNow("Main"));
    }
    // False covers a path that does not exist, an object without a button and a button that
    // refuses the click. A test that expects false therefore needs a path known to be right.
    bool click(const std::string& path) {
        zo::SceneObject* o = rt->findPath(path);
        auto* b = o ? o->getComponent<zo::UiButton>() : nullptr;
        return b && b->click();
    }
    void frames(int n) { test_support::frames(*rt, n, 1.0f / 60.0f); }
    // Looked up on each call, because "play again" reloads the scene and a pointer kept from
    // before would belong to the old one.
    Zo_HP* health() { return rt->find("Playercore")->getComponent<Zo_HP>(); }
    Zo_Qx_PlayerModelChange* model() { return rt->find("Playercore")->getComponent<Zo_Qx_PlayerModelChange>(); }

    // The runtime holds pointers to the store and the device. Members are destroyed in reverse
    // order, so keeping these two above rt makes them outlive it.
    MemorySettings store;
    OnlineDevice device;
    std::unique_ptr<Runtime> rt;
};

TEST_F(SkinsMainScene, EveryStartCountsOnePlayAndResumingDoesNot) {
    load();
    frames(2);
    ASSERT_TRUE(click("Canvas/StartButton"));
    frames(30);
    EXPECT_EQ(store.getInt("playcount", 0), 1);
    EXPECT_FALSE(click("Canvas/StartButton")) << "the start button goes with the start";

    ASSERT_TRUE(click("Canvas/PauseButton"));
    frames(5);
    ASSERT_TRUE(click("Canvas/ContinueUI/ContinueButton"));
    frames(5);
    EXPECT_EQ(store.getInt("playcount", 0), 1) << "a resume is not a play";

    // Ends the run by setting health directly, with no need to steer the runner into something.
    // The frames that follow let the game notice and open the game-over view.
    health()->HP = 0;  // game over
    frames(2);
    ASSERT_TRUE(click("Canvas/GameOverView/PlayAgainButton"));
    frames(2);
    // One load from the test and one from the button, which shows that the scene was really
    // reloaded before the count is compared.
    ASSERT_EQ(rt->sceneLoads(), 2u);
    EXPECT_EQ(store.getInt("playcount", 0), 1) << "play again only reloads; the start of the new run counts";
    ASSERT_TRUE(click("Canvas/StartButton"));
    frames(2);
    EXPECT_EQ(store.getInt("playcount", 0), 2);
}

// Stored at 29, one below the threshold, so the start click brings the count to 30 and the checker
// sees it within the next two frames.
TEST_F(SkinsMainScene, TheThirtiethStartUnlocksSkin19) {
    store.setInt("playcount", 29);
    load();
    frames(2);
    EXPECT_EQ(store.getInt(key(19), 0), 0);
    ASSERT_TRUE(click("Canvas/StartButton"));
    frames(2);
    EXPECT_EQ(store.getInt("playcount", 0), 30);
    EXPECT_EQ(store.getInt(key(19), 0), 1);
    EXPECT_FALSE(rt->findPath("Canvas/SkinPopup")->activeSelf()) << "skin 19 comes without a popup";
}

TEST_F(SkinsMainScene, TheSkinScreenOpensFromTheStartUiAndDressesThePlayer) {
    store.setInt(key(9), 1);
    // Index 8 is skin 9, so the body is Skin09 and the marker Mark09 below. Skins 1 and 9 are the
    // ones that can be clicked.
    store.setInt("skinnum", 8);
    load();
    frames(2);
    EXPECT_EQ(model()->shownSkin(), 8);
    zo::SceneObject* body = rt->findPath("Playercore/Body");
    auto* anime = rt->find("Playercore")->getComponent<Zo_Qx_Anime>();
    ASSERT_TRUE(anime && anime->animeteor) << "the runner still has an animator to bob";
    EXPECT_EQ(&anime->animeteor->object(), body);
    EXPECT_TRUE(rt->findPath("Playercore/Body/Skin09")->activeInHierarchy());
    EXPECT_FALSE(rt->findPath("Playercore/Barrier")->activeInHierarchy()) << "a run without the bonus starts with one point";

    zo::SceneObject* screen = rt->findPath("Canvas/SkinScreen");
    EXPECT_FALSE(screen->activeSelf());
    ASSERT_TRUE(click("Canvas/StartButton/SkinButton"));
    EXPECT_TRUE(screen->activeSelf());
    EXPECT_TRUE(rt->findPath("Canvas/SkinScreen/Grid/Mark09")->activeSelf());
    EXPECT_FALSE(click("Canvas/SkinScreen/Grid/Skin03")) << "locked";
    ASSERT_TRUE(click("Canvas/SkinScreen/Grid/Skin01"));
    EXPECT_EQ(store.getInt("skinnum", -1), 0);
    EXPECT_EQ(model()->shownSkin(), 0) << "the player changes at once";
    ASSERT_TRUE(click("Canvas/SkinScreen/CloseButton"));
    EXPECT_FALSE(screen->activeSelf());

    // Opened again so that the start happens with the screen showing. The skin button is a child
    // of the start button and disappears with it, which is why it is checked through the
    // hierarchy.
    ASSERT_TRUE(click("Canvas/StartButton/SkinButton"));
    ASSERT_TRUE(click("Canvas/StartButton"));  // starting closes the screen
    frames(2);
    EXPECT_FALSE(screen->activeSelf());
    EXPECT_FALSE(rt->findPath("Canvas/StartButton/SkinButton")->activeInHierarchy()) << "no skin changes during a run";

    // Every skin has its own body model under the animated body, all but one hidden.
    int shown = 0;
    for (int i = 1; i <= kSkins; ++i) {
        char name[32];
        // The scene pads its names to two digits, Skin01 to Skin20, unlike the small world above
        // with its Skin1.
        std::snprintf(name, sizeof name, "Playercore/Body/Skin%02d", i);
        zo::SceneObject* skin = rt->findPath(name);
        ASSERT_TRUE(skin) << name;
        EXPECT_FALSE(skin->getComponentInChildren<zo::MeshRenderer>() == nullptr) << name;
        shown += skin->activeSelf();
    }
    EXPECT_EQ(shown, 1);
}

// --- the program, across a restart ---------------------------------------------------

namespace fs = std::filesystem;

using test_support::slurp;

// Runs zo-game headless; returns its exit code and standard output.
int runGame(const std::vector<std::string>& args, const fs::path& out) {
    pid_t pid = fork();
    if (pid == 0) {
        // execv() wants writable char pointers, so the arguments are copied and argv points into
        // the copies. They must not change or go away before the call, and the list has to end
        // with a null pointer.
        std::vector<std::string> copy = args;
        std::string bin = ZO_GAME_BINARY;
        std::vector<char*> argv{bin.data()};
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        // Redirected in the child, after the fork, so the test program keeps its own output.
        freopen(out.c_str(), "w", stdout);
        freopen("/dev/null", "w", stderr);
        unsetenv("DISPLAY");
        execv(argv[0], argv.data());
        // Reached only if execv() failed. _exit() leaves without running the exit handlers or
        // flushing the buffers the child inherited from the test program; 127 is what a shell
        // reports for a command it cannot run.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A program ended by a signal gives 128 plus the signal number, as in a shell: a segmentation
    // fault, signal 11, becomes 139 and cannot pass for success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string valueOf(const std::string& out, const std::string& name) {
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        // A report line is two spaces, the name, at least two spaces and the value. For "  player
        // skin  2" the search for the value starts at 11 + 2 = 13 and finds "2" at 15. The spaces
        // required after the name keep a longer name with the same beginning from matching.
        if (line.rfind("  " + name + "  ", 0) != 0) continue;
        const auto v = line.find_first_not_of(' ', name.size() + 2);
        return v == std::string::npos ? "" : line.substr(v);
    }
    // A missing line gives a text no value would equal, so the failed comparison names the line
    // that was not found.
    return "(no line " + name + ")";
}

TEST(SkinsProgram, AScoreOf100UnlocksSkin2AndItsChoiceIsWornAfterARestart) {
    // The process number keeps test programs running at the same time out of each other's folders.
    const fs::path dir = fs::temp_directory_path() / ("zo-skins-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // A copy of the game whose scene starts at a score of 100.
    fs::copy(ZO_ASSETS, dir / "assets", fs::copy_options::recursive);
    std::string scene = slurp(fs::path(ZO_ASSETS) / "scenes" / "Main.json");
    const std::string from = "\"NowTime\": 0.0";
    ASSERT_NE(scene.find(from), std::string::npos);
    scene.replace(scene.find(from), from.size(), "\"NowTime\": 100.0");
    // The unnamed stream is closed at the end of the statement, so the file is complete on disk
    // before the game is started. The same holds for the script below.
    std::ofstream(dir / "assets" / "scenes" / "Scored.json") << scene;
    // Open the screen, choose skin 2, try locked skin 3, close.
    std::ofstream(dir / "choose.txt") << "10 click Canvas/StartButton/SkinButton\n"
                                         "12 click Canvas/SkinScreen/Grid/Skin02\n"
                                         "14 click Canvas/SkinScreen/Grid/Skin03\n"
                                         "16 click Canvas/SkinScreen/CloseButton\n";
    const std::string data = (dir / "data").string();
    // The score of 100 unlocks skin 2 in the first frames, before the script opens the screen at
    // frame 10 and the screen reads the flags. Thirty frames leave room for the last click at
    // frame 16.
    int code = runGame({"--headless", "--data-dir", data, "--assets", (dir / "assets").string(), "--scene", "Scored",
                        "--frames", "30", "--input", (dir / "choose.txt").string()},
                       dir / "first.txt");
    const std::string first = slurp(dir / "first.txt");
    ASSERT_EQ(code, 0) << first;
    EXPECT_EQ(valueOf(first, "input script problems"), "0") << first;
    // The report counts skins from 1 while the store counts from 0, so the same choice reads 2
    // here and 1 in skinnum below.
    EXPECT_EQ(valueOf(first, "player skin"), "2") << "chosen on the screen, worn at once";
    {
        // Opened in a block of its own, so this connection is closed before the second run uses
        // the same file.
        zo::engine::SqliteSettings stored(dir / "data" / "settings.db", nullptr);
        EXPECT_EQ(stored.getInt(key(2), 0), 1);
        EXPECT_EQ(stored.getInt(key(3), 0), 0);
        EXPECT_EQ(stored.getInt("skinnum", -1), 1) << "skin 2 chosen, locked skin 3 refused";
    }

    // The plain assets and no script this time, with the same data folder: skin 2 can only come
    // from what the first run stored.
    code = runGame({"--headless", "--data-dir", data, "--assets", ZO_ASSETS, "--frames", "3"}, dir / "second.txt");
    const std::string second = slurp(dir / "second.txt");
    ASSERT_EQ(code, 0) << second;
    EXPECT_EQ(valueOf(second, "player skin"), "2") << second;
    fs::remove_all(dir);
}

}  // namespace
