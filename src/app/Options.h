// Options.h - the command line of zo-game.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

namespace zo::app {

struct Options {
    bool headless = false;
    std::string scene = "Main";
    std::string assets;           // "" = found next to the program or in the source tree
    std::uint64_t seed = 1;
    std::optional<std::uint64_t> frames;
    std::string input;            // scripted input file
    std::string summary;          // JSON summary file
    bool log = false;             // print every log line
    std::string dataDir;          // "" = the XDG data folder (parseOptions fills it in)
    std::string platform;         // android, ios, windows, other
    bool offline = false;
    bool autopilot = false;
    bool autopilotCareless = false;  // the autopilot stops dodging
    bool autopilotRewards = false;   // the autopilot watches the rewarded videos offered
    bool debugKeys = false;
    std::string screenshot;       // windowed: write the last frame as PNG and exit
    std::string report;           // play-test report: the folder it is written to
    int reportSeeds = 32;         // games in the report, seeds --seed, --seed + 1, ...
    double reportMinutes = 10.0;  // game time of each report game
    bool mute = false;            // windowed: no sound at all
    std::string recordAudio;      // windowed: write the sound of each frame to this WAV file
    std::string record;           // windowed: write a replay of the game to this file
    bool listReplays = false;     // show the kept replays and exit
    std::string video;            // windowed replay: render it to PNG frames at 60 fps
    bool replay = false;          // --input is a replay: its header set the options above
    bool keepReplays = false;     // the window keeps the game among the data folder's replays
};

// Where the window keeps its replays.
std::string replayFolder(const Options& o);

// Parses argv. Returns nullopt to go on, or the exit code: 0 after --help,
// 2 after a bad option (one line on err).
std::optional<int> parseOptions(int argc, char** argv, Options* out, std::ostream& outStream, std::ostream& err);

// A replay's header sets the game it starts; "" or why it cannot play here
// (another game version, a scene this game lacks).
struct ReplayHeader;
std::string applyReplayHeader(const ReplayHeader& h, const char* argv0, Options* o);

// Where the assets are: --assets, $ZO_ASSETS, <prefix>/share/zo-game/assets
// next to the installed program, or the source tree's assets folder.
std::string findAssets(const Options& o, const char* argv0);
// The scene plans built with the program (kProgramPlansFile): beside it, or
// in <prefix>/share/zo-game when installed; "" when there are none.
inline constexpr const char* kProgramPlansFile = "zo-game-scene-plans.bin";
std::string findProgramPlans(const char* argv0);
// Where the stored settings live: --data-dir, else the default below.
std::string findDataDir(const Options& o);
// $XDG_DATA_HOME/zo-game, else ~/.local/share/zo-game; without a usable
// HOME the account's home folder, with a note saying so; "" when there is none.
std::string defaultDataDir(std::string* note);

}  // namespace zo::app
