// Session.h - one game session: the stored settings, the device, the
// runtime, the scripted input and the autopilot, shared by the headless
// runner and the window.
#pragma once

#include "app/Options.h"
#include "app/Replay.h"
#include "app/ScriptedInput.h"
#include "engine/HostDevice.h"
#include "engine/Runtime.h"
#include "engine/SqliteSettings.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>

class Zo_CountScore;
class Zo_StartButton;

namespace zo::app {

// Something that plays: it reads the world and works the UI before each frame.
class Pilot {
public:
    virtual ~Pilot() = default;
    virtual void beforeFrame(engine::Runtime& rt) = 0;
    // Its counts for the summary ("waves": "12", ...).
    virtual void report(std::map<std::string, std::string>& out) const = 0;
};

struct SessionStats {
    std::uint64_t frames = 0;
    double simulated = 0.0;
    std::optional<std::uint64_t> runFlagFirstTrue;  // first frame the run flag was seen true
    std::uint64_t runningFrames = 0;
    bool running = false;                   // the run flag in the last frame
    std::uint64_t runsEnded = 0;            // times it went from true to false
    std::uint64_t scoreTextChecks = 0;
    std::uint64_t scoreTextMismatches = 0;  // text did not show the whole score
    std::uint64_t errors = 0;               // error log lines
    std::uint64_t maxObjects = 0;
    std::uint64_t sceneLoads = 0;
};

// Opens the stored settings, reporting problems to the log given. Empty: an
// SQLite file in the data folder.
using StoreOpener = std::function<std::unique_ptr<engine::StoredSettings>(Log*)>;

class Session {
public:
    // Opens the store and the first scene; nullptr and a one-line reason on failure.
    static std::unique_ptr<Session> open(const Options& o, const char* argv0, std::string* error,
                                         const StoreOpener& openStore = {});
    ~Session();

    engine::Runtime& runtime() { return *runtime_; }
    engine::HostDevice& device() { return *device_; }
    const Options& options() const { return options_; }

    // Input of this frame: edges cleared, then script and autopilot.
    void beginFrame();
    // Runs the frame and keeps the counts.
    void endFrame(float dt);
    bool quitRequested() const { return runtime_->quitRequested(); }
    int scriptFailures() const { return script_ ? script_->failures() : 0; }
    // Playing a replay: the frames it lasts (its end line, else up to its
    // last line); nullopt when not playing one.
    std::optional<std::uint64_t> replayFrames() const;
    // Recording: the copy kept in the data folder ("" none).
    std::string keptReplay() const { return recorder_ ? recorder_->keptPath() : ""; }
    // The line to print when the script had problems: its file, the first
    // problem and how many more.
    std::string scriptProblem() const;

    // Saves the stored settings (a clean exit).
    void close();
    // Where the one line goes the first time the stored settings cannot be
    // saved (the log has every line); null: nowhere.
    void warnTo(std::ostream* err) { warn_ = err; }

    // Key/value lines of the summary, in a fixed order; deterministic for a
    // seed and script (no wall time).
    std::vector<std::pair<std::string, std::string>> summary() const;
    const SessionStats& stats() const { return stats_; }

private:
    Session() = default;
    void observe();
    void checkStore();

    Options options_;
    std::string dataDir_;
    std::unique_ptr<engine::StoredSettings> store_;
    std::unique_ptr<engine::HostDevice> device_;
    std::unique_ptr<engine::Runtime> runtime_;
    std::unique_ptr<ScriptPlayer> script_;
    std::unique_ptr<Pilot> pilot_;
    std::unique_ptr<ReplayRecorder> recorder_;
    ReplayHeader recording_;               // what the recorder's header will say
    std::vector<InputChange> journal_;     // this frame's front-end input, for the recorder
    SessionStats stats_;
    Ref<Zo_StartButton> runFlag_;
    Ref<Zo_CountScore> score_;
    std::ostream* warn_ = nullptr;
    bool opened_ = false;
    bool warned_ = false;
};

}  // namespace zo::app
