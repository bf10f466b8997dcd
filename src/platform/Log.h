// Log.h - the debug and error channels.
//
// Lines go to every attached sink (engine::LogState): the headless runner
// prints them, tests capture them, the desktop inspector lists them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zo {

enum class LogChannel { Debug, Error };

struct LogLine {
    std::uint64_t frame;
    LogChannel channel;
    std::string text;
};

class Log {
public:
    using Sink = std::function<void(const LogLine&)>;

    void debug(std::string_view text) { write(LogChannel::Debug, text); }
    // Without these a string literal would pick the bool overload.
    void debug(const char* text) { write(LogChannel::Debug, text); }
    void debug(const std::string& text) { write(LogChannel::Debug, text); }
    void error(std::string_view text) { write(LogChannel::Error, text); }
    // Bare values, written the way the game shows them.
    void debug(int v) { debug(std::to_string(v)); }
    void debug(bool v) { debug(v ? std::string_view("true") : std::string_view("false")); }

    void write(LogChannel channel, std::string_view text);

protected:
    // The engine's LogState attaches sinks, keeps lines and sets the frame:
    // behaviours write.
    Log() = default;

    std::vector<std::pair<int, Sink>> sinks_;
    std::vector<LogLine> kept_;
    std::size_t keep_ = 0;
    std::uint64_t frame_ = 0;
    int nextId_ = 1;
};

}  // namespace zo
