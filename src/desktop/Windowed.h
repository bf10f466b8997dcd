// Windowed.h - the windowed game: an SDL2 window, our OpenGL renderer, the
// scene's UI through Dear ImGui and the F1 inspector.
#pragma once

#include "app/Options.h"

#include <iosfwd>

namespace zo::desktop {

// Plays in a window until it is closed, the game quits or --frames are done;
// with --screenshot renders --frames fixed 1/60 s frames off screen and
// writes the last as PNG. Returns the exit code.
int runWindowed(const zo::app::Options& o, const char* argv0, std::ostream& out, std::ostream& err);

}  // namespace zo::desktop
