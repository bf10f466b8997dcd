// The belt game played end to end by the autopilot, headless.
#include "app/Loop.h"
#include "app/Session.h"
#include "platform/Visuals.h"
#include "player/Zo_HP.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

namespace {

using Summary = std::map<std::string, std::string>;

// Builds the options for one headless run. The process id in the directory name keeps test
// processes running at the same time apart, and clearing the directory first stops files left
// under a reused id from influencing the run.
zo::app::Options autopilot(std::uint64_t seed, bool careless, const std::string& data) {
    zo::app::Options o;
    o.headless = true;
    o.scene = "Main";
    o.assets = ZO_ASSETS;
    o.seed = seed;
    o.autopilot = true;
    o.autopilotCareless = careless;
    o.offline = true;
    o.dataDir = (std::filesystem::temp_directory_path() / (data + "-" + std::to_string(::getpid()))).string();
    std::filesystem::remove_all(o.dataDir);
    return o;
}

// Matches whole tags, so an obstacle kind with a new tag must be added here or the game-over check
// in play() will not count it.
bool isObstacle(const zo::SceneObject& o) {
    const std::string& t = o.tag();
    return t == "Defence" || t == "Defenceball" || t == "Defencespike" || t == "Defencebig";
}

struct Played {
    Summary summary;
    // Highest obstacle count seen in any game-over frame after the first of its streak; 0 means
    // none was found.
    std::size_t maxObstaclesDuringGameOver = 0;
    // Length of the current streak, not a total: it goes back to 0 once a frame is not game over.
    std::size_t gameOverFrames = 0;
    // One entry for each frame in which the scene load counter was seen to change.
    std::vector<std::size_t> objectsAtPlayStart;
};

// Plays `frames` frames and watches what the summary cannot show.
Played play(const zo::app::Options& o, std::uint64_t frames) {
    std::string error;
    auto s = zo::app::Session::open(o, nullptr, &error);
    EXPECT_TRUE(s) << error;
    Played p;
    // EXPECT_TRUE does not stop the function, so a failed open must return here before the session
    // is dereferenced. The caller then gets an empty summary.
    if (!s) return p;
    std::uint64_t loads = 0;
    zo::app::NoFrontEnd headless;
    zo::app::Loop loop(*s, headless, std::nullopt);
    for (std::uint64_t f = 0; f < frames; ++f) {
        loop.frame();
        auto& rt = s->runtime();
        if (rt.sceneLoads() != loads) {
            loads = rt.sceneLoads();
            std::size_t staying = 0;  // copies of persistent objects remove themselves
            for (auto& obj : rt.objects()) staying += !obj->destroying();
            p.objectsAtPlayStart.push_back(staying);
        }
        // Looked up afresh each frame, because a scene reload can replace the object and leave a
        // kept pointer dangling.
        zo::SceneObject* pc = rt.find("Playercore");
        auto* hp = pc ? pc->getComponent<Zo_HP>() : nullptr;
        if (hp && hp->bGameOver) {
            // Obstacles that were on the belt go in the first game-over frame;
            // from the second on, none may be alive.
            if (++p.gameOverFrames > 1) {
                std::size_t n = 0;
                // Unlike the count at play start, this one includes obstacles already marked as
                // destroying, as long as they are still listed.
                for (auto& obj : rt.objects()) n += isObstacle(*obj);
                p.maxObstaclesDuringGameOver = std::max(p.maxObstaclesDuringGameOver, n);
            }
        } else {
            p.gameOverFrames = 0;
        }
    }
    // Copied while the session is still open; the data directory is removed only after close().
    for (auto& [k, v] : s->summary()) p.summary[k] = v;
    s->close();
    std::filesystem::remove_all(o.dataDir);
    return p;
}

// A missing key gives -1, which a check for zero or more can tell from a real count of 0.
int num(const Summary& s, const std::string& key) {
    auto it = s.find(key);
    return it == s.end() ? -1 : std::stoi(it->second);
}

TEST(BeltGame, TenMinutesOfAutopilotCrossTheFirstBandsAndReachFever) {
    const Played a = play(autopilot(2024, false, "zo-belt-a"), 60 * 600);
    const Summary& s = a.summary;
    const std::string weights = s.at("autopilot level weights seen");
    // Spaces around both strings make this a whole-word search: in "0 10 3", " 1 " is not found
    // although 10 contains a 1.
    for (const char* w : {"0", "1", "3"}) EXPECT_NE((" " + weights + " ").find(std::string(" ") + w + " "), std::string::npos) << weights;
    EXPECT_GE(num(s, "autopilot fever modes"), 1);
    EXPECT_GT(num(s, "autopilot waves"), 20);
    EXPECT_GT(num(s, "autopilot obstacles created"), 200);
    EXPECT_GT(num(s, "autopilot obstacles scored"), 100);
    // These may well be 0; the check is that the key is present, since num() gives -1 otherwise.
    for (const char* key : {"autopilot hits taken", "autopilot game overs", "objects alive", "autopilot best score"})
        EXPECT_GE(num(s, key), 0) << key;
    EXPECT_EQ(num(s, "error log lines"), 0);
    EXPECT_EQ(a.maxObstaclesDuringGameOver, 0u) << "every obstacle is gone after game over";

    // The whole map is compared, so a summary entry that depends on wall-clock time or the data
    // path would break this.
    const Played b = play(autopilot(2024, false, "zo-belt-b"), 60 * 600);
    EXPECT_EQ(a.summary, b.summary) << "the same seed gives the same game";
}

TEST(BeltGame, CarelessAutopilotReachesGameOverAndObjectsStayBounded) {
    const Played p = play(autopilot(7, true, "zo-belt-c"), 60 * 600);
    EXPECT_GE(num(p.summary, "autopilot game overs"), 3);
    EXPECT_GE(num(p.summary, "autopilot hits taken"), 3);
    EXPECT_EQ(p.maxObstaclesDuringGameOver, 0u);
    // Each play starts from the same freshly loaded scene, however long the run.
    ASSERT_GE(p.objectsAtPlayStart.size(), 3u);
    for (std::size_t n : p.objectsAtPlayStart) EXPECT_EQ(n, p.objectsAtPlayStart.front());
    // What a play adds on top of the scene stays bounded too.
    EXPECT_LT(num(p.summary, "most objects alive"), static_cast<int>(p.objectsAtPlayStart.front()) + 400);
}

TEST(BeltGame, TheSummaryCountsVibrationsTheLogDoesNotShow) {
    zo::app::Options o = autopilot(5, false, "zo-belt-v");
    const std::filesystem::path script = o.dataDir + "-input.txt";
    // The script lies beside the data directory, so play() does not delete it. The temporary
    // stream closes at the end of this statement, so the text is on disk before the session opens.
    std::ofstream(script) << "1 click Canvas/StartUI/VibrateButton\n";  // vibration on, as a player would
    o.input = script.string();
    const Played p = play(o, 60 * 120);
    std::filesystem::remove(script);
    const std::string v = p.summary.at("vibrations");
    // stoi stops at the first non-digit, so this takes the leading count; the full text is then
    // rebuilt from it, for example "3 (240 ms)" for 3.
    const int count = std::stoi(v);
    EXPECT_GT(count, 0) << v;
    EXPECT_EQ(v, std::to_string(count) + " (" + std::to_string(80 * count) + " ms)") << "80 ms for each obstacle that scored";
}

TEST(BeltGame, EveryFrameOfAPlayAgainIsDrawnWithTheNewScenesCamera) {
    const zo::app::Options o = autopilot(1, true, "zo-belt-cam");
    std::string error;
    auto s = zo::app::Session::open(o, nullptr, &error);
    ASSERT_TRUE(s) << error;
    zo::app::NoFrontEnd headless;
    zo::app::Loop loop(*s, headless, std::nullopt);
    auto& rt = s->runtime();
    const std::uint64_t firstLoads = rt.sceneLoads();
    // A Ref can report that its camera has gone, which a raw pointer could not.
    zo::Ref<zo::Camera> before;
    int reloadsSeen = 0;
    // The picture is drawn after each frame: that is when the camera must be there.
    for (std::uint64_t f = 0; f < 60 * 120 && reloadsSeen < 2; ++f) {
        // Read before the frame runs, so that a difference afterwards pins the reload to this very
        // frame.
        const std::uint64_t loads = rt.sceneLoads();
        loop.frame();
        zo::Camera* cam = rt.mainCamera();
        const bool reloaded = rt.sceneLoads() != loads;
        ASSERT_NE(cam, nullptr) << "no camera to draw frame " << f << (reloaded ? ", the first of a reloaded scene" : "");
        EXPECT_FALSE(cam->object().destroying()) << "frame " << f;
        if (reloaded) {
            ++reloadsSeen;
            EXPECT_TRUE(before.expired()) << "the camera of the scene that went is gone by frame " << f;
        }
        // Must follow the expiry check: on a reload, the reference still has to point at the
        // previous frame's camera, not the new one.
        before = zo::Ref<zo::Camera>(cam);
    }
    EXPECT_EQ(reloadsSeen, 2) << "the careless autopilot plays again (" << rt.sceneLoads() - firstLoads << " reloads)";
    s->close();
    std::filesystem::remove_all(o.dataDir);
}

}  // namespace
