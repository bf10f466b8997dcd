// ReplayTest.cpp - replays without a window: the front end's writes into
// Input become lines that make the same writes again, the header's lines
// and refusals, a replay playing on its recorded store, and the kept
// replays turning over.
#include "support/Game.h"

#include "app/Loop.h"
#include "app/Replay.h"
#include "app/ScriptedInput.h"
#include "app/Session.h"
#include "engine/Runtime.h"
#include "engine/SqliteSettings.h"
#include "engine/UiLayout.h"
#include "support/TestDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/wait.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace zo;
using test_support::Result;
using test_support::slurp;

namespace {

// Gives each test a directory of its own and removes it afterwards, so stores and replays left by
// one test can't reach another.
class ReplayFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test_support::freshTestDir("zo-replay-");
    }
    void TearDown() override { fs::remove_all(dir); }
    // Written in binary so the line ends stay as the test spelled them. An existing file of that
    // name is overwritten, which lets a loop reuse "x.replay".
    fs::path file(const std::string& name, const std::string& text) {
        const fs::path p = dir / name;
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    fs::path dir;
};

// Everything a frame's Input shows the game, as one string to compare.
std::string stateOf(const Input& in) {
    std::ostringstream s;
    // Nine significant digits tell any two different floats apart, so equal text means equal
    // positions. The default six would hide small losses in a number such as 1000/3.
    s.precision(9);
    s << "mouse " << in.mousePosition().x << "," << in.mousePosition().y;
    // Held, pressed and released are written separately, because a tap inside one frame can't be
    // told from no tap by the held state alone.
    for (int b = 0; b < 3; ++b) s << " b" << b << in.mouseButton(b) << in.mouseButtonDown(b) << in.mouseButtonUp(b);
    // Left, Return and PadStart are the keys frontEndFrame uses; Right is never touched there and
    // shows a key that should stay quiet.
    for (const char* k : {"Left", "Right", "Return", "PadStart"}) s << " " << k << in.key(k) << in.keyDown(k) << in.keyUp(k);
    for (const Touch& t : in.touches())
        s << " touch" << t.id << ":" << static_cast<int>(t.phase) << "@" << t.position.x << "," << t.position.y;
    for (const PointerEvent& e : in.pointerEvents())
        s << " ev" << static_cast<int>(e.kind) << "/" << e.pointer << "@" << e.position.x << "," << e.position.y;
    return s.str();
}

// What a front end might write in four frames: a tap within one frame, a
// key down and up within one frame, two fingers, the mouse a finger plays,
// a focus loss, and positions that are no round numbers.
void frontEndFrame(engine::InputState& in, int frame) {
    switch (frame) {
        case 0:
            // A third of a thousand has no finite decimal form, so it comes back equal only if the
            // line carries enough digits.
            in.setMousePosition({123.456f, 1000.0f / 3.0f});
            in.setMouseButton(0, true);
            in.setMouseButton(0, false);
            in.setKey("Left", true);
            in.setKey("Return", true);
            in.setKey("Return", false);
            break;
        case 1:
            in.touchDown(1, {10.1f, 20.2f});
            in.touchDown(2, {700.0f, 0.5f});
            in.touchMove(1, {11.0f, 21.0f});
            // The false marks the mouse as played by a finger, as it does on the button calls
            // below; the mark has to survive into the line.
            in.setMousePosition({11.0f, 21.0f}, false);
            in.setMouseButton(0, true, false);
            in.setKey("PadStart", true);
            break;
        case 2:
            in.touchUp(2, {701.0f, 0.25f});
            in.setKey("Left", false);
            // Finger 2 is lifted before the cancel and finger 1 a frame after it, so the replay
            // has to repeat a lift that follows a cancel too.
            in.cancelPointers();
            in.setMouseButton(0, false, false);
            in.setKey("PadStart", false);
            break;
        default:
            in.touchUp(1, {12.0f, 22.0f});
            in.setMouseButton(2, true);
            break;
    }
}

TEST_F(ReplayFiles, TheFrontEndsWritesBecomeLinesThatMakeTheSameInputAgain) {
    engine::RuntimeOptions ro;
    ro.assets = ZO_ASSETS;
    engine::Runtime recorded(ro);
    std::vector<std::string> states;
    // The header has to come before any frame's line. The parser takes "game 0" here; a version
    // that doesn't match is refused when the game opens the replay, as a later test shows.
    std::string lines = "replay 1\ngame 0\n";
    std::vector<InputChange> journal;
    for (int f = 0; f < 4; ++f) {
        engine::InputState& in = recorded.inputState();
        // The frame begins before the journal is attached, and the replay loop begins its frames
        // itself, so the journal needs to hold just what frontEndFrame writes.
        in.beginFrame();
        // The lines carry the frame number given below, so changes left over from the last frame
        // would be written again under this one.
        journal.clear();
        in.setJournal(&journal);
        frontEndFrame(in, f);
        in.setJournal(nullptr);
        app::appendInputLines(&lines, static_cast<std::uint64_t>(f), journal);
        // Taken after the frame's writes and before the next beginFrame, the same point at which
        // the replayed input is compared.
        states.push_back(stateOf(in));
    }
    app::Script script;
    std::string error;
    ASSERT_TRUE(app::parseScript(lines, "game.replay", &script, &error)) << error << "\n" << lines;
    ASSERT_TRUE(script.replay);
    app::ScriptPlayer player(std::move(script));
    // A second runtime from the same options, so the two differ in nothing but who writes their
    // input.
    engine::Runtime replayed(ro);
    for (int f = 0; f < 4; ++f) {
        replayed.inputState().beginFrame();
        player.apply(replayed, static_cast<std::uint64_t>(f));
        EXPECT_EQ(stateOf(replayed.inputState()), states[static_cast<std::size_t>(f)]) << "frame " << f << "\n" << lines;
    }
    EXPECT_EQ(player.failures(), 0);
    EXPECT_NE(lines.find(" touch\n"), std::string::npos) << "the mouse a finger plays is marked";
}

TEST_F(ReplayFiles, TheHeaderReadsBackAsWrittenAndStepsAndScreensFollowTheFrames) {
    app::ReplayHeader h;
    h.format = app::kReplayFormat;
    h.game = app::gameVersion();
    h.recorded = "2026-12-25T01:02:03Z";
    h.scene = "Gate";
    // The largest 64-bit unsigned value: reading it as signed or through a double would not give
    // it back.
    h.seed = 18446744073709551615ull;
    h.platform = "android";
    h.offline = true;
    h.autopilot = "careless";
    h.autopilotRewards = true;
    h.adsCloseThemselves = false;
    // The largest 32-bit integer, a negative and a zero; the zero shows that a setting is written
    // even when its value looks like a default.
    h.settings = {{"High", 2147483647}, {"Level", -5}, {"playcount", 0}};
    const float odd = 0.0174923f;
    // A dt or screen line holds until the next one: frames 0 to 4 step by 1/60, frames 5 to 7 by
    // the odd value, and the screen changes at frame 7.
    const std::string text = app::replayHeaderText(h) + "0 dt " + app::exactFloat(1.0f / 60.0f) + "\n0 screen 720 1280\n" +
                             "5 dt " + app::exactFloat(odd) + "\n7 screen 1080 1920\n9 end score 12.00\n";
    app::Script s;
    std::string error;
    ASSERT_TRUE(app::parseScript(text, "x.replay", &s, &error)) << error;
    ASSERT_TRUE(s.replay);
    // This refers into s, so the checks through r have to stay above the move of s into the
    // player.
    const app::ReplayHeader& r = *s.replay;
    EXPECT_EQ(r.game, h.game);
    EXPECT_EQ(r.recorded, h.recorded);
    EXPECT_EQ(r.scene, "Gate");
    EXPECT_EQ(r.seed, h.seed);
    EXPECT_EQ(r.platform, "android");
    EXPECT_TRUE(r.offline);
    // The header above never sets debugKeys, so this checks that a flag left out reads back as
    // off.
    EXPECT_FALSE(r.debugKeys);
    EXPECT_EQ(r.autopilot, "careless");
    EXPECT_TRUE(r.autopilotRewards);
    EXPECT_FALSE(r.adsCloseThemselves);
    EXPECT_EQ(r.settings, h.settings);
    EXPECT_EQ(s.end, 9u);
    // The score is kept as text, so its trailing zeros come back too.
    EXPECT_EQ(s.endScore, "12.00");
    app::ScriptPlayer p(std::move(s));
    const float want[] = {1.0f / 60.0f, 1.0f / 60.0f, 1.0f / 60.0f, 1.0f / 60.0f, 1.0f / 60.0f, odd, odd, odd};
    for (std::uint64_t f = 0; f < 8; ++f) {
        ASSERT_TRUE(p.stepOf(f)) << f;
        EXPECT_EQ(*p.stepOf(f), want[f]) << "frame " << f << ": the step reads back to the same bits";
        EXPECT_EQ(p.screenOf(f)->width, f < 7 ? 720 : 1080) << f;
    }
}

TEST_F(ReplayFiles, BadReplayLinesAreRefusedWithTheirLineAndWhy) {
    struct Case {
        const char* text;
        const char* says;
    } cases[] = {
        {"replay 2\n", "x.replay:1: a replay of format 2; this game reads format 1"},
        {"seed 4\n0 keydown A\n", "x.replay:1: a replay starts with \"replay N\" before its other header lines"},
        {"replay 1\n0 keydown A\nseed 4\n", "x.replay:3: header line \"seed\" after the first frame's line"},
        {"replay 1\nplatform amiga\n", "x.replay:2: platform \"amiga\" not in {android,ios,windows,other}"},
        {"replay 1\nsetting High 1e3\n", "x.replay:2: expected \"setting KEY VALUE\", VALUE a 32-bit integer"},
        {"replay 1\nsetting High 2147483648\n", "x.replay:2: expected \"setting KEY VALUE\", VALUE a 32-bit integer"},
        {"replay 1\nautopilot sometimes\n", "x.replay:2: expected autopilot careful or careless"},
        {"replay 1\noffline yes\n", "x.replay:2: offline takes no value"},
        {"0 dt 2\n", "x.replay:1: expected \"dt SECONDS\", from 0 to 1"},
        {"0 dt -0.01\n", "x.replay:1: expected \"dt SECONDS\", from 0 to 1"},
        {"3 dt 0.01\n3 dt 0.02\n", "x.replay:2: dt lines go in frame order, one a frame"},
        {"0 screen 720\n", "x.replay:1: expected \"screen WIDTH HEIGHT\" in pixels, 1 to 16384"},
        {"0 screen 0 1280\n", "x.replay:1: expected \"screen WIDTH HEIGHT\" in pixels, 1 to 16384"},
        {"9 end\n10 end\n", "x.replay:2: a second end line"},
        {"9 end points 3\n", "x.replay:1: expected \"end\" or \"end score S\""},
        {"1 mousedown 0 5 5 finger\n", "x.replay:1: mousedown takes an id, x and y"},
        {"1 cancel now\n", "x.replay:1: cancel takes nothing"},
    };
    for (const Case& c : cases) {
        app::Script s;
        std::string error;
        EXPECT_FALSE(app::parseScript(c.text, "x.replay", &s, &error)) << c.text;
        // rfind with position 0 matches at the start only, so the message must begin with the
        // expected text but may go on after it.
        EXPECT_EQ(error.rfind(c.says, 0), 0u) << c.text << " -> " << error;
    }
}

// A replay's header as the game writes it, with these lines changed.
std::string headerWith(const std::string& game, const std::string& scene, const std::string& more = "") {
    // The extra text goes last, so it can begin with more header lines and go on to the frames'
    // lines, the order the parser asks for.
    return "replay 1\ngame " + game + "\nscene " + scene + "\nseed 3\nads self\n" + more;
}

TEST_F(ReplayFiles, AReplayThatDoesNotFitThisGameIsRefusedWithOneLineAndExitTwo) {
    // A format problem is found while parsing and names its line. A wrong version or scene
    // concerns the replay as a whole, so those messages give the file name alone.
    struct Case {
        std::string text;
        std::string says;
    } cases[] = {
        {"replay 7\n", "x.replay:1: a replay of format 7; this game reads format 1"},
        {headerWith("0.0.9", "Main"), "x.replay: a replay of zo-game 0.0.9; this is zo-game " + std::string(app::gameVersion())},
        {headerWith(app::gameVersion(), "Bonus"), "x.replay: its scene \"Bonus\" is not among this game's scenes"},
        {headerWith(app::gameVersion(), "../Main"), "x.replay: scene: "},
    };
    for (const Case& c : cases) {
        const fs::path replay = file("x.replay", c.text);
        const Result r = test_support::runGame(dir, {"--headless", "--data-dir", (dir / "data").string(), "--assets",
                                                     ZO_ASSETS, "--input", replay.string()});
        EXPECT_EQ(r.code, 2) << c.text << r.err;
        // One newline in the whole of stderr means one line of message, with no usage text or
        // second error after it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(ReplayFiles, AReplayPlaysOnItsRecordedStoreTakesItsSeedAndStoresNothing) {
    // A start tap at frame 3 (the start button's middle on the 720x1280 screen).
    app::Options o;
    o.assets = ZO_ASSETS;
    // The probe gets a data directory of its own, so it can't create the settings.db whose absence
    // in "data" is checked at the end.
    o.dataDir = (dir / "probe").string();
    std::string error;
    auto probe = app::Session::open(o, "zo-game", &error);
    ASSERT_TRUE(probe) << error;
    app::NoFrontEnd headless;
    // One frame is run before the layout is built from the probe's objects.
    app::Loop(*probe, headless, 1).frame();
    engine::UiLayout layout;
    // The size must match the replay's screen line, or the tap would be worked out for a different
    // layout and could miss the button.
    layout.build(probe->runtime().objects(), {720.0f, 1280.0f});
    const int at = layout.find(probe->runtime().findPath("Canvas/StartButton"));
    ASSERT_GE(at, 0);
    const glm::vec2 c = layout.elements()[static_cast<std::size_t>(at)].box.centre();
    // Written so that it reads back to the same float, which keeps the tap at the button's exact
    // middle.
    const std::string xy = app::exactFloat(c.x) + " " + app::exactFloat(c.y);
    // The finger goes down in frame 3 and up in frame 4, and the summary below gives frame 4 for
    // the start: the lift is what starts the run.
    const fs::path replay =
        file("x.replay", headerWith(app::gameVersion(), "Main", "seed 77\nsetting High 4321\nsetting SkinUnlock3 1\n") +
                             "0 dt 0.02\n0 screen 720 1280\n3 touchdown 0 " + xy + "\n4 touchup 0 " + xy + "\n40 end\n");
    const Result r = test_support::runGame(dir, {"--headless", "--data-dir", (dir / "data").string(), "--assets",
                                                 ZO_ASSETS, "--input", replay.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    // Finds a summary line made of two spaces, the key, at least two spaces and the value. The
    // spaces after the key keep it from matching a longer label. For "seed" the search for the
    // value starts at index 6, just past the key, and skips the padding.
    auto value = [&](const std::string& key) {
        std::istringstream in(r.out);
        for (std::string l; std::getline(in, l);)
            if (l.rfind("  " + key + "  ", 0) == 0) return l.substr(l.find_first_not_of(' ', key.size() + 2));
        return std::string("(none)");
    };
    EXPECT_EQ(value("seed"), "77");
    // No length is given on the command line, so 40 can come only from the replay.
    EXPECT_EQ(value("frames"), "40") << "the end line sets the length";
    EXPECT_EQ(value("simulated seconds"), "0.80") << "40 steps of 0.02 s";
    EXPECT_EQ(value("run flag went true"), "yes, at frame 4") << "the tap at the start button";
    EXPECT_EQ(value("stored high score"), "4321");
    EXPECT_EQ(value("high score text"), "\"4321\"");
    EXPECT_EQ(r.out.find("input script problems"), std::string::npos) << "a replay's summary is its game's";
    EXPECT_FALSE(fs::exists(dir / "data" / "settings.db")) << "watching a game stores no progress";
}

TEST_F(ReplayFiles, TheNewestTenGamesAreKeptTheOldestGoAndTheListSurvivesARestart) {
    app::Options o;
    o.assets = ZO_ASSETS;
    o.dataDir = (dir / "data").string();
    o.keepReplays = true;
    const fs::path folder = dir / "data" / "replays";
    // Made by hand before the first session opens, because the error replay has to be there
    // already when the games start.
    fs::create_directories(folder);
    // A game kept for an error stays whatever comes after it.
    std::ofstream(folder / "20200101-000000.000-error.replay") << headerWith(app::gameVersion(), "Main") << "0 dt 0.5\n";
    std::vector<std::string> made;
    for (int game = 0; game < 12; ++game) {
        std::string error;
        auto s = app::Session::open(o, "zo-game", &error);
        ASSERT_TRUE(s) << error;
        ASSERT_FALSE(s->keptReplay().empty());
        // Names are kept in the order played, so made[0] is the oldest game and made[11] the
        // newest.
        made.push_back(fs::path(s->keptReplay()).filename().string());
        app::NoFrontEnd headless;
        // Each game is one frame longer than the last, so a listed length tells which game it
        // belongs to: the twelfth runs 30 + 11 = 41 frames.
        app::Loop loop(*s, headless, 30 + game);
        while (loop.frame()) {
        }
        s->close();
    }
    std::vector<std::string> plain;
    // The folder also holds the logs, so the extension picks out the replays. Directory order is
    // unspecified, hence the sort on both sides before comparing.
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".replay") plain.push_back(e.path().filename().string());
    std::sort(plain.begin(), plain.end());
    // Twelve games less the ten kept leaves made[0] and made[1] to go. The error replay is older
    // than all of them and stays, without taking one of the ten places.
    std::vector<std::string> want(made.begin() + 2, made.end());
    want.push_back("20200101-000000.000-error.replay");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(plain, want) << "the two oldest games went";
    EXPECT_FALSE(fs::exists(folder / fs::path(made[0]).replace_extension(".log"))) << "with their logs";
    EXPECT_TRUE(fs::exists(folder / fs::path(made[11]).replace_extension(".log")));

    // Another run of the program lists them, newest first.
    const Result r = test_support::runGame(dir, {"--list-replays", "--data-dir", (dir / "data").string()});
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream lines(r.out);
    std::vector<std::string> listed;
    for (std::string l; std::getline(lines, l);) listed.push_back(l);
    // Ten plain games and the error replay.
    ASSERT_EQ(listed.size(), 11u) << r.out;
    EXPECT_NE(listed[0].find(made[11]), std::string::npos) << r.out;
    EXPECT_NE(listed[0].find("  Main  score 0.00  0:01 (41 frames)  "), std::string::npos) << listed[0];
    // Newest first puts made[11] at 0 and the oldest kept game, made[2], at 9. The replay named
    // for 2020 comes last, and having no end line it is listed as unfinished.
    EXPECT_NE(listed[9].find(made[2]), std::string::npos) << r.out;
    EXPECT_NE(listed[10].find("error  unfinished"), std::string::npos) << listed[10];
}

TEST_F(ReplayFiles, ACrashKeepsTheReplayUpToTheFrameThatCrashedWithItsLogAndSaysWhere) {
    const fs::path folder = dir / "data" / "replays";
    const fs::path errFile = dir / "stderr";
    // The crash has to end a process, so a child plays the game and the parent looks at what it
    // left behind.
    const pid_t pid = fork();
    if (pid == 0) {
        // The child's stderr goes to a file the parent can read. The exit codes 126 and 125 tell a
        // failed redirect from a session that didn't open, and the parent prints them if no signal
        // came.
        if (!freopen(errFile.c_str(), "w", stderr)) _exit(126);
        app::Options o;
        o.assets = ZO_ASSETS;
        o.dataDir = (dir / "data").string();
        o.keepReplays = true;
        std::string error;
        auto s = app::Session::open(o, "zo-game", &error);
        if (!s) _exit(125);
        // The player holds Right over frame 19 and lets go in frame 20.
        app::NoFrontEnd headless;
        // 21 frames, numbered 0 to 20, so the last one played is the one in which the key is let
        // go.
        app::Loop loop(*s, headless, 21);
        loop.setInputHook([](engine::InputState& in, std::uint64_t f) {
            // Nothing is written before frame 19; there f == 19 is true and presses the key, and
            // in frame 20 it is false and releases it.
            if (f >= 19) in.setKey("Right", f == 19);
        });
        while (loop.frame()) {
        }
        // frame 20 ran: its input is on disk before it runs
        std::raise(SIGSEGV);
        // Reached only if the signal did not end the process. _exit leaves at once, so the child
        // never goes on to run the parent's remaining tests.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status) << ": " << slurp(errFile);
    // The game reports the crash and still dies of the signal, so whoever started it sees a crash
    // and not an ordinary exit.
    EXPECT_EQ(WTERMSIG(status), SIGSEGV) << "the signal ends the game as it would have";
    const auto list = app::keptReplays(folder);
    ASSERT_EQ(list.size(), 1u);
    const fs::path replay = list[0].path;
    EXPECT_TRUE(list[0].error);
    // The session was never closed, so the replay counts as unfinished as well as kept for an
    // error.
    EXPECT_FALSE(list[0].finished);
    const fs::path log = fs::path(replay).replace_extension(".log");
    EXPECT_TRUE(fs::exists(log));
    // The whole of stderr is compared, so this one line must be all that the child wrote.
    EXPECT_EQ(slurp(errFile), "zo-game: crashed; the replay is kept as " + replay.string() + " and the log as " +
                                  log.string() + "\n");
    const std::string text = slurp(replay);
    // The three lines must follow each other directly: the input of the last frame is there, and
    // the crash mark comes straight after it.
    EXPECT_NE(text.find("19 keydown Right\n20 keyup Right\n# the game crashed here\n"), std::string::npos) << text;
}

}  // namespace
