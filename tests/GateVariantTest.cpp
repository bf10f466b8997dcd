#include "app/GatePilot.h"
#include "app/Session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>

namespace {

void runIt(bool careless, int seed) {
    zo::app::Options o;
    o.headless = true;
    o.scene = "Gate";
    o.assets = ZO_ASSETS;
    o.seed = seed;
    o.offline = true;
    o.dataDir = (std::filesystem::temp_directory_path() / "zo-gate-a").string();
    std::filesystem::remove_all(o.dataDir);
    std::string error;
    auto s = zo::app::Session::open(o, nullptr, &error);
    if (!s) { ADD_FAILURE() << error; return; }
    auto pilot = zo::app::makeGatePilot(s->runtime(), careless);
    if (!pilot) return;
    for (int f = 0; f < 60 * 600; ++f) {
        s->beginFrame();
        pilot->beforeFrame(s->runtime());
        s->endFrame(1.0f / 60.0f);
        if (f % 3000 == 0) {
            int n = 0, tagged = 0;
            for (auto& ob : s->runtime().objects()) { ++n; if (ob->parent() && ob->parent()->name() == "Stage" && ob->tag() != "Untagged") ++tagged; }
            std::cout << "frame " << f << " objects " << n << " pickups " << tagged << "\n";
        }
    }
    std::map<std::string, std::string> r;
    pilot->report(r);
    for (auto& [k, v] : r) std::cout << k << ": " << v << "\n";
    for (auto& [k, v] : s->summary()) std::cout << k << ": " << v << "\n";
}

TEST(GateScene, AutopilotPlaysTenMinutes) { runIt(false, 5); runIt(true, 6); }
}  // namespace
