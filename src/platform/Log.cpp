/*
 * Passes each line to the sinks first, then moves it into the bounded history.
 */
#include "platform/Log.h"

namespace zo {

void Log::write(LogChannel channel, std::string_view text) {
    if (sinks_.empty() && keep_ == 0) return;
    LogLine line{frame_, channel, std::string(text)};
    for (auto& [id, sink] : sinks_) sink(line);
    if (keep_ > 0) {
        // With keep_ 3 and 5 lines kept, the oldest 3 go.
        if (kept_.size() >= keep_) kept_.erase(kept_.begin(), kept_.begin() + static_cast<long>(kept_.size() - keep_ + 1));
        kept_.push_back(std::move(line));
    }
}

}  // namespace zo
