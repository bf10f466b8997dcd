// Access.h - the engine's side of the platform classes: component
// bookkeeping, the raw links and flags of objects, raising ad events.
// Behaviours cannot include it (their include path holds platform/ and the
// behaviour folders only), so none of this is part of their API.
#pragma once

#include "platform/Ads.h"
#include "platform/Component.h"
#include "platform/SceneObject.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace zo::engine {

struct Access {
    // --- components -------------------------------------------------------
    using Kind = Component::Kind;
    using Lifecycle = Component::Lifecycle;
    static Lifecycle& lifecycle(Component& c) { return c.life_; }
    static const Lifecycle& lifecycle(const Component& c) { return c.life_; }
    // Which built-in it is: RigidBody, MeshRenderer, ... or Plain.
    static Kind kind(const Component& c) { return c.kind_; }

    // --- objects ----------------------------------------------------------
    static void setDestroying(SceneObject& o, bool v) { o.destroying_ = v; }
    static ComponentList& components(SceneObject& o) { return o.components_; }
    static ObjectList& children(SceneObject& o) { return o.children_; }
    static void setParentRaw(SceneObject& o, SceneObject* p) {
        o.parent_ = p;
        o.stamp_ = o.nextStamp();  // its kept matrices no longer hold
        o.refreshLive();
    }
    // What a parent takes to keep its world matrices (from the pool).
    static constexpr std::size_t keptFrameSize() { return sizeof(SceneObject::Frame); }
    // A dying object's name, whose storage the next object may take.
    static std::string& name(SceneObject& o) { return o.name_; }
    static std::string& tag(SceneObject& o) { return o.tag_; }
    // The scene's creation order of an object (0: a template's prototype).
    static std::uint64_t serial(const SceneObject& o) { return o.serial_; }
    static void setSerial(SceneObject& o, std::uint64_t s) { o.serial_ = s; }

    // --- ad events --------------------------------------------------------
    template <class... Args, class... A>
    static bool deliver(AdEvent<Args...>& event, const Object* listener, A&&... args) {
        return event.deliver(listener, std::forward<A>(args)...);
    }
};

}  // namespace zo::engine
