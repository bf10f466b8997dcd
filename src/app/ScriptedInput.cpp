/*
 * Turns the text of an input script or replay into a Script and plays it back frame by frame.
 * parseScript() takes header lines first, then frame lines, and checks words, ranges and entry
 * points up front, so that ScriptPlayer can rely on them. loadScript() reads a file up to a size
 * limit and passes it on; readReplayHeader() parses only the header lines at its start. The
 * player's cursors move forward only, so frame numbers must not go back between calls. A mistake
 * in the text refuses the whole script, while an action that finds no target during play is logged
 * and counted, and play goes on.
 */
#include "app/ScriptedInput.h"

#include "engine/Quote.h"
#include "engine/Runtime.h"
#include "platform/Ui.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace zo::app {

namespace {

using engine::quote;

using Verb = ScriptAction::Verb;

struct VerbInfo {
    const char* name;
    Verb verb;
};
// A new verb needs a row here, a case in parseScript() and one in ScriptPlayer::run(); the error
// text for an unknown action lists the words by hand. dt, screen and end have no row because they
// are handled before the lookup.
constexpr VerbInfo kVerbs[] = {
    {"click", Verb::Click},         {"press", Verb::Press},         {"release", Verb::Release},
    {"call", Verb::Call},           {"keydown", Verb::KeyDown},     {"keyup", Verb::KeyUp},
    {"touchdown", Verb::TouchDown}, {"touchmove", Verb::TouchMove}, {"touchup", Verb::TouchUp},
    {"mousedown", Verb::MouseDown}, {"mouseup", Verb::MouseUp},     {"mousemove", Verb::MouseMove},
    {"cancel", Verb::Cancel},
};

// Header words of a replay, and what each takes.
bool headerWord(const std::string& w) {
    // headerLine() must have a branch for a word listed here: one it does not know falls through
    // to its last part and is read as a setting.
    for (const char* h : {"replay", "game", "recorded", "scene", "seed", "platform", "offline", "debug-keys", "autopilot",
                          "autopilot-rewards", "ads", "setting"})
        if (w == h) return true;
    return false;
}

// The whole word must be the number: from_chars skips no blanks, and the pointer check refuses
// "12x". A minus sign, an empty word or an overflow fails too.
bool toU64(const std::string& s, std::uint64_t* v) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), *v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}
bool toInt(const std::string& s, int* v) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), *v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}
// Refuses inf and nan, which from_chars would take, so coordinates and steps are finite.
bool toFloat(const std::string& s, float* v) {
#ifdef __EMSCRIPTEN__
    // This C++ library has no floating-point from_chars; strtof takes what it
    // takes except leading blanks, a plus sign and hexadecimal.
    const std::size_t digits = !s.empty() && s[0] == '-' ? 1 : 0;
    // A lone "-" fails here: its size of 1 is not above digits, which is 1.
    if (s.size() <= digits || std::isspace(static_cast<unsigned char>(s[0])) || s[0] == '+' ||
        s.find_first_of("xX") != std::string::npos)
        return false;
    errno = 0;
    char* end = nullptr;
    *v = std::strtof(s.c_str(), &end);
    return errno == 0 && end == s.c_str() + s.size() && std::isfinite(*v);
#else
    auto r = std::from_chars(s.data(), s.data() + s.size(), *v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(*v);
#endif
}

// One header line, split in words; "" or what is wrong.
std::string headerLine(const std::vector<std::string>& w, ReplayHeader* h) {
    const std::string& word = w[0];
    const std::size_t args = w.size() - 1;
    auto one = [&]() -> std::string { return args == 1 ? "" : word + " takes one value"; };
    if (word == "replay") {
        if (args != 1 || !toInt(w[1], &h->format)) return "expected \"replay N\", N the format's number";
        if (h->format != kReplayFormat)
            return "a replay of format " + std::to_string(h->format) + "; this game reads format " +
                   std::to_string(kReplayFormat);
        return "";
    }
    if (word == "game" || word == "recorded" || word == "scene" || word == "platform" || word == "autopilot" ||
        word == "ads") {
        if (auto why = one(); !why.empty()) return why;
        const std::string& v = w[1];
        if (word == "game") h->game = v;
        else if (word == "recorded") h->recorded = v;
        else if (word == "scene") h->scene = v;
        else if (word == "platform") {
            if (v != "android" && v != "ios" && v != "windows" && v != "other")
                return "platform " + quote(v) + " not in {android,ios,windows,other}";
            h->platform = v;
        } else if (word == "autopilot") {
            if (v != "careful" && v != "careless") return "expected autopilot careful or careless, got " + quote(v);
            h->autopilot = v;
        } else {
            if (v != "self" && v != "player") return "expected ads self or player, got " + quote(v);
            h->adsCloseThemselves = v == "self";
        }
        return "";
    }
    if (word == "seed") {
        if (args != 1 || !toU64(w[1], &h->seed)) return "expected \"seed N\", N a whole number";
        return "";
    }
    if (word == "offline" || word == "debug-keys" || word == "autopilot-rewards") {
        if (args != 0) return word + " takes no value";
        (word == "offline" ? h->offline : word == "debug-keys" ? h->debugKeys : h->autopilotRewards) = true;
        return "";
    }
    // setting KEY VALUE
    std::int32_t v = 0;
    // The word left over, setting, has no test of its own. Settings are appended in file order, so
    // a repeated key is kept twice.
    if (args != 2 || !toInt(w[2], &v)) return "expected \"setting KEY VALUE\", VALUE a 32-bit integer";
    h->settings.emplace_back(w[1], v);
    return "";
}

}  // namespace

const char* gameVersion() {
#ifdef ZO_GAME_VERSION
    return ZO_GAME_VERSION;
#else
    return "unknown";
#endif
}

// Works on a local Script and moves it to *out only at the end, so a refused text leaves *out as
// it was. error must not be null.
bool parseScript(const std::string& text, const std::string& fileName, Script* out, std::string* error) {
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    Script script;
    bool framesSeen = false;
    auto bad = [&](const std::string& what) {
        *error = fileName + ":" + std::to_string(lineNo) + ": " + what;
        return false;
    };
    while (std::getline(in, raw)) {
        ++lineNo;
        if (raw.size() > kMaxScriptLine)
            return bad("expected a line of at most " + std::to_string(kMaxScriptLine) + " characters");
        // A '#' starts a comment anywhere in a line, so no path or argument can contain one.
        if (auto hash = raw.find('#'); hash != std::string::npos) raw.erase(hash);
        std::istringstream words(raw);
        std::vector<std::string> w;
        // Splitting at white space also drops the carriage return of a Windows line end, which the
        // binary read leaves in. It means as well that a path with a blank in it cannot be
        // written.
        for (std::string s; words >> s;) w.push_back(s);
        if (w.empty()) continue;
        ScriptAction a;
        a.line = lineNo;
        if (!toU64(w[0], &a.frame)) {
            if (!headerWord(w[0])) return bad("expected a frame number first, got " + quote(w[0]));
            if (framesSeen) return bad("header line " + quote(w[0]) + " after the first frame's line");
            if (!script.replay && w[0] != "replay") return bad("a replay starts with \"replay N\" before its other header lines");
            if (!script.replay) script.replay.emplace();
            if (std::string why = headerLine(w, &*script.replay); !why.empty()) return bad(why);
            continue;
        }
        framesSeen = true;
        if (w.size() >= 2 && (w[1] == "dt" || w[1] == "screen" || w[1] == "end")) {
            if (w[1] == "dt") {
                float dt = 0;
                if (w.size() != 3 || !toFloat(w[2], &dt) || dt < 0.0f || dt > 1.0f)
                    return bad("expected \"dt SECONDS\", from 0 to 1");
                // Strictly rising, since stepOf() walks the list once with a cursor and these
                // lines are not sorted afterwards as actions are. A second dt for frame 10 is
                // refused.
                if (!script.steps.empty() && script.steps.back().first >= a.frame)
                    return bad("dt lines go in frame order, one a frame");
                script.steps.emplace_back(a.frame, dt);
            } else if (w[1] == "screen") {
                Script::ScreenChange c{a.frame, 0, 0};
                if (w.size() != 4 || !toInt(w[2], &c.width) || !toInt(w[3], &c.height) || c.width < 1 ||
                    c.height < 1 || c.width > 16384 || c.height > 16384)
                    return bad("expected \"screen WIDTH HEIGHT\" in pixels, 1 to 16384");
                if (!script.screens.empty() && script.screens.back().frame >= a.frame)
                    return bad("screen lines go in frame order, one a frame");
                script.screens.push_back(c);
            } else {
                if (script.end) return bad("a second end line");
                if (w.size() != 2 && !(w.size() == 4 && w[2] == "score"))
                    return bad("expected \"end\" or \"end score S\"");
                script.end = a.frame;
                if (w.size() == 4) script.endScore = w[3];
            }
            continue;
        }
        if (w.size() < 2) return bad("expected an action after the frame number");
        const VerbInfo* verb = nullptr;
        for (const auto& v : kVerbs)
            if (w[1] == v.name) verb = &v;
        if (!verb)
            return bad("unknown action " + quote(w[1]) +
                       "; expected click, press, release, call, keydown, keyup, touchdown, touchmove, touchup, "
                       "mousedown, mouseup, mousemove, cancel, dt, screen or end");
        a.verb = verb->verb;
        const std::size_t args = w.size() - 2;
        switch (a.verb) {
            case Verb::Click:
            case Verb::Press:
            case Verb::Release:
            case Verb::KeyDown:
            case Verb::KeyUp:
                if (args != 1) return bad(std::string(verb->name) + " takes one argument");
                a.path = w[2];
                break;
            case Verb::Call: {
                if (args != 2 && args != 3) return bad("call takes an object path, Class.Entry and an optional argument");
                a.path = w[2];
                const auto dot = w[3].find('.');
                // The first dot splits the word, and both sides must be non-empty: "A.b" passes,
                // ".b" and "A." do not.
                if (dot == std::string::npos || dot == 0 || dot + 1 == w[3].size())
                    return bad("expected Class.Entry, got " + quote(w[3]));
                a.cls = w[3].substr(0, dot);
                a.entry = w[3].substr(dot + 1);
                // Looked up while parsing, so a misspelt name is reported with its line. run()
                // counts on this check and uses the entry it finds without a null test.
                const ClassInfo* info = Registry::instance().find(a.cls);
                if (!info) return bad("unknown component class " + quote(a.cls));
                const EntryPoint* e = info->entry(a.entry);
                if (!e) return bad(quote(a.entry) + " is not an entry point of " + a.cls);
                if (e->takesObject) return bad(a.entry + " is given a scene object; only a scene event can call it");
                a.hasArg = args == 3;
                if (a.hasArg) a.arg = w[4];
                // One test catches both mistakes: an entry without argument that is given one
                // compares true with true, and an entry that needs one but got none compares false
                // with false.
                if ((e->arg == ArgKind::None) == a.hasArg)
                    return bad(a.hasArg ? a.entry + " takes no argument" : a.entry + " needs an argument");
                int iv;
                float fv;
                if (e->arg == ArgKind::Int && !toInt(a.arg, &iv)) return bad("expected an integer argument");
                if (e->arg == ArgKind::Float && !toFloat(a.arg, &fv)) return bad("expected a number argument");
                if (e->arg == ArgKind::Bool && a.arg != "true" && a.arg != "false") return bad("expected true or false");
                break;
            }
            case Verb::TouchDown:
            case Verb::TouchMove:
            case Verb::TouchUp:
            case Verb::MouseDown:
            case Verb::MouseUp:
                // The optional last word touch is taken off, so that id, x and y sit at w[2] to
                // w[4] in both forms.
                if ((a.verb == Verb::MouseDown || a.verb == Verb::MouseUp) && args == 4 && w[5] == "touch") {
                    a.ownPointer = false;
                    w.pop_back();
                } else if (args != 3) {
                    return bad(std::string(verb->name) + " takes an id, x and y");
                }
                if (!toInt(w[2], &a.id) || a.id < 0) return bad("expected a non-negative id, got " + quote(w[2]));
                if ((a.verb == Verb::MouseDown || a.verb == Verb::MouseUp) && a.id > 2)
                    return bad("mouse buttons are 0, 1 and 2");
                if (!toFloat(w[3], &a.x) || !toFloat(w[4], &a.y)) return bad("expected x and y as numbers");
                break;
            case Verb::MouseMove:
                if (args == 3 && w[4] == "touch") {
                    a.ownPointer = false;
                    w.pop_back();
                } else if (args != 2) {
                    return bad("mousemove takes x and y");
                }
                if (!toFloat(w[2], &a.x) || !toFloat(w[3], &a.y)) return bad("expected x and y as numbers");
                break;
            case Verb::Cancel:
                if (args != 0) return bad("cancel takes nothing");
                break;
        }
        script.actions.push_back(std::move(a));
    }
    // Action lines may come in any frame order, but apply() needs them sorted. The sort must be
    // stable so that a mousedown and a mouseup of the same frame stay in file order.
    std::stable_sort(script.actions.begin(), script.actions.end(),
                     [](const ScriptAction& l, const ScriptAction& r) { return l.frame < r.frame; });
    *out = std::move(script);
    return true;
}

bool loadScript(const std::string& path, Script* out, std::string* error) {
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = path + ": cannot read the input script" + (errno ? std::string(": ") + std::strerror(errno) : "");
        return false;
    }
    // Read no more than the limit allows: /dev/zero or a huge file is refused
    // before it takes the memory.
    std::string text;
    char buf[1 << 16];
    while (in) {
        // The last read usually falls short and ends the loop, but gcount() still tells how many
        // bytes came in, so they are kept. Checking the size after each block bounds text to the
        // limit plus 64 KiB.
        in.read(buf, sizeof buf);
        text.append(buf, static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMaxScriptBytes) {
            *error = path + ": expected an input script of at most " + std::to_string(kMaxScriptBytes >> 20) + " MiB";
            return false;
        }
    }
    // The end of the file also stops the loop; bad() tells a real read error from it.
    if (in.bad()) {
        *error = path + ": cannot read the input script" + (errno ? std::string(": ") + std::strerror(errno) : "");
        return false;
    }
    return parseScript(text, path, out, error);
}

// Runs the actions of exactly this frame in order. Older ones still waiting are passed over
// without running: if the first call is for frame 10, an action of frame 9 is dropped. next_ moves
// on before run(), so calling again for the same frame repeats nothing.
void ScriptPlayer::apply(engine::Runtime& rt, std::uint64_t frame) {
    while (next_ < script_.actions.size() && script_.actions[next_].frame <= frame) {
        const ScriptAction& a = script_.actions[next_++];
        if (a.frame == frame) run(rt, a);
    }
}

// A step holds until the next dt line; before the first one the result is empty. With "0 dt 0.02"
// and "100 dt 0.05", frames 0 to 99 give 0.02 and later ones 0.05. Unlike in apply(), a line for a
// skipped frame still takes effect.
std::optional<float> ScriptPlayer::stepOf(std::uint64_t frame) {
    const auto& steps = script_.steps;
    while (nextStep_ < steps.size() && steps[nextStep_].first <= frame) step_ = steps[nextStep_++].second;
    return step_;
}

// The same walk as in stepOf(): the latest size at or before the frame, empty before the first
// screen line.
std::optional<Script::ScreenChange> ScriptPlayer::screenOf(std::uint64_t frame) {
    const auto& screens = script_.screens;
    while (nextScreen_ < screens.size() && screens[nextScreen_].frame <= frame) screen_ = screens[nextScreen_++];
    return screen_;
}

void ScriptPlayer::run(engine::Runtime& rt, const ScriptAction& a) {
    engine::InputState& in = rt.inputState();
    auto problem = [&](const std::string& what) {
        const std::string line = "input line " + std::to_string(a.line) + ": " + what;
        if (++failures_ == 1) firstFailure_ = line;
        rt.log().error(line);
    };
    switch (a.verb) {
        case Verb::Click:
        case Verb::Press:
        case Verb::Release: {
            SceneObject* o = rt.findPath(a.path);
            if (!o) return problem("no object " + quote(a.path));
            // A button wins over a toggle on the same object. A toggle takes click only, so press
            // and release on it are reported as a problem.
            if (auto* b = o->getComponent<UiButton>()) {
                if (a.verb == Verb::Click) b->click();
                else if (a.verb == Verb::Press) b->press();
                else b->release();
            } else if (auto* t = o->getComponent<UiToggle>(); t && a.verb == Verb::Click) {
                t->click();
            } else {
                problem(quote(a.path) + " has no button to " + (a.verb == Verb::Click ? "click" : "press"));
            }
            break;
        }
        case Verb::Call: {
            SceneObject* o = rt.findPath(a.path);
            if (!o) return problem("no object " + quote(a.path));
            // The class name was checked by parseScript(), but whether the object carries such a
            // component shows only now, so that case is a reported failure.
            const ClassInfo* info = Registry::instance().find(a.cls);
            Component* c = info ? info->findOn(*o) : nullptr;
            if (!c) return problem(quote(a.path) + " has no " + a.cls);
            const EntryPoint* e = info->entry(a.entry);
            // Stays as constructed for an entry without argument. The results of the conversions
            // below are ignored because parseScript() accepted the same text with the same
            // functions.
            EntryArg arg;
            switch (e->arg) {
                case ArgKind::None: break;
                case ArgKind::Int: { int v = 0; toInt(a.arg, &v); arg = v; break; }
                case ArgKind::Float: { float v = 0; toFloat(a.arg, &v); arg = v; break; }
                case ArgKind::String: arg = a.arg; break;
                case ArgKind::Bool: arg = a.arg == "true"; break;
            }
            e->call(*c, arg);
            break;
        }
        case Verb::KeyDown: in.setKey(a.path, true); break;
        case Verb::KeyUp: in.setKey(a.path, false); break;
        case Verb::TouchDown: in.touchDown(a.id, {a.x, a.y}); break;
        case Verb::TouchMove: in.touchMove(a.id, {a.x, a.y}); break;
        case Verb::TouchUp: in.touchUp(a.id, {a.x, a.y}); break;
        case Verb::MouseDown:
            // The pointer moves first, so that the button goes down at the new place and not at
            // the last one.
            in.setMousePosition({a.x, a.y}, a.ownPointer);
            in.setMouseButton(a.id, true, a.ownPointer);
            break;
        case Verb::MouseUp:
            in.setMousePosition({a.x, a.y}, a.ownPointer);
            in.setMouseButton(a.id, false, a.ownPointer);
            break;
        case Verb::MouseMove: in.setMousePosition({a.x, a.y}, a.ownPointer); break;
        case Verb::Cancel: in.cancelPointers(); break;
    }
}

}  // namespace zo::app

namespace zo::app {

// True with an empty header covers both a file that cannot be opened and a plain script without
// header lines; false means that the header lines are wrong.
bool readReplayHeader(const std::string& path, std::optional<ReplayHeader>* header, std::string* error) {
    header->reset();
    std::ifstream in(path, std::ios::binary);
    if (!in) return true;  // loadScript says why, as for any script
    // The header is the lines before the first frame's: the file's start is enough.
    std::string text(std::size_t{1} << 20, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    // A full buffer may end inside a line, so the partial one goes. With no line break at all,
    // rfind gives npos, npos + 1 is 0 and the whole text is erased.
    if (in.gcount() == static_cast<std::streamsize>(std::size_t{1} << 20)) text.erase(text.rfind('\n') + 1);
    std::string head;
    std::istringstream lines(text);
    for (std::string raw; std::getline(lines, raw);) {
        if (raw.size() > kMaxScriptLine) break;  // loadScript says so
        std::string first;
        std::istringstream(raw.substr(0, raw.find('#'))) >> first;
        // Blank and comment lines have no first word and are kept, so the line numbers in parse
        // errors match the file.
        if (!first.empty() && !headerWord(first)) break;
        head += raw + "\n";
    }
    Script s;
    if (!parseScript(head, path, &s, error)) return false;
    *header = s.replay;
    return true;
}

}  // namespace zo::app
