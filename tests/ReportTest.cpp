// The play-test report end to end: its figures against the headless
// summaries of the same games played one by one, its plots, the same file
// for the same seeds, and refusals of bad option values.
#include "support/Game.h"
#include "engine/HostDevice.h"
#include "support/TestDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

using test_support::Result;
using test_support::slurp;

class Report : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test_support::freshTestDir("zo-report-test-");
    }
    void TearDown() override { fs::remove_all(dir); }

    Result run(const std::vector<std::string>& args) { return test_support::runGame(dir, args); }

    // The output folder is dir / name, so two reports within one test need different names.
    Json report(const std::string& name, std::vector<std::string> more) {
        std::vector<std::string> args{"--report", (dir / name).string(), "--assets", ZO_ASSETS};
        args.insert(args.end(), more.begin(), more.end());
        const Result r = run(args);
        EXPECT_EQ(r.code, 0) << r.err;
        // With exceptions switched off, text that does not parse gives a discarded value. Tests
        // that go on to use the result check is_discarded() before they index into it.
        return Json::parse(slurp(dir / name / "report.json"), nullptr, false);
    }

    // The summary of one game played alone by `zo-game --headless`.
    Json summary(const Json& game, const std::string& scene, int frames) {
        // The seed names both the data directory and the summary file, so games of different seeds
        // keep their stored settings apart and do not overwrite each other's summary.
        const std::string tag = std::to_string(game["seed"].get<int>());
        // Anything but "careless" in the report entry is played with the plain autopilot. Rewards
        // are switched on for both kinds; the comparison holds only if the lone game has the same
        // options as the one in the batch.
        std::vector<std::string> args{"--headless", "--assets", ZO_ASSETS, "--scene", scene, "--seed", tag,
                                      "--frames", std::to_string(frames), "--data-dir", (dir / ("data-" + tag)).string(),
                                      "--summary", (dir / ("summary-" + tag + ".json")).string(),
                                      "--autopilot-rewards",
                                      game["autopilot"] == "careless" ? "--autopilot-careless" : "--autopilot"};
        const Result r = run(args);
        EXPECT_EQ(r.code, 0) << r.err;
        return Json::parse(slurp(dir / ("summary-" + tag + ".json")), nullptr, false);
    }

    fs::path dir;
};

// at() throws on a missing key, so a renamed or misspelled summary line fails the test instead of
// counting as zero.
int asInt(const Json& summary, const std::string& key) { return std::stoi(summary.at(key).get<std::string>()); }

// Two minutes take the careless games past the fifth play again, where the
// interstitial countdown (a class-wide value) matters: games that shared it
// would not match games played alone.
TEST_F(Report, MainSceneFiguresAgreeWithEachGamesSummary) {
    const Json rep = report("r", {"--seeds", "4", "--minutes", "2", "--seed", "7"});
    ASSERT_FALSE(rep.is_discarded());
    // --seeds is the number of games in all: 4 gives four entries shared between the two
    // autopilots, not four for each.
    ASSERT_EQ(rep["per game"].size(), 4u);
    int carelessOvers = 0, continues = 0;
    for (const Json& g : rep["per game"]) {
        SCOPED_TRACE("seed " + std::to_string(g["seed"].get<int>()) + " " + g["autopilot"].get<std::string>());
        // Two minutes at 60 frames a second are 2 * 60 * 60 = 7200 frames. This has to follow
        // --minutes above, or the lone game would be longer or shorter than the one in the report.
        const Json s = summary(g, "Main", 7200);
        ASSERT_FALSE(s.is_discarded());
        EXPECT_EQ(std::to_string(g["frames"].get<int>()), s["frames"]);
        EXPECT_EQ(std::to_string(g["played frames"].get<int>()), s["running frames"]);
        // The tolerance is half a hundredth, which leaves room for a side rounded to two decimals:
        // 123.456 against 123.46 differs by 0.004 and passes.
        EXPECT_NEAR(g["final score"].get<double>(), std::stod(s["score"].get<std::string>()), 0.005);
        EXPECT_EQ(g["game overs"].get<int>(), asInt(s, "autopilot game overs"));
        // The report counts points and the summary counts hits, so equality also means that each
        // hit costs one point.
        EXPECT_EQ(g["health lost"].get<int>(), asInt(s, "autopilot hits taken"));
        // The report splits Fever starts by source while the summary has one total, so the sources
        // are added up first.
        int fevers = 0;
        for (auto& [source, n] : g["Fever starts"].items()) fevers += n.get<int>();
        EXPECT_EQ(fevers, asInt(s, "autopilot fever modes"));
        // Each continue video watched turns Fever mode on once.
        EXPECT_EQ(g["Fever starts"]["continue"].get<int>(), asInt(s, "autopilot continue videos"));
        continues += g["Fever starts"]["continue"].get<int>();
        // Every point lost is put down to an obstacle kind.
        int byKind = 0;
        for (auto& [kind, n] : g["health lost by obstacle kind"].items()) byKind += n.get<int>();
        EXPECT_EQ(byKind, g["health lost"].get<int>());
        // A loss filed under "unknown" would still add up correctly above, so its absence is
        // checked separately.
        EXPECT_FALSE(g["health lost by obstacle kind"].contains("unknown")) << g.dump();
        if (g["autopilot"] == "careless") carelessOvers += g["game overs"].get<int>();
        // A game's runs are the play-again taps plus the first start.
        int runs = 0;
        for (auto& [hp, r] : g["runs by starting health"].items()) runs += r["runs"].get<int>();
        EXPECT_EQ(runs, asInt(s, "autopilot plays"));
    }
    EXPECT_GE(carelessOvers, 10) << "the careless games must reach game over often for the check to mean much";
    if (zo::engine::hostHasNetwork()) {
        EXPECT_GT(continues, 0) << "videos load while the device is online";
    }

    // The totals are the games' sums.
    int overs = 0;
    for (const Json& g : rep["per game"]) overs += g["game overs"].get<int>();
    EXPECT_EQ(rep["autopilots"]["careful"]["game overs"].get<int>() + rep["autopilots"]["careless"]["game overs"].get<int>(), overs);

    const std::string html = slurp(dir / "r" / "report.html");
    for (const char* plot : {"Score over run time", "Fever starts per played minute, by source", "Health points lost, by obstacle kind",
                             "Level weight over run time", "Game overs per played minute"}) {
        // The closing tag is left out of the search, so a title may go on after the name given
        // here.
        const std::size_t at = html.find(std::string("<title>") + plot);
        EXPECT_NE(at, std::string::npos) << plot;
        // Searching backwards from the title shows that an svg element opens before it, so the
        // match is not merely the title in the page's head.
        EXPECT_NE(html.rfind("<svg", at), std::string::npos) << plot;
    }
    EXPECT_EQ(html.find("<script"), std::string::npos) << "the page is plain HTML and SVG";
    EXPECT_EQ(std::count(html.begin(), html.end(), '\n') > 50, true);
    // rfind with position 0 matches only at the very start. An empty file gives npos and fails.
    for (const char* f : {"score.svg", "fever.svg", "health.svg", "level-weight.svg", "game-overs.svg"})
        EXPECT_EQ(slurp(dir / "r" / f).rfind("<svg", 0), 0u) << f;

    // Same seeds, same file, byte for byte.
    report("again", {"--seeds", "4", "--minutes", "2", "--seed", "7"});
    // For this to hold, nothing in report.json may depend on the folder name or on the clock. The
    // first file was parsed above, so two empty files cannot pass as equal.
    EXPECT_EQ(slurp(dir / "r" / "report.json"), slurp(dir / "again" / "report.json"));
}

// What a designer reads off the report of the main scene: careful play
// reaches Fever mode through number items, and a careless run dies of its
// first hit unless it took the start bonus.
TEST_F(Report, NumberItemsStartFeverAndTheBonusOutlivesTheFirstHit) {
    const Json rep = report("r", {"--seeds", "8", "--minutes", "5"});
    ASSERT_FALSE(rep.is_discarded());
    const Json& careful = rep["autopilots"]["careful"];
    EXPECT_GE(careful["games with Fever from number items"].get<int>(), 1) << careful.dump();
    EXPECT_GT(careful["number items collected"].get<int>(), 10) << careful.dump();

    const Json& runs = rep["autopilots"]["careless"]["runs by starting health"];
    // runs is const, and operator[] on a const Json must not be given a missing key, so contains()
    // is asserted before each lookup of a starting health.
    ASSERT_TRUE(runs.contains("1")) << runs.dump();
    const int plain = runs["1"]["runs"].get<int>();
    EXPECT_GE(plain, 10);
    // Nine tenths in whole numbers, without rounding: of 20 runs at least 18 must end by their
    // first hit, since 18 * 10 = 180 = 20 * 9.
    EXPECT_GE(runs["1"]["ended by their first hit"].get<int>() * 10, plain * 9) << runs.dump();
    if (zo::engine::hostHasNetwork()) {
        ASSERT_TRUE(runs.contains("2")) << "the careless autopilot takes the bonus on every second run: " << runs.dump();
        EXPECT_GT(runs["2"]["runs"].get<int>(), 0);
        // A run that starts with 2 points still has one after its first hit, so not a single one
        // may end there.
        EXPECT_EQ(runs["2"]["ended by their first hit"].get<int>(), 0) << runs.dump();
    }
}

TEST_F(Report, GateRunCountsGatesByColourAsTheSummaryDoes) {
    const Json rep = report("g", {"--scene", "Gate", "--seeds", "2", "--minutes", "1"});
    ASSERT_FALSE(rep.is_discarded());
    int met = 0;
    for (const Json& g : rep["per game"]) {
        const Json s = summary(g, "Gate", 3600);
        ASSERT_FALSE(s.is_discarded());
        for (const char* colour : {"red", "blue", "yellow"})
            for (const char* what : {"met", "passed", "missed"}) {
                // The report may leave out a colour that had no gates, which reads as 0 here. The
                // summary must have a line for each colour, as asInt() throws otherwise.
                const int n = g["gates"].contains(colour) ? g["gates"][colour][what].get<int>() : 0;
                EXPECT_EQ(n, asInt(s, std::string("autopilot gates ") + what + " " + colour)) << colour << " " << what;
                if (std::string(what) == "met") met += n;
            }
        EXPECT_EQ(g["game overs"].get<int>(), asInt(s, "autopilot game overs"));
        EXPECT_NEAR(g["final score"].get<double>(), std::stod(s["score"].get<std::string>()), 0.005);
        // The runner is hurt by the walls and by the closed gates, nothing else.
        int byKind = 0;
        for (auto& [kind, n] : g["health lost by obstacle kind"].items()) {
            EXPECT_TRUE(kind == "wall" || kind == "gate") << kind;
            byKind += n.get<int>();
        }
        EXPECT_EQ(byKind, asInt(s, "autopilot hits taken"));
    }
    // Without this, games that met no gate at all would pass the comparisons above as zeros
    // against zeros.
    EXPECT_GT(met, 0);
    EXPECT_NE(slurp(dir / "g" / "report.html").find("<title>Gates met, passed and missed, by colour"), std::string::npos);
}

TEST_F(Report, BadValuesAreRefusedWithOneLine) {
    std::ofstream(dir / "a-file") << "x";
    // In the table, code 2 goes with an option refused for its value or combination, and code 1
    // with well-formed options whose scene or output folder cannot be used.
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string says;
    };
    const std::string out = (dir / "out").string();
    const std::vector<Case> cases = {
        {{"--report", out, "--seeds", "0"}, 2, "--seeds"},
        {{"--report", out, "--seeds", "many"}, 2, "--seeds"},
        {{"--report", out, "--minutes", "0"}, 2, "--minutes"},
        {{"--report", out, "--minutes", "-3"}, 2, "--minutes"},
        {{"--seeds", "4"}, 2, "--report"},
        {{"--minutes", "1"}, 2, "--report"},
        {{"--report", out, "--frames", "100"}, 2, "--frames"},
        {{"--report", out, "--scene", "../x"}, 2, "--scene"},
        {{"--report", out, "--scene", "NoSuchScene", "--minutes", "0.1"}, 1, "NoSuchScene"},
        {{"--report", (dir / "a-file").string(), "--minutes", "0.1"}, 1, "a-file"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--assets", ZO_ASSETS});
        const Result r = run(args);
        EXPECT_EQ(r.code, c.code) << c.says << ": " << r.err;
        // The prefix must stand at position 0, so not even a warning may come before the error
        // line.
        EXPECT_EQ(r.err.rfind("zo-game: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // The refused runs share this folder, so one check after the loop covers them together.
    EXPECT_FALSE(fs::exists(dir / "out" / "report.json"));

    const Result help = run({"--help"});
    for (const char* opt : {"--report", "--seeds", "--minutes", "--autopilot-rewards"})
        EXPECT_NE(help.out.find(opt), std::string::npos) << opt;
}

}  // namespace
