// Start-up to the first frame and peak memory of the zo-game process, headless
// and windowed, beside the same binary printing its help (loading the program
// and its libraries, nothing of the game).
//
// Each iteration runs one child process and waits for it; its wall time is the
// iteration's time. Peak memory ("maxrss_mb") is the child's maximum resident
// set as /usr/bin/time reports it: our own wait4() would not do, because a
// child spawned from this process carries this process's high-water mark
// across its exec. The windowed runs need a display (xvfb-run is enough);
// without one they report an error and skip. Beside the window's peak, the
// same of zo-gl-floor: a window drawing one triangle with a shader, the floor
// that the driver and the libraries make.
#include "Scratch.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A program built beside this benchmark program.
std::string besideMe(const char* name) {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return (self.parent_path() / name).string();
}

std::string gameBinary() { return besideMe("zo-game"); }

std::string dataDir() {
    static const std::string dir = zo::bench::scratchDir("zo-bench-process-data").string();
    return dir;
}

struct ChildRun {
    bool ok = false;
    double seconds = 0.0;
    double maxRssMb = 0.0;
};

// Runs the game (or another program) with these arguments, output
// discarded; with measureMemory, under /usr/bin/time for its peak memory.
ChildRun runGame(const std::vector<std::string>& args, bool measureMemory = false,
                 const std::string& program = gameBinary()) {
    const std::string rssFile = dataDir() + "/maxrss";
    std::vector<std::string> all;
    if (measureMemory) all = {"/usr/bin/time", "-f", "%M", "-o", rssFile};
    all.push_back(program);
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);

    ChildRun run;
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) return run;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (measureMemory) {
        std::ifstream f(rssFile);
        double kib = 0.0;
        run.ok = run.ok && static_cast<bool>(f >> kib);
        run.maxRssMb = kib / 1024.0;
    }
    return run;
}

bool haveDisplay() { return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"); }

// Times each run; memory from one more run (or from every run when the
// runs are there for their memory).
void timeRuns(benchmark::State& state, const std::vector<std::string>& args, bool memoryEveryRun = false) {
    double rss = 0.0;
    for (auto _ : state) {
        const ChildRun run = runGame(args, memoryEveryRun);
        if (!run.ok) return state.SkipWithError(("zo-game failed or did not start: " + gameBinary()).c_str());
        state.SetIterationTime(run.seconds);
        rss = std::max(rss, run.maxRssMb);
    }
    if (!memoryEveryRun) {
        const ChildRun run = runGame(args, true);
        if (!run.ok) return state.SkipWithError("zo-game failed under /usr/bin/time");
        rss = run.maxRssMb;
    }
    state.counters["maxrss_mb"] = rss;
}

const std::vector<std::string> kQuiet = {"--offline", "--seed", "11"};

std::vector<std::string> with(std::vector<std::string> args) {
    args.insert(args.end(), kQuiet.begin(), kQuiet.end());
    args.push_back("--data-dir");
    args.push_back(dataDir());
    return args;
}

// Loading the program and its libraries: the floor under every start-up.
void BM_Process_Help(benchmark::State& state) { timeRuns(state, {"--help"}); }
BENCHMARK(BM_Process_Help)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// Start-up to the first frame, headless: open the store, load the main scene, one frame.
void BM_Startup_Headless(benchmark::State& state) { timeRuns(state, with({"--headless", "--frames", "1"})); }
BENCHMARK(BM_Startup_Headless)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// Start-up to the first frame in a window: the above plus the window, the GL
// context, the renderer's meshes and shaders and one drawn frame.
void BM_Startup_Windowed(benchmark::State& state) {
    if (!haveDisplay()) return state.SkipWithError("no display");
    timeRuns(state, with({"--frames", "1"}));
}
BENCHMARK(BM_Startup_Windowed)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// Peak memory of a minute of headless play by the autopilot (Fever modes,
// game overs and play-agains included).
void BM_PeakMemory_Headless(benchmark::State& state) {
    timeRuns(state, with({"--headless", "--autopilot", "--frames", "3600"}), true);
}
BENCHMARK(BM_PeakMemory_Headless)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

// Peak memory of three seconds of windowed play (paced at 60 frames a second).
void BM_PeakMemory_Windowed(benchmark::State& state) {
    if (!haveDisplay()) return state.SkipWithError("no display");
    timeRuns(state, with({"--autopilot", "--frames", "180"}), true);
}
BENCHMARK(BM_PeakMemory_Windowed)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The same three seconds of a window drawing one triangle: the floor.
void BM_PeakMemory_GlFloor(benchmark::State& state) {
    if (!haveDisplay()) return state.SkipWithError("no display");
    const std::string floor = besideMe("zo-gl-floor");
    double rss = 0.0;
    for (auto _ : state) {
        const ChildRun run = runGame({"180"}, true, floor);
        if (!run.ok) return state.SkipWithError(("zo-gl-floor failed or did not start: " + floor).c_str());
        state.SetIterationTime(run.seconds);
        rss = std::max(rss, run.maxRssMb);
    }
    state.counters["maxrss_mb"] = rss;
}
BENCHMARK(BM_PeakMemory_GlFloor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
