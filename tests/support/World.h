// World.h - what many fixtures do alike with a runtime: make the run flag,
// stage and score, read back the debug lines it kept, and play frames of one
// fixed length.
#pragma once

#include "core/Zo_CountScore.h"
#include "core/Zo_StageMove.h"
#include "core/Zo_StartButton.h"
#include "engine/Runtime.h"
#include "platform/Log.h"

#include <string>
#include <vector>

namespace test_support {

// The objects most behaviours find by name: the run flag on "Start", the
// moving "Stage" and the "SCORE" counter.
struct RunObjects {
    zo::SceneObject* startObj = nullptr;
    zo::SceneObject* stageObj = nullptr;
    zo::SceneObject* scoreObj = nullptr;
    Zo_StartButton* start = nullptr;
    Zo_StageMove* stage = nullptr;
    Zo_CountScore* score = nullptr;
};

// Makes them in that order, inside the caller's build scope; the caller
// wakes them with its own roots.
inline RunObjects makeRunObjects(zo::engine::Runtime& rt) {
    RunObjects r;
    r.startObj = rt.createObject("Start");
    r.start = r.startObj->addComponent<Zo_StartButton>();
    r.stageObj = rt.createObject("Stage");
    r.stage = r.stageObj->addComponent<Zo_StageMove>();
    r.scoreObj = rt.createObject("SCORE");
    r.score = r.scoreObj->addComponent<Zo_CountScore>();
    return r;
}

// The texts of the kept debug lines, oldest first (the game's own lines:
// the engine writes on other channels).
inline std::vector<std::string> debugLines(zo::engine::Runtime& rt) {
    std::vector<std::string> out;
    for (const auto& l : rt.log().kept())
        if (l.channel == zo::LogChannel::Debug) out.push_back(l.text);
    return out;
}

// n frames of dt seconds each.
inline void frames(zo::engine::Runtime& rt, int n, float dt) {
    for (int i = 0; i < n; ++i) rt.frame(dt);
}

}  // namespace test_support
