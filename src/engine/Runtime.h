// Runtime.h - the object world and its frame loop.
//
// One frame (frame()):
//   1. input    - the caller has filled input() for this frame
//   1b. UI      - its pointers and keys work the scene's UI (UiInput)
//   2. start()  - for components woken since the last frame
//   3. fixed    - per due 0.02 s step: fixedUpdate(), physics, contacts
//   4. update() - every enabled component of a live object
//   5. timers   - ad events, then delayed calls and waiting routines that are due
//   6. cleanup  - deferred destroys, then a requested scene load
// Callbacks run in order of class priority (lower first), then creation order.
#pragma once

#include "engine/Drawables.h"
#include "engine/InputState.h"
#include "engine/LogState.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/SceneLoader.h"
#include "engine/SimulatedAds.h"
#include "engine/UiInput.h"
#include "platform/Device.h"
#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/Scenes.h"
#include "platform/Settings.h"
#include "platform/Time.h"
#include "platform/World.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zo::engine {

struct RuntimeOptions {
    std::uint64_t seed = 1;
    std::filesystem::path assets;       // folder with scenes/ and templates/
    std::filesystem::path programPlans;  // SceneLoader::setProgramPlans
    SettingsStore* settings = nullptr;  // nullptr: an in-memory store
    Device* device = nullptr;           // nullptr: a desktop device, always offline
    std::vector<std::string> launchOptions;  // switches the game may ask about ("debug-keys")
};

class Runtime final : public World, public Scenes {
public:
    explicit Runtime(RuntimeOptions options = {});
    ~Runtime() override;

    // One frame of dt seconds (clamped to Time::kMaxFrameTime).
    void frame(float dt);

    // Loads a scene now, replacing the current one. Returns the error line
    // ("file: path: expected ...") or nothing on success; on error the
    // current scene is left as it was.
    std::optional<std::string> loadSceneNow(const std::string& name);

    InputState& inputState() { return input_; }
    PhysicsSystem& physics() { return *physics_; }
    const PhysicsSystem& physics() const { return *physics_; }
    // The woken renderers, emitters, labels and animators, in drawing order.
    const Drawables& drawables() const { return drawables_; }
    SceneLoader& loader() { return *loader_; }
    // The ad network behind ads() and placementAds(), fed from <assets>/ads.json.
    SimulatedAds& simulatedAds() { return *ads_; }
    const SimulatedAds& simulatedAds() const { return *ads_; }
    // Step 1b: the UI's pointers and key bindings, fed from <assets>/bindings.json.
    UiInput& uiInput() { return ui_; }
    Screen& screenSize() { return screen_; }
    const std::vector<std::unique_ptr<SceneObject>>& objects() const { return objects_; }
    // Those without a parent, in the same order: a pass over the roots need
    // not look at every object of the interface.
    const std::vector<SceneObject*>& roots() const { return roots_; }
    std::size_t liveObjectCount() const { return objects_.size(); }
    // Scene objects made and destroyed so far (copies of templates included).
    std::uint64_t objectsCreated() const { return objectsCreated_; }
    std::uint64_t objectsDestroyed() const { return objectsDestroyed_; }
    std::size_t componentCount() const { return live_.size() + incoming_.size(); }
    std::size_t pendingTimers() const { return routines_.size() + invokes_.size(); }
    // Scenes loaded so far (a reload of the same scene counts).
    std::uint64_t sceneLoads() const { return sceneLoads_; }
    // The first component of type T in creation order of the objects, or nullptr.
    template <class T>
    T* firstComponent() const {
        for (const auto& o : objects_)
            if (auto* c = o->getComponent<T>()) return c;
        return nullptr;
    }
    // The object whose path from a root is "A/B/C", or nullptr.
    SceneObject* findPath(const std::string& path);
    const SceneObject* findPath(const std::string& path) const;
    // find() for readers of a const world (the front end's sound).
    const SceneObject* find(const std::string& name) const;

    // --- World -----------------------------------------------------------
    SceneObject* find(const std::string& name) override;
    std::vector<SceneObject*> findWithTag(const std::string& tag) override;
    SceneObject* createObject(const std::string& name, SceneObject* parent = nullptr) override;
    using World::instantiate;
    SceneObject* instantiate(const Template& t, glm::vec3 position, glm::quat rotation,
                             SceneObject* parent = nullptr) override;
    void destroy(SceneObject& object, float delay = 0.0f) override;
    void destroy(Component& component) override;
    void dontDestroyOnLoad(SceneObject& object) override;
    const Time& time() const override { return time_; }
    Random& random() override { return random_; }
    LogState& log() override { return log_; }
    const Input& input() const override { return input_; }
    SettingsStore& settings() override { return *settings_; }
    Device& device() override { return *device_; }
    Scenes& scenes() override { return *this; }
    AdService& ads() override { return *ads_; }
    PlacementAds& placementAds() override { return *ads_; }
    const Screen& screen() const override { return screen_; }
    Camera* mainCamera() override;
    // The same camera for a reader of the world (the window draws through it).
    const Camera* mainCamera() const { return findMainCamera(); }
    bool launchOption(const std::string& name) const override;
    void startRoutine(Component& owner, Routine routine) override;
    void invoke(Component& owner, float delay, std::function<void()> fn) override;
    // --- Scenes ----------------------------------------------------------
    void load(const std::string& name) override;
    std::shared_ptr<const AsyncLoad> loadAsync(const std::string& name) override;
    const std::string& activeSceneName() const override { return sceneName_; }
    void quit() override { quit_ = true; }
    bool quitRequested() const override { return quit_; }

    // --- for the loader and the copier ------------------------------------
    // While held, attached components are not woken (fields are still being set).
    struct BuildScope {
        explicit BuildScope(Runtime& r) : r_(r) { ++r_.building_; }
        ~BuildScope() { --r_.building_; }
        Runtime& r_;
    };
    // An object that is not part of the scene: a template's prototype.
    SceneObject* createPrototype(const std::string& name, SceneObject* parent);
    // Wakes the components of these objects (and their children) in priority order.
    void wake(const std::vector<SceneObject*>& roots);
    void wake(SceneObject& root);
    // A copy of a live object or prototype tree, not yet woken.
    SceneObject* cloneTree(const SceneObject& source, SceneObject* parent);

private:
    struct TimedDestroy {
        Ref<SceneObject> object;
        double at;
    };
    struct RoutineEntry {
        Ref<Component> owner;
        Routine routine;
        double resumeAt;
        std::uint64_t resumeFrame;
    };
    // The copier's lists: what each source object and component became.
    struct CloneMap {
        std::vector<std::pair<const SceneObject*, SceneObject*>> objects;      // in the source's order
        std::vector<std::pair<const Component*, Component*>> components;     // in the source's order
        std::vector<std::pair<const Object*, Object*>> sorted;               // both, by address
        void swap(CloneMap& o) noexcept {
            objects.swap(o.objects);
            components.swap(o.components);
            sorted.swap(o.sorted);
        }
        void clear() {
            objects.clear();
            components.clear();
            sorted.clear();
        }
    };
    struct InvokeEntry {
        Ref<Component> owner;
        double at;
        std::function<void()> fn;
    };

    void onAttached(Component& c) override;
    void onActivated(SceneObject& o) override;
    void onRenamed(SceneObject& o, const std::string& oldName) override;
    void onReparented(SceneObject& o, const SceneObject* oldParent) override;

    // Hands a woken built-in to the system that lists it (physics, drawing),
    // and takes it back when it goes.
    void wake(SceneObject* const* roots, std::size_t count);
    SceneObject* copyObjects(const SceneObject& src, SceneObject* into, CloneMap& map);
    void enlist(Component& c);
    void delist(Component& c);
    void mergeIncoming();
    void unlistCalled(Component* c);
    void awakeComponent(Component& c);
    void runStarts();
    void fixedStep();
    void dispatchContacts();
    void runTimers();
    void runDestroys();
    void destroyNow(SceneObject& o);
    void replaceScene();
    void clearScene(bool keepPersistent);
    void reserveForCopies();
    bool validSceneName(const std::string& name, std::string* why) const;

    RuntimeOptions options_;
    Time time_;
    Random random_;
    LogState log_;
    InputState input_;
    Screen screen_;
    std::unique_ptr<SettingsStore> ownSettings_;
    SettingsStore* settings_;
    std::unique_ptr<Device> ownDevice_;
    Device* device_;
    std::unique_ptr<PhysicsSystem> physics_;
    Drawables drawables_;
    std::unique_ptr<SceneLoader> loader_;
    std::unique_ptr<SimulatedAds> ads_;
    UiInput ui_;

    std::vector<std::unique_ptr<SceneObject>> objects_;     // scene objects, creation order
    std::vector<SceneObject*> roots_;                       // of those, the roots, creation order
    std::vector<std::unique_ptr<SceneObject>> prototypes_;  // template trees, never woken
    // Scene objects by name, in creation order: find() is asked every time an
    // obstacle is created, so it must not walk the whole scene.
    // An entry stays when its list empties (the same names come back).
    std::unordered_map<std::string, std::vector<SceneObject*>> byName_;
    // Storage of names and tags too long for their string, from destroyed
    // objects (or reserved), for the next: ownString() takes it, keepStorage() gives it.
    std::vector<std::string> spareStrings_;
    std::string ownString(const std::string& s);
    void keepStorage(std::string& s);
    CloneMap cloneMap_;                    // cloneTree's scratch
    std::vector<std::vector<Component*>> wakeLists_;  // wake's scratch, one a depth
    std::size_t wakeDepth_ = 0;
    std::vector<std::pair<std::size_t, std::size_t>> blocks_, copyBlocks_;  // reserveForCopies' scratch
    std::vector<Component*> live_;       // woken, sorted by (priority, order)
    // Of those, the ones with an update() or fixedUpdate() of their own, in
    // the same order: the frame's loops pass over nothing else.
    std::vector<Component*> updaters_, fixers_;
    std::vector<Camera*> cameras_;       // the woken cameras, in run order
    std::vector<Component*> incoming_;   // woken during a dispatch; merged before the next
    std::vector<Component*> mergeAdd_, mergeOut_;  // mergeIncoming's scratch
    std::vector<Component*> toStart_;    // sorted unless startsUnsorted_
    std::vector<Component*> startBatch_; // runStarts' scratch
    bool startsUnsorted_ = false;
    std::vector<Ref<SceneObject>> destroyQueue_;
    std::vector<Ref<Component>> componentDestroyQueue_;
    // runDestroys' and destroyNow's scratch: destroying takes nothing from the heap.
    std::vector<Ref<SceneObject>> destroyBatch_;
    std::vector<Ref<Component>> componentBatch_;
    std::vector<SceneObject*> tree_;
    std::vector<Component*> dying_;
    std::vector<std::unique_ptr<SceneObject>> doomed_;
    std::vector<TimedDestroy> timedDestroys_;
    std::vector<RoutineEntry> routines_;
    std::vector<RoutineEntry> newRoutines_;
    std::vector<InvokeEntry> invokes_;
    std::vector<ContactEvent> contacts_;
    std::vector<Ref<Component>> contactComps_;  // dispatchContacts' scratch
    float accumulator_ = 0.0f;
    std::uint64_t nextOrder_ = 1;
    std::uint64_t nextSerial_ = 1;  // scene objects' creation order
    std::uint64_t objectsCreated_ = 0, objectsDestroyed_ = 0;
    int building_ = 0;
    bool dispatching_ = false;
    bool quit_ = false;
    bool physicsFull_ = false;  // the last step left objects outside the physics world
    std::string sceneName_;
    std::uint64_t sceneLoads_ = 0;
    std::string requestedScene_;
    std::shared_ptr<AsyncLoad> async_;
    std::string asyncTarget_;
    int asyncFramesLeft_ = 0;
    Camera* findMainCamera() const;
    mutable Camera* cameraCache_ = nullptr;  // a lookup's cache: readers of a const world fill it too
    mutable Ref<Camera> cameraRef_;
};

}  // namespace zo::engine
