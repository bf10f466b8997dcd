/*
 * Plays a batch of autopilot games on several threads and turns their records into a JSON file, an
 * HTML page and SVG charts. runReport checks the folder and the scene, lets the workers fill one
 * slot a game, and then adds the records up in two Totals, careful and careless. The statistics
 * helpers turn those into medians, quartiles and rates for the charts and the JSON. The page takes
 * its table of games from the finished JSON and its summary from the Totals, so the JSON has to be
 * complete before html is called.
 */
#include "app/Report.h"

#include "app/ReportGame.h"
#include "app/Session.h"
#include "app/Svg.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <ostream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace zo::app {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

constexpr std::uint64_t kSampleFrames = 5 * 60;  // one sample every 5 s of game time
// Index 0 is careful and 1 careless, here, in the colours and in each pair of Totals.
constexpr const char* kModes[2] = {"careful", "careless"};
constexpr const char* kModeColours[2] = {"#1f77b4", "#d62728"};

// Rounded so the file reads well; the same games give the same digits.
double r3(double v) { return std::round(v * 1000.0) / 1000.0; }

// Linear interpolation between order statistics; v must not be empty.
double quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    // For 1, 2, 3, 10 and q = 0.25 the position is 0.75, which lies three quarters of the way from
    // 1 to 2 and gives 1.75. The median sits at 1.5 and gives 2.5.
    const double pos = q * static_cast<double>(v.size() - 1);
    const std::size_t i = static_cast<std::size_t>(pos);
    const double f = pos - static_cast<double>(i);
    // The last value has no neighbour above it, which happens with a single value or with q = 1.
    return i + 1 < v.size() ? v[i] + f * (v[i + 1] - v[i]) : v[i];
}

// 3600 frames make a minute at 60 a second. Only frames with the run flag set are counted.
double playedMinutes(const GameRecord& g) { return static_cast<double>(g.runningFrames) / 3600.0; }

std::string plural(int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

// What the games of one autopilot add up to.
struct Totals {
    // Borrowed pointers: the records must stay where they are for as long as these totals are
    // used.
    std::vector<const GameRecord*> games;
    double played = 0;  // minutes with the run flag set
    int gameOvers = 0, hits = 0, numberItems = 0, feverItems = 0;
    std::array<int, kFeverSources> fevers{};
    int gamesWithNumberFever = 0;
    std::map<std::string, int> hitsBy;
    // Both maps are keyed by the health a run started with.
    std::map<int, int> runs, firstHitEnded;
    // By gate colour, with the counts in the order met, passed, missed.
    std::map<std::string, std::array<int, 3>> gates;

    void add(const GameRecord& g) {
        games.push_back(&g);
        played += playedMinutes(g);
        gameOvers += g.gameOvers;
        hits += g.hits;
        numberItems += g.numberItems;
        feverItems += g.feverItems;
        for (int s = 0; s < kFeverSources; ++s) fevers[static_cast<std::size_t>(s)] += g.fevers[static_cast<std::size_t>(s)];
        // Counts games rather than Fever starts: a game with three of them from numbers adds one
        // here.
        if (g.fevers[static_cast<std::size_t>(FeverSource::Numbers)] > 0) ++gamesWithNumberFever;
        for (auto& [k, v] : g.hitsBy) hitsBy[k] += v;
        for (auto& [k, v] : g.runsByStartHp) runs[k] += v;
        for (auto& [k, v] : g.firstHitEndedByStartHp) firstHitEnded[k] += v;
        for (auto& [c, v] : g.gates)
            for (std::size_t i = 0; i < 3; ++i) gates[c][i] += v[i];
    }
    // A rate over the pooled minutes of the games. With no minutes played it is 0 instead of a
    // division by zero.
    double perMinute(double n) const { return played > 0 ? n / played : 0.0; }
};

// Median and quartiles over games of a per-sample series.
struct Spread {
    // The three grow together, so entry i of each belongs to the same sample.
    std::vector<double> mid, lo, hi;
};
template <class Get>
Spread spread(const std::vector<const GameRecord*>& games, std::size_t samples, Get get) {
    Spread s;
    for (std::size_t i = 0; i < samples; ++i) {
        std::vector<double> v;
        // A game with a shorter series simply drops out of the later samples.
        for (const GameRecord* g : games)
            if (i < get(*g).size()) v.push_back(static_cast<double>(get(*g)[i]));
        // Once no game reaches sample i, none reaches a later one. quantile also needs at least
        // one value.
        if (v.empty()) break;
        s.mid.push_back(r3(quantile(v, 0.5)));
        s.lo.push_back(r3(quantile(v, 0.25)));
        s.hi.push_back(r3(quantile(v, 0.75)));
    }
    return s;
}

// The same over the runs of these games that are still going at each sample;
// it stops where fewer than three are left.
template <class Get>
Spread runSpread(const std::vector<const GameRecord*>& games, Get get, std::vector<int>* counts) {
    Spread s;
    // The loop needs no upper bound, because the runs are finite and fewer than three are left in
    // the end. Runs of 2, 5, 5 and 9 samples give five entries: two drawn from four runs, then
    // three drawn from three.
    for (std::size_t i = 0;; ++i) {
        std::vector<double> v;
        for (const GameRecord* g : games)
            for (const GameRecord::Run& r : g->runs)
                if (i < get(r).size()) v.push_back(static_cast<double>(get(r)[i]));
        if (v.size() < 3) break;
        s.mid.push_back(r3(quantile(v, 0.5)));
        s.lo.push_back(r3(quantile(v, 0.25)));
        s.hi.push_back(r3(quantile(v, 0.75)));
        // counts gets one number for each entry of mid, so its length also tells the caller how
        // many samples there are.
        if (counts) counts->push_back(static_cast<int>(v.size()));
    }
    return s;
}

Json spreadJson(const Spread& s) {
    return Json{{"median", s.mid}, {"lower quartile", s.lo}, {"upper quartile", s.hi}};
}

// These return references because runSpread calls the getter twice for each run at each sample,
// and a copy of the whole series each time would be costly.
const std::vector<double>& runScore(const GameRecord::Run& r) { return r.score; }
const std::vector<int>& runWeight(const GameRecord::Run& r) { return r.levelWeight; }

// Obstacle kinds in a fixed order: the belt's four, the gate run's two, then the rest.
std::vector<std::string> kindsOf(const Totals (&t)[2]) {
    std::vector<std::string> order{"Defence", "Defenceball", "Defencespike", "Defencebig", "wall", "gate"};
    std::vector<std::string> out;
    for (const std::string& k : order)
        if (t[0].hitsBy.count(k) || t[1].hitsBy.count(k)) out.push_back(k);
    // The remaining kinds follow in map order, the careful games' first. The search keeps a kind
    // met by both autopilots from appearing twice.
    for (const Totals& m : t)
        for (auto& [k, v] : m.hitsBy)
            if (std::find(out.begin(), out.end(), k) == out.end()) out.push_back(k);
    return out;
}

// Works like kindsOf: a fixed order for the known colours, then whatever else was met. An empty
// result means that no game recorded a gate.
std::vector<std::string> coloursOf(const Totals (&t)[2]) {
    std::vector<std::string> out;
    for (const char* c : {"red", "blue", "yellow"})
        if (t[0].gates.count(c) || t[1].gates.count(c)) out.emplace_back(c);
    for (const Totals& m : t)
        for (auto& [c, v] : m.gates)
            if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    return out;
}

// The keys come out in the order they are set here, since Json is the ordered kind. html reads
// several of them back by name, so a renamed key has to change there as well.
Json gameJson(const GameRecord& g) {
    Json j;
    j["seed"] = g.seed;
    j["autopilot"] = kModes[g.careless ? 1 : 0];
    j["frames"] = g.frames;
    j["played frames"] = g.runningFrames;
    j["played minutes"] = r3(playedMinutes(g));
    j["final score"] = r3(g.finalScore);
    j["game overs"] = g.gameOvers;
    j["health lost"] = g.hits;
    j["health lost by obstacle kind"] = g.hitsBy;
    Json f;
    for (int s = 0; s < kFeverSources; ++s) f[kFeverSourceNames[s]] = g.fevers[static_cast<std::size_t>(s)];
    j["Fever starts"] = f;
    j["number items collected"] = g.numberItems;
    j["Fever items collected"] = g.feverItems;
    // Starts as an object so that a game without runs is written as {} and not as null.
    Json runs = Json::object();
    for (auto& [hp, n] : g.runsByStartHp) {
        // A starting health that is missing from this map had no run ended by its first hit, so 0
        // is written.
        const auto e = g.firstHitEndedByStartHp.find(hp);
        runs[std::to_string(hp)] = Json{{"runs", n}, {"ended by their first hit", e == g.firstHitEndedByStartHp.end() ? 0 : e->second}};
    }
    j["runs by starting health"] = runs;
    if (!g.gates.empty()) {
        Json gates;
        for (auto& [c, v] : g.gates) gates[c] = Json{{"met", v[0]}, {"passed", v[1]}, {"missed", v[2]}};
        j["gates"] = gates;
    }
    return j;
}

Json totalsJson(const Totals& t) {
    Json j;
    j["games"] = t.games.size();
    j["played minutes"] = r3(t.played);
    // The median is taken over the games' final scores, so one very high game moves it little.
    // Without games it is 0, because quantile cannot take an empty list.
    std::vector<double> finals;
    for (const GameRecord* g : t.games) finals.push_back(g->finalScore);
    j["median final score"] = finals.empty() ? 0.0 : r3(quantile(finals, 0.5));
    j["game overs"] = t.gameOvers;
    j["game overs per played minute"] = r3(t.perMinute(t.gameOvers));
    // f holds the plain counts and fm the same counts per played minute, under the same source
    // names.
    Json f, fm;
    for (int s = 0; s < kFeverSources; ++s) {
        f[kFeverSourceNames[s]] = t.fevers[static_cast<std::size_t>(s)];
        fm[kFeverSourceNames[s]] = r3(t.perMinute(t.fevers[static_cast<std::size_t>(s)]));
    }
    j["Fever starts"] = f;
    j["Fever starts per played minute"] = fm;
    j["games with Fever from number items"] = t.gamesWithNumberFever;
    j["number items collected"] = t.numberItems;
    j["Fever items collected"] = t.feverItems;
    j["health lost"] = t.hits;
    j["health lost by obstacle kind"] = t.hitsBy;
    Json runs = Json::object();
    for (auto& [hp, n] : t.runs) {
        const auto e = t.firstHitEnded.find(hp);
        runs[std::to_string(hp)] = Json{{"runs", n}, {"ended by their first hit", e == t.firstHitEnded.end() ? 0 : e->second}};
    }
    j["runs by starting health"] = runs;
    if (!t.gates.empty()) {
        Json gates;
        for (auto& [c, v] : t.gates) gates[c] = Json{{"met", v[0]}, {"passed", v[1]}, {"missed", v[2]}};
        j["gates"] = gates;
    }
    return j;
}

// The svg text is used twice: set into the page and written to a file of its own.
struct Plot {
    std::string file, svg, caption;
};

std::vector<Plot> plots(const Totals (&t)[2]) {
    std::vector<Plot> out;
    // get picks the series of a run, so the score and the level weight charts share this code.
    const auto lines = [&](auto get) {
        std::vector<svg::Line> ls;
        for (int m = 0; m < 2; ++m) {
            // A report of a single game has no careless ones, so an autopilot without games is
            // left out of the charts.
            if (t[m].games.empty()) continue;
            const Spread s = runSpread(t[m].games, get, nullptr);
            std::vector<double> x;
            // Sample i stands at the end of its interval: 300 frames a sample at 60 a second puts
            // the points at 5, 10, 15 seconds and so on.
            for (std::size_t i = 0; i < s.mid.size(); ++i) x.push_back(static_cast<double>((i + 1) * kSampleFrames) / 60.0);
            ls.push_back({kModes[m], kModeColours[m], x, s.mid, s.lo, s.hi});
        }
        return ls;
    };
    out.push_back({"score.svg", svg::lineChart("Score over run time", "seconds of play into the run", "score", lines(runScore)),
                   "Median score of the runs still going (band: quartiles), by seconds of play since the run started."});

    std::vector<std::string> sources(kFeverSourceNames, kFeverSourceNames + kFeverSources);
    std::vector<svg::Bars> fever;
    for (int m = 0; m < 2; ++m) {
        if (t[m].games.empty()) continue;
        svg::Bars b{kModes[m], kModeColours[m], {}};
        for (int s = 0; s < kFeverSources; ++s) b.values.push_back(r3(t[m].perMinute(t[m].fevers[static_cast<std::size_t>(s)])));
        fever.push_back(b);
    }
    out.push_back({"fever.svg", svg::barChart("Fever starts per played minute, by source", "starts per minute", sources, fever),
                   "Where each Fever mode came from: the counter reaching a multiple of ten through number items, the Fever "
                   "item, or a continue after a rewarded video."});

    // One list of kinds for both autopilots, so that value i of each bar series means the same
    // kind. A kind only the other one met gets 0 below.
    const std::vector<std::string> kinds = kindsOf(t);
    std::vector<svg::Bars> health;
    for (int m = 0; m < 2; ++m) {
        if (t[m].games.empty()) continue;
        svg::Bars b{kModes[m], kModeColours[m], {}};
        for (const std::string& k : kinds) {
            const auto it = t[m].hitsBy.find(k);
            b.values.push_back(it == t[m].hitsBy.end() ? 0 : it->second);
        }
        health.push_back(b);
    }
    out.push_back({"health.svg", svg::barChart("Health points lost, by obstacle kind (all games)", "health points",
                                               kinds.empty() ? std::vector<std::string>{"none"} : kinds, health),
                   "Each point lost is put down to the obstacle nearest the player when it was lost (by collision tag; in "
                   "the gate run, walls and closed gates)."});

    out.push_back({"level-weight.svg",
                   svg::lineChart("Level weight over run time", "seconds of play into the run", "level weight", lines(runWeight)),
                   "Median level weight of the runs still going (band: quartiles)."});

    std::vector<std::string> modes;
    // Here the autopilots are the groups and the two ways of averaging are the bars, so each
    // autopilot with games adds one value to both series.
    svg::Bars pooled{"all games", "#555555", {}}, median{"median game", "#9467bd", {}};
    for (int m = 0; m < 2; ++m) {
        if (t[m].games.empty()) continue;
        modes.emplace_back(kModes[m]);
        pooled.values.push_back(r3(t[m].perMinute(t[m].gameOvers)));
        std::vector<double> each;
        // Two games with one game over each, in 1 and in 3 minutes, have rates of 1 and 0.333 and
        // so a median of 0.667, while the pooled rate is 2 / 4 = 0.5. A game that was never
        // running counts as 0.
        for (const GameRecord* g : t[m].games) each.push_back(playedMinutes(*g) > 0 ? g->gameOvers / playedMinutes(*g) : 0.0);
        median.values.push_back(r3(quantile(each, 0.5)));
    }
    out.push_back({"game-overs.svg", svg::barChart("Game overs per played minute", "game overs per minute", modes, {pooled, median}),
                   "All game overs over all played minutes, and the median of the games' own rates."});

    // The chart is made only when some game recorded gates.
    if (const std::vector<std::string> colours = coloursOf(t); !colours.empty()) {
        // The series stand in the order of the counts in Totals::gates, so index i below fits
        // both.
        std::vector<svg::Bars> gates{{"met", "#7f7f7f", {}}, {"passed", "#2ca02c", {}}, {"missed", "#d62728", {}}};
        std::vector<std::string> groups;
        for (int m = 0; m < 2; ++m) {
            if (t[m].games.empty()) continue;
            for (const std::string& c : colours) {
                groups.push_back(c + "\n" + kModes[m]);
                const auto it = t[m].gates.find(c);
                // Each group adds exactly one value to each of the three series, 0 when this
                // autopilot never met the colour; otherwise bars and labels would drift apart.
                for (std::size_t i = 0; i < 3; ++i) gates[i].values.push_back(it == t[m].gates.end() ? 0 : it->second[i]);
            }
        }
        out.push_back({"gates.svg", svg::barChart("Gates met, passed and missed, by colour", "gates", groups, gates),
                       "Red asks for the largest number, blue for the smallest, yellow for the middle one."});
    }
    return out;
}

std::string html(const Json& report, const Totals (&t)[2], const std::vector<Plot>& ps) {
    std::ostringstream h;
    // report is const here, and reading a key that is not there is undefined on a const object.
    // Each key used in this function must therefore have been set by runReport or gameJson.
    const std::string scene = report["scene"].get<std::string>();
    h << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      << "<title>zo-game play-test report: " << svg::escape(scene) << "</title>\n"
      << "<style>body{font-family:sans-serif;margin:2em;max-width:1100px}table{border-collapse:collapse;margin:1em 0}"
         "td,th{border:1px solid #ccc;padding:3px 8px;text-align:right}th{background:#f4f4f4}"
         "td:first-child,th:first-child{text-align:left}figure{margin:1.5em 0}</style>\n</head>\n<body>\n";
    // The last seed is the first plus the number of games minus one: ten games from seed 5 run to
    // 14.
    h << "<h1>Play-test report: " << svg::escape(scene) << "</h1>\n<p>"
      << report["games"].get<int>() << " autopilot games of " << svg::number(report["minutes per game"].get<double>())
      << " game minutes each, seeds " << report["first seed"].get<std::uint64_t>() << " to "
      << report["first seed"].get<std::uint64_t>() + report["games"].get<std::uint64_t>() - 1
      << "; even games careful (dodging, steering to pickups, watching the continue video after a game over), "
         "odd games careless (never dodging, taking the start bonus on every second run). "
         "Played minutes are those with the run flag set.</p>\n";

    // cell is called only for an autopilot that has games; the other column shows "-".
    const auto row = [&](const std::string& name, auto cell) {
        h << "<tr><td>" << svg::escape(name) << "</td>";
        for (int m = 0; m < 2; ++m) h << "<td>" << (t[m].games.empty() ? std::string("-") : cell(t[m])) << "</td>";
        h << "</tr>\n";
    };
    h << "<table>\n<tr><th></th><th>careful</th><th>careless</th></tr>\n";
    row("games", [](const Totals& x) { return std::to_string(x.games.size()); });
    row("played minutes", [](const Totals& x) { return svg::number(x.played); });
    row("game overs per played minute", [](const Totals& x) { return svg::number(x.perMinute(x.gameOvers)); });
    for (int s = 0; s < kFeverSources; ++s)
        row(std::string("Fever starts from ") + kFeverSourceNames[s], [s](const Totals& x) {
            // s is captured by value, so the cell keeps the source of its own row.
            const int n = x.fevers[static_cast<std::size_t>(s)];
            return std::to_string(n) + " (" + svg::number(x.perMinute(n)) + " a minute)";
        });
    row("games with Fever from number items", [](const Totals& x) {
        return std::to_string(x.gamesWithNumberFever) + " of " + std::to_string(x.games.size());
    });
    row("number items collected", [](const Totals& x) { return std::to_string(x.numberItems); });
    row("Fever items collected", [](const Totals& x) { return std::to_string(x.feverItems); });
    row("health lost", [](const Totals& x) { return std::to_string(x.hits); });
    for (int hp : {1, 2, 3})
        if (t[0].runs.count(hp) || t[1].runs.count(hp))
            row("runs started with " + plural(hp, "health point", "health points") + ": ended by their first hit",
                [hp](const Totals& x) {
                    // The row appears when either autopilot had such runs, so the other may lack
                    // the entry and then reads "0 of 0".
                    const auto r = x.runs.find(hp);
                    const auto e = x.firstHitEnded.find(hp);
                    return std::to_string(e == x.firstHitEnded.end() ? 0 : e->second) + " of " +
                           std::to_string(r == x.runs.end() ? 0 : r->second);
                });
    h << "</table>\n";

    // The chart goes in as markup and must not be escaped; the caption is plain text and is.
    for (const Plot& p : ps) h << "<figure>\n" << p.svg << "<figcaption>" << svg::escape(p.caption) << "</figcaption>\n</figure>\n";

    h << "<h2>Games</h2>\n<table>\n<tr><th>seed</th><th>autopilot</th><th>played minutes</th><th>final score</th>"
         "<th>game overs</th><th>health lost</th>";
    for (int s = 0; s < kFeverSources; ++s) h << "<th>Fever from " << kFeverSourceNames[s] << "</th>";
    h << "</tr>\n";
    // These rows read the rounded values of the JSON, so the page and report.json show the same
    // games with the same numbers.
    for (const Json& g : report["per game"]) {
        h << "<tr><td>" << g["seed"].get<std::uint64_t>() << "</td><td>" << g["autopilot"].get<std::string>() << "</td><td>"
          << svg::number(g["played minutes"].get<double>()) << "</td><td>" << svg::number(g["final score"].get<double>())
          << "</td><td>" << g["game overs"].get<int>() << "</td><td>" << g["health lost"].get<int>() << "</td>";
        for (int s = 0; s < kFeverSources; ++s) h << "<td>" << g["Fever starts"][kFeverSourceNames[s]].get<int>() << "</td>";
        h << "</tr>\n";
    }
    h << "</table>\n</body>\n</html>\n";
    return h.str();
}

bool writeFile(const fs::path& p, const std::string& text, std::ostream& err) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    if (f) f << text;
    // One test covers both a file that did not open and text the stream refused.
    if (!f) {
        err << "zo-game: --report: cannot write " << p.string() << "\n";
        return false;
    }
    return true;
}

// A fresh folder for the games' stored settings, removed when done.
class ScratchDir {
public:
    ScratchDir() {
        // mkdtemp replaces the six X in place, so it needs a writable string, and creates the
        // folder under that new name. On failure path_ stays empty, which runReport checks.
        std::string t = (fs::temp_directory_path() / "zo-report-XXXXXX").string();
        if (::mkdtemp(t.data())) path_ = t;
    }
    ~ScratchDir() {
        std::error_code ec;
        // Nothing is removed when no folder was made. The error code keeps a failed removal from
        // throwing out of the destructor.
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

}  // namespace

int runReport(const Options& o, const char* argv0, std::ostream& out, std::ostream& err) {
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    const fs::path dir = o.report;
    std::error_code ec;
    fs::create_directories(dir, ec);
    // The result that counts is whether the folder is there now, whatever create_directories
    // reported.
    if (!fs::is_directory(dir, ec)) {
        err << "zo-game: --report: cannot make the folder " << dir.string() << "\n";
        return 1;
    }
    // Declared before the threads, and they are joined before the returns that follow their start,
    // so no game loses its folder while it plays.
    ScratchDir scratch;
    if (scratch.path().empty()) {
        err << "zo-game: --report: cannot make a temporary folder\n";
        return 1;
    }

    // A scene that does not load or that no autopilot can play stops the
    // report before any game starts.
    {
        Options probe = o;
        probe.autopilot = true;
        // The trial gets a data folder of its own, so what it stores cannot reach a game.
        probe.dataDir = (scratch.path() / "probe").string();
        std::string why;
        if (!Session::open(probe, argv0, &why)) {
            err << "zo-game: --report: " << why << "\n";
            return 1;
        }
    }

    const int n = o.reportSeeds;
    // Rounded rather than cut, so a product that falls a hair below a whole number does not lose a
    // frame. Half a minute gives 1800.
    const auto frames = static_cast<std::uint64_t>(std::llround(o.reportMinutes * 3600.0));
    // Sized before the threads start and never resized. Each game writes only its own slot, so the
    // slots need no lock.
    std::vector<std::optional<GameRecord>> games(static_cast<std::size_t>(n));
    std::vector<std::string> errors(static_cast<std::size_t>(n));
    std::atomic<int> next{0};
    std::mutex m;
    std::condition_variable cv;
    // finished and failed are read and changed under m while the workers run.
    int finished = 0;
    bool failed = false;

    // Each game runs on a thread of its own from start to end: the game's
    // class-wide values are per thread, so every game starts as a fresh
    // program would.
    const auto play = [&](int i) {
        Options g = o;
        g.headless = true;
        g.autopilot = true;
        // Even games are careful and odd ones careless, counted from 0 whatever the first seed is.
        g.autopilotCareless = (i % 2) == 1;
        g.autopilotRewards = true;
        g.seed = o.seed + static_cast<std::uint64_t>(i);
        g.frames = frames;
        // Separate folders keep games that run side by side from reading each other's stored
        // settings.
        g.dataDir = (scratch.path() / ("game-" + std::to_string(i))).string();
        g.report.clear();
        g.summary.clear();
        g.log = false;
        // A game that fails leaves its slot empty, and its reason goes into the error slot of the
        // same index.
        games[static_cast<std::size_t>(i)] = playReportGame(g, argv0, kSampleFrames, &errors[static_cast<std::size_t>(i)]);
    };
    // hardware_concurrency may return 0 when the number is unknown; at least one worker is needed.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const int workers = std::min<int>(n, static_cast<int>(cores));
    std::vector<std::thread> pool;
    for (int w = 0; w < workers; ++w)
        pool.emplace_back([&] {
            // The atomic increment hands each index to one worker only. A worker leaves when the
            // indices run out.
            for (int i; (i = next++) < n;) {
                {
                    // After a failure no new game is started, but those already running play to
                    // their end.
                    std::lock_guard<std::mutex> lock(m);
                    if (failed) break;
                }
                // The worker only waits here, so no more games run at once than there are workers.
                // After the join the slot is complete and can be read.
                std::thread(play, i).join();
                std::lock_guard<std::mutex> lock(m);
                ++finished;
                if (!games[static_cast<std::size_t>(i)]) failed = true;
                cv.notify_one();
            }
        });
    // On a terminal the progress rewrites one line; elsewhere each update gets a line of its own.
    const bool tty = ::isatty(STDERR_FILENO) == 1;
    {
        std::unique_lock<std::mutex> lock(m);
        // -1 differs from the starting 0, so "0/n" is shown at once without waiting for a game.
        int shown = -1;
        while (true) {
            // Comparing counts means that no update is lost: if two games end before this thread
            // wakes, it shows the newer number once.
            cv.wait(lock, [&] { return finished != shown; });
            shown = finished;
            err << (tty ? "\r" : "") << "report: " << shown << "/" << n << " games" << (tty ? "" : "\n") << std::flush;
            if (shown == n || failed) break;
        }
    }
    // A failure ends the loop above early, so workers may still be busy. They must be done before
    // games and errors are read without the lock.
    for (auto& t : pool) t.join();
    if (tty) err << "\n";
    for (int i = 0; i < n; ++i)
        if (!games[static_cast<std::size_t>(i)]) {
            // Games are looked through in seed order, and only the first reason found is printed,
            // even when several games failed.
            const std::string& why = errors[static_cast<std::size_t>(i)];
            if (why.empty()) continue;  // not played after another game failed
            err << "zo-game: --report: " << why << "\n";
            return 1;
        }

    Totals totals[2];
    // The totals keep pointers into games, which therefore must not change from here on.
    for (const auto& g : games) totals[g->careless ? 1 : 0].add(*g);
    // A last interval that is not full gives no sample: 1000 frames make 3.
    const std::size_t samples = static_cast<std::size_t>(frames / kSampleFrames);

    Json report;
    report["scene"] = o.scene;
    report["games"] = n;
    report["minutes per game"] = o.reportMinutes;
    report["first seed"] = o.seed;
    report["platform"] = o.platform.empty() ? "as built" : o.platform;
    report["offline"] = o.offline;
    report["sample seconds"] = kSampleFrames / 60;
    Json autopilots;
    for (int k = 0; k < 2; ++k)
        if (!totals[k].games.empty()) autopilots[kModes[k]] = totalsJson(totals[k]);
    report["autopilots"] = autopilots;
    std::vector<double> seconds;
    for (std::size_t i = 0; i < samples; ++i) seconds.push_back(static_cast<double>((i + 1) * kSampleFrames) / 60.0);
    const auto gameSeries = [&](auto get) {
        Json series;
        series["seconds of game time"] = seconds;
        for (int k = 0; k < 2; ++k)
            if (!totals[k].games.empty()) series[kModes[k]] = spreadJson(spread(totals[k].games, samples, get));
        return series;
    };
    // These series are timed from the start of each run, while gameSeries is timed from the start
    // of the game. The number of runs behind each point goes along, since it shrinks as runs end.
    const auto runSeries = [&](auto get) {
        Json series;
        for (int k = 0; k < 2; ++k) {
            if (totals[k].games.empty()) continue;
            std::vector<int> counts;
            Json j = spreadJson(runSpread(totals[k].games, get, &counts));
            std::vector<double> at;
            // One time for each point that runSpread really gave, so the lists in this object have
            // equal lengths.
            for (std::size_t i = 0; i < counts.size(); ++i) at.push_back(static_cast<double>((i + 1) * kSampleFrames) / 60.0);
            j["seconds of play"] = at;
            j["runs still going"] = counts;
            series[kModes[k]] = j;
        }
        return series;
    };
    report["score over run time"] = runSeries(runScore);
    report["level weight over run time"] = runSeries(runWeight);
    // The return type is spelled out because a lambda would otherwise return the whole vector by
    // value on each call.
    report["score over game time"] = gameSeries([](const GameRecord& g) -> const std::vector<double>& { return g.score; });
    report["level weight over game time"] = gameSeries([](const GameRecord& g) -> const std::vector<int>& { return g.levelWeight; });
    Json each = Json::array();
    for (const auto& g : games) each.push_back(gameJson(*g));
    report["per game"] = each;

    // Built once, for the page and for the separate files. The first file that cannot be written
    // ends the report with exit code 1, and those before it stay.
    const std::vector<Plot> ps = plots(totals);
    if (!writeFile(dir / "report.json", report.dump(2) + "\n", err)) return 1;
    if (!writeFile(dir / "report.html", html(report, totals, ps), err)) return 1;
    for (const Plot& p : ps)
        if (!writeFile(dir / p.file, p.svg, err)) return 1;

    // The steady clock is not moved by changes to the system time. The figure covers the games and
    // the writing of the files.
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    std::ostringstream took;
    took.setf(std::ios::fixed);
    took.precision(1);
    took << secs;
    out << "report: " << plural(n, "game", "games") << " of " << svg::number(o.reportMinutes)
        << (o.reportMinutes == 1.0 ? " minute" : " minutes") << " of " << o.scene << " in "
        << took.str() << " s on " << workers << " threads; wrote " << (dir / "report.html").string() << " and "
        << (dir / "report.json").string() << "\n";
    return 0;
}

}  // namespace zo::app
