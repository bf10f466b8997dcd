// ReportGame.h - one game of the play-test report: a headless autopilot run
// and what a watcher reads off the game's components after every frame.
#pragma once

#include "app/Options.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zo::app {

// Where a Fever mode came from.
enum class FeverSource { Numbers, FeverItem, Continue };
inline constexpr int kFeverSources = 3;
inline constexpr const char* kFeverSourceNames[kFeverSources] = {"number items", "Fever item", "continue"};

struct GameRecord {
    std::uint64_t seed = 0;
    bool careless = false;
    std::uint64_t frames = 0;
    std::uint64_t runningFrames = 0;  // frames with the run flag set: played time
    double finalScore = 0;
    int gameOvers = 0;
    int hits = 0;                          // health points lost
    std::map<std::string, int> hitsBy;     // ... by what took them (obstacle kind)
    std::array<int, kFeverSources> fevers{};
    int numberItems = 0;                   // number items collected into the counter
    int feverItems = 0;                    // Fever items collected
    // Runs (a scene's first start of the run flag), by the health they began with.
    std::map<int, int> runsByStartHp;
    std::map<int, int> firstHitEndedByStartHp;  // ... whose first hit ended them
    // One sample per sample period of game time.
    std::vector<double> score;
    std::vector<int> levelWeight;
    // The same, per run, one sample per sample period of the run's played time.
    struct Run {
        std::vector<double> score;
        std::vector<int> levelWeight;
    };
    std::vector<Run> runs;
    // Gate variant: met, passed and missed by colour (the pilot's judge).
    std::map<std::string, std::array<int, 3>> gates;
    // The headless summary of the same game, key by key.
    std::vector<std::pair<std::string, std::string>> summary;
};

// Plays one game as `zo-game --headless` with these options would, sampling
// every sampleFrames frames. nullopt and a one-line reason when the session
// does not open.
std::optional<GameRecord> playReportGame(const Options& game, const char* argv0, std::uint64_t sampleFrames,
                                         std::string* error);

}  // namespace zo::app
