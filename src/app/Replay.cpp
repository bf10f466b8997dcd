/*
 * Records a game's input to one or two replay files while it is played, and reads the kept ones
 * back for a list. ReplayRecorder::open creates the files and prepares the fatal-signal handler;
 * after that come the header, one call a frame, and finish, or discard when the game never began.
 * The recorder and the handler share g_crash, so its contents have to follow each change of the
 * kept files' names. A logged error renames the kept pair at once, a crash does so from the
 * handler, and keptReplays recognises both by the "-error" in the name.
 */
#include "app/Replay.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <ostream>
#include <sstream>
#include <unistd.h>

namespace zo::app {

namespace fs = std::filesystem;

namespace {

// Continues short writes and retries interrupted ones. False means that the text may be in the
// file only in part.
bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A key name the format can hold: one word, no comment sign.
bool writableKey(const std::string& k) {
    // The cast matters where char is signed: the bytes of a UTF-8 name above 0x7f would be
    // negative there and be refused as control characters.
    return !k.empty() && std::none_of(k.begin(), k.end(), [](char c) {
        return c == '#' || static_cast<unsigned char>(c) <= ' ' || c == 0x7f;
    });
}

std::string errorName(const std::string& replay) {
    const fs::path p(replay);
    return (p.parent_path() / (p.stem().string() + "-error.replay")).string();
}

// What a fatal signal needs, made ready beforehand: a handler may only
// write, rename and raise.
struct CrashState {
    // A slot of -1 is unused and the handler skips it.
    int fds[2] = {-1, -1};
    // Plain arrays, because the handler must not allocate or touch a std::string that may be half
    // changed when the signal comes. An empty replayTo or logTo means that there is nothing to
    // rename.
    char replay[4096] = {}, replayTo[4096] = {}, log[4096] = {}, logTo[4096] = {};
    char message[9000] = {};
};
CrashState g_crash;
// Set by normal code and read in the handler, hence volatile and sig_atomic_t.
volatile std::sig_atomic_t g_crashArmed = 0;

// Text longer than the array is cut to size - 1 characters, and the end is terminated in either
// case.
void copyInto(char* to, std::size_t size, const std::string& from) {
    std::snprintf(to, size, "%s", from.c_str());
}

extern "C" void onFatalSignal(int sig) {
    if (g_crashArmed) {
        // Disarmed first, so a second fatal signal during this work goes straight on to the
        // default action.
        g_crashArmed = 0;
        static const char line[] = "# the game crashed here\n";
        // The line starts with the format's comment sign, so the replay can still be read. The -1
        // leaves out the terminating zero.
        for (int fd : g_crash.fds)
            if (fd >= 0) (void)!::write(fd, line, sizeof line - 1);
        if (g_crash.replayTo[0]) (void)::rename(g_crash.replay, g_crash.replayTo);
        if (g_crash.logTo[0]) (void)::rename(g_crash.log, g_crash.logTo);
        (void)!::write(2, g_crash.message, std::strlen(g_crash.message));
    }
    // With the default action back in place, raising the signal again ends the process the way the
    // signal itself would have, so the parent sees the real cause.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

}  // namespace

std::string exactFloat(float v) {
#ifdef __EMSCRIPTEN__
    // Nine significant digits bring each float back unchanged, though they are not always the
    // fewest: 0.1f is written as 0.100000001 here and as 0.1 in the other branch.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    return buf;
#else
    char buf[32];
    // Without a precision, to_chars gives the shortest text that reads back as the same float. It
    // adds no terminating zero, so the string is built up to r.ptr.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
#endif
}

std::string replayHeaderText(const ReplayHeader& h) {
    std::ostringstream s;
    s << "# zo-game replay: zo-game --input THIS-FILE plays it again (see README, Replays)\n";
    s << "replay " << h.format << "\n";
    s << "game " << h.game << "\n";
    if (!h.recorded.empty()) s << "recorded " << h.recorded << "\n";
    s << "scene " << h.scene << "\n";
    s << "seed " << h.seed << "\n";
    if (!h.platform.empty()) s << "platform " << h.platform << "\n";
    if (h.offline) s << "offline\n";
    if (h.debugKeys) s << "debug-keys\n";
    if (!h.autopilot.empty()) s << "autopilot " << h.autopilot << "\n";
    if (h.autopilotRewards) s << "autopilot-rewards\n";
    s << "ads " << (h.adsCloseThemselves ? "self" : "player") << "\n";
    // A setting whose key is not a single plain word is left out, since its line could not be
    // split back into key and value.
    for (const auto& [k, v] : h.settings)
        if (writableKey(k)) s << "setting " << k << " " << v << "\n";
    return s.str();
}

// Each line starts with the frame number, as in "12 keydown Space". A key name the format cannot
// hold is dropped without a line.
void appendInputLines(std::string* out, std::uint64_t frame, const std::vector<InputChange>& changes) {
    const std::string f = std::to_string(frame) + " ";
    auto xy = [](const InputChange& c) { return exactFloat(c.position.x) + " " + exactFloat(c.position.y); };
    for (const InputChange& c : changes) {
        using K = InputChange::Kind;
        // Only the mouse lines carry this mark; the touch kinds say it by their own names.
        const std::string touch = c.ownPointer ? "" : " touch";
        switch (c.kind) {
            case K::MouseMove: *out += f + "mousemove " + xy(c) + touch + "\n"; break;
            case K::MouseButton:
                *out += f + (c.pressed ? "mousedown " : "mouseup ") + std::to_string(c.id) + " " + xy(c) + touch + "\n";
                break;
            case K::Key:
                if (writableKey(c.key)) *out += f + (c.pressed ? "keydown " : "keyup ") + c.key + "\n";
                break;
            case K::TouchDown: *out += f + "touchdown " + std::to_string(c.id) + " " + xy(c) + "\n"; break;
            case K::TouchMove: *out += f + "touchmove " + std::to_string(c.id) + " " + xy(c) + "\n"; break;
            case K::TouchUp: *out += f + "touchup " + std::to_string(c.id) + " " + xy(c) + "\n"; break;
            case K::Cancel: *out += f + "cancel\n"; break;
        }
    }
}

std::unique_ptr<ReplayRecorder> ReplayRecorder::open(const std::string& file, const fs::path& keepIn,
                                                     std::string* error) {
    // The constructor is private, so std::make_unique cannot be used here.
    std::unique_ptr<ReplayRecorder> r(new ReplayRecorder());
    if (!file.empty()) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            *error = "cannot write the replay " + file + " (" + std::strerror(errno) + ")";
            return nullptr;
        }
        r->fds_.push_back(fd);
    }
    if (!keepIn.empty()) {
        std::error_code ec;
        fs::create_directories(keepIn, ec);
        // Room for this game among the kept ones: the oldest go, with their logs.
        std::vector<fs::path> plain;
        // With the error code given, a folder that cannot be read yields an empty loop instead of
        // an exception.
        for (const auto& e : fs::directory_iterator(keepIn, ec)) {
            const std::string name = e.path().filename().string();
            if (e.path().extension() == ".replay" && name.find("-error.replay") == std::string::npos)
                plain.push_back(e.path());
        }
        // The names begin with the time, so descending order puts the newest first.
        std::sort(plain.begin(), plain.end(), std::greater<>());
        // Starting at kKeptReplays - 1, which is 9, leaves entries 0 to 8; with the replay about
        // to be made that is ten. Error replays were not collected above, so they neither count
        // nor go.
        for (std::size_t i = kKeptReplays - 1; i < plain.size(); ++i) {
            fs::remove(plain[i], ec);
            fs::remove(fs::path(plain[i]).replace_extension(".log"), ec);
        }
        // Named by the time to the millisecond, so names sort as the games
        // began; a name taken already moves on by a millisecond.
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
        fs::path path;
        int fd = -1;
        for (int n = 0; n < 1000 && fd < 0; ++n) {
            // n is added before the split, so it carries into the seconds: from .999 the next try
            // is .000 of the following second.
            const std::time_t secs = static_cast<std::time_t>((ms + n) / 1000);
            std::tm tm{};
            gmtime_r(&secs, &tm);
            char stamp[40];
            std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
            char name[64];
            std::snprintf(name, sizeof name, "%s.%03d.replay", stamp, static_cast<int>((ms + n) % 1000));
            path = keepIn / name;
            // O_EXCL makes the open fail on an existing file, so two games that begin in the same
            // millisecond cannot overwrite each other.
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            // Only a taken name is worth another try; any other error would come back for each of
            // the thousand names.
            if (fd < 0 && errno != EEXIST) break;
        }
        if (fd >= 0) {
            r->fds_.push_back(fd);
            r->kept_ = path.string();
            r->keptLog_ = fs::path(path).replace_extension(".log").string();
            // A log that cannot be opened leaves logFd_ at -1. The replay is still recorded and
            // log() then writes no file.
            r->logFd_ = ::open(r->keptLog_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        } else if (file.empty()) {
            *error = "cannot keep a replay in " + keepIn.string() + " (" + std::strerror(errno) + ")";
            return nullptr;
        }
    }
    // There is one g_crash for the process, so a recorder opened later takes the handler over from
    // an earlier one. fds_ has at most two entries, the named file and the kept copy.
    for (std::size_t i = 0; i < 2; ++i) g_crash.fds[i] = i < r->fds_.size() ? r->fds_[i] : -1;
    // A kept copy is announced under the name the handler will give it. A file from --record alone
    // keeps its name, and replayTo stays empty.
    const std::string named = !r->kept_.empty() ? errorName(r->kept_) : file;
    const std::string namedLog = !r->kept_.empty() ? fs::path(errorName(r->kept_)).replace_extension(".log").string() : "";
    copyInto(g_crash.replay, sizeof g_crash.replay, r->kept_);
    copyInto(g_crash.replayTo, sizeof g_crash.replayTo, r->kept_.empty() ? "" : named);
    copyInto(g_crash.log, sizeof g_crash.log, r->keptLog_);
    copyInto(g_crash.logTo, sizeof g_crash.logTo, r->kept_.empty() ? "" : namedLog);
    copyInto(g_crash.message, sizeof g_crash.message,
             "zo-game: crashed; the replay is kept as " + named + (namedLog.empty() ? "" : " and the log as " + namedLog) +
                 "\n");
    // Armed only now that g_crash is filled; a signal before this would find half-copied names.
    g_crashArmed = 1;
    for (int sig : kFatalSignals) std::signal(sig, onFatalSignal);
    return r;
}

ReplayRecorder::~ReplayRecorder() {
    // Disarmed and cleared before the closes, because a closed descriptor's number can be reused
    // and the handler would then write into another file.
    g_crashArmed = 0;
    g_crash.fds[0] = g_crash.fds[1] = -1;
    for (int fd : fds_) ::close(fd);
    if (logFd_ >= 0) ::close(logFd_);
}

void ReplayRecorder::write(const std::string& text) {
    for (int fd : fds_) writeAll(fd, text.data(), text.size());
}

void ReplayRecorder::header(const ReplayHeader& h) { write(replayHeaderText(h)); }

// dt and the screen size are written only when they change, so a frame with neither a change nor
// input adds nothing to the file. The first frame writes its dt because lastDt_ starts empty, and
// its screen because lastScreen_ starts at 0 by 0.
void ReplayRecorder::frame(std::uint64_t frame, float dt, const Screen& screen, const std::vector<InputChange>& changes) {
    buf_.clear();
    if (!lastDt_ || *lastDt_ != dt) buf_ += std::to_string(frame) + " dt " + exactFloat(dt) + "\n";
    lastDt_ = dt;
    if (screen.width != lastScreen_.width || screen.height != lastScreen_.height)
        buf_ += std::to_string(frame) + " screen " + std::to_string(screen.width) + " " + std::to_string(screen.height) + "\n";
    lastScreen_ = screen;
    appendInputLines(&buf_, frame, changes);
    // Written before the frame runs: a crash in it leaves its input on disk.
    if (!buf_.empty()) write(buf_);
    lastFrame_ = frame;
}

void ReplayRecorder::log(const LogLine& line, std::ostream* err) {
    if (logFd_ >= 0) {
        const std::string text = "[" + std::to_string(line.frame) + "] " +
                                 (line.channel == LogChannel::Error ? "error: " : "debug: ") + line.text + "\n";
        writeAll(logFd_, text.data(), text.size());
    }
    // Later errors still reach the log file above, but the renaming and the message happen once.
    if (line.channel != LogChannel::Error || keptForError_) return;
    keepForError();
    if (err)
        *err << "zo-game: an error was logged at frame " << line.frame << "; the replay is kept as "
             << (kept_.empty() ? "(no file)" : kept_) << (keptLog_.empty() ? "" : " and the log as " + keptLog_) << "\n"
             << std::flush;
}

void ReplayRecorder::keepForError() {
    // Set before anything can fail, so the renaming is tried once at most.
    keptForError_ = true;
    if (kept_.empty()) return;
    const std::string to = errorName(kept_), logTo = fs::path(to).replace_extension(".log").string();
    std::error_code ec;
    // The open descriptors follow the file through the rename, so recording goes on in it under
    // the new name.
    fs::rename(kept_, to, ec);
    // The old names stay in kept_ and in g_crash, so a crash can still try the same rename.
    if (ec) return;
    fs::rename(keptLog_, logTo, ec);
    kept_ = to;
    keptLog_ = logTo;
    // Already where a crash would put them.
    g_crash.replayTo[0] = g_crash.logTo[0] = 0;
    copyInto(g_crash.message, sizeof g_crash.message,
             "zo-game: crashed; the replay is kept as " + kept_ + " and the log as " + keptLog_ + "\n");
}

// Disarmed first, so a later crash does not announce a replay that is gone. The descriptors stay
// open until the destructor, and a file named by --record is not removed.
void ReplayRecorder::discard() {
    g_crashArmed = 0;
    std::error_code ec;
    if (!kept_.empty()) fs::remove(kept_, ec);
    if (!keptLog_.empty()) fs::remove(keptLog_, ec);
    kept_.clear();
    keptLog_.clear();
}

void ReplayRecorder::finish(std::uint64_t frames, const std::string& score) {
    if (finished_) return;
    finished_ = true;
    write(std::to_string(frames) + " end" + (score.empty() ? "" : " score " + score) + "\n");
    // Disarmed after the end line is written, so a crash during that write is still handled.
    g_crashArmed = 0;
}

std::vector<KeptReplay> keptReplays(const fs::path& folder) {
    std::vector<KeptReplay> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        if (e.path().extension() != ".replay") continue;
        Script s;
        std::string why;
        // A file that does not parse is skipped, and so is a script without a replay header.
        if (!loadScript(e.path().string(), &s, &why) || !s.replay) continue;
        KeptReplay k;
        k.path = e.path();
        k.header = *s.replay;
        k.finished = s.end.has_value();
        k.score = s.endScore;
        k.error = e.path().filename().string().find("-error.replay") != std::string::npos;
        // Without an end line the length comes from the last frame mentioned, plus one because
        // frames count from zero: a last input at 99 and a last dt change at 120 give 121 frames.
        std::uint64_t last = 0;
        if (!s.actions.empty()) last = s.actions.back().frame + 1;
        if (!s.steps.empty()) last = std::max(last, s.steps.back().first + 1);
        k.frames = s.end.value_or(last);
        // The time the frames advanced by, step by step.
        float dt = 1.0f / 60.0f;
        std::size_t next = 0;
        // Each dt holds until the next change. With 0.02 from frame 0, 0.01 from frame 100 and 150
        // frames, this adds 2 and 0.5 to get 2.5 seconds.
        for (std::uint64_t f = 0; f < k.frames; ++f) {
            while (next < s.steps.size() && s.steps[next].first <= f) dt = s.steps[next++].second;
            k.seconds += dt;
        }
        out.push_back(std::move(k));
    }
    // Times written in one fixed year-first form sort as text in time order. Equal ones fall back
    // to the path, so the list has a settled order.
    std::sort(out.begin(), out.end(), [](const KeptReplay& a, const KeptReplay& b) {
        return a.header.recorded != b.header.recorded ? a.header.recorded > b.header.recorded : a.path > b.path;
    });
    return out;
}

int listReplays(const fs::path& folder, std::ostream& out, std::ostream& err) {
    const auto list = keptReplays(folder);
    if (list.empty()) {
        out << "no replays in " << folder.string() << "\n";
    }
    for (const KeptReplay& k : list) {
        // Rounded to the nearest second: 89.6 becomes 90 and is shown as 1:30.
        const auto secs = static_cast<long long>(k.seconds + 0.5);
        char length[32];
        std::snprintf(length, sizeof length, "%lld:%02lld", secs / 60, secs % 60);
        std::string when = k.header.recorded;
        if (when.size() == 20) when = when.substr(0, 10) + " " + when.substr(11, 8);  // 2026-12-25T01:02:03Z
        out << when << "  " << k.header.scene << "  score " << (k.score.empty() ? "-" : k.score) << "  " << length
            << " (" << k.frames << " frames)" << (k.error ? "  error" : "") << (k.finished ? "" : "  unfinished") << "  "
            << k.path.string() << "\n";
    }
    // Output is buffered, so a full disk or a closed pipe may show only at the flush.
    if (!out.flush()) {
        err << "zo-game: cannot write the list to standard output\n";
        return 1;
    }
    return 0;
}

}  // namespace zo::app
