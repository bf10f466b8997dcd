// SceneObject.h - an object of the scene: name, tag, active flag, transform,
// children and components. Objects are owned by the world; behaviours hold
// them through Ref<SceneObject> or plain pointers valid for the current call.
#pragma once

#include "platform/Pool.h"
#include "platform/Ref.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <string>
#include <vector>

namespace zo::engine {
struct Access;
}

namespace zo {

class Component;
class SceneObject;
class World;
template <class T>
struct ComponentCast;  // Component.h

// An object's children and components, in storage from the pool.
using ObjectList = std::vector<SceneObject*, pool::Allocator<SceneObject*>>;
using ComponentList = std::vector<std::unique_ptr<Component>, pool::Allocator<std::unique_ptr<Component>>>;

class SceneObject final : public Object {
public:
    SceneObject(World& world, std::string name);
    ~SceneObject() override;

    World& world() const { return *world_; }

    const std::string& name() const { return name_; }
    void setName(std::string name);
    const std::string& tag() const { return tag_; }
    void setTag(std::string tag) { tag_ = std::move(tag); }
    bool compareTag(const std::string& tag) const { return tag_ == tag; }

    // Own flag; the object is live only when it and every parent are active.
    bool activeSelf() const { return active_; }
    bool activeInHierarchy() const { return live_; }
    void setActive(bool active);

    // Persistent objects survive scene loads (roots only).
    bool persistent() const { return persistent_; }
    void setPersistent(bool p) { persistent_ = p; }

    // Scheduled for destruction at the end of this frame.
    bool destroying() const { return destroying_; }

    // --- transform -------------------------------------------------------
    glm::vec3 localPosition() const { return localPos_; }
    glm::quat localRotation() const { return localRot_; }
    glm::vec3 localScale() const { return localScale_; }
    void setLocalPosition(glm::vec3 p) { localPos_ = p; touch(); }
    void setLocalRotation(glm::quat r) { localRot_ = r; touch(); }
    void setLocalScale(glm::vec3 s) { localScale_ = s; touch(); }

    glm::vec3 position() const;  // world space
    glm::quat rotation() const;  // world space
    glm::vec3 lossyScale() const;
    void setPosition(glm::vec3 world);
    void setRotation(glm::quat world);
    glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
    glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }
    glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }
    glm::mat4 localToWorld() const;

    // Bumped on every transform change of this object or a parent, so systems
    // (physics) can tell a teleport from their own writes.
    std::uint64_t transformVersion() const;

    // --- hierarchy -------------------------------------------------------
    SceneObject* parent() const { return parent_; }
    // keepWorld: keep the world position and rotation (the usual choice).
    // A parent of another world is refused: a hierarchy lies in one world.
    void setParent(SceneObject* parent, bool keepWorld = true);
    const ObjectList& children() const { return children_; }
    SceneObject* findChild(const std::string& name) const;
    // "Playercore/Body": a path of names from this object down.
    SceneObject* findPath(const std::string& path) const;
    std::string path() const;  // names from the root, joined by '/'
    bool isDescendantOf(const SceneObject& ancestor) const;

    // --- components ------------------------------------------------------
    template <class T>
    T* getComponent() const {
        for (auto& c : components_)
            if (auto* t = ComponentCast<T>::from(c.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> getComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = ComponentCast<T>::from(c.get())) out.push_back(t);
        return out;
    }
    template <class T>
    T* getComponentInChildren() const {
        if (auto* t = getComponent<T>()) return t;
        for (auto* ch : children_)
            if (auto* t = ch->getComponentInChildren<T>()) return t;
        return nullptr;
    }
    // Adds a component; it is woken at once when the object is live.
    template <class T>
    T* addComponent() {
        auto owned = std::make_unique<T>();
        T* raw = owned.get();
        attach(std::move(owned));
        return raw;
    }
    Component* attach(std::unique_ptr<Component> c);
    const ComponentList& components() const { return components_; }

private:
    friend struct engine::Access;
    void touch() {
        ++version_;
        stamp_ = nextStamp();
    }
    // A number no object of its world had before, for each change of a
    // transform or a parent: the largest up the parents tells whether a kept
    // matrix still holds.
    std::uint64_t nextStamp() const;
    std::uint64_t stampUp() const;
    glm::mat4 ownMatrix() const;
    // A parent's world matrix, its inverse and its world rotation, kept while
    // nothing up its parents changed: every child's place goes through them.
    struct Frame : pool::Pooled {
        std::uint64_t worldAt = 0, inverseAt = 0, rotationAt = 0;  // stamps start at 1
        glm::mat4 world{1.0f}, inverse{1.0f};
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    };
    Frame& frame() const;
    const glm::mat4& keptWorld() const;
    const glm::mat4& keptInverse() const;
    glm::quat keptRotation() const;
    // After a change of this object's flag or parent: its live flag and its
    // children's, as far as they change.
    void refreshLive();

    World* world_;
    std::string name_;
    std::string tag_ = "Untagged";
    bool active_ = true;
    // Whether it and every parent are active, kept as flags and parents
    // change: the frame asks it of every component it calls.
    bool live_ = true;
    bool persistent_ = false;
    bool destroying_ = false;
    glm::vec3 localPos_{0.0f};
    glm::quat localRot_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 localScale_{1.0f};
    std::uint64_t version_ = 0;
    std::uint64_t stamp_ = nextStamp();
    mutable std::unique_ptr<Frame> frame_;
    std::uint64_t serial_ = 0;  // the world's creation order: what draws first
    SceneObject* parent_ = nullptr;
    ObjectList children_;
    ComponentList components_;
};

}  // namespace zo
