// The start button clicked through scripted input inside this process, as the
// headless binary does it: the click reaches its bound entry point and starts a run.
#include "app/Loop.h"
#include "app/Session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

namespace {

TEST(StartClick, ScriptedClickOnTheStartButtonStartsTheRunInProcess) {
    namespace fs = std::filesystem;
    zo::app::Options o;
    o.headless = true;
    o.scene = "Main";
    o.assets = ZO_ASSETS;
    o.seed = 11;
    o.offline = true;
    o.dataDir = (fs::temp_directory_path() / ("zo-start-click-" + std::to_string(::getpid()))).string();
    fs::remove_all(o.dataDir);
    const fs::path script = o.dataDir + "-input.txt";
    std::ofstream(script) << "5 click Canvas/StartButton\n";
    o.input = script.string();

    std::string error;
    auto s = zo::app::Session::open(o, nullptr, &error);
    ASSERT_TRUE(s) << error;
    zo::app::NoFrontEnd headless;
    zo::app::Loop loop(*s, headless, 60);
    while (loop.frame()) {
    }
    EXPECT_EQ(s->scriptFailures(), 0) << s->scriptProblem();
    std::map<std::string, std::string> summary;
    for (auto& [k, v] : s->summary()) summary[k] = v;
    s->close();
    fs::remove(script);
    fs::remove_all(o.dataDir);
    EXPECT_EQ(summary["run flag went true"], "yes, at frame 5");
}

}  // namespace
