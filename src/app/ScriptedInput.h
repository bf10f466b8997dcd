// ScriptedInput.h - input for headless runs, read from a small text file.
//
// One action per line, run before the frame it names (frames count from 0):
//
//   # comments and blank lines are skipped
//   30  click      Canvas/StartButton          tap a button (or flip a toggle)
//   60  press      Canvas/Left                 hold a button down ...
//   120 release    Canvas/Left                 ... and let it go
//   10  call       GameControl Zo_StartButton.PlayOrStop [arg]
//   5   keydown    Left                        key names: A, Space, Left, Right, ...
//   9   keyup      Left
//   5   touchdown  0 360 640                   touch id, x, y in screen pixels
//   6   touchmove  0 380 640
//   7   touchup    0 380 640
//   5   mousedown  0 360 640                   button, x, y
//   6   mouseup    0 360 640
//   5   mousemove  360 640
//   5   cancel                                 every pointer lets go without a click
//   0   dt         0.0166666675                frames from 0 on advance by this (seconds)
//   0   screen     720 1280                    the screen's size from this frame on
//   3600 end       score 120.00                the run ends after this many frames
//
// Paths are object names from a top-level object, joined by '/'. The mouse
// verbs take a last word "touch" for the mouse a finger plays (it moves no
// pointer of its own). A replay starts with header lines, which carry no
// frame number (see ReplayHeader).
#pragma once

#include "platform/Registry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zo::engine {
class Runtime;
}

namespace zo::app {

struct ScriptAction {
    enum class Verb { Click, Press, Release, Call, KeyDown, KeyUp, TouchDown, TouchMove, TouchUp, MouseDown, MouseUp, MouseMove, Cancel };
    std::uint64_t frame = 0;
    Verb verb = Verb::Click;
    std::string path;    // object path, or key name for key verbs
    std::string cls;     // for call
    std::string entry;   // for call
    std::string arg;     // for call, as written (typed when run)
    bool hasArg = false;
    int id = 0;          // touch id or mouse button
    float x = 0, y = 0;
    bool ownPointer = true;  // mouse verbs: false after "touch"
    int line = 0;
};

// The format of replays this game writes and reads.
constexpr int kReplayFormat = 1;
// This game's version, as a replay's header names it.
const char* gameVersion();

// What a replay recorded about the game it plays: enough to start the same
// game again. Written as "WORD VALUE" lines before the first frame line.
struct ReplayHeader {
    int format = 0;              // replay N
    std::string game;            // game VERSION
    std::string recorded;        // recorded 2026-12-25T01:02:03Z (for the list)
    std::string scene = "Main";  // scene NAME
    std::uint64_t seed = 1;      // seed N
    std::string platform;        // platform android|ios|windows|other
    bool offline = false;        // offline
    bool debugKeys = false;      // debug-keys
    std::string autopilot;       // autopilot careful|careless ("" none)
    bool autopilotRewards = false;  // autopilot-rewards
    bool adsCloseThemselves = true;  // ads self|player
    // The stored settings when the game started: setting KEY VALUE.
    std::vector<std::pair<std::string, std::int32_t>> settings;
};

struct Script {
    std::vector<ScriptAction> actions;  // sorted by frame, then by line
    // From "dt": what each frame from the first frame on advances by.
    std::vector<std::pair<std::uint64_t, float>> steps;
    // From "screen": the screen's size from a frame on.
    struct ScreenChange {
        std::uint64_t frame;
        int width, height;
    };
    std::vector<ScreenChange> screens;
    std::optional<std::uint64_t> end;  // "end": frames the recorded run lasted
    std::string endScore;              // its score, as the summary shows it
    std::optional<ReplayHeader> replay;
};

// Reads only a file's header: false with "FILE: why" when the file cannot
// be read or its header is bad; *header is empty when it is no replay.
bool readReplayHeader(const std::string& path, std::optional<ReplayHeader>* header, std::string* error);

// A script is at most this big, its lines at most this long: an hour of a
// touch move every frame is about 5 MB.
constexpr std::size_t kMaxScriptBytes = std::size_t{16} << 20;
constexpr std::size_t kMaxScriptLine = 4096;

// Parses a script; on a bad line returns false with "FILE:LINE: what is wrong".
bool parseScript(const std::string& text, const std::string& fileName, Script* out, std::string* error);
bool loadScript(const std::string& path, Script* out, std::string* error);

// Plays a script into a runtime, one frame at a time.
class ScriptPlayer {
public:
    explicit ScriptPlayer(Script script) : script_(std::move(script)) {}
    // Applies the actions of this frame; problems (a missing object) are
    // reported to the runtime's error log and counted.
    void apply(engine::Runtime& rt, std::uint64_t frame);
    int failures() const { return failures_; }
    // The first problem's line ("input line 12: no object ..."), or "".
    const std::string& firstFailure() const { return firstFailure_; }
    bool finished() const { return next_ >= script_.actions.size(); }
    const Script& script() const { return script_; }
    // What frame advances by, if the script says (dt lines).
    std::optional<float> stepOf(std::uint64_t frame);
    // The screen's size in frame, if the script says (screen lines).
    std::optional<Script::ScreenChange> screenOf(std::uint64_t frame);

private:
    void run(engine::Runtime& rt, const ScriptAction& a);
    Script script_;
    std::size_t next_ = 0, nextStep_ = 0, nextScreen_ = 0;
    std::optional<float> step_;
    std::optional<Script::ScreenChange> screen_;
    int failures_ = 0;
    std::string firstFailure_;
};

}  // namespace zo::app
