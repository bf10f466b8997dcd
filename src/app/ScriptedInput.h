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
//
// Paths are object names from a top-level object, joined by '/'.
#pragma once

#include "platform/Registry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zo::engine {
class Runtime;
}

namespace zo::app {

struct ScriptAction {
    enum class Verb { Click, Press, Release, Call, KeyDown, KeyUp, TouchDown, TouchMove, TouchUp, MouseDown, MouseUp, MouseMove };
    std::uint64_t frame = 0;
    Verb verb = Verb::Click;
    std::string path;    // object path, or key name for key verbs
    std::string cls;     // for call
    std::string entry;   // for call
    std::string arg;     // for call, as written (typed when run)
    bool hasArg = false;
    int id = 0;          // touch id or mouse button
    float x = 0, y = 0;
    int line = 0;
};

struct Script {
    std::vector<ScriptAction> actions;  // sorted by frame, then by line
};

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

private:
    void run(engine::Runtime& rt, const ScriptAction& a);
    Script script_;
    std::size_t next_ = 0;
    int failures_ = 0;
    std::string firstFailure_;
};

}  // namespace zo::app
