#include "engine/SceneLoader.h"

#include "engine/Files.h"
#include "engine/Quote.h"
#include "engine/Runtime.h"
#include "engine/ScenePlan.h"
#include "engine/ScenePlans.h"
#include "platform/Registry.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <utility>

namespace zo::engine {

using nlohmann::json;

// A checked file: what to build from it. Its JSON is kept only while it is
// checked: play again builds the scene from the plan.
struct FileDesc : FilePlan {
    std::string display;
    bool isTemplate = false;
    json root;
    std::unordered_map<std::string, const json*> paths;  // "A/B" -> object node
};

namespace {

struct LoadError {
    std::string line;
};

[[noreturn]] void fail(const std::string& display, const std::string& where, const std::string& what) {
    throw LoadError{display + ": " + where + ": " + what};
}

std::string describe(const json& j) {
    return printable(j.dump(), 40);
}

glm::quat eulerDegrees(const glm::vec3& e) {
    const glm::vec3 r = glm::radians(e);
    const glm::quat qx = glm::angleAxis(r.x, glm::vec3(1, 0, 0));
    const glm::quat qy = glm::angleAxis(r.y, glm::vec3(0, 1, 0));
    const glm::quat qz = glm::angleAxis(r.z, glm::vec3(0, 0, 1));
    return qy * qx * qz;
}

// Reads at most one byte more than a file may have, so /dev/zero or a huge
// file ends with a refusal, not with the memory gone. "" or why not.
std::string readFile(const std::filesystem::path& p, std::string* out) {
    errno = 0;
    std::ifstream in(p, std::ios::binary);
    if (!in) return errno ? std::strerror(errno) : "cannot open it";
    out->clear();
    char buf[1 << 16];
    while (in) {
        in.read(buf, sizeof buf);
        out->append(buf, static_cast<std::size_t>(in.gcount()));
        if (out->size() > SceneLoader::kMaxFileBytes) {
            out->clear();
            return "larger than " + std::to_string(SceneLoader::kMaxFileBytes >> 20) + " MiB";
        }
    }
    if (in.bad()) return errno ? std::strerror(errno) : "read error";
    return "";
}

// Builds the JSON tree from the parser's events, refusing what no scene needs
// and what would cost a deep recursion or an unbounded error line: nesting
// deeper than kMaxDepth, keys longer than kMaxKeyLength or with unprintable
// bytes, numbers out of a double's range. It knows the JSON path of each
// event, so the refusal can name where.
class TreeReader {
public:
    explicit TreeReader(json& root) : root_(root) {}

    bool null() { return add(json(nullptr)); }
    bool boolean(bool v) { return add(json(v)); }
    bool number_integer(json::number_integer_t v) { return add(json(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return add(json(v)); }
    bool number_float(json::number_float_t v, const std::string&) { return add(json(v)); }
    bool string(std::string& v) { return add(json(std::move(v))); }
    bool binary(json::binary_t&) { return refuse(path(), "expected JSON text"); }
    bool start_object(std::size_t) { return open(json::object()); }
    bool start_array(std::size_t) { return open(json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(std::string& k) {
        bool plain = k.size() <= SceneLoader::kMaxKeyLength;
        for (unsigned char c : k) plain = plain && c >= 0x20 && c < 0x7f;
        if (!plain)
            return refuse(path(), "expected a key of at most " + std::to_string(SceneLoader::kMaxKeyLength) +
                                      " printable characters, got " + quote(k));
        levels_.back().key = std::move(k);
        return true;
    }
    bool parse_error(std::size_t, const std::string& token, const json::exception& e) {
        if (e.id == 406)  // a number beyond a double
            return refuse(path(), "expected a number that fits a double, got " + quote(token, 24));
        // nlohmann's message ends with the last token read, which can be huge.
        std::string what = e.what();
        if (auto at = what.find("] "); at != std::string::npos) what.erase(0, at + 2);
        return refuse("$", "expected well-formed JSON (" + printable(what) + ")");
    }

    const std::string& where() const { return where_; }
    const std::string& what() const { return what_; }

private:
    struct Level {
        json* node;
        std::size_t index = 0;  // for arrays: the next element's index
        std::string key;        // for objects: the key of the next value
    };

    // "objects[0].components[1].fields.text", the path of the next value.
    std::string path() const {
        std::string p;
        for (const auto& l : levels_) {
            if (l.node->is_array()) p += "[" + std::to_string(l.index) + "]";
            else p += (p.empty() ? "" : ".") + l.key;
        }
        return p.empty() ? "$" : p;
    }
    json* place(json&& v) {
        if (levels_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Level& l = levels_.back();
        if (l.node->is_array()) {
            l.node->push_back(std::move(v));
            return &l.node->back();
        }
        json& slot = (*l.node)[l.key];
        slot = std::move(v);
        return &slot;
    }
    bool add(json&& v) {
        place(std::move(v));
        next();
        return true;
    }
    void next() {
        if (!levels_.empty() && levels_.back().node->is_array()) ++levels_.back().index;
    }
    bool open(json&& v) {
        if (levels_.size() >= SceneLoader::kMaxDepth)
            return refuse(path(), "expected at most " + std::to_string(SceneLoader::kMaxDepth) + " levels of nesting");
        json* node = place(std::move(v));
        levels_.push_back({node});
        return true;
    }
    bool close() {
        levels_.pop_back();
        next();
        return true;
    }
    bool refuse(std::string where, std::string what) {
        // A path through many levels keeps its start and its end.
        if (where.size() > 160) where = where.substr(0, 60) + "..." + where.substr(where.size() - 80);
        where_ = std::move(where);
        what_ = std::move(what);
        return false;
    }

    json& root_;
    std::vector<Level> levels_;
    std::string where_, what_;
};

// A number a float field can hold: finite JSON numbers beyond a float's
// range would convert to infinity (undefined behaviour in C++).
bool isFloat(const json& v) {
    return v.is_number() && std::abs(v.get<double>()) <= std::numeric_limits<float>::max();
}

// The checker and the builder walk the same tree; the checker throws
// LoadError, the builder runs only on checked files and cannot fail.
class Checker {
public:
    Checker(FileDesc& f, std::function<std::shared_ptr<FileDesc>(const std::string&, std::string*)> tmpl)
        : f_(f), templateDesc_(std::move(tmpl)) {}

    void run() {
        const json& r = f_.root;
        if (!r.is_object()) fail(f_.display, "$", "expected an object with \"objects\"");
        for (auto& [k, v] : r.items())
            if (k != "objects") fail(f_.display, "$." + k, "unknown key; expected \"objects\"");
        if (!r.contains("objects") || !r["objects"].is_array()) fail(f_.display, "$.objects", "expected an array of objects");
        const json& objs = r["objects"];
        if (f_.isTemplate && objs.size() != 1) fail(f_.display, "$.objects", "expected exactly one root object in a template");
        // Pass 1: shapes and names, so references can point forward.
        for (std::size_t i = 0; i < objs.size(); ++i) indexObject(objs[i], "objects[" + std::to_string(i) + "]", "");
        // Pass 2: components and their values.
        for (std::size_t i = 0; i < objs.size(); ++i) checkObject(objs[i], "objects[" + std::to_string(i) + "]");
    }

private:
    void indexObject(const json& o, const std::string& where, const std::string& parentPath) {
        if (!o.is_object()) fail(f_.display, where, "expected an object");
        static const char* keys[] = {"name", "tag", "active", "persistent", "transform", "components", "children"};
        for (auto& [k, v] : o.items()) {
            bool known = false;
            for (const char* key : keys) known = known || k == key;
            if (!known)
                fail(f_.display, where + "." + k,
                     "unknown key; expected name, tag, active, persistent, transform, components or children");
        }
        if (!o.contains("name") || !o["name"].is_string() || o["name"].get<std::string>().empty())
            fail(f_.display, where + ".name", "expected a non-empty string");
        const std::string name = o["name"].get<std::string>();
        if (name.find('/') != std::string::npos) fail(f_.display, where + ".name", "expected a name without '/'");
        if (o.contains("tag") && !o["tag"].is_string()) fail(f_.display, where + ".tag", "expected a string");
        if (o.contains("active") && !o["active"].is_boolean()) fail(f_.display, where + ".active", "expected a boolean");
        if (o.contains("persistent") && !o["persistent"].is_boolean())
            fail(f_.display, where + ".persistent", "expected a boolean");
        if (o.contains("transform")) {
            const json& t = o["transform"];
            if (!t.is_object()) fail(f_.display, where + ".transform", "expected an object");
            for (auto& [k, v] : t.items()) {
                if (k != "position" && k != "rotation" && k != "scale")
                    fail(f_.display, where + ".transform." + k, "unknown key; expected position, rotation or scale");
                vec(v, 3, where + ".transform." + k);
            }
        }
        const std::string path = parentPath.empty() ? name : parentPath + "/" + name;
        f_.paths.emplace(path, &o);  // the first of equal names wins
        if (o.contains("components") && !o["components"].is_array())
            fail(f_.display, where + ".components", "expected an array");
        if (o.contains("children")) {
            if (!o["children"].is_array()) fail(f_.display, where + ".children", "expected an array");
            const json& ch = o["children"];
            for (std::size_t i = 0; i < ch.size(); ++i)
                indexObject(ch[i], where + ".children[" + std::to_string(i) + "]", path);
        }
    }

    void checkObject(const json& o, const std::string& where) {
        if (o.contains("components")) {
            const json& cs = o["components"];
            for (std::size_t i = 0; i < cs.size(); ++i) checkComponent(cs[i], where + ".components[" + std::to_string(i) + "]");
        }
        if (o.contains("children")) {
            const json& ch = o["children"];
            for (std::size_t i = 0; i < ch.size(); ++i) checkObject(ch[i], where + ".children[" + std::to_string(i) + "]");
        }
    }

    void checkComponent(const json& c, const std::string& where) {
        if (!c.is_object()) fail(f_.display, where, "expected an object with \"type\"");
        for (auto& [k, v] : c.items())
            if (k != "type" && k != "fields" && k != "enabled")
                fail(f_.display, where + "." + k, "unknown key; expected type, enabled or fields");
        if (!c.contains("type") || !c["type"].is_string()) fail(f_.display, where + ".type", "expected a class name");
        const std::string type = c["type"].get<std::string>();
        const ClassInfo* info = Registry::instance().find(type);
        if (!info) fail(f_.display, where + ".type", "expected a known component class, got " + quote(type));
        if (c.contains("enabled") && !c["enabled"].is_boolean()) fail(f_.display, where + ".enabled", "expected a boolean");
        if (!c.contains("fields")) return;
        const json& fs = c["fields"];
        if (!fs.is_object()) fail(f_.display, where + ".fields", "expected an object");
        for (auto& [k, v] : fs.items()) {
            const std::string at = where + ".fields." + k;
            const FieldInfo* fi = info->field(k);
            if (!fi || !fi->persistent) fail(f_.display, at, "expected a field of " + type + ", got \"" + k + "\"");
            checkValue(fi->type, fi->type.kind, v, at);
            if (fi->limited) checkLimit(*fi, v, at);
        }
    }

    // Fields that size an allocation or a loop have limits of their own.
    void checkLimit(const FieldInfo& fi, const json& v, const std::string& where) {
        if (v.is_array()) {
            for (std::size_t i = 0; i < v.size(); ++i) checkLimit(fi, v[i], where + "[" + std::to_string(i) + "]");
            return;
        }
        const double x = v.get<double>();
        if (x >= fi.low && x <= fi.high) return;
        std::ostringstream range;
        range << (fi.type.kind == FieldKind::Int || (fi.type.kind == FieldKind::List && fi.type.element == FieldKind::Int)
                      ? "an integer"
                      : "a number")
              << " from " << fi.low << " to " << fi.high;
        fail(f_.display, where, "expected " + range.str() + ", got " + describe(v));
    }

    void checkValue(const FieldType& t, FieldKind kind, const json& v, const std::string& where) {
        // The message is made only for a value that fails: most never do.
        auto bad = [&] {
            const std::string expected = "expected " + (kind == t.kind ? fieldTypeName(t) : std::string(fieldKindName(kind)));
            fail(f_.display, where, expected + ", got " + describe(v));
        };
        switch (kind) {
            case FieldKind::Bool: if (!v.is_boolean()) bad(); break;
            case FieldKind::Int:
                if (!v.is_number_integer()) bad();
                if (v.is_number_unsigned() ? v.get<std::uint64_t>() > std::numeric_limits<int>::max()
                                           : (v.get<std::int64_t>() < std::numeric_limits<int>::min() ||
                                              v.get<std::int64_t>() > std::numeric_limits<int>::max()))
                    fail(f_.display, where, "expected an integer that fits 32 bits, got " + describe(v));
                break;
            case FieldKind::Float:
                if (!v.is_number()) bad();
                if (!isFloat(v)) fail(f_.display, where, "expected a number that fits a float, got " + describe(v));
                break;
            case FieldKind::String: if (!v.is_string()) bad(); break;
            case FieldKind::Vec2: vec(v, 2, where); break;
            case FieldKind::Vec3: vec(v, 3, where); break;
            case FieldKind::Color:
                if (!v.is_array() || (v.size() != 3 && v.size() != 4)) bad();
                for (auto& e : v) if (!isFloat(e)) bad();
                break;
            case FieldKind::Object:
                if (v.is_null()) break;
                if (!v.is_string()) bad();
                target(v.get<std::string>(), where);
                break;
            case FieldKind::Component: {
                if (v.is_null()) break;
                if (!v.is_string()) bad();
                const json* obj = target(v.get<std::string>(), where);
                if (!hasComponent(*obj, t.accepts))
                    fail(f_.display, where, "expected an object with " + componentName(t) + ", but " + quote(v.get<std::string>()) + " has none");
                break;
            }
            case FieldKind::Template:
                if (v.is_null()) break;
                if (v.is_string()) {
                    const std::string name = v.get<std::string>();
                    std::string why = SceneLoader::checkName(name);
                    if (!why.empty()) fail(f_.display, where, "expected a template name: " + why);
                    std::string err;
                    if (!templateDesc_(name, &err)) fail(f_.display, where, "expected a template that loads: " + err);
                    f_.templateNames.push_back(name);
                } else if (v.is_object() && v.size() == 1 && v.contains("object") && v["object"].is_string()) {
                    target(v["object"].get<std::string>(), where + ".object");
                } else {
                    bad();
                }
                break;
            case FieldKind::Curve:
                if (!v.is_array()) bad();
                for (std::size_t i = 0; i < v.size(); ++i) {
                    const json& k = v[i];
                    if (!k.is_array() || (k.size() != 2 && k.size() != 4))
                        fail(f_.display, where + "[" + std::to_string(i) + "]", "expected [time, value] or [time, value, inTangent, outTangent]");
                    for (auto& e : k) if (!isFloat(e)) fail(f_.display, where + "[" + std::to_string(i) + "]", "expected numbers");
                    if (i > 0 && k[0].get<double>() < v[i - 1][0].get<double>())
                        fail(f_.display, where + "[" + std::to_string(i) + "]", "expected keyframes in time order");
                }
                break;
            case FieldKind::Event:
                if (!v.is_array()) bad();
                for (std::size_t i = 0; i < v.size(); ++i) checkBinding(v[i], where + "[" + std::to_string(i) + "]");
                break;
            case FieldKind::List:
                if (!v.is_array()) bad();
                for (std::size_t i = 0; i < v.size(); ++i) checkValue(t, t.element, v[i], where + "[" + std::to_string(i) + "]");
                break;
        }
    }

    void checkBinding(const json& b, const std::string& where) {
        if (!b.is_object()) fail(f_.display, where, "expected {\"target\", \"component\", \"call\", \"arg\"}");
        for (auto& [k, v] : b.items())
            if (k != "target" && k != "component" && k != "call" && k != "object" && k != "arg")
                fail(f_.display, where + "." + k, "unknown key; expected target, component, call, object or arg");
        for (const char* key : {"target", "component", "call"})
            if (!b.contains(key) || !b[key].is_string()) fail(f_.display, where + "." + key, "expected a string");
        const json* obj = target(b["target"].get<std::string>(), where + ".target");
        const std::string cls = b["component"].get<std::string>();
        const ClassInfo* info = Registry::instance().find(cls);
        if (!info) fail(f_.display, where + ".component", "expected a known component class, got " + quote(cls));
        bool present = false;
        if (obj->contains("components"))
            for (auto& c : (*obj)["components"])
                if (c.value("type", "") == cls) present = true;
        if (!present) fail(f_.display, where + ".component", "expected " + cls + " on " + quote(b["target"].get<std::string>()));
        const std::string call = b["call"].get<std::string>();
        const EntryPoint* e = info->entry(call);
        if (!e) fail(f_.display, where + ".call", "expected an entry point of " + cls + ", got " + quote(call));
        if (e->takesObject) {
            if (!b.contains("object") || !b["object"].is_string())
                fail(f_.display, where + ".object", "expected the path of the object " + call + " is given");
            target(b["object"].get<std::string>(), where + ".object");
        } else if (b.contains("object")) {
            fail(f_.display, where + ".object", call + " takes no object");
        }
        const bool hasArg = b.contains("arg");
        switch (e->arg) {
            case ArgKind::None: if (hasArg) fail(f_.display, where + ".arg", call + " takes no argument"); break;
            case ArgKind::Int: if (!hasArg || !b["arg"].is_number_integer()) fail(f_.display, where + ".arg", "expected an integer argument for " + call); break;
            case ArgKind::Float: if (!hasArg || !isFloat(b["arg"])) fail(f_.display, where + ".arg", "expected a number argument for " + call); break;
            case ArgKind::String: if (!hasArg || !b["arg"].is_string()) fail(f_.display, where + ".arg", "expected a string argument for " + call); break;
            case ArgKind::Bool: if (!hasArg || !b["arg"].is_boolean()) fail(f_.display, where + ".arg", "expected a boolean argument for " + call); break;
        }
    }

    void vec(const json& v, std::size_t n, const std::string& where) {
        bool ok = v.is_array() && v.size() == n;
        if (ok) for (auto& e : v) ok = ok && isFloat(e);
        if (!ok) fail(f_.display, where, "expected an array of " + std::to_string(n) + " numbers, got " + describe(v));
    }

    const json* target(const std::string& path, const std::string& where) {
        auto it = f_.paths.find(path);
        if (it == f_.paths.end()) fail(f_.display, where, "expected a path to an object of this file, got " + quote(path));
        return it->second;
    }

    static bool hasComponent(const json& obj, bool (*accepts)(const Component&)) {
        if (!obj.contains("components")) return false;
        for (auto& c : obj["components"]) {
            const ClassInfo* info = Registry::instance().find(c.value("type", ""));
            if (!info) continue;
            auto sample = info->create();
            if (accepts && accepts(*sample)) return true;
        }
        return false;
    }

    static std::string componentName(const FieldType& t) {
        const ClassInfo* c = Registry::instance().find(t.component);
        return c ? c->name : "the component";
    }

    FileDesc& f_;
    std::function<std::shared_ptr<FileDesc>(const std::string&, std::string*)> templateDesc_;
};

glm::vec3 toVec3(const json& v) { return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()}; }

// Turns a checked file into its plan; what the file names by path becomes
// the place of the object in the plan.
class Planner {
public:
    explicit Planner(FileDesc& f) : f_(f) {}

    void run() {
        for (const json& o : std::as_const(f_.root)["objects"]) addObject(o, -1);
        for (std::size_t i = 0; i < nodes_.size(); ++i) {
            const json& o = *nodes_[i];
            if (!o.contains("components")) continue;
            auto& planned = f_.objects[i].components;
            std::size_t k = 0;
            for (const json& c : o["components"]) {
                PlannedComponent& pc = planned[k++];
                if (!c.contains("fields")) continue;
                for (auto& [key, v] : c["fields"].items()) {
                    const FieldInfo* fi = pc.info->field(key);
                    pc.fields.emplace_back(fi, value(fi->type, fi->type.kind, v));
                }
            }
        }
    }

private:
    void addObject(const json& o, std::ptrdiff_t parent) {
        const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(f_.objects.size());
        PlannedObject& p = f_.objects.emplace_back();
        nodes_.push_back(&o);
        index_[&o] = static_cast<std::size_t>(at);
        p.name = o["name"].get<std::string>();
        p.tag = o.value("tag", std::string("Untagged"));
        p.active = o.value("active", true);
        p.persistent = o.value("persistent", false);
        p.parent = parent;
        if (o.contains("transform")) {
            const json& t = o["transform"];
            if (t.contains("position")) p.position = toVec3(t["position"]);
            if (t.contains("rotation")) p.rotation = eulerDegrees(toVec3(t["rotation"]));
            if (t.contains("scale")) p.scale = toVec3(t["scale"]);
        }
        if (o.contains("components"))
            for (const json& c : o["components"]) {
                PlannedComponent pc;
                pc.info = Registry::instance().find(c["type"].get<std::string>());
                pc.enabled = c.value("enabled", true);
                f_.objects[static_cast<std::size_t>(at)].components.push_back(std::move(pc));
            }
        if (o.contains("children"))
            for (const json& ch : o["children"]) addObject(ch, at);
    }

    std::ptrdiff_t objectAt(const std::string& path) const {
        return static_cast<std::ptrdiff_t>(index_.at(f_.paths.at(path)));
    }

    PlannedValue value(const FieldType& t, FieldKind kind, const json& v) const {
        PlannedValue p;
        p.kind = kind;
        switch (kind) {
            case FieldKind::Bool: p.plain = {v.get<bool>()}; break;
            case FieldKind::Int: p.plain = {v.get<int>()}; break;
            case FieldKind::Float: p.plain = {v.get<float>()}; break;
            case FieldKind::String: p.plain = {v.get<std::string>()}; break;
            case FieldKind::Vec2: p.plain = {glm::vec2(v[0].get<float>(), v[1].get<float>())}; break;
            case FieldKind::Vec3: p.plain = {toVec3(v)}; break;
            case FieldKind::Color:
                p.plain = {glm::vec4(v[0].get<float>(), v[1].get<float>(), v[2].get<float>(),
                                     v.size() == 4 ? v[3].get<float>() : 1.0f)};
                break;
            case FieldKind::Object:
                if (!v.is_null()) p.object = objectAt(v.get<std::string>());
                break;
            case FieldKind::Component:
                p.accepts = t.accepts;
                if (!v.is_null()) p.object = objectAt(v.get<std::string>());
                break;
            case FieldKind::Template:
                if (v.is_string()) p.templateName = v.get<std::string>();
                else if (!v.is_null()) p.object = objectAt(v["object"].get<std::string>());
                break;
            case FieldKind::Curve: {
                EasingCurve curve;
                for (const json& k : v)
                    curve.keys.push_back({k[0].get<float>(), k[1].get<float>(), k.size() == 4 ? k[2].get<float>() : 0.0f,
                                          k.size() == 4 ? k[3].get<float>() : 0.0f});
                p.plain = {curve};
                break;
            }
            case FieldKind::Event:
                for (const json& b : v) {
                    PlannedBinding binding;
                    binding.info = Registry::instance().find(b["component"].get<std::string>());
                    binding.target = static_cast<std::size_t>(objectAt(b["target"].get<std::string>()));
                    binding.entry = binding.info->entry(b["call"].get<std::string>());
                    if (b.contains("object")) binding.object = objectAt(b["object"].get<std::string>());
                    if (b.contains("arg")) {
                        const json& a = b["arg"];
                        switch (binding.entry->arg) {
                            case ArgKind::Int: binding.arg = a.get<int>(); break;
                            case ArgKind::Float: binding.arg = a.get<float>(); break;
                            case ArgKind::String: binding.arg = a.get<std::string>(); break;
                            case ArgKind::Bool: binding.arg = a.get<bool>(); break;
                            case ArgKind::None: break;
                        }
                    }
                    p.bindings.push_back(std::move(binding));
                }
                break;
            case FieldKind::List:
                for (const json& e : v) p.list.push_back(value(t, t.element, e));
                break;
        }
        return p;
    }

    FileDesc& f_;
    std::vector<const json*> nodes_;                    // the plan's objects' nodes
    std::unordered_map<const json*, std::size_t> index_;  // and back
};

}  // namespace

// --- SceneLoader -------------------------------------------------------------

SceneLoader::SceneLoader(Runtime& runtime, std::filesystem::path assets) : runtime_(runtime), assets_(std::move(assets)) {}
SceneLoader::~SceneLoader() = default;

void SceneLoader::setAssets(std::filesystem::path a) {
    assets_ = std::move(a);
    templates_.clear();
    prototypes_.clear();
    scenes_.clear();
    plansLoaded_ = false;
    plans_.clear();
}

std::string SceneLoader::checkName(const std::string& name) {
    if (name.empty()) return "a scene or template name must not be empty";
    if (name.size() > 64) return "the name " + quote(name, 64) + " is longer than 64 characters";
    for (unsigned char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) {
            if (c == '/' || c == '\\' || name.find("..") != std::string::npos)
                return "the name " + quote(name) + " is refused: names are plain names, without path separators or \"..\"";
            return "the name " + quote(name) + " is refused: use letters, digits, '_' and '-' only";
        }
    }
    return "";
}

std::shared_ptr<FileDesc> SceneLoader::parse(const std::string& text, const std::string& display, bool isTemplate,
                                             std::string* error) {
    auto f = std::make_shared<FileDesc>();
    f->display = display;
    f->isTemplate = isTemplate;
    if (text.size() > kMaxFileBytes) {
        *error = display + ": $: expected a file of at most " + std::to_string(kMaxFileBytes >> 20) + " MiB";
        return nullptr;
    }
    TreeReader reader(f->root);
    if (!json::sax_parse(text, &reader)) {
        *error = display + ": " + reader.where() + ": " + reader.what();
        return nullptr;
    }
    try {
        Checker(*f, [this](const std::string& n, std::string* err) { return templateDesc(n, err); }).run();
    } catch (const LoadError& e) {
        *error = e.line;
        return nullptr;
    }
    Planner(*f).run();
    f->paths.clear();
    f->root = json();
    return f;
}

std::shared_ptr<FileDesc> SceneLoader::templateDesc(const std::string& name, std::string* error) {
    if (auto it = templates_.find(name); it != templates_.end()) return it->second;
    for (auto& l : loading_)
        if (l == name) {
            *error = "template \"" + name + "\" uses itself";
            return nullptr;
        }
    const auto file = assets_ / "templates" / (name + ".json");
    if (loading_.size() >= kMaxTemplateChain) {
        *error = file.string() + ": expected templates nested at most " + std::to_string(kMaxTemplateChain) + " deep";
        return nullptr;
    }
    std::string text;
    if (auto why = readFile(file, &text); !why.empty()) {
        *error = file.string() + ": cannot read the template file: " + why;
        return nullptr;
    }
    loading_.push_back(name);
    error->clear();
    auto desc = planned("templates/" + name + ".json", text, file.string(), true, error);
    if (!desc && error->empty()) desc = parse(text, file.string(), true, error);
    loading_.pop_back();
    if (desc) templates_[name] = desc;
    return desc;
}

SceneObject* SceneLoader::templatePrototype(const std::string& name, std::string* error) {
    if (auto it = prototypes_.find(name); it != prototypes_.end()) return it->second;
    auto desc = templateDesc(name, error);
    if (!desc) return nullptr;
    LoadResult r = build(*desc, true);
    if (!r.ok()) {
        *error = r.error;
        return nullptr;
    }
    prototypes_[name] = r.roots.front();
    return r.roots.front();
}

std::shared_ptr<FileDesc> SceneLoader::sceneDesc(const std::string& name, std::string* error) {
    const auto file = assets_ / "scenes" / (name + ".json");
    std::error_code ec;
    const auto mtime = std::filesystem::last_write_time(file, ec);
    const auto size = ec ? 0 : std::filesystem::file_size(file, ec);
    if (!ec) {
        auto it = scenes_.find(name);
        if (it != scenes_.end() && it->second.mtime == mtime && it->second.size == size) return it->second.desc;
    }
    std::string text;
    if (auto why = readFile(file, &text); !why.empty()) {
        // Only a missing file means there is no such scene.
        const bool missing = why == std::strerror(ENOENT);
        *error = file.string() + ": cannot read the scene file: " + why +
                 (missing ? " (no scene named \"" + name + "\")" : "");
        return nullptr;
    }
    error->clear();
    auto desc = planned("scenes/" + name + ".json", text, file.string(), false, error);
    if (!desc && error->empty()) desc = parse(text, file.string(), false, error);
    if (desc && !ec) scenes_[name] = CachedScene{mtime, size, desc};
    return desc;
}

std::string SceneLoader::checkScene(const std::string& name) {
    std::string why = checkName(name);
    if (!why.empty()) return why;
    std::string error;
    sceneDesc(name, &error);
    return error;
}

std::string SceneLoader::checkText(const std::string& text, const std::string& display) {
    std::string error;
    parse(text, display, false, &error);
    return error;
}

LoadResult SceneLoader::buildScene(const std::string& name) {
    std::string why = checkName(name);
    if (!why.empty()) return {{}, why};
    std::string error;
    auto desc = sceneDesc(name, &error);
    if (!desc) return {{}, error};
    return build(*desc, false);
}

LoadResult SceneLoader::buildFile(const std::filesystem::path& file) {
    std::string text;
    if (auto why = readFile(file, &text); !why.empty()) return {{}, file.string() + ": cannot read the scene file: " + why};
    return buildText(text, file.string());
}

LoadResult SceneLoader::buildText(const std::string& text, const std::string& display) {
    std::string error;
    auto desc = parse(text, display, false, &error);
    if (!desc) return {{}, error};
    return build(*desc, false);
}

void SceneLoader::setProgramPlans(std::filesystem::path file) {
    programPlans_ = std::move(file);
    plansLoaded_ = false;
    plans_.clear();
}

void SceneLoader::loadPlans() {
    plansLoaded_ = true;
    if (assets_.empty()) return;
    std::error_code ec;
    plansFile_ = assets_ / kPlansFile;
    plansOwn_ = std::filesystem::exists(plansFile_, ec);
    if (!plansOwn_) plansFile_ = programPlans_;
    const auto& file = plansFile_;
    if (file.empty() || !std::filesystem::exists(file, ec)) return;  // the JSON files alone
    std::string bytes, why;
    std::vector<BakedPlan> plans;
    if (auto err = readFile(file, &bytes); !err.empty()) why = "cannot read it: " + err;
    else if (!decodePlans(bytes, &plans, &why)) why = "refused: " + why;
    if (!why.empty()) {
        planNotes_.push_back(file.string() + ": " + why + "; the scene files are read instead");
        return;
    }
    for (BakedPlan& p : plans) {
        const std::string key = p.file;
        plans_.emplace(key, std::move(p));
    }
}

std::shared_ptr<FileDesc> SceneLoader::planned(const std::string& key, const std::string& text,
                                               const std::string& display, bool isTemplate, std::string* error) {
    if (!plansLoaded_) loadPlans();
    auto it = plans_.find(key);
    if (it == plans_.end()) return nullptr;
    if (it->second.sourceSize != text.size() || it->second.sourceHash != planSourceHash(text)) {
        if (plansOwn_)
            planNotes_.push_back(plansFile_.string() + ": its plan of " + key +
                                 " was made from another version of the file; the file is read instead");
        plans_.erase(it);
        return nullptr;
    }
    auto f = std::make_shared<FileDesc>();
    static_cast<FilePlan&>(*f) = std::move(it->second.plan);
    plans_.erase(it);
    f->display = display;
    f->isTemplate = isTemplate;
    if (isTemplate && std::count_if(f->objects.begin(), f->objects.end(), [](const PlannedObject& o) { return o.parent < 0; }) != 1) {
        *error = display + ": $.objects: expected exactly one root object in a template";
        return nullptr;
    }
    // What the check of the JSON would have loaded: the templates it uses.
    for (const std::string& name : f->templateNames) {
        std::string err;
        if (!templateDesc(name, &err)) {
            *error = display + ": expected a template that loads: " + err;
            return nullptr;
        }
    }
    ++plansUsed_;
    return f;
}

std::string SceneLoader::describeJson(const std::string& text, const std::string& display, bool isTemplate,
                                      std::string* error) {
    auto desc = parse(text, display, isTemplate, error);
    return desc ? describePlan(*desc) : std::string();
}

bool SceneLoader::writePlans(const std::filesystem::path& out, std::string* error) {
    // Made from the JSON files alone, whatever plans lie beside them.
    templates_.clear();
    scenes_.clear();
    plans_.clear();
    plansLoaded_ = true;
    std::vector<BakedPlan> plans;
    for (const char* folder : {"scenes", "templates"}) {
        std::vector<std::filesystem::path> files;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(assets_ / folder, ec))
            if (e.path().extension() == ".json") files.push_back(e.path());
        if (ec) {
            *error = (assets_ / folder).string() + ": " + ec.message();
            return false;
        }
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            const std::string name = file.stem().string();
            std::string text;
            if (auto why = readFile(file, &text); !why.empty()) {
                *error = file.string() + ": " + why;
                return false;
            }
            const bool isTemplate = std::string(folder) == "templates";
            std::shared_ptr<FileDesc> desc = isTemplate ? templateDesc(name, error) : parse(text, file.string(), false, error);
            if (!desc) return false;
            plans.push_back({std::string(folder) + "/" + name + ".json", text.size(), planSourceHash(text), *desc});
        }
    }
    const std::string bytes = encodePlans(plans);
    return writeWholeFile(out.string(), bytes.data(), bytes.size(), error);
}

// A planned value with the file's objects as built.
FieldValue SceneLoader::realise(const PlannedValue& v, const std::vector<SceneObject*>& made) {
    auto objectAt = [&](std::ptrdiff_t i) { return i < 0 ? nullptr : made[static_cast<std::size_t>(i)]; };
    switch (v.kind) {
        case FieldKind::Object: return {Ref<Object>(objectAt(v.object))};
        case FieldKind::Component: {
            if (SceneObject* o = objectAt(v.object))
                for (auto& c : o->components())
                    if (v.accepts && v.accepts(*c)) return {Ref<Object>(c.get())};
            return {Ref<Object>()};
        }
        case FieldKind::Template:
            if (!v.templateName.empty()) return {Ref<Object>(prototypes_[v.templateName])};
            return {Ref<Object>(objectAt(v.object))};
        case FieldKind::Event: {
            UiEvent ev;
            for (const PlannedBinding& b : v.bindings) {
                EventBinding binding;
                binding.target = b.info->findOn(*made[b.target]);
                binding.entry = b.entry;
                if (b.object >= 0) binding.object = objectAt(b.object);
                binding.arg = b.arg;
                ev.bindings.push_back(std::move(binding));
            }
            return {std::move(ev)};
        }
        case FieldKind::List: {
            FieldList list;
            for (const PlannedValue& e : v.list) list.push_back(realise(e, made));
            return {std::move(list)};
        }
        default: return v.plain;
    }
}

LoadResult SceneLoader::build(const FileDesc& f, bool prototype) {
    // Templates first: building one can't fail once it has been checked.
    for (const auto& name : f.templateNames) {
        std::string err;
        if (!templatePrototype(name, &err)) return {{}, err};
    }
    Runtime::BuildScope scope(runtime_);
    LoadResult result;
    // Each object with its components, then its children, as the file has
    // them; the fields are set once every object is there.
    std::vector<SceneObject*> made;
    made.reserve(f.objects.size());
    std::vector<Component*> comps;
    for (const PlannedObject& p : f.objects) {
        SceneObject* parent = p.parent < 0 ? nullptr : made[static_cast<std::size_t>(p.parent)];
        SceneObject* obj = prototype ? runtime_.createPrototype(p.name, parent) : runtime_.createObject(p.name, parent);
        obj->setTag(p.tag);
        obj->setActive(p.active);
        obj->setPersistent(p.persistent);
        if (p.position) obj->setLocalPosition(*p.position);
        if (p.rotation) obj->setLocalRotation(*p.rotation);
        if (p.scale) obj->setLocalScale(*p.scale);
        made.push_back(obj);
        for (const PlannedComponent& c : p.components) {
            Component* comp = obj->attach(c.info->create());
            comp->setEnabled(c.enabled);
            comps.push_back(comp);
        }
        if (!parent) result.roots.push_back(obj);
    }
    std::size_t next = 0;
    for (const PlannedObject& p : f.objects)
        for (const PlannedComponent& c : p.components) {
            Component* comp = comps[next++];
            for (const auto& [fi, v] : c.fields) fi->set(*comp, realise(v, made));
        }
    return result;
}

}  // namespace zo::engine
