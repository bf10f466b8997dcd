/*
 * Turns checked scene plans into bytes and back, and prints a plan as text. encodePlans sends the
 * plans through Out; writePlan and writeValue fix a byte sequence that PlanReader::object and
 * PlanReader::value must follow step for step. decodePlans walks the bytes with one In, shared by
 * a PlanReader per file, and a failed check throws a Refusal that ends the whole decode. Classes,
 * fields and entry points are stored by name and looked up in the Registry while reading. The
 * class stamp is read early but compared last, because the set of classes used is known only once
 * the plans are decoded.
 */
#include "engine/ScenePlans.h"

#include "engine/Quote.h"
#include "engine/SceneLoader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <type_traits>

namespace zo::engine {

namespace {

// No terminating zero, so sizeof gives 7, the length that is written, compared and skipped.
constexpr char kMagic[7] = {'Z', 'O', 'P', 'L', 'A', 'N', 'S'};
// Must change whenever the sequence written by writePlan or writeValue changes, or decodePlans
// would read an older layout as if it were the new one.
constexpr unsigned char kFormat = 1;
constexpr std::size_t kMaxListDepth = 16;   // lists of lists: the loader's files never nest one
constexpr std::size_t kMaxPathLength = 256;  // a file's path under the assets

// These bits are stored in the file, so their values are part of the format. The last three tell
// the reader which optional vectors follow the parent.
enum ObjectFlags : unsigned char { kActive = 1, kPersistent = 2, kPosition = 4, kRotation = 8, kScale = 16 };

// Running FNV-1a: a byte is xored in first and the product taken after, modulo 2^64. The order of
// calls matters, so both sides of a comparison must feed the same values in the same order.
class Hash {
public:
    void bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) h_ = (h_ ^ b[i]) * 0x100000001b3ull;
    }
    // The length goes in first to keep neighbouring strings apart: "ab" then "c" hashes
    // differently from "a" then "bc", though the characters are the same.
    void text(std::string_view s) {
        number(s.size());
        bytes(s.data(), s.size());
    }
    // Hashes the value as it lies in memory, so the width and byte order of T are part of the
    // result. Changing the type of an argument changes the hash even when the number is equal.
    template <class T>
    void number(T v) {
        static_assert(std::is_arithmetic_v<T>);
        bytes(&v, sizeof v);
    }
    std::uint64_t value() const { return h_; }

private:
    std::uint64_t h_ = 0xcbf29ce484222325ull;
};

// Appends to one growing string without padding or type marks. The reader can only tell values
// apart by asking for the same types in the same order.
class Out {
public:
    template <class T>
    void put(T v) {
        static_assert(std::is_arithmetic_v<T>);
        char b[sizeof(T)];
        // Copies the machine's own byte order, which matches the little-endian layout on a
        // little-endian machine; In::get mirrors it.
        std::memcpy(b, &v, sizeof v);
        out.append(b, sizeof b);
    }
    void u8(unsigned v) { put(static_cast<std::uint8_t>(v)); }
    // The cast keeps the low 32 bits, so sizes and counts passed here must be below 2^32.
    void u32(std::size_t v) { put(static_cast<std::uint32_t>(v)); }
    void text(const std::string& s) {
        u32(s.size());
        out += s;
    }
    // Reads n floats in a row from v. Callers pass the address of x, relying on glm keeping a
    // vector's components next to one another.
    void vec(const float* v, int n) {
        for (int i = 0; i < n; ++i) put(v[i]);
    }
    std::string out;
};

// Writes the kind byte and then a payload whose shape depends on the kind. PlanReader::value must
// read the same parts in the same order. std::get throws if the variant does not hold the type its
// kind implies, so a value must be consistent before it gets here.
void writeValue(Out& o, const PlannedValue& v) {
    o.u8(static_cast<unsigned>(v.kind));
    switch (v.kind) {
        case FieldKind::Bool: o.u8(std::get<bool>(v.plain.v) ? 1 : 0); break;
        case FieldKind::Int: o.put(static_cast<std::int32_t>(std::get<int>(v.plain.v))); break;
        case FieldKind::Float: o.put(std::get<float>(v.plain.v)); break;
        case FieldKind::String: o.text(std::get<std::string>(v.plain.v)); break;
        case FieldKind::Vec2: o.vec(&std::get<glm::vec2>(v.plain.v).x, 2); break;
        case FieldKind::Vec3: o.vec(&std::get<glm::vec3>(v.plain.v).x, 3); break;
        case FieldKind::Color: o.vec(&std::get<glm::vec4>(v.plain.v).x, 4); break;
        case FieldKind::Object:
        // An index into the plan's objects, or -1 for none; it is signed for that reason.
        case FieldKind::Component: o.put(static_cast<std::int64_t>(v.object)); break;
        case FieldKind::Template:
            // Both parts are written even though at most one may be set: the name is empty when an
            // object is given, and the object is -1 when a file is named.
            o.text(v.templateName);
            o.put(static_cast<std::int64_t>(v.object));
            break;
        case FieldKind::Curve: {
            const auto& keys = std::get<EasingCurve>(v.plain.v).keys;
            o.u32(keys.size());
            for (const Keyframe& k : keys) {
                o.put(k.time);
                o.put(k.value);
                o.put(k.inTangent);
                o.put(k.outTangent);
            }
            break;
        }
        case FieldKind::Event:
            o.u32(v.bindings.size());
            for (const PlannedBinding& b : v.bindings) {
                o.text(b.info->name);
                o.put(static_cast<std::uint64_t>(b.target));
                o.text(b.entry->name);
                o.put(static_cast<std::int64_t>(b.object));
                // The argument carries no kind byte of its own. The reader learns its type from
                // the entry point found by name, so that name has to come earlier.
                switch (b.entry->arg) {
                    case ArgKind::None: break;
                    case ArgKind::Int: o.put(static_cast<std::int32_t>(std::get<int>(b.arg))); break;
                    case ArgKind::Float: o.put(std::get<float>(b.arg)); break;
                    case ArgKind::String: o.text(std::get<std::string>(b.arg)); break;
                    case ArgKind::Bool: o.u8(std::get<bool>(b.arg) ? 1 : 0); break;
                }
            }
            break;
        case FieldKind::List:
            o.u32(v.list.size());
            // Elements repeat their kind byte, so even an element with no other payload takes one
            // byte; the reader's bound on the list count rests on that.
            for (const PlannedValue& e : v.list) writeValue(o, e);
            break;
    }
}

// Template names come first, then the objects with their components and fields nested inside.
// Parents must stand before their children in p.objects, since the reader refuses a parent index
// that is not below the object's own.
void writePlan(Out& o, const FilePlan& p) {
    o.u32(p.templateNames.size());
    for (const auto& t : p.templateNames) o.text(t);
    o.u32(p.objects.size());
    for (const PlannedObject& ob : p.objects) {
        o.text(ob.name);
        o.text(ob.tag);
        // An active object with only a position gives 1 | 4 = 5, and the reader then expects three
        // floats after the parent and no rotation or scale.
        o.u8((ob.active ? kActive : 0) | (ob.persistent ? kPersistent : 0) | (ob.position ? kPosition : 0) |
             (ob.rotation ? kRotation : 0) | (ob.scale ? kScale : 0));
        o.put(static_cast<std::int64_t>(ob.parent));
        if (ob.position) o.vec(&ob.position->x, 3);
        if (ob.rotation) {
            // Spelled out as w, x, y, z because the order in which glm stores a quaternion's
            // members need not be the order of the file.
            const float q[4] = {ob.rotation->w, ob.rotation->x, ob.rotation->y, ob.rotation->z};
            o.vec(q, 4);
        }
        if (ob.scale) o.vec(&ob.scale->x, 3);
        o.u32(ob.components.size());
        for (const PlannedComponent& c : ob.components) {
            o.text(c.info->name);
            o.u8(c.enabled ? 1 : 0);
            o.u32(c.fields.size());
            for (const auto& [fi, v] : c.fields) {
                o.text(fi->name);
                writeValue(o, v);
            }
        }
    }
}

// Thrown by In::fail and caught in decodePlans. It does not derive from std::exception, so a
// handler for that type will not stop it.
struct Refusal {
    std::string why;
};

// Reads what the writer wrote, refusing whatever it could not have written.
class In {
public:
    explicit In(std::string_view b) : b_(b) {}

    template <class T>
    T get() {
        static_assert(std::is_arithmetic_v<T>);
        // The check comes before the copy, so at_ never passes the end. memcpy is used because a
        // value may start at any byte, with no regard to the alignment of T.
        need(sizeof(T));
        T v;
        std::memcpy(&v, b_.data() + at_, sizeof v);
        at_ += sizeof v;
        return v;
    }
    unsigned u8() { return get<std::uint8_t>(); }
    bool flag(const std::string& where) {
        const unsigned v = u8();
        if (v > 1) fail(where + ": expected 0 or 1, got " + std::to_string(v));
        return v == 1;
    }
    // A count of things that take at least `each` bytes apiece: never more
    // than the bytes left can hold, so a damaged count costs no memory.
    std::size_t count(std::size_t each, const std::string& where) {
        // With 10 bytes left and each = 4, 10 / 4 = 2, so a count of 3 is refused before anything
        // is reserved. Dividing the rest avoids the overflow that n * each could have.
        const std::size_t n = get<std::uint32_t>();
        if (n > (b_.size() - at_) / each) fail(where + ": a count of " + std::to_string(n) + " is more than the file holds");
        return n;
    }
    std::string text() {
        const std::size_t n = get<std::uint32_t>();
        // substr alone would quietly shorten a string that runs past the end, and at_ would then
        // move beyond the buffer. The result is a copy and does not depend on the buffer's life.
        need(n);
        std::string s(b_.substr(at_, n));
        at_ += n;
        return s;
    }
    // NaN has to be stopped here: comparisons with it are false, so the later checks of keyframe
    // order and field range would let it through.
    float number(const std::string& where) {
        const float v = get<float>();
        if (!std::isfinite(v)) fail(where + ": expected a finite number");
        return v;
    }
    std::ptrdiff_t place(std::size_t objects, const std::string& where) {
        // Accepts -1 for none and 0 up to objects - 1. The comparison is made on the 64-bit value
        // before it is narrowed, so a large number cannot turn into a valid index on the way.
        const auto v = get<std::int64_t>();
        if (v < -1 || v >= static_cast<std::int64_t>(objects))
            fail(where + ": expected an object of the file or none, got " + std::to_string(v));
        return static_cast<std::ptrdiff_t>(v);
    }
    bool atEnd() const { return at_ == b_.size(); }

    [[noreturn]] static void fail(std::string why) { throw Refusal{std::move(why)}; }

private:
    void need(std::size_t n) const {
        // Written as a subtraction because at_ + n could wrap around; at_ is never larger than the
        // size, so the difference cannot.
        if (b_.size() - at_ < n) fail("cut short at byte " + std::to_string(b_.size()));
    }
    std::string_view b_;
    std::size_t at_ = 0;
};

// Reads one file's plan from the shared In and leaves it at the first byte after that plan. Most
// checks run as the bytes arrive; those that need other objects wait for the second pass in
// read().
class PlanReader {
public:
    PlanReader(In& in, std::string file) : in_(in), file_(std::move(file)) {}

    FilePlan read() {
        FilePlan p;
        // A template name takes at least the four bytes of its length, hence the 4.
        const std::size_t templates = in_.count(4, at("templates"));
        for (std::size_t i = 0; i < templates; ++i) {
            std::string name = in_.text();
            if (auto why = SceneLoader::checkName(name); !why.empty()) fail(at("templates"), why);
            p.templateNames.push_back(std::move(name));
        }
        const std::size_t objects = in_.count(14, at("objects"));
        p.objects.reserve(objects);
        // Set before the first object is read, because a field of object 0 may already point to
        // object 5 and place() needs the total to judge it.
        objects_ = objects;
        for (std::size_t i = 0; i < objects; ++i) p.objects.push_back(object(i));
        // References may point forward: checked once every object is known.
        for (std::size_t i = 0; i < objects; ++i)
            for (const PlannedComponent& c : p.objects[i].components)
                for (const auto& [fi, v] : c.fields) references(p, v, where(i) + "." + c.info->name + "." + fi->name);
        return p;
    }

private:
    std::string at(const std::string& what) const { return file_ + ": " + what; }
    std::string where(std::size_t i) const { return at("objects[" + std::to_string(i) + "]"); }
    [[noreturn]] static void fail(const std::string& where, const std::string& what) { In::fail(where + ": " + what); }

    PlannedObject object(std::size_t i) {
        const std::string w = where(i);
        PlannedObject o;
        o.name = in_.text();
        // Checked at once so that a nameless object never enters the plan; the message names the
        // object by index, as its name is what failed.
        if (o.name.empty() || o.name.find('/') != std::string::npos)
            fail(w, "expected a non-empty name without '/', got " + quote(o.name));
        o.tag = in_.text();
        const unsigned flags = in_.u8();
        // The known bits add up to 31, so a flags byte of 32 or more is refused. An unknown bit
        // could mean extra data that this reader would not skip.
        if (flags & ~unsigned{kActive | kPersistent | kPosition | kRotation | kScale})
            fail(w, "unknown flags " + std::to_string(flags));
        o.active = flags & kActive;
        o.persistent = flags & kPersistent;
        // Passing i instead of the object count is what enforces the order: object 3 may have -1,
        // 0, 1 or 2 as its parent, and object 0 only -1. It also rules out cycles and an object
        // being its own parent.
        o.parent = in_.place(i, w + ".parent");  // parents come before their children
        if (flags & kPosition) o.position = vec3(w + ".position");
        if (flags & kRotation) {
            float q[4];
            for (float& e : q) e = in_.number(w + ".rotation");
            o.rotation = glm::quat(q[0], q[1], q[2], q[3]);
        }
        if (flags & kScale) o.scale = vec3(w + ".scale");
        // Counts are checked against the bytes left, so room for them is
        // bounded by the file: no vector grows past what it holds.
        const std::size_t components = in_.count(9, w + ".components");
        o.components.reserve(components);
        for (std::size_t k = 0; k < components; ++k) {
            PlannedComponent c;
            const std::string type = in_.text();
            // A class is stored by name, since a pointer would mean nothing in another run.
            // Without this entry the fields below could not be read at all, as their types come
            // from it.
            c.info = Registry::instance().find(type);
            if (!c.info) fail(w, "unknown component class " + quote(type));
            c.enabled = in_.flag(w + "." + type + ".enabled");
            // A field needs 4 bytes for the length of its name and 1 for its value's kind, so at
            // least 5.
            const std::size_t fields = in_.count(5, w + "." + type);
            c.fields.reserve(fields);
            for (std::size_t f = 0; f < fields; ++f) {
                const std::string name = in_.text();
                const FieldInfo* fi = c.info->field(name);
                // A field that exists but is not persistent is refused just like an unknown one.
                if (!fi || !fi->persistent) fail(w + "." + type, "unknown field " + quote(name));
                const std::string fw = w + "." + type + "." + name;
                // The expected type comes from the registered field, not from the file. Depth
                // starts at 0 here and grows by one per list.
                c.fields.emplace_back(fi, value(fi->type, fi->type.kind, fw, 0));
                if (fi->limited) limit(*fi, c.fields.back().second, fw);
            }
            o.components.push_back(std::move(c));
        }
        return o;
    }

    glm::vec3 vec3(const std::string& w) {
        glm::vec3 v;
        for (int i = 0; i < 3; ++i) v[i] = in_.number(w);
        return v;
    }

    // Reads one value of the wanted kind, recursing for lists. The kind is a parameter apart from
    // t because list elements use t.element while still taking accepts from the same field type.
    // What comes back is checked in itself; whether its template is listed or its event target has
    // the right component is left to references().
    PlannedValue value(const FieldType& t, FieldKind kind, const std::string& w, std::size_t depth) {
        // The stored kind selects nothing; it only has to agree with the expected one. A field
        // whose type has changed is caught here before its payload is misread.
        const unsigned k = in_.u8();
        if (k != static_cast<unsigned>(kind))
            fail(w, std::string("expected ") + fieldKindName(kind) + ", got kind " + std::to_string(k));
        PlannedValue v;
        v.kind = kind;
        switch (kind) {
            case FieldKind::Bool: v.plain = {in_.flag(w)}; break;
            case FieldKind::Int: v.plain = {static_cast<int>(in_.get<std::int32_t>())}; break;
            case FieldKind::Float: v.plain = {in_.number(w)}; break;
            case FieldKind::String: v.plain = {in_.text()}; break;
            case FieldKind::Vec2: {
                // Separate declarators are evaluated left to right. Two calls placed directly in
                // the constructor's parentheses would have no fixed order, and x and y could be
                // swapped.
                const float x = in_.number(w), y = in_.number(w);
                v.plain = {glm::vec2(x, y)};
                break;
            }
            case FieldKind::Vec3: v.plain = {vec3(w)}; break;
            case FieldKind::Color: {
                glm::vec4 c;
                for (int i = 0; i < 4; ++i) c[i] = in_.number(w);
                v.plain = {c};
                break;
            }
            case FieldKind::Object: v.object = in_.place(objects_, w); break;
            case FieldKind::Component:
                // Not stored in the file: the component type the field accepts is taken from the
                // registered field type.
                v.accepts = t.accepts;
                v.object = in_.place(objects_, w);
                break;
            case FieldKind::Template:
                v.templateName = in_.text();
                v.object = in_.place(objects_, w);
                // Neither is allowed and means no template; only both together are refused.
                if (!v.templateName.empty() && v.object >= 0) fail(w, "expected a template file or an object, not both");
                break;
            case FieldKind::Curve: {
                EasingCurve curve;
                // Four floats of 4 bytes make a keyframe 16 bytes.
                const std::size_t keys = in_.count(16, w);
                for (std::size_t i = 0; i < keys; ++i) {
                    Keyframe kf;
                    kf.time = in_.number(w);
                    kf.value = in_.number(w);
                    kf.inTangent = in_.number(w);
                    kf.outTangent = in_.number(w);
                    // Equal times are allowed: 0, 0.5, 0.5 passes, while 0.4 after 0.5 is refused.
                    // The first key has nothing to be compared with.
                    if (i > 0 && kf.time < curve.keys.back().time) fail(w, "expected keyframes in time order");
                    curve.keys.push_back(kf);
                }
                v.plain = {std::move(curve)};
                break;
            }
            case FieldKind::Event: {
                // A binding without an argument takes 4 + 8 + 4 + 8 = 24 bytes plus its two names,
                // which is 26 once both have a character.
                const std::size_t bindings = in_.count(26, w);
                v.bindings.reserve(bindings);
                for (std::size_t i = 0; i < bindings; ++i) {
                    PlannedBinding b;
                    const std::string cls = in_.text();
                    b.info = Registry::instance().find(cls);
                    if (!b.info) fail(w, "unknown component class " + quote(cls));
                    const auto target = in_.get<std::uint64_t>();
                    // Unlike the object argument, a target has no value for none. It is compared
                    // as 64 bits before the cast, and references() later indexes p.objects with it
                    // unchecked.
                    if (target >= objects_) fail(w, "expected an object of the file, got " + std::to_string(target));
                    b.target = static_cast<std::size_t>(target);
                    const std::string call = in_.text();
                    b.entry = b.info->entry(call);
                    if (!b.entry) fail(w, "expected an entry point of " + cls + ", got " + quote(call));
                    b.object = in_.place(objects_, w);
                    // Both directions are refused: an entry point that takes an object must be
                    // given one, and one that does not must have -1.
                    if ((b.object >= 0) != b.entry->takesObject)
                        fail(w, call + (b.entry->takesObject ? " is given an object" : " takes no object"));
                    switch (b.entry->arg) {
                        case ArgKind::None: break;
                        case ArgKind::Int: b.arg = static_cast<int>(in_.get<std::int32_t>()); break;
                        case ArgKind::Float: b.arg = in_.number(w); break;
                        case ArgKind::String: b.arg = in_.text(); break;
                        case ArgKind::Bool: b.arg = in_.flag(w); break;
                    }
                    v.bindings.push_back(std::move(b));
                }
                break;
            }
            case FieldKind::List: {
                // The field's own list is at depth 0 and its elements at depth 1, so 16 lists may
                // nest and the next is refused. This bounds the recursion whatever the file says.
                if (depth >= kMaxListDepth) fail(w, "expected lists nested at most " + std::to_string(kMaxListDepth) + " deep");
                const std::size_t n = in_.count(1, w);
                v.list.reserve(n);
                for (std::size_t i = 0; i < n; ++i)
                    v.list.push_back(value(t, t.element, w + "[" + std::to_string(i) + "]", depth + 1));
                break;
            }
        }
        return v;
    }

    // The loader's own limits for fields that size an allocation or a loop.
    static void limit(const FieldInfo& fi, const PlannedValue& v, const std::string& w) {
        // For a list the limit applies to its elements, not to its length.
        if (v.kind == FieldKind::List) {
            for (const PlannedValue& e : v.list) limit(fi, e, w);
            return;
        }
        // A double holds any 32-bit int or float exactly, so the comparison sees the stored value
        // unrounded. Both ends of the range are allowed, and values that are neither int nor float
        // pass without a test.
        double x = 0;
        if (const int* i = std::get_if<int>(&v.plain.v)) x = *i;
        else if (const float* f = std::get_if<float>(&v.plain.v)) x = *f;
        else return;
        if (x < fi.low || x > fi.high) fail(w, "a value out of the field's range");
    }

    // Runs once the plan is complete. An event on object 0 may call object 3, whose components did
    // not exist yet when the event was read.
    void references(const FilePlan& p, const PlannedValue& v, const std::string& w) const {
        if (v.kind == FieldKind::Template && !v.templateName.empty() &&
            std::find(p.templateNames.begin(), p.templateNames.end(), v.templateName) == p.templateNames.end())
            fail(w, "the template " + quote(v.templateName) + " is not among the file's templates");
        // Needs no test of the kind: bindings are filled for events and list for lists, so for
        // other values both loops do nothing.
        for (const PlannedBinding& b : v.bindings) {
            bool present = false;
            // The class must be the very same ClassInfo; a component of a related class does not
            // count.
            for (const PlannedComponent& c : p.objects[b.target].components) present = present || c.info == b.info;
            if (!present) fail(w, "expected " + b.info->name + " on the object the event calls");
        }
        for (const PlannedValue& e : v.list) references(p, e, w);
    }

    In& in_;
    std::string file_;
    std::size_t objects_ = 0;
};

// Hexadecimal floats are exact, so two values that differ only in the last bit still print
// differently, where a rounded decimal could hide it.
std::string hex(float f) {
    char b[32];
    std::snprintf(b, sizeof b, "%a", static_cast<double>(f));
    return b;
}

// Appends to s one line's worth of text with the value's plain part, object, template, bindings
// and list elements, recursing for nested lists.
void describeValue(std::string& s, const PlannedValue& v) {
    s += fieldKindName(v.kind);
    s += "(";
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, bool>) s += x ? "true" : "false";
            else if constexpr (std::is_same_v<T, int>) s += std::to_string(x);
            else if constexpr (std::is_same_v<T, float>) s += hex(x);
            else if constexpr (std::is_same_v<T, std::string>) s += quote(x, 1 << 20);
            else if constexpr (std::is_same_v<T, glm::vec2> || std::is_same_v<T, glm::vec3> || std::is_same_v<T, glm::vec4>)
                for (int i = 0; i < T::length(); ++i) s += (i ? " " : "") + hex(x[i]);
            else if constexpr (std::is_same_v<T, EasingCurve>)
                for (const Keyframe& k : x.keys)
                    s += "[" + hex(k.time) + " " + hex(k.value) + " " + hex(k.inTangent) + " " + hex(k.outTangent) + "]";
            else if constexpr (std::is_same_v<T, std::monostate>) s += "";
            else s += "?";  // references are never plain
        },
        v.plain.v);
    // Only whether accepts is set is printed, since the address itself would vary between runs.
    s += ") object " + std::to_string(v.object) + (v.accepts ? " accepts" : "") + " template " + quote(v.templateName);
    for (const PlannedBinding& b : v.bindings) {
        s += " {" + b.info->name + " on " + std::to_string(b.target) + " ." + b.entry->name + " object " +
             std::to_string(b.object) + " arg ";
        std::visit(
            [&](const auto& a) {
                using T = std::decay_t<decltype(a)>;
                if constexpr (std::is_same_v<T, std::monostate>) s += "-";
                else if constexpr (std::is_same_v<T, std::string>) s += quote(a);
                else if constexpr (std::is_same_v<T, float>) s += hex(a);
                else s += std::to_string(a);
            },
            b.arg);
        s += "}";
    }
    if (!v.list.empty() || v.kind == FieldKind::List) {
        s += " [";
        for (const PlannedValue& e : v.list) {
            describeValue(s, e);
            s += "; ";
        }
        s += "]";
    }
}

}  // namespace

// Gives one line per template, object, component and field, in plan order. Parents and references
// appear as indices into the objects, with -1 for none, and a position, rotation or scale is
// mentioned only if set, so a missing one differs from a zero one.
std::string describePlan(const FilePlan& plan) {
    std::string s;
    for (const auto& t : plan.templateNames) s += "template " + t + "\n";
    for (std::size_t i = 0; i < plan.objects.size(); ++i) {
        const PlannedObject& o = plan.objects[i];
        s += std::to_string(i) + " " + quote(o.name) + " tag " + quote(o.tag) + (o.active ? " active" : "") +
             (o.persistent ? " persistent" : "") + " parent " + std::to_string(o.parent);
        if (o.position) s += " at " + hex(o.position->x) + " " + hex(o.position->y) + " " + hex(o.position->z);
        if (o.rotation)
            s += " turned " + hex(o.rotation->w) + " " + hex(o.rotation->x) + " " + hex(o.rotation->y) + " " + hex(o.rotation->z);
        if (o.scale) s += " scaled " + hex(o.scale->x) + " " + hex(o.scale->y) + " " + hex(o.scale->z);
        s += "\n";
        for (const PlannedComponent& c : o.components) {
            s += "  " + c.info->name + (c.enabled ? "" : " disabled") + "\n";
            for (const auto& [fi, v] : c.fields) {
                s += "    " + fi->name + " = ";
                describeValue(s, v);
                s += "\n";
            }
        }
    }
    return s;
}

// Hashes the bytes alone, without their length; BakedPlan keeps the size beside the hash. Empty
// input returns the starting value.
std::uint64_t planSourceHash(std::string_view bytes) {
    Hash h;
    h.bytes(bytes.data(), bytes.size());
    return h.value();
}

namespace {

// Event bindings name classes too, possibly inside lists, and their entry points were resolved
// against those classes, so they belong in the stamp. Duplicates are left for the caller to
// remove.
void usedClasses(const PlannedValue& v, std::vector<const ClassInfo*>& out) {
    for (const PlannedBinding& b : v.bindings) out.push_back(b.info);
    for (const PlannedValue& e : v.list) usedClasses(e, out);
}

std::vector<const ClassInfo*> usedClasses(const std::vector<BakedPlan>& plans) {
    std::vector<const ClassInfo*> out;
    for (const BakedPlan& p : plans)
        for (const PlannedObject& o : p.plan.objects)
            for (const PlannedComponent& c : o.components) {
                out.push_back(c.info);
                for (const auto& [fi, v] : c.fields) usedClasses(v, out);
            }
    // Sorting by name makes the order the same from run to run, which addresses would not. It also
    // brings equal pointers together, as std::unique removes only neighbours.
    std::sort(out.begin(), out.end(), [](const ClassInfo* a, const ClassInfo* b) { return a->name < b->name; });
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace

// Takes the vector by value so it can sort its own copy: the caller's order does not matter.
// Repeated classes are not removed and would change the result. Fields and entry points are hashed
// in their declared order, so reordering them changes the stamp as well.
std::uint64_t classStamp(std::vector<const ClassInfo*> classes) {
    std::sort(classes.begin(), classes.end(), [](const ClassInfo* a, const ClassInfo* b) { return a->name < b->name; });
    Hash h;
    h.number(classes.size());
    for (const ClassInfo* c : classes) {
        h.text(c->name);
        // The counts mark where the fields end and the entry points begin, so one cannot pass for
        // the other.
        h.number(c->fields.size());
        for (const FieldInfo& f : c->fields) {
            h.text(f.name);
            h.number(static_cast<int>(f.type.kind));
            h.number(static_cast<int>(f.type.element));
            // Only presence is hashed; the pointer's address may differ in each run and would make
            // the stamp useless.
            h.number(f.type.accepts != nullptr);
            h.number(f.persistent);
            h.number(f.limited);
            h.number(f.low);
            h.number(f.high);
        }
        h.number(c->entries.size());
        for (const EntryPoint& e : c->entries) {
            h.text(e.name);
            h.number(static_cast<int>(e.arg));
            h.number(e.takesObject);
        }
    }
    return h.value();
}

std::string encodePlans(const std::vector<BakedPlan>& plans) {
    Out o;
    o.out.append(kMagic, sizeof kMagic);
    o.u8(kFormat);
    // Covers only the classes these plans use, so a change to any other class leaves the file
    // valid.
    o.put(classStamp(usedClasses(plans)));
    o.u32(plans.size());
    for (const BakedPlan& p : plans) {
        o.text(p.file);
        o.put(p.sourceSize);
        o.put(p.sourceHash);
        writePlan(o, p.plan);
    }
    // out is a member of o, not a local variable, so without the move the return would copy the
    // whole buffer.
    return std::move(o.out);
}

// On success out holds the plans in file order and why is left untouched; on refusal out is empty
// and why holds the reason.
bool decodePlans(std::string_view bytes, std::vector<BakedPlan>* out, std::string* why) {
    out->clear();
    try {
        // The extra byte is the format. The size is tested first so that memcmp never reads past a
        // short input.
        if (bytes.size() < sizeof kMagic + 1 || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
            In::fail("not a file of scene plans");
        In in(bytes.substr(sizeof kMagic));
        if (const unsigned f = in.u8(); f != kFormat)
            In::fail("format " + std::to_string(f) + ", this game reads format " + std::to_string(kFormat));
        const auto stamp = in.get<std::uint64_t>();
        // The smallest entry is 28 bytes: 4 for the path's length, 8 for the size, 8 for the hash,
        // and 4 each for the counts of templates and objects.
        const std::size_t files = in.count(28, "the count of files");
        for (std::size_t i = 0; i < files; ++i) {
            BakedPlan p;
            p.file = in.text();
            bool plain = !p.file.empty() && p.file.size() <= kMaxPathLength;
            // Admits printable ASCII without the space: "scenes/Main.json" passes, "scenes/My
            // Map.json" does not. The unsigned type keeps bytes above 0x7f from comparing as
            // negative.
            for (unsigned char c : p.file) plain = plain && c > 0x20 && c < 0x7f;
            if (!plain) In::fail("file " + std::to_string(i) + ": expected a path under the assets, got " + quote(p.file));
            p.sourceSize = in.get<std::uint64_t>();
            p.sourceHash = in.get<std::uint64_t>();
            // The temporary reader holds in by reference, so its progress stays in in and the next
            // round starts right behind this plan.
            p.plan = PlanReader(in, p.file).read();
            out->push_back(std::move(p));
        }
        if (!in.atEnd()) In::fail("bytes after the last plan");
        // Every name is known here; their fields and entry points must be the same too.
        if (stamp != classStamp(usedClasses(*out)))
            In::fail("made for another build of the game (its component classes differ)");
    } catch (const Refusal& r) {
        // Plans decoded before the failure are dropped too, so a caller never sees part of a file.
        out->clear();
        *why = r.why;
        return false;
    }
    return true;
}

}  // namespace zo::engine
