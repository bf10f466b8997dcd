// DesktopReplayTest.cpp - a game played in a real window with SDL events
// (mouse, keys, a finger, a gamepad) and wall-clock frames, recorded, and
// played again by the program headless and in a window; a game that logs an
// error keeps its replay and log; a replay exported as pictures.
#include "support/Game.h"

#include "app/Replay.h"
#include "app/Windowed.h"
#include "core/Zo_StartButton.h"
#include "engine/Runtime.h"
#include "support/TestDir.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace zo;
using test_support::Result;
using test_support::slurp;

namespace {

// Scene paths as findPath takes them; screenCentreOf turns them into points through the window's
// layout, so the tests hold no fixed button positions.
constexpr const char* kStartButton = "Canvas/StartButton";
constexpr const char* kLeftButton = "Canvas/LeftButton";
constexpr const char* kRightButton = "Canvas/RightButton";

// Shared ground for the tests: a folder of their own, an offscreen game and helpers that queue SDL
// events. Queued events have no effect until frames() runs the game, so the order of events and
// frames in a test is the timing of the input.
class DesktopReplay : public ::testing::Test {
protected:
    void SetUp() override {
        const char* d = std::getenv("DISPLAY");
        // The skip leaves SetUp at once, with dir still empty. TearDown runs all the same, which
        // is why it checks dir before removing anything.
        if (!d) GTEST_SKIP() << "no display";
        display = d;
        dir = test_support::freshTestDir("zo-desktop-replay-");
    }
    void TearDown() override {
        // The game is closed first because its data folder, and in one test its recording, lie
        // inside dir.
        game.reset();
        if (!dir.empty()) fs::remove_all(dir);
    }
    // A player's game: frames advance by the wall clock, as in the window.
    void open(const std::function<void(app::Options&)>& tune) {
        app::Options o;
        o.assets = ZO_ASSETS;
        o.dataDir = (dir / "data").string();
        // The tuning comes after the defaults, so a test can replace them, as the error test does
        // with the assets folder.
        tune(o);
        desktop::WindowConfig c;
        c.offscreen = true;
        std::string error;
        game = app::WindowedGame::open(o, "zo-game", c, &error);
        ASSERT_TRUE(game) << error;
        game->session().warnTo(&warnings);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) ASSERT_TRUE(game->frame());
    }
    glm::vec2 screenCentreOf(const char* path) {
        SceneObject* o = game->runtime().findPath(path);
        // find gives an index into the layout's elements, and a negative one means the object has
        // no place on the screen. That is reported as a failure, and (-1, -1) is returned in place
        // of a point.
        const int i = o ? game->window().layout().find(o) : -1;
        EXPECT_GE(i, 0) << path << " is not laid out";
        return i >= 0 ? game->window().layout().elements()[static_cast<std::size_t>(i)].box.centre() : glm::vec2(-1.0f);
    }
    // Mouse events carry window coordinates, so the point is converted here. Fingers are given in
    // screen pixels and use screenCentreOf directly.
    glm::vec2 centreOf(const char* path) { return game->window().toWindow(screenCentreOf(path)); }
    // SDL_PushEvent copies the event into the queue, so the callers' local events may go out of
    // scope. It returns 1 only when the event was queued: 0 means it was filtered out and a
    // negative value is an error.
    void push(SDL_Event& e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    // SDL_Event is a union, so only the member that belongs to the event type may be filled in:
    // motion for a move, button for a press or release.
    void mouse(Uint32 type, glm::vec2 at) {
        SDL_Event e{};
        if (type == SDL_MOUSEMOTION) {
            e.motion.type = type;
            e.motion.windowID = game->window().windowId();
            e.motion.state = SDL_BUTTON_LMASK;
            e.motion.x = static_cast<Sint32>(at.x);
            e.motion.y = static_cast<Sint32>(at.y);
        } else {
            e.button.type = type;
            e.button.windowID = game->window().windowId();
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = static_cast<Sint32>(at.x);
            e.button.y = static_cast<Sint32>(at.y);
        }
        push(e);
    }
    void key(Uint32 type, SDL_Keycode k) {
        SDL_Event e{};
        e.key.type = type;
        e.key.windowID = game->window().windowId();
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = k;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(k);
        push(e);
    }
    void pad(Uint32 type, Uint8 button) {
        SDL_Event e{};
        e.cbutton.type = type;
        // An arbitrary controller number: the event is pushed straight into the queue, and the
        // test opens no device for it.
        e.cbutton.which = 7;
        e.cbutton.button = button;
        e.cbutton.state = type == SDL_CONTROLLERBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        push(e);
    }
    // Press and release are queued together, with no frame between them, so the game has to notice
    // a key that is already up again when the frame begins.
    void tap(SDL_Keycode k) {
        key(SDL_KEYDOWN, k);
        key(SDL_KEYUP, k);
    }
    // A finger at a point of the screen (pixels, origin bottom-left).
    void finger(Uint32 type, glm::vec2 screenAt) {
        SDL_Event e{};
        e.tfinger.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = 42;
        // SDL gives finger positions as fractions of the window with y growing downwards, hence
        // the division and the flip. On a 720 x 1280 screen the point (180, 320) becomes x = 0.25
        // and y = 1 - 0.25 = 0.75.
        e.tfinger.x = screenAt.x / game->window().screen().x;
        e.tfinger.y = 1.0f - screenAt.y / game->window().screen().y;
        e.tfinger.pressure = 1.0f;
        push(e);
    }
    // The summary as the program writes it with --summary.
    std::string summaryJson() {
        // The ordered type keeps the keys in the summary's own order; the plain json type would
        // sort them. With the indent and the final newline, the text can be compared byte for byte
        // with the written file.
        nlohmann::ordered_json j;
        for (auto& [k, v] : game->session().summary()) j[k] = v;
        return j.dump(2) + "\n";
    }
    // The program with these arguments, in a window on this display.
    Result windowed(const std::vector<std::string>& args) {
        const std::string d = display;
        // The display's name is captured by value and set through the callback, which the headless
        // runs leave out.
        return test_support::runGame(dir, args, [d] { setenv("DISPLAY", d.c_str(), 1); });
    }
    Zo_StartButton* runFlag() { return game->runtime().firstComponent<Zo_StartButton>(); }

    std::string display;
    fs::path dir;
    std::ostringstream warnings;
    // Declared after warnings, and so destroyed before it: the session holds a pointer to that
    // stream.
    std::unique_ptr<app::WindowedGame> game;
};

// The game's one-per-game controllers survive a new scene and the new
// scene's copies remove themselves; that only works on the thread that
// opened the game, so a window game opened elsewhere kept two of each
// after a play again, and its replay played headless differed.
TEST_F(DesktopReplay, AWindowGameLoadingItsSceneAgainKeepsOneOfEachRewardedControllerAsHeadless) {
    open([](app::Options& o) { o.seed = 5; });
    frames(3);
    // Objects already marked for destruction can still be in the list, so they are left out;
    // otherwise a copy that is removing itself would count as a second one.
    auto count = [&](const char* name) {
        int n = 0;
        for (auto& obj : game->runtime().objects())
            if (obj->name() == name && !obj->destroying()) ++n;
        return n;
    };
    ASSERT_EQ(count("AdReward"), 1);
    const auto loads = game->runtime().sceneLoads();
    game->runtime().scenes().load("Main");
    frames(3);
    // The counts below mean something only if the scene really was loaded again, so the load
    // counter must have gone up by exactly one.
    ASSERT_EQ(game->runtime().sceneLoads(), loads + 1);
    EXPECT_EQ(count("AdReward"), 1);
    EXPECT_EQ(count("AdReward2"), 1);
}

TEST_F(DesktopReplay, AGamePlayedWithMouseKeysAFingerAndAPadReplaysToTheSameSummaryHeadlessAndInAWindow) {
    const fs::path replay = dir / "game.replay";
    open([&](app::Options& o) {
        o.record = replay.string();
        o.seed = 99;
    });
    // A few frames first, so that the scene is laid out before a button's centre is asked for.
    frames(3);
    const glm::vec2 start = centreOf(kStartButton);
    mouse(SDL_MOUSEMOTION, start);
    mouse(SDL_MOUSEBUTTONDOWN, start);
    // The button is held for two frames before the release, so the press and the release fall into
    // different frames of the recording.
    frames(2);
    mouse(SDL_MOUSEBUTTONUP, start);
    frames(3);
    ASSERT_TRUE(runFlag() && runFlag()->bMoveStart) << "the tap started the run";
    key(SDL_KEYDOWN, SDLK_LEFT);
    frames(20);
    key(SDL_KEYUP, SDLK_LEFT);
    pad(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    frames(15);
    pad(SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    const glm::vec2 right = screenCentreOf(kRightButton);
    finger(SDL_FINGERDOWN, right);
    frames(4);
    // A small move that should stay on the button: it puts a touchmove line into the replay while
    // the finger keeps holding.
    finger(SDL_FINGERMOTION, right + glm::vec2(3.0f, -2.0f));
    frames(8);
    finger(SDL_FINGERUP, right + glm::vec2(3.0f, -2.0f));
    const glm::vec2 left = centreOf(kLeftButton);
    mouse(SDL_MOUSEMOTION, left);
    mouse(SDL_MOUSEBUTTONDOWN, left);
    frames(12);
    // The mouse is dragged 40 to the right and 30 up, window y growing downwards, before it is let
    // go, so the release happens away from the point of the press.
    mouse(SDL_MOUSEMOTION, left + glm::vec2(40.0f, -30.0f));
    mouse(SDL_MOUSEBUTTONUP, left + glm::vec2(40.0f, -30.0f));
    // Left on the pad and right on the keyboard are held together for ten frames, so the replay
    // also has to reproduce opposing inputs.
    pad(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    key(SDL_KEYDOWN, SDLK_RIGHT);
    frames(10);
    key(SDL_KEYUP, SDLK_RIGHT);
    pad(SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    frames(90);
    // The order matters: close the game, read the summary and the frame count while the session
    // still exists, then destroy the game and read the replay file.
    game->close();
    const std::string recorded = summaryJson();
    const std::uint64_t played = game->session().stats().frames;
    game.reset();

    const std::string text = slurp(replay);
    // Lines of the replay start with the frame number, so the patterns begin at the space after it
    // and match whatever the frame was.
    for (const char* line : {" mousedown 0 ", " keydown Left\n", " keydown PadRightShoulder\n", " touchdown 1 ",
                             " touchmove 1 ", " touchup 1 ", " keyup PadDpadLeft\n", " end score "})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text.substr(0, 2000);
    std::set<std::string> steps;
    std::istringstream lines(text);
    // Cutting the line at " dt " drops the frame number, so the set holds the different step
    // lengths. A game recorded with a fixed step would leave just one.
    for (std::string l; std::getline(lines, l);)
        if (l.find(" dt ") != std::string::npos) steps.insert(l.substr(l.find(" dt ")));
    EXPECT_GT(steps.size(), 3u) << "the wall clock's frames differ, and each is kept";

    // Both playbacks store in dir/other, apart from the folder the recorded game used, and both
    // must give the summary of the live game byte for byte.
    const Result headless = test_support::runGame(
        dir, {"--headless", "--input", replay.string(), "--summary", (dir / "headless.json").string(), "--data-dir",
              (dir / "other").string(), "--assets", ZO_ASSETS});
    ASSERT_EQ(headless.code, 0) << headless.err;
    EXPECT_EQ(slurp(dir / "headless.json"), recorded);

    // The frame count of the live game limits the window run, so its summary covers the same
    // number of frames.
    const Result window = windowed({"--input", replay.string(), "--frames", std::to_string(played), "--summary",
                                    (dir / "window.json").string(), "--data-dir", (dir / "other").string(), "--assets",
                                    ZO_ASSETS, "--mute"});
    ASSERT_EQ(window.code, 0) << window.err;
    EXPECT_EQ(slurp(dir / "window.json"), recorded);
    EXPECT_FALSE(fs::exists(dir / "other" / "replays")) << "watching a replay records no game";
}

TEST_F(DesktopReplay, PlayingBackSpacePausesRightStepsOneFrameAndTabRunsTwoOrFourFramesADrawnOne) {
    // A replay of 200 frames, nothing pressed.
    const fs::path replay = dir / "quiet.replay";
    // The first lines name the build, scene and seed; the rest are events with their frame number.
    // The step and the screen size are given once, at frame 0, and the game ends at frame 200.
    // 0.016666668 is 1/60 as a float.
    std::ofstream(replay) << "replay 1\ngame " << app::gameVersion() << "\nscene Main\nseed 5\nads self\n"
                          << "0 dt 0.016666668\n0 screen 720 1280\n200 end\n";
    const std::string in = replay.string(), data = (dir / "data").string(), assets = ZO_ASSETS;
    std::vector<std::string> args{"zo-game", "--input", in, "--data-dir", data, "--assets", assets};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    app::Options o;
    std::ostringstream out, err;
    // The options go through the real parser because it turns --input into o.replay, which is
    // checked next.
    ASSERT_FALSE(app::parseOptions(static_cast<int>(argv.size()), argv.data(), &o, out, err)) << err.str();
    ASSERT_TRUE(o.replay);
    desktop::WindowConfig c;
    c.offscreen = true;
    std::string error;
    game = app::WindowedGame::open(o, "zo-game", c, &error);
    ASSERT_TRUE(game) << error;
    auto at = [&] { return game->session().stats().frames; };
    frames(3);
    EXPECT_EQ(at(), 3u) << "1x: a game frame a drawn one";
    tap(SDLK_SPACE);
    frames(1);  // the key is read in this frame, which still runs
    // The count is taken after the frame that read Space, so the five frames that follow must add
    // nothing.
    const auto paused = at();
    frames(5);
    EXPECT_EQ(at(), paused) << "Space pauses";
    EXPECT_TRUE(game->playback().paused);
    tap(SDLK_RIGHT);
    // Two drawn frames but only one game frame: a step that did not fall back to the pause would
    // add two.
    frames(2);
    EXPECT_EQ(at(), paused + 1) << "the right arrow steps one frame and stays paused";
    // Tab changes the speed while the playback is still paused and Space then lets it run. The two
    // frames after them take in both keys, so the baseline is read at full speed: 10 drawn frames
    // at 2 game frames each make 20.
    tap(SDLK_TAB);
    tap(SDLK_SPACE);
    frames(2);
    const auto fast = at();
    frames(10);
    EXPECT_EQ(at(), fast + 20) << "Tab: 2x";
    tap(SDLK_TAB);
    frames(2);
    const auto faster = at();
    frames(10);
    // 10 drawn frames at 4 game frames each make 40.
    EXPECT_EQ(at(), faster + 40) << "Tab again: 4x";
    EXPECT_FALSE(game->runtime().inputState().key("Tab")) << "the playback's keys never reach the game";
    // Runs until frame() returns false at the end of the replay. The limit of 1000 keeps a
    // playback that does not stop from hanging the test; the count below would then fail it.
    for (int i = 0; i < 1000 && game->frame(); ++i) {
    }
    EXPECT_EQ(at(), 200u) << "off screen the playback stops at the replay's end";
}

TEST_F(DesktopReplay, AnErrorLineKeepsTheGamesReplayAndLogAndTheReplayLogsTheSameLine) {
    // A game whose Gate scene is broken: choosing the gate run logs an error.
    const fs::path assets = dir / "assets";
    // The game gets a copy of the assets, so breaking a scene leaves the real ones alone for the
    // other tests.
    fs::copy(ZO_ASSETS, assets, fs::copy_options::recursive);
    // The JSON breaks off inside an open object, so it cannot be parsed. The file still exists,
    // which makes this a broken scene and not an absent one.
    std::ofstream(assets / "scenes" / "Gate.json", std::ios::trunc) << "{ \"objects\": [ {";
    open([&](app::Options& o) {
        o.assets = assets.string();
        o.keepReplays = true;
    });
    frames(3);
    const glm::vec2 gate = centreOf("Canvas/StartUI/GatePlainButton");
    mouse(SDL_MOUSEMOTION, gate);
    mouse(SDL_MOUSEBUTTONDOWN, gate);
    frames(1);
    mouse(SDL_MOUSEBUTTONUP, gate);
    // The scene may take some frames to be loaded, so the loop waits for the first error, for 300
    // frames at most.
    for (int i = 0; i < 300 && game->session().stats().errors == 0; ++i) frames(1);
    ASSERT_GT(game->session().stats().errors, 0u) << "the broken scene was not loaded";
    // The game plays on after the error, so the kept replay reaches past the frame where it
    // happened.
    frames(20);
    // The path has to be copied out here, since the session goes away with the game.
    const std::string kept = game->session().keptReplay();
    game->close();
    game.reset();

    ASSERT_NE(kept.find("-error.replay"), std::string::npos) << kept;
    // The log lies beside the replay under the same name, with .log in place of .replay.
    const std::string log = fs::path(kept).replace_extension(".log").string();
    EXPECT_NE(warnings.str().find("the replay is kept as " + kept + " and the log as " + log), std::string::npos)
        << warnings.str();
    std::string errorLine;
    std::istringstream logLines(slurp(log));
    // Only the first error line is kept; the empty check stops later ones from replacing it.
    for (std::string l; std::getline(logLines, l);)
        if (l.find("] error: ") != std::string::npos && errorLine.empty()) errorLine = l;
    ASSERT_NE(errorLine.find("Gate.json"), std::string::npos) << slurp(log);

    // The replay is played with the same broken assets, and --log puts the log on standard output.
    // The line must come back whole, including what stands before "error:", so the error has to
    // recur just as it was logged. The exit code is still 0.
    const Result again = test_support::runGame(dir, {"--headless", "--input", kept, "--log", "--data-dir",
                                                     (dir / "other").string(), "--assets", assets.string()});
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_NE(again.out.find(errorLine + "\n"), std::string::npos) << errorLine << "\n" << again.out;

    // It stays when ten more games are kept.
    const auto list = app::keptReplays(dir / "data" / "replays");
    // The list is read back from the folder on disk, after the game is gone: one replay, marked
    // both as an error and as finished.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0].error);
    EXPECT_TRUE(list[0].finished);
}

TEST_F(DesktopReplay, AReplayExportsAsAPictureEverySixtiethOfASecondAndTheCommandThatJoinsThem) {
    // Ten frames of 0.05 s: half a second, 31 pictures from 0 s to 0.5 s.
    const fs::path replay = dir / "short.replay";
    std::ofstream(replay) << "replay 1\ngame " << app::gameVersion() << "\nscene Main\nseed 5\nads self\n"
                          << "0 dt 0.05\n0 screen 720 1280\n10 end\n";
    const fs::path out = dir / "video";
    const Result r = windowed({"--input", replay.string(), "--video", out.string(), "--data-dir",
                               (dir / "data").string(), "--assets", ZO_ASSETS});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> pictures;
    // Everything in the folder is counted, so the test also fails if the export leaves anything
    // there besides the pictures.
    for (const auto& e : fs::directory_iterator(out)) pictures.push_back(e.path().filename().string());
    // A directory is listed in no particular order. The numbers are padded to six digits, so
    // sorting by name also sorts by number.
    std::sort(pictures.begin(), pictures.end());
    // Half a second at 60 pictures a second is 30 intervals, and both ends get a picture: numbers
    // 0 to 30, which makes 31.
    ASSERT_EQ(pictures.size(), 31u);
    EXPECT_EQ(pictures.front(), "frame-000000.png");
    EXPECT_EQ(pictures.back(), "frame-000030.png");
    int w = 0, h = 0, n = 0;
    // Decoding the last picture proves that it is a complete image; its size must be that of the
    // replay's screen line. The 3 asks for RGB, while n receives the channel count of the file
    // itself.
    unsigned char* px = stbi_load((out / pictures.back()).c_str(), &w, &h, &n, 3);
    ASSERT_TRUE(px);
    stbi_image_free(px);
    EXPECT_EQ(w, 720);
    EXPECT_EQ(h, 1280);
    // The program prints the command and nothing else on standard output. The rate of 60 matches
    // the spacing of the pictures and %06d their six digits, so the video runs at the speed of the
    // game.
    EXPECT_EQ(r.out, "ffmpeg -framerate 60 -i '" + (out / "frame-%06d.png").string() +
                         "' -c:v libx264 -pix_fmt yuv420p '" + (out / "replay.mp4").string() + "'\n");
}

}  // namespace
