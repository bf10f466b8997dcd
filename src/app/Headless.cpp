/*
 * Plays a game with no window, from opening the Session to the printed summary. A Loop with
 * NoFrontEnd runs frames until one returns false, then the session is closed and its summary lines
 * go to out and, if asked for, to a JSON file. Once the session is open, a failure sets the exit
 * code to 1 but does not stop the later steps, so each summary is still attempted.
 */
#include "app/Headless.h"

#include "app/Loop.h"
#include "app/Outputs.h"
#include "app/Session.h"

#include <chrono>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>

namespace zo::app {

int runHeadless(const Options& o, const char* argv0, std::ostream& out, std::ostream& err) {
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    std::string error;
    auto session = Session::open(o, argv0, &error);
    if (!session) {
        err << "zo-game: " << error << "\n";
        return 1;
    }
    session->warnTo(&err);
    const auto t1 = Clock::now();
    NoFrontEnd none;
    // A replay lasts as long as the game it recorded.
    Loop loop(*session, none, o.frames.value_or(session->replayFrames().value_or(3600)));
    while (loop.frame()) {
    }
    const auto t2 = Clock::now();
    session->close();

    const auto lines = session->summary();
    const double startMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
    const double runMs = std::chrono::duration<double, std::milli>(t2 - t1).count();
    const double simulated = session->stats().simulated;
    std::size_t width = 0;
    for (auto& [k, v] : lines) width = std::max(width, k.size());
    out << "zo-game headless run\n";
    for (auto& [k, v] : lines) out << "  " << k << std::string(width - k.size() + 2, ' ') << v << "\n";
    std::ostringstream wall;
    wall.setf(std::ios::fixed);
    wall.precision(1);
    wall << runMs << " ms (start-up " << startMs << " ms; " << (runMs > 0 ? simulated / (runMs / 1000.0) : 0.0)
         << " simulated seconds per second)";
    // The label has 9 characters: with a width of 12, 5 spaces follow it, so its value lines up
    // with those above.
    out << "  wall time" << std::string(width > 9 ? width - 9 + 2 : 2, ' ') << wall.str() << "\n";
    int code = 0;
    if (session->scriptFailures() > 0) {
        err << "zo-game: " << session->scriptProblem() << "\n";
        code = 1;
    }
    // A summary that did not reach its reader is a failed run (a full disk, a closed pipe).
    if (!out.flush()) {
        err << "zo-game: cannot write the summary to standard output\n";
        code = 1;
    }
    if (!o.summary.empty()) {
        nlohmann::ordered_json j;
        for (auto& [k, v] : lines) j[k] = v;
        std::string why;
        if (!writeFile(o.summary, j.dump(2) + "\n", &why)) {
            err << "zo-game: cannot write the summary to " << o.summary << " (" << why << ")\n";
            code = 1;
        }
    }
    return code;
}

}  // namespace zo::app
