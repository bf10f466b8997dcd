/*
 * Fires bound UI events and looks up the class descriptions that ClassBuilder fills in. An event
 * runs a copy of its bindings, and each binding reaches its component through an EntryPoint that
 * casts back to the concrete class. Lookups by name or C++ type give nullptr when nothing matches.
 * The last functions put a field's type into words.
 */
#include "platform/Registry.h"

#include <algorithm>

namespace zo {

void UiEvent::invoke() const {
    // Copy first: a call may rebind or destroy what holds this event. The
    // copies live in lists kept per nesting depth (a call may fire another
    // event), so an event fired every frame takes nothing from the heap.
    thread_local std::vector<std::vector<EventBinding>> scratch;
    thread_local std::size_t depth = 0;
    if (bindings.empty()) return;
    if (scratch.size() <= depth) scratch.resize(depth + 1);
    // Moving the list out keeps it valid when a nested call resizes scratch. If a click's call
    // fires a second event, the outer one holds the list of slot 0 and the inner one, at depth 1,
    // uses slot 1.
    std::vector<EventBinding> calls = std::move(scratch[depth]);
    calls.assign(bindings.begin(), bindings.end());
    ++depth;
    // The target is checked just before its own call, so a component destroyed by an earlier
    // binding is skipped.
    for (const auto& b : calls)
        if (Component* c = b.target.get(); c && b.entry) {
            if (b.entry->takesObject) b.entry->callWithObject(*c, b.object.get(), b.arg);
            else b.entry->call(*c, b.arg);
        }
    --depth;
    // Clearing drops the Refs but keeps the capacity for the next event at this depth.
    calls.clear();
    scratch[depth] = std::move(calls);
}

const FieldInfo* ClassInfo::field(const std::string& n) const {
    for (const auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const EntryPoint* ClassInfo::entry(const std::string& n) const {
    for (const auto& e : entries)
        if (e.name == n) return &e;
    return nullptr;
}

Registry& Registry::instance() {
    // Built on first use, so ZO_REGISTER statics can run in whatever order their source files are
    // initialised.
    static Registry r;
    return r;
}

const ClassInfo* Registry::find(const std::string& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second.get();
}

// Matches the exact type: a derived class is not found through its registered base.
const ClassInfo* Registry::find(std::type_index type) const {
    auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second;
}

std::vector<const ClassInfo*> Registry::all() const {
    std::vector<const ClassInfo*> out;
    for (auto& [n, c] : byName_) out.push_back(c.get());
    std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->name < b->name; });
    return out;
}

const char* fieldKindName(FieldKind k) {
    switch (k) {
        case FieldKind::Bool: return "a boolean";
        case FieldKind::Int: return "an integer";
        case FieldKind::Float: return "a number";
        case FieldKind::String: return "a string";
        case FieldKind::Vec2: return "an array of 2 numbers";
        case FieldKind::Vec3: return "an array of 3 numbers";
        case FieldKind::Color: return "a colour [r, g, b, a]";
        case FieldKind::Object: return "an object path";
        case FieldKind::Component: return "an object path";
        case FieldKind::Template: return "a template name or {\"object\": path}";
        case FieldKind::Curve: return "an array of keyframes [time, value, inTangent, outTangent]";
        case FieldKind::Event: return "an array of bindings {\"target\", \"component\", \"call\", \"object\", \"arg\"}";
        case FieldKind::List: return "an array";
    }
    return "?";
}

std::string fieldTypeName(const FieldType& t) {
    // Falls back to a plain word when the referenced class is not registered.
    auto componentName = [&] {
        const ClassInfo* c = Registry::instance().find(t.component);
        return std::string(c ? c->name : "component");
    };
    if (t.kind == FieldKind::Component) return "an object path to an object with " + componentName();
    if (t.kind == FieldKind::List) {
        if (t.element == FieldKind::Component) return "an array of object paths to objects with " + componentName();
        return std::string("an array of ") + fieldKindName(t.element);
    }
    return fieldKindName(t.kind);
}

}  // namespace zo
