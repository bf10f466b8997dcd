// Component.h - the base of every behaviour and built-in component.
//
// Callbacks, in the order the frame calls them: awake() when created on a live
// object (or when the object first becomes live), start() before its first
// update, fixedUpdate() each 0.02 s physics step, the contact callbacks after
// that step, update() once per frame, onDestroy() when it goes.
#pragma once

#include "platform/Ref.h"
#include "platform/Routine.h"
#include "platform/SceneObject.h"

#include <cstdint>
#include <functional>
#include <string>

namespace zo::engine {
struct Access;
}

namespace zo {

class BoxCollider;
class RigidBody;
class Input;
class Log;
class Random;
class World;
struct Time;

// What a contact callback is told about the other side.
struct Collision {
    SceneObject* object = nullptr;      // the other object (the body's object)
    BoxCollider* collider = nullptr;    // the other collider
    RigidBody* rigidbody = nullptr;     // the other rigid body, if any
};

class Component : public Object {
public:
    Component() = default;
    ~Component() override = default;

    SceneObject& object() const { return *object_; }
    World& world() const { return object_->world(); }

    bool enabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    // Enabled and on a live object.
    bool isActiveAndEnabled() const { return enabled_ && object_->activeInHierarchy(); }

    // Registered class name ("Zo_HP", "RigidBody", ...).
    const std::string& typeName() const;

    virtual void awake() {}
    virtual void start() {}
    virtual void update() {}
    virtual void fixedUpdate() {}
    virtual void onTriggerEnter(BoxCollider& /*other*/) {}
    virtual void onCollisionEnter(Collision& /*other*/) {}
    virtual void onCollisionExit(Collision& /*other*/) {}
    virtual void onDestroy() {}

    // Shortcuts to the world's services.
    const Time& time() const;
    Random& random() const;
    Log& log() const;
    const Input& input() const;

    template <class T>
    T* getComponent() const { return object_->getComponent<T>(); }

    // Starts a waiting routine owned by this component; it runs to its first
    // wait now.
    void startRoutine(Routine routine);
    // Calls fn after delay seconds, unless this component is gone by then.
    void invoke(float delay, std::function<void()> fn);

private:
    // The built-in components the engine's systems keep lists of (physics,
    // drawing, the cameras): a tag set by their constructors, so nothing is
    // cast to find them.
    enum class Kind : std::uint8_t { Plain, RigidBody, BoxCollider, MeshRenderer, ParticleEmitter, TextLabel, Animator, Camera };
    explicit Component(Kind kind) : kind_(kind) {}

    // Engine bookkeeping, reached through engine::Access.
    struct Lifecycle {
        bool awoken = false;
        bool started = false;
        std::uint64_t order = 0;  // creation order, breaks priority ties
        int priority = 0;
        bool updates = true;       // has an update() of its own
        bool fixedUpdates = true;  // has a fixedUpdate() of its own
        const void* type = nullptr;  // registry entry
    };

    friend struct engine::Access;
    friend class SceneObject;  // binds its components to itself
    template <class T>
    friend struct ComponentCast;
    friend class RigidBody;
    friend class BoxCollider;
    friend class MeshRenderer;
    friend class ParticleEmitter;
    friend class TextLabel;
    friend class Animator;
    friend class Camera;

    SceneObject* object_ = nullptr;
    bool enabled_ = true;
    Kind kind_ = Kind::Plain;
    Lifecycle life_;
};

// How getComponent() tells a component of class T: by a cast, except the
// built-in kinds, whose headers tell them by the kind their constructors set
// (a subclass of one has its kind too, as the cast would find it).
template <class T>
struct ComponentCast {
    static T* from(Component* c) { return dynamic_cast<T*>(c); }
};

}  // namespace zo
