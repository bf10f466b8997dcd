// Headless.h - runs the game without a window and prints its summary.
#pragma once

#include "app/Options.h"

#include <iosfwd>

namespace zo::app {

// Exit code: 0, or 1 when the scene did not load or the script had problems.
int runHeadless(const Options& o, const char* argv0, std::ostream& out, std::ostream& err);

}  // namespace zo::app
