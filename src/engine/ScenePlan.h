// ScenePlan.h - a checked scene or template file as the loader builds it:
// every object with its components and the values of their fields, the
// file's references made into places in the object list.
#pragma once

#include "platform/Registry.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zo::engine {

// A field's value as a checked file gives it, ready to set: references to
// the file's objects are their places in the file's object list, made into
// references to the built objects at each build.
struct PlannedValue;
struct PlannedBinding {
    const ClassInfo* info = nullptr;  // the target component's class
    std::size_t target = 0;           // the object that carries it
    const EntryPoint* entry = nullptr;
    std::ptrdiff_t object = -1;  // the object the entry point is given, or none
    EntryArg arg;
};
struct PlannedValue {
    FieldKind kind = FieldKind::Bool;
    FieldValue plain;          // a value without references, as it is set
    std::ptrdiff_t object = -1;  // Object, Component and Template of the file: the object, or null
    bool (*accepts)(const Component&) = nullptr;  // Component: the class asked for
    std::string templateName;  // Template of a file of assets/templates/ (then object is -1)
    std::vector<PlannedBinding> bindings;  // Event
    std::vector<PlannedValue> list;        // List
};
struct PlannedComponent {
    const ClassInfo* info = nullptr;
    bool enabled = true;
    std::vector<std::pair<const FieldInfo*, PlannedValue>> fields;  // in the file's (sorted) key order
};
// One object of the file, in the order the build makes them: each object,
// then its children (parents come first).
struct PlannedObject {
    std::string name, tag;
    bool active = true, persistent = false;
    std::ptrdiff_t parent = -1;
    std::optional<glm::vec3> position, scale;
    std::optional<glm::quat> rotation;
    std::vector<PlannedComponent> components;
};

// What to build from a checked file.
struct FilePlan {
    std::vector<std::string> templateNames;  // templates it uses
    std::vector<PlannedObject> objects;
};

// The plan as text, every number exact: two plans are the same when their
// texts are.
std::string describePlan(const FilePlan& plan);

}  // namespace zo::engine
