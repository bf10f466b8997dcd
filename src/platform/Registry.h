// Registry.h - the one description of every component class: its name, its
// fields and its entry points. The scene loader, the copier, the inspector and
// the loader's error messages all read it.
//
// A class describes itself once, in its own .cpp file:
//
//   ZO_REGISTER(Zo_HP)
//   void Zo_HP::describe(zo::ClassBuilder<Zo_HP>& r) {
//       r.field("timeOut", &Zo_HP::timeOut).field("start", &Zo_HP::start);
//       r.state("HP", &Zo_HP::HP);          // shown, not loaded or copied
//       r.entry("PlayOrStop", &Zo_HP::PlayOrStop);
//   }
#pragma once

#include "platform/Component.h"
#include "platform/Curve.h"
#include "platform/Ref.h"
#include "platform/World.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <variant>
#include <vector>

namespace zo {

// A member pointer or a pair of captureless accessors kept as plain bytes:
// one accessor function then serves every member of a class and type, where
// a std::function per member costs the start a handful of functions each.
class PackedTarget {
public:
    template <class T>
    static PackedTarget of(const T& v) {
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= kSize);
        PackedTarget p;
        std::memcpy(p.bytes_, &v, sizeof(T));
        return p;
    }
    template <class T>
    T as() const {
        T v{};
        std::memcpy(&v, bytes_, sizeof(T));
        return v;
    }

private:
    static constexpr std::size_t kSize = 2 * sizeof(std::ptrdiff_t);  // a member function pointer
    alignas(std::ptrdiff_t) unsigned char bytes_[kSize] = {};
};

// --- entry points and UI events -------------------------------------------

enum class ArgKind { None, Int, Float, String, Bool };
using EntryArg = std::variant<std::monostate, int, float, std::string, bool>;

struct EntryPoint {
    std::string name;
    ArgKind arg = ArgKind::None;  // the value argument (after the object, when it takes one)
    // Entry points whose first argument is a scene object: a scene event
    // names the object; call() passes none.
    bool takesObject = false;
    void call(Component& c, const EntryArg& a) const { invoke(*this, c, nullptr, a); }
    void callWithObject(Component& c, SceneObject* o, const EntryArg& a) const { invoke(*this, c, o, a); }

    void (*invoke)(const EntryPoint&, Component&, SceneObject*, const EntryArg&) = nullptr;
    PackedTarget fn;  // the member function invoke() calls
};

// One bound call: target component, entry point, the object it is given
// (when the entry point takes one) and its argument.
struct EventBinding {
    Ref<Component> target;
    const EntryPoint* entry = nullptr;
    EntryArg arg;
    Ref<SceneObject> object;
};

// A UI event (click, press, release, value change): every binding in order.
struct UiEvent {
    std::vector<EventBinding> bindings;
    void invoke() const;
    bool empty() const { return bindings.empty(); }
};

// --- field values ---------------------------------------------------------

enum class FieldKind { Bool, Int, Float, String, Vec2, Vec3, Color, Object, Component, Template, Curve, Event, List };

struct FieldType {
    FieldKind kind = FieldKind::Int;
    FieldKind element = FieldKind::Int;          // for List
    std::type_index component = typeid(void);    // for Component (or a list of them)
    // For Component kinds: whether a component is of the referenced class.
    bool (*accepts)(const Component&) = nullptr;
};

struct FieldValue;
using FieldList = std::vector<FieldValue>;
// Object, Component and Template values all travel as a Ref<Object>.
using FieldVariant = std::variant<std::monostate, bool, int, float, std::string, glm::vec2, glm::vec3, glm::vec4, Ref<Object>,
                                  EasingCurve, UiEvent, FieldList>;
struct FieldValue {
    FieldVariant v;
};

struct FieldInfo {
    std::string name;
    FieldType type;
    bool persistent = true;  // loaded from files and copied; false: run-time state, shown only
    // A number field the loader keeps within [low, high] (a size or a count).
    bool limited = false;
    double low = 0, high = 0;
    FieldValue get(const Component& c) const { return getter(*this, c); }
    void set(Component& c, const FieldValue& v) const { setter(*this, c, v); }

    FieldValue (*getter)(const FieldInfo&, const Component&) = nullptr;
    void (*setter)(const FieldInfo&, Component&, const FieldValue&) = nullptr;
    PackedTarget member;  // the member pointer or accessors the two above use
};

struct ClassInfo {
    std::string name;
    std::type_index type = typeid(void);
    int priority = 0;  // lower runs first in every callback
    // Whether the class has an update() or fixedUpdate() of its own: the
    // frame calls only those that do (most of a scene is the interface's).
    bool updates = true;
    bool fixedUpdates = true;
    std::unique_ptr<Component> (*create)() = nullptr;
    std::size_t size = 0;  // sizeof the class: the pool block a copy takes
    Component* (*findOn)(SceneObject&) = nullptr;  // this class's component on an object
    std::vector<FieldInfo> fields;
    std::vector<EntryPoint> entries;

    const FieldInfo* field(const std::string& n) const;
    const EntryPoint* entry(const std::string& n) const;
};

// --- how each C++ field type maps to a value --------------------------------

template <class T, class = void>
struct FieldTraits;

#define ZO_SCALAR_TRAIT(T, K)                                                    \
    template <>                                                                  \
    struct FieldTraits<T> {                                                      \
        static FieldType type() { return {FieldKind::K}; }                       \
        static FieldValue get(const T& v) { return {v}; }                        \
        static void set(T& d, const FieldValue& v) { d = std::get<T>(v.v); }     \
    };
ZO_SCALAR_TRAIT(bool, Bool)
ZO_SCALAR_TRAIT(int, Int)
ZO_SCALAR_TRAIT(float, Float)
ZO_SCALAR_TRAIT(std::string, String)
ZO_SCALAR_TRAIT(glm::vec2, Vec2)
ZO_SCALAR_TRAIT(glm::vec3, Vec3)
ZO_SCALAR_TRAIT(glm::vec4, Color)
ZO_SCALAR_TRAIT(EasingCurve, Curve)
ZO_SCALAR_TRAIT(UiEvent, Event)
#undef ZO_SCALAR_TRAIT

template <>
struct FieldTraits<Ref<SceneObject>> {
    static FieldType type() { return {FieldKind::Object}; }
    static FieldValue get(const Ref<SceneObject>& r) { return {Ref<Object>(r.get())}; }
    static void set(Ref<SceneObject>& d, const FieldValue& v) {
        d = dynamic_cast<SceneObject*>(std::get<Ref<Object>>(v.v).get());
    }
};

template <>
struct FieldTraits<Template> {
    static FieldType type() { return {FieldKind::Template}; }
    static FieldValue get(const Template& t) { return {Ref<Object>(t.root.get())}; }
    static void set(Template& d, const FieldValue& v) {
        d.root = dynamic_cast<SceneObject*>(std::get<Ref<Object>>(v.v).get());
    }
};

template <class T>
struct FieldTraits<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
    static bool accepts(const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; }
    static FieldType type() { return {FieldKind::Component, FieldKind::Int, typeid(T), &accepts}; }
    static FieldValue get(const Ref<T>& r) { return {Ref<Object>(r.get())}; }
    static void set(Ref<T>& d, const FieldValue& v) { d = dynamic_cast<T*>(std::get<Ref<Object>>(v.v).get()); }
};

template <class T>
struct FieldTraits<std::vector<T>> {
    static FieldType type() {
        FieldType e = FieldTraits<T>::type();
        return {FieldKind::List, e.kind, e.component, e.accepts};
    }
    static FieldValue get(const std::vector<T>& v) {
        FieldList out;
        out.reserve(v.size());
        for (const auto& x : v) out.push_back(FieldTraits<T>::get(x));
        return {std::move(out)};
    }
    static void set(std::vector<T>& d, const FieldValue& v) {
        const auto& list = std::get<FieldList>(v.v);
        d.assign(list.size(), T{});
        for (std::size_t i = 0; i < list.size(); ++i) FieldTraits<T>::set(d[i], list[i]);
    }
};

// --- the registry -------------------------------------------------------

template <class C>
class ClassBuilder;

class Registry {
public:
    static Registry& instance();

    template <class C>
    bool add(const char* name, void (*describe)(ClassBuilder<C>&));

    const ClassInfo* find(const std::string& name) const;
    const ClassInfo* find(std::type_index type) const;
    const ClassInfo* of(const Component& c) const { return find(typeid(c)); }
    std::vector<const ClassInfo*> all() const;

private:
    std::unordered_map<std::string, std::unique_ptr<ClassInfo>> byName_;
    std::unordered_map<std::type_index, ClassInfo*> byType_;
};

template <class C>
class ClassBuilder {
public:
    explicit ClassBuilder(ClassInfo& info) : info_(info) {}

    // A field set in the scene and copied with the object.
    template <class T>
    ClassBuilder& field(const char* name, T C::*member) {
        info_.fields.push_back(makeField(name, member, true));
        return *this;
    }
    // Run-time state: visible in the inspector, neither loaded nor copied.
    template <class T>
    ClassBuilder& state(const char* name, T C::*member) {
        info_.fields.push_back(makeField(name, member, false));
        return *this;
    }
    // A field reached through accessors (nested data, values with side effects).
    // Get and Set are captureless lambdas (or function pointers).
    template <class T, class Get, class Set>
    ClassBuilder& property(const char* name, Get get, Set set) {
        FieldInfo f;
        f.name = name;
        f.type = FieldTraits<T>::type();
        f.getter = &getProperty<T, Get, Set>;
        f.setter = &setProperty<T, Get, Set>;
        f.member = PackedTarget::of(Accessors<Get, Set>{get, set});
        info_.fields.push_back(std::move(f));
        return *this;
    }
    // Limits the field added last: files asking for more are refused.
    ClassBuilder& limit(double low, double high) {
        FieldInfo& f = info_.fields.back();
        f.limited = true;
        f.low = low;
        f.high = high;
        return *this;
    }
    ClassBuilder& priority(int p) {
        info_.priority = p;
        return *this;
    }

    ClassBuilder& entry(const char* name, void (C::*fn)()) { return addEntry(name, ArgKind::None, fn); }
    ClassBuilder& entry(const char* name, void (C::*fn)(int)) { return addEntry(name, ArgKind::Int, fn); }
    ClassBuilder& entry(const char* name, void (C::*fn)(float)) { return addEntry(name, ArgKind::Float, fn); }
    ClassBuilder& entry(const char* name, void (C::*fn)(bool)) { return addEntry(name, ArgKind::Bool, fn); }
    ClassBuilder& entry(const char* name, void (C::*fn)(const std::string&)) {
        return addEntry(name, ArgKind::String, fn);
    }
    ClassBuilder& entry(const char* name, void (C::*fn)(std::string)) { return addEntry(name, ArgKind::String, fn); }

    // Entry points that take a scene object, and an int or float after it.
    ClassBuilder& entry(const char* name, void (C::*fn)(SceneObject*)) { return addEntry(name, ArgKind::None, fn); }
    ClassBuilder& entry(const char* name, void (C::*fn)(SceneObject*, int)) {
        return addEntry(name, ArgKind::Int, fn);
    }
    ClassBuilder& entry(const char* name, void (C::*fn)(SceneObject*, float)) {
        return addEntry(name, ArgKind::Float, fn);
    }

private:
    template <class Get, class Set>
    struct Accessors {
        Get get;
        Set set;
    };

    template <class T>
    static FieldInfo makeField(const char* name, T C::*member, bool persistent) {
        FieldInfo f;
        f.name = name;
        f.type = FieldTraits<T>::type();
        f.persistent = persistent;
        f.getter = &getMember<T>;
        f.setter = &setMember<T>;
        f.member = PackedTarget::of(member);
        return f;
    }
    template <class T>
    static FieldValue getMember(const FieldInfo& f, const Component& c) {
        return FieldTraits<T>::get(static_cast<const C&>(c).*f.member.as<T C::*>());
    }
    template <class T>
    static void setMember(const FieldInfo& f, Component& c, const FieldValue& v) {
        FieldTraits<T>::set(static_cast<C&>(c).*f.member.as<T C::*>(), v);
    }
    template <class T, class Get, class Set>
    static FieldValue getProperty(const FieldInfo& f, const Component& c) {
        return FieldTraits<T>::get(f.member.as<Accessors<Get, Set>>().get(static_cast<const C&>(c)));
    }
    template <class T, class Get, class Set>
    static void setProperty(const FieldInfo& f, Component& c, const FieldValue& v) {
        T tmp{};
        FieldTraits<T>::set(tmp, v);
        f.member.as<Accessors<Get, Set>>().set(static_cast<C&>(c), tmp);
    }

    template <class... A>
    ClassBuilder& addEntry(const char* name, ArgKind kind, void (C::*fn)(A...)) {
        EntryPoint e;
        e.name = name;
        e.arg = kind;
        e.takesObject = (std::is_same_v<A, SceneObject*> || ...);
        e.invoke = &invokeEntry<A...>;
        e.fn = PackedTarget::of(fn);
        info_.entries.push_back(std::move(e));
        return *this;
    }
    template <class A>
    static decltype(auto) entryArg(SceneObject* o, const EntryArg& a) {
        if constexpr (std::is_same_v<A, SceneObject*>) return o;
        else return std::get<std::remove_cvref_t<A>>(a);
    }
    template <class... A>
    static void invokeEntry(const EntryPoint& e, Component& c, [[maybe_unused]] SceneObject* o,
                            [[maybe_unused]] const EntryArg& a) {
        (static_cast<C&>(c).*e.fn.as<void (C::*)(A...)>())(entryArg<A>(o, a)...);
    }
    ClassInfo& info_;
};

template <class C>
bool Registry::add(const char* name, void (*describe)(ClassBuilder<C>&)) {
    auto info = std::make_unique<ClassInfo>();
    info->name = name;
    info->type = typeid(C);
    info->updates = !std::is_same_v<decltype(&C::update), void (Component::*)()>;
    info->fixedUpdates = !std::is_same_v<decltype(&C::fixedUpdate), void (Component::*)()>;
    info->create = [] { return std::unique_ptr<Component>(new C()); };
    info->size = sizeof(C);
    info->findOn = [](SceneObject& o) -> Component* { return o.getComponent<C>(); };
    ClassBuilder<C> b(*info);
    describe(b);
    byType_[typeid(C)] = info.get();
    byName_[name] = std::move(info);
    return true;
}

#define ZO_REGISTER(Class) \
    [[maybe_unused]] static const bool zoRegistered_##Class = ::zo::Registry::instance().add<Class>(#Class, &Class::describe);

const char* fieldKindName(FieldKind k);
std::string fieldTypeName(const FieldType& t);

}  // namespace zo
