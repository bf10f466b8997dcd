// The one loop: what it asks of a front end and in which order, when it
// stops, and that a front end's input takes the script's path through the
// frame (the same tap gives the same game).
#include "app/Loop.h"
#include "engine/UiLayout.h"
#include "support/TestDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace zo;

namespace {

// Drives the loop with real headless sessions and checks it from the front end's side. The fixture
// opens sessions on one temporary directory, and a recording front end logs each call it gets
// while feeding keys or touches at fixed reads. The tests compare that log, the frame counters and
// the session summaries. Frame numbers given to scripts and hooks start at 0, while the recorder's
// read count starts at 1, so read n belongs to frame n-1.
constexpr const char* kStartButtonPath = "Canvas/StartButton";

class LoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test_support::freshTestDir("zo-loop-");
    }
    void TearDown() override { fs::remove_all(dir); }

    // Returns null after a recorded failure, since a fatal assertion can't be used in a function
    // that returns a value; callers must check the result.
    std::unique_ptr<app::Session> open(const std::string& script = "") {
        app::Options o;
        o.headless = true;
        o.assets = ZO_ASSETS;
        o.seed = 7;
        o.offline = true;
        // Each session gets its own data directory (data0, data1, ...), so nothing one run stores
        // there can reach the next and spoil a comparison.
        o.dataDir = (dir / ("data" + std::to_string(opened++))).string();
        if (!script.empty()) {
            o.input = (dir / "script.txt").string();
            // The temporary stream is closed at the end of this statement, so the script is fully
            // on disk before the session opens.
            std::ofstream(o.input) << script;
        }
        std::string error;
        auto s = app::Session::open(o, nullptr, &error);
        EXPECT_TRUE(s) << error;
        return s;
    }

    fs::path dir;
    int opened = 0;
};

// A front end that notes what the loop asks of it, and can press, tap and close.
class Recorder final : public app::FrontEnd {
public:
    app::FrameStart beginFrame() override {
        calls.push_back("begin");
        return {1.0f / 60.0f, screen};
    }
    bool readInput(engine::InputState& in, const app::LoopKeys& loopKeys) override {
        calls.push_back("read");
        ++reads;
        // Counted and logged before closing, so closeAt 1 refuses the very first read and no frame
        // runs.
        if (reads == closeAt) return false;
        if (loopKeys && loopKeys("F5")) calls.push_back("F5 taken");
        if (!tapAt && reads == 2) in.setKey("Right", true);
        // Reads 4 and 6 are frames 3 and 5, matching the "3 touchdown" and "5 touchup" lines of
        // the scripted run; change both together.
        if (tapAt && reads == 4) in.touchDown(0, *tapAt);
        if (tapAt && reads == 6) in.touchUp(0, *tapAt);
        return true;
    }
    void present(engine::Runtime& rt, float) override {
        calls.push_back("present " + std::to_string(rt.time().frameCount));
    }

    std::vector<std::string> calls;
    std::optional<Screen> screen;
    std::optional<glm::vec2> tapAt;
    int reads = 0;
    // Reads count up from 1, so -1 never matches and the front end stays open.
    int closeAt = -1;
};

std::map<std::string, std::string> summaryOf(const app::Session& s) {
    std::map<std::string, std::string> out;
    for (auto& [k, v] : s.summary()) out[k] = v;
    return out;
}

TEST_F(LoopTest, AFrameReadsTheFrontEndAfterTheScriptAndPresentsWhatTheEngineRan) {
    auto s = open("1 keydown Left\n");
    ASSERT_TRUE(s);
    Recorder front;
    front.screen = Screen{400, 600};
    app::Loop loop(*s, front, std::nullopt);
    loop.setLoopKeys([](std::string_view key) { return key == "F5"; });
    loop.setInputHook([&](engine::InputState& in, std::uint64_t frame) {
        front.calls.push_back("hook " + std::to_string(frame));
        if (frame == 1) {
            EXPECT_TRUE(in.key("Left")) << "the script's line is in before the front end reads";
            EXPECT_TRUE(in.key("Right")) << "and the front end's key too";
        }
        EXPECT_EQ(s->runtime().screenSize().width, 400);
    });
    ASSERT_TRUE(loop.frame());
    ASSERT_TRUE(loop.frame());
    // The hook sees the frame's index before it runs, while present sees the engine's count after
    // it, hence "hook 0" beside "present 1".
    const std::vector<std::string> want = {"begin", "read", "F5 taken", "hook 0", "present 1",
                                           "begin", "read", "F5 taken", "hook 1", "present 2"};
    EXPECT_EQ(front.calls, want);
    EXPECT_EQ(loop.frames(), 2u);
    EXPECT_EQ(s->stats().frames, 2u);
}

TEST_F(LoopTest, StopsAtTheLimitOrWhenTheFrontEndClosesWithoutRunningThatFrame) {
    struct Case {
        std::optional<std::uint64_t> limit;
        int closeAt;
        std::uint64_t framesRun;
    };
    const Case cases[] = {{5, -1, 5}, {0, -1, 0}, {std::nullopt, 4, 3}, {10, 1, 0}};
    for (const Case& c : cases) {
        auto s = open();
        ASSERT_TRUE(s);
        Recorder front;
        front.closeAt = c.closeAt;
        app::Loop loop(*s, front, c.limit);
        std::uint64_t trues = 0;
        while (loop.frame()) ++trues;
        // Taken before the extra call below, so any further request to the front end would change
        // the size.
        const std::size_t calls = front.calls.size();
        EXPECT_FALSE(loop.frame()) << "a stopped loop stays stopped";
        EXPECT_EQ(front.calls.size(), calls) << "and asks nothing more of its front end";
        EXPECT_TRUE(loop.done());
        EXPECT_EQ(s->stats().frames, c.framesRun) << "limit " << c.limit.value_or(999) << ", closed at " << c.closeAt;
        EXPECT_EQ(loop.frames(), c.framesRun);
        // With limit 5, the fifth frame runs but returns false, giving 4 trues. Closing at read 4
        // gives 3 trues for 3 frames, because the refused frame never runs.
        EXPECT_EQ(trues, c.framesRun > 0 && c.closeAt < 0 ? c.framesRun - 1 : c.framesRun)
            << "the frame that reaches the limit says so";
    }
}

TEST_F(LoopTest, AFrontEndsTapAtTheStartButtonPlaysTheSameGameAsTheScriptedTap) {
    glm::vec2 at(-1.0f);
    {
        auto s = open();
        ASSERT_TRUE(s);
        engine::UiLayout layout;
        const Screen screen = s->runtime().screenSize();
        layout.build(s->runtime().objects(), {static_cast<float>(screen.width), static_cast<float>(screen.height)});
        const int i = layout.find(s->runtime().findPath(kStartButtonPath));
        // Must stop the test here: a negative index cast to size_t would read far outside the
        // elements.
        ASSERT_GE(i, 0);
        at = layout.elements()[static_cast<std::size_t>(i)].box.centre();
    }
    const std::string xy = std::to_string(at.x) + " " + std::to_string(at.y);
    auto run = [&](const std::string& script, app::FrontEnd& front, int* failures) {
        auto s = open(script);
        // Leaves the failure count at -1, so the later check for 0 fails rather than passing on an
        // empty summary.
        if (!s) return std::map<std::string, std::string>{};
        app::Loop loop(*s, front, 120);
        while (loop.frame()) {
        }
        *failures = s->scriptFailures();
        return summaryOf(*s);
    };
    app::NoFrontEnd none;
    Recorder front;
    front.tapAt = at;
    int failures = -1, none_ = -1;
    auto sa = run("3 touchdown 0 " + xy + "\n5 touchup 0 " + xy + "\n", none, &failures);
    auto sb = run("", front, &none_);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(sa["run flag went true"], "yes, at frame 5");
    // Dropped from the scripted side only, so equality also demands that the run without a script
    // reports no such entry.
    sa.erase("input script problems");
    EXPECT_EQ(sa, sb);
}

}  // namespace
