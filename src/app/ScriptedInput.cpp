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
constexpr VerbInfo kVerbs[] = {
    {"click", Verb::Click},         {"press", Verb::Press},         {"release", Verb::Release},
    {"call", Verb::Call},           {"keydown", Verb::KeyDown},     {"keyup", Verb::KeyUp},
    {"touchdown", Verb::TouchDown}, {"touchmove", Verb::TouchMove}, {"touchup", Verb::TouchUp},
    {"mousedown", Verb::MouseDown}, {"mouseup", Verb::MouseUp},     {"mousemove", Verb::MouseMove},
};

bool toU64(const std::string& s, std::uint64_t* v) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), *v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}
bool toInt(const std::string& s, int* v) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), *v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}
bool toFloat(const std::string& s, float* v) {
#ifdef __EMSCRIPTEN__
    // This C++ library has no floating-point from_chars; strtof takes what it
    // takes except leading blanks, a plus sign and hexadecimal.
    const std::size_t digits = !s.empty() && s[0] == '-' ? 1 : 0;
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

}  // namespace

bool parseScript(const std::string& text, const std::string& fileName, Script* out, std::string* error) {
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    Script script;
    auto bad = [&](const std::string& what) {
        *error = fileName + ":" + std::to_string(lineNo) + ": " + what;
        return false;
    };
    while (std::getline(in, raw)) {
        ++lineNo;
        if (raw.size() > kMaxScriptLine)
            return bad("expected a line of at most " + std::to_string(kMaxScriptLine) + " characters");
        if (auto hash = raw.find('#'); hash != std::string::npos) raw.erase(hash);
        std::istringstream words(raw);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        if (w.empty()) continue;
        ScriptAction a;
        a.line = lineNo;
        if (!toU64(w[0], &a.frame)) return bad("expected a frame number first, got " + quote(w[0]));
        if (w.size() < 2) return bad("expected an action after the frame number");
        const VerbInfo* verb = nullptr;
        for (const auto& v : kVerbs)
            if (w[1] == v.name) verb = &v;
        if (!verb)
            return bad("unknown action " + quote(w[1]) +
                       "; expected click, press, release, call, keydown, keyup, touchdown, touchmove, touchup, "
                       "mousedown, mouseup or mousemove");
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
                if (dot == std::string::npos || dot == 0 || dot + 1 == w[3].size())
                    return bad("expected Class.Entry, got " + quote(w[3]));
                a.cls = w[3].substr(0, dot);
                a.entry = w[3].substr(dot + 1);
                const ClassInfo* info = Registry::instance().find(a.cls);
                if (!info) return bad("unknown component class " + quote(a.cls));
                const EntryPoint* e = info->entry(a.entry);
                if (!e) return bad(quote(a.entry) + " is not an entry point of " + a.cls);
                if (e->takesObject) return bad(a.entry + " is given a scene object; only a scene event can call it");
                a.hasArg = args == 3;
                if (a.hasArg) a.arg = w[4];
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
                if (args != 3) return bad(std::string(verb->name) + " takes an id, x and y");
                if (!toInt(w[2], &a.id) || a.id < 0) return bad("expected a non-negative id, got " + quote(w[2]));
                if ((a.verb == Verb::MouseDown || a.verb == Verb::MouseUp) && a.id > 2)
                    return bad("mouse buttons are 0, 1 and 2");
                if (!toFloat(w[3], &a.x) || !toFloat(w[4], &a.y)) return bad("expected x and y as numbers");
                break;
            case Verb::MouseMove:
                if (args != 2) return bad("mousemove takes x and y");
                if (!toFloat(w[2], &a.x) || !toFloat(w[3], &a.y)) return bad("expected x and y as numbers");
                break;
        }
        script.actions.push_back(std::move(a));
    }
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
        in.read(buf, sizeof buf);
        text.append(buf, static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMaxScriptBytes) {
            *error = path + ": expected an input script of at most " + std::to_string(kMaxScriptBytes >> 20) + " MiB";
            return false;
        }
    }
    if (in.bad()) {
        *error = path + ": cannot read the input script" + (errno ? std::string(": ") + std::strerror(errno) : "");
        return false;
    }
    return parseScript(text, path, out, error);
}

void ScriptPlayer::apply(engine::Runtime& rt, std::uint64_t frame) {
    while (next_ < script_.actions.size() && script_.actions[next_].frame <= frame) {
        const ScriptAction& a = script_.actions[next_++];
        if (a.frame == frame) run(rt, a);
    }
}

void ScriptPlayer::run(engine::Runtime& rt, const ScriptAction& a) {
    Input& in = rt.inputState();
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
            const ClassInfo* info = Registry::instance().find(a.cls);
            Component* c = info ? info->findOn(*o) : nullptr;
            if (!c) return problem(quote(a.path) + " has no " + a.cls);
            const EntryPoint* e = info->entry(a.entry);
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
        case Verb::MouseDown: in.setMousePosition({a.x, a.y}); in.setMouseButton(a.id, true); break;
        case Verb::MouseUp: in.setMousePosition({a.x, a.y}); in.setMouseButton(a.id, false); break;
        case Verb::MouseMove: in.setMousePosition({a.x, a.y}); break;
    }
}

}  // namespace zo::app
