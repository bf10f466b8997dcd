// Replay.h - a game recorded as it is played: the header that starts the
// same game again, then the input of every frame that had any, in the
// scripted-input format (see ScriptedInput.h), written as it happens.
//
// The window keeps its last games in the data folder's replays/ folder; a
// game that logs an error or crashes keeps its replay and log there for good.
#pragma once

#include "app/ScriptedInput.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/World.h"

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace zo::app {

// Games the window keeps, besides the ones kept for an error.
constexpr int kKeptReplays = 10;

// A float as the fewest digits that read back as the same float.
std::string exactFloat(float v);
std::string replayHeaderText(const ReplayHeader& h);
// The lines of one frame's writes into Input, in the order they happened.
void appendInputLines(std::string* out, std::uint64_t frame, const std::vector<InputChange>& changes);

class ReplayRecorder {
public:
    // Writes to file (--record; may be empty) and, with keepIn, to a new
    // replay in that folder, pruned to the newest kKeptReplays games. nullptr
    // and a reason when no file could be made.
    static std::unique_ptr<ReplayRecorder> open(const std::string& file, const std::filesystem::path& keepIn,
                                                std::string* error);
    ~ReplayRecorder();
    ReplayRecorder(const ReplayRecorder&) = delete;
    ReplayRecorder& operator=(const ReplayRecorder&) = delete;

    // Before the first frame.
    void header(const ReplayHeader& h);
    // A frame about to run: what it advances by, the screen, and the input.
    void frame(std::uint64_t frame, float dt, const Screen& screen, const std::vector<InputChange>& changes);
    // A log line of the game; the first error keeps the replay (the message
    // goes to err).
    void log(const LogLine& line, std::ostream* err);
    // The game ended after frames; score as the summary shows it ("" none).
    void finish(std::uint64_t frames, const std::string& score);

    // The game never began: the kept copy and its log go.
    void discard();
    // The kept copy in the data folder ("" without one).
    const std::string& keptPath() const { return kept_; }

private:
    ReplayRecorder() = default;
    void write(const std::string& text);
    void keepForError();

    std::vector<int> fds_;
    int logFd_ = -1;
    std::string kept_, keptLog_;
    bool keptForError_ = false;
    bool finished_ = false;
    std::uint64_t lastFrame_ = 0;
    std::optional<float> lastDt_;
    Screen lastScreen_{0, 0};
    std::string buf_;
};

// A replay in the data folder, as --list-replays shows it.
struct KeptReplay {
    std::filesystem::path path;
    ReplayHeader header;
    std::uint64_t frames = 0;  // recorded frames
    double seconds = 0.0;      // what they advanced by
    std::string score;
    bool finished = false;     // it has its end line
    bool error = false;        // kept for an error or a crash
};

// The replays in folder, newest first; unreadable files are left out.
std::vector<KeptReplay> keptReplays(const std::filesystem::path& folder);
// --list-replays: one line a replay. Returns the exit code.
int listReplays(const std::filesystem::path& folder, std::ostream& out, std::ostream& err);

}  // namespace zo::app
