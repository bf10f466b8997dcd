// LogState.h - the log as the engine and its front ends hold it: sinks that
// hear every line, the newest lines kept, the frame lines are stamped with.
#pragma once

#include "platform/Log.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace zo::engine {

class LogState final : public Log {
public:
    // Returns an id for removeSink.
    int addSink(Sink sink) {
        sinks_.emplace_back(nextId_, std::move(sink));
        return nextId_++;
    }
    void removeSink(int id) {
        sinks_.erase(std::remove_if(sinks_.begin(), sinks_.end(), [id](auto& s) { return s.first == id; }), sinks_.end());
    }

    // Keeps the newest lines in memory (for the inspector and for tests).
    void setKeep(std::size_t lines) { keep_ = lines; }
    const std::vector<LogLine>& kept() const { return kept_; }
    void clearKept() { kept_.clear(); }

    void setFrame(std::uint64_t frame) { frame_ = frame; }
};

}  // namespace zo::engine
