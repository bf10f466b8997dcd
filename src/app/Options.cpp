/*
 * Turns the command line into an Options the rest of the game can use, and finds the folders it
 * names or leaves to defaults. parseOptions lets CLI11 fill the fields, then checks what CLI11
 * cannot: the seed's text, the data folder, output paths and options that clash. A replay given as
 * input comes late in that order, because its header overwrites fields the command line has set.
 * The find functions take the first place that fits from a fixed list, and read the environment
 * anew on each call.
 */
#include "app/Options.h"

#include "engine/HostDevice.h"
#include "engine/Quote.h"
#include "engine/SceneLoader.h"

#include "app/Outputs.h"
#include "app/ScriptedInput.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <ostream>
#include <pwd.h>
#include <unistd.h>

namespace zo::app {

namespace {

// Digits only, and it fits: no sign, no exponent, no blanks.
bool wholeNumber(const std::string& text, std::uint64_t* out) {
    // from_chars reports a number that does not fit and leaves *out as it was:
    // 18446744073709551615 passes, 18446744073709551616 fails.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    auto r = std::from_chars(text.data(), text.data() + text.size(), *out);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// A value quoted in a message: short, and no control characters reach the terminal.
std::string printable(const std::string& text) {
    std::string out;
    // The cast matters where char is signed: bytes of UTF-8 letters would be negative there, count
    // as below 0x20 and turn into question marks.
    for (char c : text.substr(0, 40)) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
    return text.size() > 40 ? out + "..." : out;
}

}  // namespace

// CLI11 writes straight into *o, so the values *o holds on entry are the defaults, and after a
// returned exit code it may be partly filled.
std::optional<int> parseOptions(int argc, char** argv, Options* o, std::ostream& outStream, std::ostream& err) {
    CLI::App app{"zo-game: slide left and right, let the belt's obstacles pass, and keep your health."};
    app.set_help_flag("-h,--help", "Print this help and exit");
    app.add_flag("--headless", o->headless, "Run without a window, at fixed 1/60 s frames, as fast as possible");
    app.add_option("--scene", o->scene, "Scene to start (a name in assets/scenes)")->capture_default_str();
    app.add_option("--assets", o->assets, "Assets folder to run (scenes/, templates/)")->check(CLI::ExistingDirectory);
    // Read as text: CLI11 would turn -1 into a huge seed and 1e23 into another one.
    std::string seedText = std::to_string(o->seed);
    // The option is kept so that its count can tell later whether a seed was given at all.
    CLI::Option* seed = app.add_option("--seed", seedText, "Seed of the game's random numbers (0 to 18446744073709551615)")
                            ->capture_default_str();
    // 0 is a valid limit and differs from leaving the option out, which keeps frames empty.
    app.add_option("--frames", o->frames, "Frames to run, then stop (headless default: 3600)")->check(CLI::Range(std::uint64_t{0}, std::uint64_t{1} << 40));
    app.add_option("--input", o->input, "Scripted input file (see README)")->check(CLI::ExistingFile);
    app.add_option("--summary", o->summary, "Write the run's summary as JSON to this file");
    app.add_flag("--log", o->log, "Print every debug and error log line with its frame number");
    CLI::Option* dataDir =
        app.add_option("--data-dir", o->dataDir, "Folder of the stored settings (default: the XDG data folder)");
    app.add_option("--platform", o->platform, "Play as this platform: android, ios, windows or other")
        ->check(CLI::IsMember({"android", "ios", "windows", "other"}, CLI::ignore_case));
    app.add_flag("--offline", o->offline, "Act as if the device had no network");
    app.add_flag("--autopilot", o->autopilot, "Let the built-in player play");
    app.add_flag("--autopilot-careless", o->autopilotCareless, "With --autopilot: stop dodging (to reach game over)");
    app.add_flag("--autopilot-rewards", o->autopilotRewards,
                 "With --autopilot: watch the rewarded videos offered (careful: the continue after a game over; "
                 "careless: the start bonus on every second run)");
    app.add_flag("--debug-keys", o->debugKeys, "Enable the developer keys (hold Space 2 s to wipe the stored settings)");
    app.add_option("--screenshot", o->screenshot, "Windowed: render --frames frames, save the last as PNG, exit");
    auto* report = app.add_option("--report", o->report,
                                  "Play-test report: play --seeds autopilot games (half careful, half careless) on all cores "
                                  "and write report.json and report.html to this folder");
    auto* seeds = app.add_option("--seeds", o->reportSeeds, "With --report: games to play")
                      ->check(CLI::Range(1, 100000))
                      ->capture_default_str();
    auto* minutes = app.add_option("--minutes", o->reportMinutes, "With --report: game minutes of each game")
                        ->check(CLI::Range(0.05, 24.0 * 60.0))
                        ->capture_default_str();
    // Without --report, giving either of these two is a parse error rather than a setting that
    // does nothing.
    seeds->needs(report);
    minutes->needs(report);
    // excludes looks each name up among the options added so far and throws for an unknown one,
    // outside the try below. An option named here must therefore be added above this loop.
    for (const char* other : {"--frames", "--input", "--summary", "--data-dir", "--screenshot", "--autopilot-careless"})
        report->excludes(other);
    app.add_flag("--mute", o->mute, "Windowed: play no sound (the switches on the start screen keep theirs)");
    app.add_option("--record-audio", o->recordAudio,
                   "Windowed: write the sound to this WAV file, 800 samples a frame, and run fixed 1/60 s frames");
    app.add_option("--record", o->record,
                   "Windowed: write a replay of the game to this file (--input FILE plays it again)");
    app.add_flag("--list-replays", o->listReplays, "List the replays the window kept of its last games, newest first");
    app.add_option("--video", o->video,
                   "With --input REPLAY: render it off screen at 60 fps to PNG frames in this folder "
                   "(or, for OUT.mp4, in OUT-frames/) and print the ffmpeg command that joins them");
    try {
        // CallForHelp derives from ParseError, so its handler has to come first; otherwise --help
        // would end as an error with code 2.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        outStream << app.help();
        return 0;
    } catch (const CLI::ParseError& e) {
        // CLI11 quotes the value as given: escape it, and keep a long one's
        // start and the reason at its end.
        std::string what = engine::printable(e.what(), std::string::npos);
        // The result has 223 characters (120 + 3 + 100). As only texts over 240 are cut, the two
        // pieces never overlap.
        if (what.size() > 240) what = what.substr(0, 120) + "..." + what.substr(what.size() - 100);
        err << "zo-game: " << what << " (see zo-game --help)\n";
        return 2;
    }
    if (seed->count() && !wholeNumber(seedText, &o->seed)) {
        err << "zo-game: --seed: \"" << printable(seedText) << "\" is not a whole number from 0 to "
            << std::numeric_limits<std::uint64_t>::max() << " (see zo-game --help)\n";
        return 2;
    }
    // The count tells an empty value, such as an unset shell variable in quotes, from an absent
    // option. Without this test both would quietly use the default folder.
    if (dataDir->count() && o->dataDir.empty()) {
        err << "zo-game: --data-dir: an empty folder name; give a folder, or leave the option out for the default\n";
        return 2;
    }
    // Settled before the output paths are looked at, since they are compared with this folder.
    if (o->dataDir.empty()) {
        std::string note;
        o->dataDir = defaultDataDir(&note);
        if (o->dataDir.empty()) {
            err << "zo-game: no folder to store progress in: HOME is not set and this user has no home folder; "
                   "give --data-dir DIR\n";
            return 2;
        }
        if (!note.empty()) err << "zo-game: " << note << "\n";
    }
    for (const auto& [option, path] : {std::pair{"--summary", &o->summary}, std::pair{"--screenshot", &o->screenshot},
                                       std::pair{"--report", &o->report}, std::pair{"--record", &o->record},
                                       std::pair{"--video", &o->video}}) {
        if (std::string why = outputInDataFolder(*path, o->dataDir); !why.empty()) {
            err << "zo-game: " << option << ": will not write " << *path << ": " << why << "\n";
            return 2;
        }
    }
    // The name becomes part of a file path, so it is checked before anything is looked up with it.
    if (std::string why = engine::SceneLoader::checkName(o->scene); !why.empty()) {
        err << "zo-game: --scene: " << why << "\n";
        return 2;
    }
    // Either variant switches the autopilot on by itself. A replay's header, read further down,
    // still replaces all three flags.
    if (o->autopilotCareless || o->autopilotRewards) o->autopilot = true;
    if (!o->screenshot.empty() && o->headless) {
        err << "zo-game: --screenshot needs a window; drop --headless\n";
        return 2;
    }
    if (!o->recordAudio.empty() && o->headless) {
        err << "zo-game: --record-audio needs a window; drop --headless\n";
        return 2;
    }
    if (!o->record.empty() && o->headless) {
        err << "zo-game: --record records the window's input; drop --headless\n";
        return 2;
    }
    // A file without a header leaves h empty and is taken as a plain script, which keeps the
    // command line's options. With a header, the recorded scene, seed, platform and the other
    // recorded settings replace those given on the command line.
    if (!o->input.empty()) {
        std::optional<ReplayHeader> h;
        std::string why;
        if (!readReplayHeader(o->input, &h, &why)) {
            err << "zo-game: " << why << "\n";
            return 2;
        }
        if (h) {
            if (std::string bad = applyReplayHeader(*h, argc > 0 ? argv[0] : nullptr, o); !bad.empty()) {
                err << "zo-game: " << o->input << ": " << bad << "\n";
                return 2;
            }
        }
    }
    if (!o->record.empty() && !o->input.empty()) {
        err << "zo-game: --record records the window's own input; it does not go with --input\n";
        return 2;
    }
    // Has to follow the header step, the one place here that sets replay. A plain script given
    // with --video is therefore refused too.
    if (!o->video.empty() && !o->replay) {
        err << "zo-game: --video renders a replay; give one with --input FILE\n";
        return 2;
    }
    if (!o->video.empty() && o->headless) {
        err << "zo-game: --video draws the game; drop --headless\n";
        return 2;
    }
    return std::nullopt;
}

// All checks come before the first write to *o, so a refused replay leaves the options unchanged.
std::string applyReplayHeader(const ReplayHeader& h, const char* argv0, Options* o) {
    // The versions must be equal; a newer game does not accept an older one's replay.
    if (h.game != gameVersion())
        return "a replay of zo-game " + engine::printable(h.game, 40) + "; this is zo-game " + gameVersion() +
               ", which may play it differently";
    if (std::string why = engine::SceneLoader::checkName(h.scene); !why.empty()) return "scene: " + why;
    Options with = *o;
    with.scene = h.scene;
    std::error_code ec;
    // With ec, a path that cannot be examined counts as a missing scene instead of throwing.
    if (!std::filesystem::is_regular_file(std::filesystem::path(findAssets(with, argv0)) / "scenes" / (h.scene + ".json"), ec))
        return "its scene \"" + h.scene + "\" is not among this game's scenes";
    o->scene = h.scene;
    o->seed = h.seed;
    o->platform = h.platform;
    o->offline = h.offline;
    o->debugKeys = h.debugKeys;
    // The header holds the autopilot as text: empty means none, "careless" sets both flags, and
    // any other text gives the careful one.
    o->autopilot = !h.autopilot.empty();
    o->autopilotCareless = h.autopilot == "careless";
    o->autopilotRewards = h.autopilotRewards;
    o->replay = true;
    return "";
}

// An empty data folder must stay empty here: joining it would give "replays", a folder relative to
// wherever the game was started.
std::string replayFolder(const Options& o) {
    const std::string data = findDataDir(o);
    return data.empty() ? "" : (std::filesystem::path(data) / "replays").string();
}

namespace {

// The running program's own path; empty when it cannot be told.
std::filesystem::path programPath(const char* argv0) {
    // Where /proc/self/exe cannot be read, argv0 is resolved against the current folder. With a
    // null argv0 the path stays empty, which callers must test.
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec && argv0) exe = std::filesystem::absolute(argv0, ec);
    return exe;
}

}  // namespace

// Takes the first of four places. The option and the variable are used as given, without a look at
// their contents, and an empty ZO_ASSETS counts as unset.
std::string findAssets(const Options& o, const char* argv0) {
    namespace fs = std::filesystem;
    if (!o.assets.empty()) return o.assets;
    if (const char* env = std::getenv("ZO_ASSETS"); env && *env) return env;
    std::error_code ec;
    if (const fs::path exe = programPath(argv0); !exe.empty()) {
        // A program at /usr/bin/zo-game gives /usr/share/zo-game/assets. It counts only if it has
        // a scenes folder, so a program run from a build folder falls through to the paths below.
        const fs::path installed = exe.parent_path().parent_path() / "share" / "zo-game" / "assets";
        if (fs::is_directory(installed / "scenes", ec)) return installed.string();
    }
#ifdef ZO_SOURCE_ASSETS
    return ZO_SOURCE_ASSETS;
#else
    return "assets";
#endif
}

std::string findProgramPlans(const char* argv0) {
#ifdef __EMSCRIPTEN__
    (void)argv0;
    return "";  // the page's plans lie in its assets folder
#else
    namespace fs = std::filesystem;
    const fs::path exe = programPath(argv0);
    if (exe.empty()) return "";
    std::error_code ec;
    // The file beside the program comes first, so a build's own plans win over installed ones. A
    // file that cannot be examined is skipped.
    for (const fs::path& p : {exe.parent_path() / kProgramPlansFile,
                              exe.parent_path().parent_path() / "share" / "zo-game" / kProgramPlansFile})
        if (fs::is_regular_file(p, ec)) return p.string();
    return "";
#endif
}

std::string defaultDataDir(std::string* note) {
    // Relative values are ignored, as the XDG rules say: they would depend on
    // the folder the game was started from.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
        return (std::filesystem::path(xdg) / "zo-game").string();
    const std::filesystem::path share = std::filesystem::path(".local") / "share" / "zo-game";
    // As with XDG_DATA_HOME, a relative HOME is passed over.
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return (home / share).string();
    // No usable HOME (a service, a cron job): the account's home folder, said out loud.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
        // getpwuid returns a record that later calls may overwrite, so the path is copied into a
        // string at once.
        const std::string dir = (pw->pw_dir / share).string();
        // note may be null, as findDataDir passes it; it is written only in this fallback, so
        // callers should start with an empty string.
        if (note) *note = "HOME is unset or not an absolute path; storing progress in " + dir + " (the account's home folder)";
        return dir;
    }
    return "";
}

// After a successful parseOptions dataDir is already filled in; the default serves an Options that
// did not go through it.
std::string findDataDir(const Options& o) {
    if (!o.dataDir.empty()) return o.dataDir;
    return defaultDataDir(nullptr);
}

}  // namespace zo::app
