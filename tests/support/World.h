// World.h - what many fixtures do alike with a runtime: read back the debug
// lines it kept, and play frames of one fixed length.
#pragma once

#include "engine/Runtime.h"
#include "platform/Log.h"

#include <string>
#include <vector>

namespace test_support {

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
