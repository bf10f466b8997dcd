// Scenes.h - loading scenes by name, and quitting.
#pragma once

#include <memory>
#include <string>

namespace zo {

// An asynchronous load: it completes over later frames.
struct AsyncLoad {
    float progress = 0.0f;  // 0..1
    bool isDone = false;
};

class Scenes {
public:
    virtual ~Scenes() = default;
    // Replaces the scene at the end of this frame. Unknown or malformed names
    // are refused with an error log line; the scene stays.
    virtual void load(const std::string& name) = 0;
    // The scene is replaced over later frames; poll the handle.
    virtual std::shared_ptr<const AsyncLoad> loadAsync(const std::string& name) = 0;
    virtual const std::string& activeSceneName() const = 0;
    virtual void quit() = 0;
    virtual bool quitRequested() const = 0;
};

}  // namespace zo
