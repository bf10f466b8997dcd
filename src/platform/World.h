// World.h - what a behaviour can ask of the world it lives in.
//
// The engine implements it; behaviours reach it through Component::world().
#pragma once

#include "platform/Ref.h"
#include "platform/SceneObject.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zo {

class AdService;
class Camera;
class Component;
class Device;
class Input;
class Log;
class PlacementAds;
class Random;
class Scenes;
class SettingsStore;
struct Time;

// A template to copy: a template file's prototype or a live object.
struct Template {
    Ref<SceneObject> root;
    explicit operator bool() const { return static_cast<bool>(root); }
};

struct Screen {
    int width = 720;
    int height = 1280;
};

class World {
public:
    virtual ~World() = default;

    // --- objects ---------------------------------------------------------
    // The first live object with that name, or nullptr.
    virtual SceneObject* find(const std::string& name) = 0;
    // Live objects carrying the tag, in scene order.
    virtual std::vector<SceneObject*> findWithTag(const std::string& tag) = 0;
    // A new empty object in the scene.
    virtual SceneObject* createObject(const std::string& name, SceneObject* parent = nullptr) = 0;
    // A copy of a template with all its components and field values; references
    // inside the copied tree point into the copy. nullptr for an empty template.
    virtual SceneObject* instantiate(const Template& t, glm::vec3 position, glm::quat rotation,
                                     SceneObject* parent = nullptr) = 0;
    SceneObject* instantiate(const Template& t, glm::vec3 position) {
        return instantiate(t, position, glm::quat(1, 0, 0, 0), nullptr);
    }
    // Destroyed at the end of this frame, or after delay seconds; children go
    // with their parent. A second request keeps the earlier time.
    virtual void destroy(SceneObject& object, float delay = 0.0f) = 0;
    // Removes one component at the end of this frame.
    virtual void destroy(Component& component) = 0;
    // Keeps a root object (and its tree) across scene loads.
    virtual void dontDestroyOnLoad(SceneObject& object) = 0;

    // --- services --------------------------------------------------------
    virtual const Time& time() const = 0;
    virtual Random& random() = 0;
    virtual Log& log() = 0;
    virtual const Input& input() const = 0;
    virtual SettingsStore& settings() = 0;
    virtual Device& device() = 0;
    virtual Scenes& scenes() = 0;
    // The two ad services (platform/Ads.h); their events arrive at step 5.
    virtual AdService& ads() = 0;
    virtual PlacementAds& placementAds() = 0;
    virtual const Screen& screen() const = 0;
    virtual Camera* mainCamera() = 0;
    // A switch given at launch ("debug-keys"); false when not given.
    virtual bool launchOption(const std::string& name) const = 0;

    // --- scheduling (use Component::startRoutine / invoke) ----------------
    virtual void startRoutine(Component& owner, class Routine routine) = 0;
    virtual void invoke(Component& owner, float delay, std::function<void()> fn) = 0;

private:
    // Told by SceneObject when a component is attached or an object changes
    // its active state, name or parent, so the world can wake, schedule and find it.
    friend class SceneObject;
    virtual void onAttached(Component& c) = 0;
    virtual void onActivated(SceneObject& o) = 0;
    virtual void onRenamed(SceneObject& o, const std::string& oldName) = 0;
    virtual void onReparented(SceneObject& o, const SceneObject* oldParent) = 0;
    // The last of the numbers its objects' transform changes take (SceneObject's
    // stamps): a world is run by one thread at a time, and a hierarchy never
    // spans two worlds, so a plain count serves where a shared atomic one cost
    // a locked add at every change.
    std::uint64_t stamps_ = 0;
};

}  // namespace zo
