// Report.h - the play-test report: many autopilot games side by side, and
// what they show about the game's mechanics, as JSON and as an HTML page of
// plots.
#pragma once

#include "app/Options.h"

#include <iosfwd>

namespace zo::app {

// Plays o.reportSeeds games of o.reportMinutes on all cores and writes
// <o.report>/report.json, report.html and one SVG file per plot. Progress
// goes to err. Exit code: 0, or 1 (one line on err) when a game cannot be
// played or the files cannot be written.
int runReport(const Options& o, const char* argv0, std::ostream& out, std::ostream& err);

}  // namespace zo::app
