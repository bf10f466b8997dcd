// Inspector.h - the F1 debug window: the scene as a tree, each object's
// transform and components with their live fields (edited in place through
// the field registry), the log, and the frame's cost.
#pragma once

#include "desktop/Renderer.h"

namespace zo::engine {
class LogState;
class Runtime;
}

namespace zo::desktop {

struct FrameFigures {
    float frameMs = 0.0f;    // wall time between frames, smoothed
    float workMs = 0.0f;     // time spent inside the frame, smoothed
    RenderStats render;
    int controllers = 0;
    bool vsync = false;
};

class Inspector {
public:
    bool isOpen() const { return open_; }
    void toggle() { open_ = !open_; }
    // Draws the window when open (inside an ImGui frame). It reads the world;
    // what it edits is a field the developer changed in it, and the log's
    // kept lines it was asked to clear.
    void draw(const engine::Runtime& rt, engine::LogState& log, const FrameFigures& figures);

private:
    bool open_ = false;
    bool followLog_ = true;
};

}  // namespace zo::desktop
