// The zo-game program end to end: headless runs, stored progress across
// restarts, crashes in the middle of saving, refusals of bad input.
#include "support/Game.h"
#include "engine/LogState.h"
#include "engine/SqliteSettings.h"
#include "support/TestDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using test_support::Result;
using test_support::slurp;

// Each test gets its own temporary folder, and the scripts, copied assets, stores and summaries
// made here go below it. Tests talk to the program through its arguments, exit code, two output
// streams and files, and open its settings store directly to prepare or check progress.
class Binary : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test_support::freshTestDir("zo-bin-");
    }
    // This is the throwing form of remove_all, so a folder that cannot be deleted shows up as a
    // failed test instead of being left behind silently.
    void TearDown() override { fs::remove_all(dir); }

    // The name may hold subfolders, as "assets/scenes/Bad.json" does; they are made first. The
    // stream is a temporary that closes at the end of its statement, so the text is complete on
    // disk before the path is handed to the program. Binary mode keeps the bytes as given, which
    // the garbage inputs need.
    fs::path file(const std::string& name, const std::string& text) {
        fs::path p = dir / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }

    // child runs in the new process just before the program.
    Result run(const std::vector<std::string>& args, const std::function<void()>& child = {}) {
        return test_support::runGame(dir, args, child);
    }

    // Two runs given the same data name share one settings store, which is how a restart is
    // played; different names keep runs independent. The assets are the shipped ones, so a test
    // with edited assets builds its own argument list.
    std::vector<std::string> headless(const std::string& data, std::vector<std::string> more) {
        std::vector<std::string> a{"--headless", "--data-dir", (dir / data).string(), "--assets", ZO_ASSETS};
        a.insert(a.end(), more.begin(), more.end());
        return a;
    }

    fs::path dir;
};

// The value of a summary line "  key    value".
std::string valueOf(const std::string& out, const std::string& key) {
    // A key that is not printed gives "(no line <key>)", which differs from a line with a blank
    // value (an empty string), so a test can also assert that a line is absent.
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        // The key must start the line after two spaces and be followed by two more. Asking for
        // "high score" therefore skips "  unsaved high score  123", where a single space stands
        // before "high".
        const auto at = line.find("  " + key + "  ");
        if (at != 0) continue;
        // The search starts just behind the key, at its length plus the two leading spaces: for "
        // frames    600" that is index 8, and the value is found at index 12.
        const auto v = line.find_first_not_of(' ', key.size() + 2);
        return v == std::string::npos ? "" : line.substr(v);
    }
    return "(no line " + key + ")";
}

// Wall time differs between otherwise equal runs, so its line is dropped before two printed
// summaries are compared.
std::string withoutWallTime(const std::string& out) {
    std::istringstream in(out);
    std::string line, kept;
    while (std::getline(in, line))
        if (line.find("wall time") == std::string::npos) kept += line + "\n";
    return kept;
}

// The script's frame number must come back as the frame where the run flag went true, and 600
// frames must count as 10.00 simulated seconds, 60 frames to a second, however long the run took
// on the clock.
TEST_F(Binary, StartScriptRunsTheGameAndTheScoreTextFollowsTheScore) {
    const fs::path script = file("start.txt", "# press start once\n30 click Canvas/StartButton\n");
    Result r = run(headless("data", {"--scene", "Main", "--frames", "600", "--input", script.string()}));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(valueOf(r.out, "run flag went true"), "yes, at frame 30") << r.out;
    EXPECT_EQ(valueOf(r.out, "score text follows score"), "yes, in all 600 frames") << r.out;
    EXPECT_EQ(valueOf(r.out, "frames"), "600");
    EXPECT_EQ(valueOf(r.out, "simulated seconds"), "10.00");
    EXPECT_NE(valueOf(r.out, "wall time").find(" ms"), std::string::npos);
}

TEST_F(Binary, SameSeedAndScriptGiveTheSameSummaryByteForByte) {
    const fs::path script = file("in.txt", "10 click Canvas/StartButton\n200 click Canvas/PauseButton\n230 click Canvas/ContinueUI/ContinueButton\n");
    std::string outs[2], jsons[2];
    for (int i = 0; i < 2; ++i) {
        const fs::path summary = dir / ("s" + std::to_string(i) + ".json");
        // Each run has its own data folder, d0 and d1. With a shared one the second run would
        // start from the progress the first had stored and the summaries could differ for that
        // reason alone.
        Result r = run(headless("d" + std::to_string(i),
                                {"--seed", "99", "--frames", "900", "--input", script.string(), "--summary", summary.string()}));
        ASSERT_EQ(r.code, 0) << r.err;
        outs[i] = withoutWallTime(r.out);
        jsons[i] = slurp(summary);
    }
    // Two summaries that were never written would both read as empty and compare equal, so the
    // content is checked before the comparison.
    EXPECT_FALSE(jsons[0].empty());
    EXPECT_EQ(jsons[0], jsons[1]);
    EXPECT_EQ(outs[0], outs[1]);
    EXPECT_EQ(jsons[0].find("wall"), std::string::npos) << "the JSON summary holds no wall time";
}

TEST_F(Binary, ProgressSurvivesARestartOfTheProgram) {
    // A scene that starts with a score, so the first stopped frame makes records.
    std::string scene = slurp(fs::path(ZO_ASSETS) / "scenes" / "Main.json");
    const std::string from = "\"NowTime\": 0.0";
    // If the shipped scene no longer spells the field this way, the test stops here rather than go
    // on with a scene that has no score to record.
    ASSERT_NE(scene.find(from), std::string::npos);
    scene.replace(scene.find(from), from.size(), "\"NowTime\": 350.0");
    const fs::path assets = dir / "assets";
    // The edited scene goes into a full copy of the assets under a name of its own, so the shipped
    // folder stays unchanged. The copy has to come first, as file() then writes into its scenes
    // folder.
    fs::copy(ZO_ASSETS, assets, fs::copy_options::recursive);
    file("assets/scenes/Scored.json", scene);
    // The skin screen stores a selection; here the store is given one directly.
    {
        // The inner block closes this store before the program opens the same file.
        zo::engine::SqliteSettings store(dir / "data" / "settings.db", nullptr);
        store.setInt("skinnum", 6);
        ASSERT_TRUE(store.save());
    }
    // The script never clicks the start button, so the play count of 1 expected below comes from
    // the one call to the entry point. The A key is down for a single frame, enough for the four
    // bSkinUnlock values to be stored.
    const fs::path script = file("play.txt", "5 call Database Zo_Qx_Database.SavePlaycount\n5 keydown A\n6 keyup A\n");
    Result first = run({"--headless", "--data-dir", (dir / "data").string(), "--assets", assets.string(), "--scene",
                        "Scored", "--frames", "10", "--input", script.string()});
    ASSERT_EQ(first.code, 0) << first.err;

    const fs::path summary = dir / "second.json";
    // The second run reads the shipped assets, not the edited copy, so a high score of 350 can
    // reach its summary only through the stored settings.
    Result second = run(headless("data", {"--frames", "2", "--summary", summary.string()}));
    ASSERT_EQ(second.code, 0) << second.err;
    const std::string s = slurp(summary);
    // The summary's value itself contains quotation marks, which JSON escapes: the text looked for
    // is "high score text": "\"350\"".
    EXPECT_NE(s.find("\"high score text\": \"\\\"350\\\"\""), std::string::npos) << s;
    zo::engine::SqliteSettings store(dir / "data" / "settings.db", nullptr);
    // The fallbacks passed to getInt all differ from the values expected, so a key that was not
    // stored fails the check instead of matching by its default.
    EXPECT_EQ(store.getInt("High", 0), 350);
    EXPECT_EQ(store.getInt("Level", 1), 350);
    EXPECT_EQ(store.getInt("playcount", 0), 1);
    EXPECT_EQ(store.getInt("skinnum", 0), 6);
    for (int n : {10, 11, 12, 13}) EXPECT_EQ(store.getInt("bSkinUnlock" + std::to_string(n), 0), 1) << n;
}

// When the file's content last changed (nanoseconds); 0 while it is not there.
std::int64_t modified(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return 0;
    // Seconds are widened to 64 bits before the multiplication; 2 seconds and 5 nanoseconds give
    // 2000000005. Nanoseconds matter because a save may follow the previous one within the same
    // second.
    return std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
}

// Each of the 25 rounds starts the program on the store the previous round left, waits until it
// has saved, kills it after a random pause and opens the store as the game would. Neither an error
// nor a file set aside is accepted, and the play count must not fall from round to round.
TEST_F(Binary, KillInTheMiddleOfABurstOfSavesNeverLeavesABadStore) {
    // Holding A saves four keys every frame, until the kill: the game has
    // far more frames than it can play before it, however fast the machine.
    // The play count is saved too, in the first frames.
    std::string script = "0 keydown A\n";
    for (int f = 0; f < 2000; ++f) script += std::to_string(f) + " call Database Zo_Qx_Database.SavePlaycount\n";
    const fs::path input = file("burst.txt", script);
    // The fixed seed gives the same series of pauses each time the test runs; where in a save the
    // kill lands still depends on the machine.
    std::mt19937 rng(12345);
    int killedWhileRunning = 0;
    int lastCount = 0;
    for (int round = 0; round < 25; ++round) {
        // This is read before the fork, so a save made by the new process cannot be mistaken for
        // the old state. In the first round there is no file yet and the value is 0.
        const std::int64_t before = modified(dir / "data" / "settings.db");
        pid_t pid = fork();
        if (pid == 0) {
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
            // The argument list is variadic, so its end mark has to be a typed null pointer; a
            // plain nullptr or 0 need not be passed as a char pointer.
            execl(ZO_GAME_BINARY, ZO_GAME_BINARY, "--headless", "--data-dir", (dir / "data").c_str(), "--assets",
                  ZO_ASSETS, "--frames", "100000000", "--input", input.c_str(), static_cast<char*>(nullptr));
            // This is reached only if the program could not be started. _exit ends the forked copy
            // at once, without running the test program's exit handlers or flushing its buffers a
            // second time.
            _exit(127);
        }
        // Once this round's program writes the file the kill lands among saves.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The file's time, not a fixed sleep, tells when the program has got as far as saving, so
        // a slow start on a loaded machine does not make the kill come too early.
        while (modified(dir / "data" / "settings.db") == before) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "round " << round << ": no save in a minute";
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A pause of 0 to 99 ms spreads the kills over different points of the saving.
        std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 100));
        // SIGKILL cannot be caught, so the program gets no chance to finish a write or close the
        // store.
        kill(pid, SIGKILL);
        int status = 0;
        // Waiting also makes sure the process is gone, and its locks on the file with it, before
        // the store is opened here.
        waitpid(pid, &status, 0);
        // A program that had already ended by itself does not count, as its status shows an exit
        // and not a signal. The total is checked after the loop, since a round without a real kill
        // would prove nothing.
        if (WIFSIGNALED(status)) ++killedWhileRunning;

        // The log is declared before the store that is given its address, so it is destroyed after
        // it.
        zo::engine::LogState log;
        int errors = 0;
        log.addSink([&](const zo::LogLine& l) { errors += l.channel == zo::LogChannel::Error; });
        zo::engine::SqliteSettings store(dir / "data" / "settings.db", &log);
        EXPECT_EQ(errors, 0) << "round " << round;
        EXPECT_TRUE(store.setAside().empty()) << "round " << round;
        const int count = store.getInt("playcount", 0);
        EXPECT_GE(count, lastCount) << "a saved count never goes back";
        lastCount = count;
        for (int n : {10, 11, 12, 13}) {
            // Both values are fine, as the kill may land before these keys were first saved; what
            // must not appear is anything else.
            const int v = store.getInt("bSkinUnlock" + std::to_string(n), 0);
            EXPECT_TRUE(v == 0 || v == 1) << v;
        }
    }
    EXPECT_EQ(killedWhileRunning, 25) << "every kill lands while the program saves";
    EXPECT_GT(lastCount, 0);
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
// The text is held as a plain pointer, so whatever it points to must live as long as the tests,
// and it ends at its first zero byte.
struct BadScene {
    const char* name;
    const char* text;
    const char* says;
};

// Binary is already a gtest fixture, so the parameter comes from WithParamInterface; deriving from
// TestWithParam would bring in a second Test base.
class BadSceneBinary : public Binary, public ::testing::WithParamInterface<BadScene> {};

// A million nested arrays would exhaust the stack of a parser that recurses without a limit. The
// string lives at namespace scope because its BadScene keeps only the pointer from c_str().
const std::string kDeepArray = R"({"objects":[{"name":"A","components":[{"type":"TextLabel","fields":{"text":)" +
                               std::string(1000000, '[') + std::string(1000000, ']') + "}}]}]}";

TEST_P(BadSceneBinary, RefusedWithOneLineAndANonZeroExit) {
    const BadScene& c = GetParam();
    file("assets/scenes/Bad.json", c.text);
    // The assets folder holds nothing but the bad scene and an empty templates folder, so the one
    // line on standard error has to be about Bad.json.
    fs::create_directories(dir / "assets" / "templates");
    Result r = run({"--headless", "--data-dir", (dir / "data").string(), "--assets", (dir / "assets").string(),
                    "--scene", "Bad", "--frames", "5"});
    EXPECT_EQ(r.code, 1);
    EXPECT_LT(r.code, 128) << "never a crash";
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("Bad.json"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
}

// The expected texts name the place of the mistake where there is one, counted from 0: position[1]
// is the second coordinate. The number cases pass as JSON syntax but break a range: 1e999 is
// beyond the largest double, about 1.8e308, and 2147483647 fits a 32-bit integer but not the limit
// of 10000.
INSTANTIATE_TEST_SUITE_P(
    Files, BadSceneBinary,
    ::testing::Values(
        BadScene{"malformed", "{ \"objects\": [ {", "well-formed JSON"},
        BadScene{"empty", "", "well-formed JSON"},
        BadScene{"unknown_class", R"({"objects":[{"name":"A","components":[{"type":"Zo_Nope"}]}]})", "components[0].type"},
        BadScene{"unknown_field", R"({"objects":[{"name":"A","components":[{"type":"Zo_CountScore","fields":{"Now":1}}]}]})", "fields.Now"},
        BadScene{"unknown_entry", R"({"objects":[{"name":"A","components":[{"type":"Zo_StartButton"},{"type":"UiButton","fields":{"onClick":[{"target":"A","component":"Zo_StartButton","call":"Fly"}]}}]}]})", "call"},
        BadScene{"wrong_type", R"({"objects":[{"name":"A","components":[{"type":"Zo_CountScore","fields":{"NowTime":"lots"}}]}]})", "a number"},
        BadScene{"dangling_reference", R"({"objects":[{"name":"A","components":[{"type":"Zo_CountScore","fields":{"start":"Nobody"}}]}]})", "fields.start"},
        BadScene{"binary_garbage", "\x01\x02\xff\xfe", "well-formed JSON"},
        BadScene{"number_beyond_double", R"({"objects":[{"name":"A","transform":{"position":[0,1e999,0]}}]})",
                 "objects[0].transform.position[1]: expected a number that fits a double"},
        BadScene{"array_a_million_deep", kDeepArray.c_str(), "expected at most 64 levels of nesting"},
        BadScene{"huge_particle_allocation",
                 R"({"objects":[{"name":"A","components":[{"type":"ParticleEmitter","fields":{"maxParticles":2147483647}}]}]})",
                 "fields.maxParticles: expected an integer from 0 to 10000"}),
    [](const ::testing::TestParamInfo<BadScene>& i) { return std::string(i.param.name); });

TEST_F(Binary, BadScenesNamesOptionsAndScriptsAreRefusedWithOneLine) {
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // Comment lines count towards the line number: the unknown action stands on the third line,
    // hence "bad.txt:3" in the expected message.
    const fs::path badScript = file("bad.txt", "# fine\n10 click Canvas/StartButton\n12 jump Canvas\n");
    const std::vector<Case> cases = {
        {{"--headless", "--scene", "../etc/passwd"}, "path separators"},
        {{"--headless", "--scene", "NoSuchScene", "--assets", ZO_ASSETS}, "no scene named"},
        {{"--headless", "--frames", "-3"}, "--frames"},
        {{"--headless", "--seed", "abc"}, "--seed"},
        {{"--headless", "--platform", "amiga"}, "--platform"},
        {{"--headless", "--no-such-option"}, "no-such-option"},
        {{"--headless", "--assets", ZO_ASSETS, "--input", badScript.string()}, "bad.txt:3: unknown action \"jump\""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--data-dir", (dir / "data").string()});
        Result r = run(args);
        // Any non-zero code passes here, because mistakes in the options and in the files need not
        // share one: the next test expects 2 for a bad --platform value and 1 for bad files.
        EXPECT_NE(r.code, 0) << c.says;
        EXPECT_LT(r.code, 128) << c.says;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

// Bad scripts, a bad assets folder and a scene the autopilot cannot play: one
// short printable line on standard error, exit code 1, never a signal.
TEST_F(Binary, HostileInputsEndInOneShortLineAndExitOne) {
    // Each case that changes assets gives its own name and so gets a fresh copy; copying into a
    // folder already filled would fail on the files that exist.
    auto assetsWith = [&](const std::string& name, const std::function<void(const fs::path&)>& change) {
        const fs::path a = dir / ("assets-" + name);
        fs::copy(ZO_ASSETS, a, fs::copy_options::recursive);
        change(a);
        return a.string();
    };
    auto replaceIn = [](const fs::path& p, const std::string& from, const std::string& to) {
        std::string text = slurp(p);
        const auto at = text.find(from);
        // ASSERT_NE returns from the lambda alone and needs it to return void. The caller carries
        // on, but the test is already marked as failed.
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        std::ofstream(p, std::ios::binary) << text;
    };
    struct Case {
        const char* name;
        // The arguments come from a function so that a case's files and asset copies are made only
        // when its turn comes, under its own trace. The lambdas hold references to the helpers
        // above, which outlive the loop.
        std::function<std::vector<std::string>()> args;
        std::string says;
        int code = 1;
    };
    // The sizes are chosen around the script limits. A line of 100000 characters exceeds 4096 and
    // is refused for its length, while "1 ", 4000 letters and " x" make 4004, so that line is
    // accepted and its action is refused instead. /dev/zero never ends, so the program has to stop
    // reading at its own limit.
    const std::vector<Case> cases = {
        {"option_value_with_escapes_and_no_end",
         [&] { return headless("d0", {"--platform", "\x1b[31m" + std::string(100000, 'p') + "\x1b[0m"}); },
         "--platform: \\x1b[31mppp", 2},
        {"script_from_dev_zero", [&] { return headless("d1", {"--input", "/dev/zero"}); },
         "/dev/zero: expected an input script of at most 16 MiB"},
        {"script_line_without_end",
         [&] { return headless("d2", {"--input", file("long.txt", std::string(100000, 'x')).string()}); },
         "long.txt:1: expected a line of at most 4096 characters"},
        {"script_token_with_a_terminal_escape",
         [&] { return headless("d3", {"--input", file("esc.txt", "1 \x1b[2Jjump x\n").string()}); },
         "esc.txt:1: unknown action \"\\x1b[2Jjump\""},
        {"script_with_a_long_token",
         [&] { return headless("d4", {"--input", file("token.txt", "1 " + std::string(4000, 'y') + " x\n").string()}); },
         "token.txt:1: unknown action \"yyyy"},
        {"action_on_a_missing_object",
         [&] {
             // The 30 frames reach past both clicks, at frames 5 and 9. Two problems must still
             // give one line: the first in full, the second only in "(and 1 more)".
             return headless("d5", {"--frames", "30", "--input",
                                    file("missing.txt", "5 click Nowhere/Button\n9 click Nowhere/Else\n").string()});
         },
         "missing.txt: input line 1: no object \"Nowhere/Button\" (and 1 more)"},
        {"malformed_ads_json",
         [&] {
             return std::vector<std::string>{"--headless", "--frames", "5", "--data-dir", (dir / "d6").string(), "--assets",
                                             assetsWith("ads", [](const fs::path& a) { std::ofstream(a / "ads.json") << "{\"appId\": "; })};
         },
         "ads.json: not valid JSON (parse error at line 1"},
        {"ads_json_number_beyond_a_double",
         [&] {
             return std::vector<std::string>{"--headless", "--frames", "5", "--data-dir", (dir / "d7").string(), "--assets",
                                             assetsWith("ads2", [](const fs::path& a) { std::ofstream(a / "ads.json") << "{\"loadDelay\": 1e999}"; })};
         },
         "ads.json: not valid JSON (number overflow parsing '1e999')"},
        {"gate_scene_without_lanes",
         [&] {
             const std::string assets = assetsWith("gate", [&](const fs::path& a) {
                 const std::string text = slurp(a / "scenes" / "Gate.json");
                 const auto from = text.find("\"ToMovePos\"");
                 ASSERT_NE(from, std::string::npos);
                 // The cut runs from the key up to and including the first closing bracket: with
                 // the key at 10 and the bracket at 30 it takes 21 characters. That is the whole
                 // list as long as it holds no nested array.
                 const auto to = text.find(']', from);
                 replaceIn(a / "scenes" / "Gate.json", text.substr(from, to + 1 - from), "\"ToMovePos\": []");
             });
             return std::vector<std::string>{"--headless", "--frames", "300", "--autopilot", "--scene", "Gate",
                                             "--data-dir", (dir / "d8").string(), "--assets", assets};
         },
         "the gate autopilot needs the runner's three lane positions (Zo_Player2.ToMovePos on \"Playercore\"), the scene gives 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result r = run(c.args());
        // Failure messages show at most 300 characters, since some of these inputs are 100000
        // characters long and could be echoed whole.
        EXPECT_EQ(r.code, c.code) << r.err.substr(0, 300);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err.substr(0, 300);
        EXPECT_LT(r.err.size(), 400u) << r.err.substr(0, 300);
        // Printable ASCII runs from 0x20 to 0x7e, and the newline is the only other byte allowed.
        // An escape byte (0x1b) from the input therefore has to be shown spelled out, as the
        // expected texts above have it.
        EXPECT_TRUE(std::all_of(r.err.begin(), r.err.end(), [](unsigned char ch) { return ch == '\n' || (ch >= 0x20 && ch < 0x7f); }))
            << "unprintable bytes on standard error";
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err.substr(0, 300);
    }
}

TEST_F(Binary, HelpDocumentsEveryOption) {
    Result r = run({"--help"});
    EXPECT_EQ(r.code, 0);
    // The list is kept by hand, so a new option is covered only once it is added here.
    for (const char* opt : {"--headless", "--scene", "--assets", "--seed", "--frames", "--input", "--summary", "--log",
                            "--data-dir", "--platform", "--offline", "--autopilot", "--screenshot", "--record",
                            "--list-replays", "--video"})
        EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
}

TEST_F(Binary, LogPrintsEveryLineWithFrameAndChannel) {
    const fs::path script = file("x.txt", "3 click Canvas/NoSuchButton\n");
    Result r = run(headless("data", {"--frames", "5", "--log", "--input", script.string()}));
    EXPECT_EQ(r.code, 1) << "a script that names a missing control fails the run";
    // The number in brackets is the frame, 3, at which the script's click was due. The log goes to
    // standard output, so that is where the line is looked for.
    EXPECT_NE(r.out.find("[3] error: input line 1: no object \"Canvas/NoSuchButton\""), std::string::npos) << r.out;
}

// Becomes the unprivileged user in a child about to run the game (CI runs as
// root, and root may write anything); a user who is not root already is one.
void unprivileged() {
    if (::geteuid() != 0) return;
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups. If a step fails, the child ends with 126 before the program starts, and the check
    // for exit code 0 reports it.
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(126);
}

std::vector<fs::path> folderEntries(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    // With an error code the iterator does not throw when the path is a file or is missing; the
    // list is then empty. Sorting makes two listings comparable, as the order of a directory is
    // not defined.
    for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

// A store that cannot be written: the game plays on, says so once on
// standard error, the summary does not call the values stored, and a file
// that is there is left exactly as it was.
TEST_F(Binary, WhenProgressCannotBeSavedTheGameSaysSoOnceAndLeavesTheFileAlone) {
    // make prepares the data folder in the test's own process, with its full rights; child then
    // restricts only the process that becomes the game.
    struct Case {
        const char* name;
        std::function<void(const fs::path& data)> make;  // the data folder's state
        std::function<void()> child;
        const char* says;
        int storedHigh;  // the high score the run still shows
    };
    auto storeWithHigh = [](const fs::path& data, mode_t mode) {
        {
            // The store is closed at the end of the block, before the file's mode is changed, so
            // the restriction meets a finished file.
            zo::engine::SqliteSettings store(data / "settings.db", nullptr);
            store.setInt("High", 123);
            ASSERT_TRUE(store.save());
        }
        ::chmod(data.c_str(), 0755);
        ::chmod((data / "settings.db").c_str(), mode);
    };
    // No room for the journal: the first write of a save fails, as on a full disk.
    auto fullDisk = [] {
        ::signal(SIGXFSZ, SIG_IGN);
        // Both the limit and the ignored signal carry over into the program. Without the ignored
        // SIGXFSZ, a write past 4000 bytes would kill it; with it, the write fails with an error.
        // The limit applies to each file the program writes, so the summary of this case has to
        // stay below 4000 bytes too.
        rlimit limit{4000, 4000};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
    };
    // The high score still shown depends on whether the store can be read: 123 where only writing
    // fails, 0 where there is no store or it may not be read.
    const std::vector<Case> cases = {
        {"the data folder is a file", [](const fs::path& data) { std::ofstream(data) << "not a folder"; }, {},
         "cannot create", 0},
        {"the data folder may not be written",
         [](const fs::path& data) {
             fs::create_directories(data);
             ::chmod(data.c_str(), 0555);
         },
         unprivileged, "Permission denied", 0},
        {"the store may be read, not written", [&](const fs::path& data) { storeWithHigh(data, 0444); }, unprivileged,
         "may not write", 123},
        {"the store may not be read", [&](const fs::path& data) { storeWithHigh(data, 0000); }, unprivileged,
         "may not read", 0},
        {"the disk is full", [&](const fs::path& data) { storeWithHigh(data, 0644); }, fullDisk,
         "saving", 123},
    };
    const fs::path script = file("start.txt", "5 click Canvas/StartButton\n");
    const fs::path outputs = dir / "outputs";  // the unprivileged user writes its summary here
    fs::create_directory(outputs);
    ::chmod(outputs.c_str(), 0777);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path data = dir / c.name;
        c.make(data);
        // In the first case the data path is itself a file, so its own content is compared;
        // otherwise it is the store's.
        const std::string before = fs::is_directory(data) ? slurp(data / "settings.db") : slurp(data);
        const auto entries = folderEntries(data);
        const fs::path summary = outputs / (std::string(c.name) + ".json");
        Result r = run({"--headless", "--data-dir", data.string(), "--assets", ZO_ASSETS, "--frames", "30", "--input",
                        script.string(), "--summary", summary.string()},
                       c.child);
        ::chmod(data.c_str(), 0755);
        EXPECT_EQ(r.code, 0) << r.err;
        // The run lasts 30 frames, and the failure must be reported once for all of them.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // rfind with position 0 looks only at the start, so this tests for a prefix.
        EXPECT_EQ(r.err.rfind("zo-game: settings: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(data.string()), std::string::npos) << r.err;
        EXPECT_EQ(valueOf(r.out, "unsaved high score"), std::to_string(c.storedHigh)) << r.out;
        EXPECT_EQ(valueOf(r.out, "unsaved play count"), "1") << r.out;
        // valueOf gives this text when the line is absent: the count may appear as unsaved, not as
        // stored.
        EXPECT_EQ(valueOf(r.out, "stored play count"), "(no line stored play count)") << r.out;
        EXPECT_NE(valueOf(r.out, "settings not saved").find(c.says), std::string::npos) << r.out;
        EXPECT_NE(slurp(summary).find("\"settings not saved\""), std::string::npos);
        EXPECT_EQ(fs::is_directory(data) ? slurp(data / "settings.db") : slurp(data), before) << "the file is untouched";
        EXPECT_EQ(folderEntries(data), entries) << "nothing moved aside, nothing left behind";
    }
}

// An output that did not reach its file fails the run; the progress is saved all the same.
TEST_F(Binary, AnOutputThatCannotBeWrittenFailsTheRun) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::function<void()> child;
        const char* says;
    };
    // /dev/full can be opened but each write to it fails for lack of space, so the error shows
    // only when the output is written or flushed. The missing folder fails earlier, when the file
    // is opened.
    const std::vector<Case> cases = {
        {"summary on a full disk", {"--summary", "/dev/full"}, {}, "cannot write the summary to /dev/full (No space left on device)"},
        {"summary in a missing folder", {"--summary", (dir / "no" / "such.json").string()}, {},
         "cannot write the summary to"},
        {"standard output on a full disk", {}, [] { std::freopen("/dev/full", "w", stdout); },
         "cannot write the summary to standard output"},
    };
    const fs::path script = file("start.txt", "5 click Canvas/StartButton\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own data folder; with a shared one the play count would grow from case
        // to case and not be 1 below.
        const std::string data = std::string("data-") + c.name;
        std::vector<std::string> args = headless(data, {"--frames", "10", "--input", script.string()});
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = run(args, c.child);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(zo::engine::SqliteSettings(dir / data / "settings.db", nullptr).getInt("playcount"), 1);
    }
}

// The README's example script, as it stands there.
TEST_F(Binary, TheReadmesScriptedInputExampleRunsAsWritten) {
    // The README is looked for beside the assets folder, so ZO_ASSETS must not end in a slash:
    // parent_path would then give the assets folder itself.
    const std::string readme = slurp(fs::path(ZO_ASSETS).parent_path() / "README.md");
    const auto section = readme.find("### Scripted input");
    ASSERT_NE(section, std::string::npos);
    // The opening fence must carry no language name, or this would match the closing one instead.
    // The fence and its newline take 4 characters: with open at 100 and close at 160 the example
    // is the 56 characters from 104.
    const auto open = readme.find("```\n", section);
    ASSERT_NE(open, std::string::npos);
    const auto close = readme.find("```", open + 4);
    ASSERT_NE(close, std::string::npos);
    const std::string example = readme.substr(open + 4, close - open - 4);
    // This makes sure the block found is the input script and not some other example that has come
    // to stand first in the section.
    EXPECT_NE(example.find("Canvas/LeftButton"), std::string::npos) << example;
    const fs::path script = file("example.txt", example);
    Result r = run(headless("data", {"--frames", "200", "--input", script.string()}));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(valueOf(r.out, "input script problems"), "0") << r.out;
    EXPECT_EQ(valueOf(r.out, "run flag went true"), "yes, at frame 30") << r.out;
    EXPECT_EQ(valueOf(r.out, "stored play count"), "2") << "the start and the entry point each count a play";
}

}  // namespace
