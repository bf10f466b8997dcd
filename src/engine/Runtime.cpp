#include "engine/Runtime.h"

#include "engine/Access.h"
#include "engine/HostDevice.h"
#include "engine/SqliteSettings.h"
#include "platform/Component.h"
#include "platform/Physics.h"
#include "platform/Registry.h"
#include "platform/Visuals.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zo::engine {

namespace {
constexpr double kTimeEpsilon = 1e-6;
// Copies of templates alive at once that a run may reach (the Fever peak
// holds about 130 bodies, beside score labels and items): a scene load makes
// room for them.
constexpr std::size_t kPeakCopies = 256;

using Kind = Access::Kind;

bool runsBefore(const Component* a, const Component* b) {
    const auto& la = Access::lifecycle(*a);
    const auto& lb = Access::lifecycle(*b);
    return la.priority != lb.priority ? la.priority < lb.priority : la.order < lb.order;
}

bool gone(const Component* c) { return c->object().destroying(); }

// A component's registry entry, found when it was attached (nullptr: not registered).
const ClassInfo* classOf(const Component& c) { return static_cast<const ClassInfo*>(Access::lifecycle(c).type); }

// Whether the frame calls c now. Its own flags first: most of the scene is the
// interface's components, and looking at their objects is what costs.
bool due(const Component* c) {
    return Access::lifecycle(*c).started && c->enabled() && !gone(c) && c->object().activeInHierarchy();
}

// Takes c out of a list sorted by runsBefore.
template <class T>
void unlist(std::vector<T*>& sorted, T* c) {
    auto it = std::lower_bound(sorted.begin(), sorted.end(), c, runsBefore);
    if (it == sorted.end() || *it != c) it = std::find(sorted.begin(), sorted.end(), c);
    if (it != sorted.end()) sorted.erase(it);
}

// The order the scene draws in: objects by creation, then their components.
bool drawsBefore(const Component* a, const Component* b) {
    const std::uint64_t sa = Access::serial(a->object()), sb = Access::serial(b->object());
    return sa != sb ? sa < sb : Access::lifecycle(*a).order < Access::lifecycle(*b).order;
}

bool createdBefore(const SceneObject* a, const SceneObject* b) { return Access::serial(*a) < Access::serial(*b); }

// Mostly the newest object: an insertion at or near the end.
template <class T>
void insertDrawn(std::vector<const T*>& list, const T* c) {
    list.insert(std::upper_bound(list.begin(), list.end(), c, drawsBefore), c);
}

template <class T>
void eraseDrawn(std::vector<const T*>& list, const T* c) {
    auto it = std::lower_bound(list.begin(), list.end(), c, drawsBefore);
    if (it == list.end() || *it != c) it = std::find(list.begin(), list.end(), c);
    if (it != list.end()) list.erase(it);
}

// Borrows a scratch list's storage for the length of a call, so a warm list
// takes nothing from the heap; a call within the call gets a list of its own.
template <class V>
struct Borrowed {
    explicit Borrowed(V& home) : home_(home) {
        list.swap(home_);
        list.clear();
    }
    ~Borrowed() {
        list.clear();
        home_.swap(list);
    }
    Borrowed(const Borrowed&) = delete;
    Borrowed& operator=(const Borrowed&) = delete;
    V list;

private:
    V& home_;
};

void markDestroying(SceneObject& o) {
    Access::setDestroying(o, true);
    for (auto* c : o.children()) markDestroying(*c);
}

void collectTree(SceneObject& o, std::vector<SceneObject*>& out) {
    out.push_back(&o);
    for (auto* c : o.children()) collectTree(*c, out);
}
}  // namespace

Runtime::Runtime(RuntimeOptions options) : options_(std::move(options)), random_(options_.seed) {
    if (options_.settings) {
        settings_ = options_.settings;
    } else {
        ownSettings_ = std::make_unique<MemorySettings>();
        settings_ = ownSettings_.get();
    }
    if (options_.device) {
        device_ = options_.device;
    } else {
        HostDeviceOptions d;
        d.offline = true;
        ownDevice_ = std::make_unique<HostDevice>(d, &log_);
        device_ = ownDevice_.get();
    }
    physics_ = std::make_unique<PhysicsSystem>();
    // A burst of destroys, timed or not, takes nothing from the heap. The
    // queues trade storage with their scratch lists, so both get room.
    timedDestroys_.reserve(64);
    for (auto* v : {&destroyQueue_, &destroyBatch_}) v->reserve(64);
    for (auto* v : {&componentDestroyQueue_, &componentBatch_}) v->reserve(64);
    tree_.reserve(64);
    dying_.reserve(256);
    doomed_.reserve(64);
    // Making objects takes nothing from the heap either: the copier's and
    // waker's lists and the long names' storage have room from the start.
    cloneMap_.objects.reserve(32);
    cloneMap_.components.reserve(64);
    cloneMap_.sorted.reserve(96);
    contacts_.reserve(512);  // a step's contact changes at a Fever peak
    wakeLists_.resize(4);
    for (auto& v : wakeLists_) v.reserve(64);
    loader_ = std::make_unique<SceneLoader>(*this, options_.assets);
    loader_->setProgramPlans(options_.programPlans);
    ads_ = std::make_unique<SimulatedAds>(*device_, log_);
    if (!options_.assets.empty()) {
        ads_->loadConfig(options_.assets / "ads.json");
        ui_.loadBindings(options_.assets / "bindings.json", log_);
    }
}

Runtime::~Runtime() {
    clearScene(false);
    routines_.clear();
    newRoutines_.clear();
    invokes_.clear();
    // Prototypes were never woken; drop them without callbacks.
    while (!prototypes_.empty()) prototypes_.pop_back();
}

// --- the frame ----------------------------------------------------------------

void Runtime::frame(float dt) {
    // 1b: before the clock moves, so a button's entry point sees the time
    // the player saw when tapping it.
    ui_.step(*this);

    if (!(dt >= 0.0f)) dt = 0.0f;  // also catches NaN
    dt = std::min(dt, Time::kMaxFrameTime);
    time_.deltaTime = dt;
    time_.time += dt;
    log_.setFrame(time_.frameCount);

    mergeIncoming();
    runStarts();

    accumulator_ += dt;
    while (accumulator_ + 1e-6f >= Time::kFixedStep) {
        accumulator_ -= Time::kFixedStep;
        fixedStep();
    }
    if (accumulator_ < 0.0f) accumulator_ = 0.0f;

    mergeIncoming();
    dispatching_ = true;
    for (std::size_t i = 0; i < updaters_.size(); ++i) {
        Component* c = updaters_[i];
        if (due(c)) c->update();
    }
    dispatching_ = false;

    ads_->tick(dt);
    runTimers();
    runDestroys();
    replaceScene();
    ++time_.frameCount;
    log_.setFrame(time_.frameCount);  // what is logged between frames belongs to the next
}

void Runtime::mergeIncoming() {
    if (incoming_.empty()) return;
    // Two scratch lists that keep their storage: nothing allocated once warm.
    mergeAdd_.swap(incoming_);
    incoming_.clear();
    std::sort(mergeAdd_.begin(), mergeAdd_.end(), runsBefore);
    // The lists trade places with the scratch list: each keeps up with the
    // others' room, so a new high-water mark costs one allocation, not one per list.
    // Each newcomer's place is searched for, and the runs between are copied
    // whole: a few newcomers join lists of a thousand or more.
    auto mergeInto = [this](std::vector<Component*>& list, auto wanted) {
        mergeOut_.clear();
        mergeOut_.reserve(std::max(live_.capacity(), live_.size() + mergeAdd_.size()));
        auto from = list.begin();
        for (Component* c : mergeAdd_) {
            if (!wanted(c)) continue;
            const auto at = std::upper_bound(from, list.end(), c, runsBefore);
            mergeOut_.insert(mergeOut_.end(), from, at);
            mergeOut_.push_back(c);
            from = at;
        }
        mergeOut_.insert(mergeOut_.end(), from, list.end());
        list.swap(mergeOut_);
    };
    mergeInto(live_, [](const Component*) { return true; });
    mergeInto(updaters_, [](const Component* c) { return Access::lifecycle(*c).updates; });
    mergeInto(fixers_, [](const Component* c) { return Access::lifecycle(*c).fixedUpdates; });
    mergeAdd_.clear();
}

// Takes c out of the frame's call lists (not live_).
void Runtime::unlistCalled(Component* c) {
    if (Access::lifecycle(*c).updates) unlist(updaters_, c);
    if (Access::lifecycle(*c).fixedUpdates) unlist(fixers_, c);
}

void Runtime::runStarts() {
    if (toStart_.empty()) return;
    // Sorted only when something joined: a component waiting for its object
    // to come on stays in the list, in order, without a sort every frame.
    if (startsUnsorted_) std::sort(toStart_.begin(), toStart_.end(), runsBefore);
    startsUnsorted_ = false;
    startBatch_.swap(toStart_);  // both keep their storage: nothing allocated in a steady frame
    toStart_.clear();
    if (toStart_.capacity() < startBatch_.capacity()) toStart_.reserve(startBatch_.capacity());  // as for live_
    dispatching_ = true;
    for (Component* c : startBatch_) {
        if (gone(c) || Access::lifecycle(*c).started) continue;
        if (!c->isActiveAndEnabled()) {
            toStart_.push_back(c);  // starts when it first runs
            continue;
        }
        Access::lifecycle(*c).started = true;
        c->start();
    }
    dispatching_ = false;
    startBatch_.clear();
}

void Runtime::fixedStep() {
    time_.inFixedStep = true;
    const float saved = time_.deltaTime;
    time_.deltaTime = Time::kFixedStep;
    mergeIncoming();
    dispatching_ = true;
    for (std::size_t i = 0; i < fixers_.size(); ++i) {
        Component* c = fixers_[i];
        if (due(c)) c->fixedUpdate();
    }
    dispatching_ = false;
    contacts_.clear();
    physics_->step(Time::kFixedStep, contacts_);
    // Said once each time the world fills up, not every step.
    const int waiting = physics_->waitingCount();
    if (waiting > 0 && !physicsFull_)
        log_.error("physics: the world is full (" + std::to_string(PhysicsSystem::kCapacity) + " objects); " +
                   std::to_string(waiting) + " wait outside it and meet nothing");
    physicsFull_ = waiting > 0;
    dispatchContacts();
    time_.deltaTime = saved;
    time_.inFixedStep = false;
}

void Runtime::dispatchContacts() {
    // Each side hears about the other; a child collider of a body also tells
    // the body's object. A side destroyed by an earlier callback hears nothing.
    auto tell = [this](BoxCollider& self, BoxCollider& other, ContactEvent::Kind kind) {
        SceneObject* listeners[2] = {&self.object(), nullptr};
        if (RigidBody* body = self.attachedRigidbody(); body && &body->object() != &self.object())
            listeners[1] = &body->object();
        Collision col{&other.object(), &other, other.attachedRigidbody()};
        if (col.rigidbody) col.object = &col.rigidbody->object();
        for (SceneObject* obj : listeners) {
            if (!obj) continue;
            // Handles, not pointers: a callback may destroy what comes after it.
            // The scratch list keeps its storage from contact to contact.
            contactComps_.clear();
            for (auto& c : obj->components()) contactComps_.emplace_back(c.get());
            for (auto& ref : contactComps_) {
                Component* c = ref.get();
                if (!c || !Access::lifecycle(*c).awoken || !c->isActiveAndEnabled()) continue;
                switch (kind) {
                    case ContactEvent::TriggerEnter: c->onTriggerEnter(other); break;
                    case ContactEvent::CollisionEnter: c->onCollisionEnter(col); break;
                    case ContactEvent::CollisionExit: c->onCollisionExit(col); break;
                }
            }
        }
        contactComps_.clear();
    };
    dispatching_ = true;
    for (auto& e : contacts_) {
        BoxCollider* a = e.a.get();
        BoxCollider* b = e.b.get();
        if (!a || !b) continue;
        tell(*a, *b, e.kind);
        a = e.a.get();
        b = e.b.get();
        if (a && b) tell(*b, *a, e.kind);
    }
    dispatching_ = false;
}

void Runtime::runTimers() {
    // Delayed calls.
    if (!invokes_.empty()) {
        std::vector<InvokeEntry> due;
        for (auto it = invokes_.begin(); it != invokes_.end();) {
            if (!it->owner) {
                it = invokes_.erase(it);
            } else if (it->at <= time_.time + kTimeEpsilon) {
                due.push_back(std::move(*it));
                it = invokes_.erase(it);
            } else {
                ++it;
            }
        }
        for (auto& d : due)
            if (d.owner) d.fn();
    }
    // Waiting routines. Those started this frame wait for the next one.
    if (!routines_.empty()) {
        for (auto& r : routines_) {
            Component* owner = r.owner.get();
            if (!owner || r.routine.done()) continue;
            if (!owner->object().activeInHierarchy()) continue;  // paused while its object is off
            if (time_.frameCount < r.resumeFrame) continue;
            if (r.resumeAt > time_.time + kTimeEpsilon) continue;
            r.routine.resume();
            r.resumeAt = time_.time + r.routine.promise().secondsLeft;
            r.resumeFrame = time_.frameCount + 1;
        }
        routines_.erase(std::remove_if(routines_.begin(), routines_.end(),
                                       [](const RoutineEntry& r) { return !r.owner || r.routine.done(); }),
                        routines_.end());
    }
    for (auto& r : newRoutines_) routines_.push_back(std::move(r));
    newRoutines_.clear();
}

void Runtime::runDestroys() {
    for (auto it = timedDestroys_.begin(); it != timedDestroys_.end();) {
        if (!it->object) {
            it = timedDestroys_.erase(it);
        } else if (it->at <= time_.time + kTimeEpsilon) {
            destroy(*it->object);
            it = timedDestroys_.erase(it);
        } else {
            ++it;
        }
    }
    // Components first, then objects; onDestroy may ask for more destroys,
    // which are handled in the same pass.
    while (!componentDestroyQueue_.empty() || !destroyQueue_.empty()) {
        // The queues swap storage with scratch lists rather than give theirs away.
        Borrowed<std::vector<Ref<Component>>> comps(componentBatch_);
        comps.list.swap(componentDestroyQueue_);
        for (auto& ref : comps.list) {
            Component* c = ref.get();
            if (!c) continue;
            if (Access::lifecycle(*c).awoken) c->onDestroy();
            delist(*c);
            live_.erase(std::remove(live_.begin(), live_.end(), c), live_.end());
            updaters_.erase(std::remove(updaters_.begin(), updaters_.end(), c), updaters_.end());
            fixers_.erase(std::remove(fixers_.begin(), fixers_.end(), c), fixers_.end());
            incoming_.erase(std::remove(incoming_.begin(), incoming_.end(), c), incoming_.end());
            toStart_.erase(std::remove(toStart_.begin(), toStart_.end(), c), toStart_.end());
            if (cameraCache_ == c) cameraCache_ = nullptr;
            auto& owned = Access::components(c->object());
            owned.erase(std::remove_if(owned.begin(), owned.end(), [c](auto& p) { return p.get() == c; }),
                        owned.end());
        }
        Borrowed<std::vector<Ref<SceneObject>>> objs(destroyBatch_);
        objs.list.swap(destroyQueue_);
        for (auto& ref : objs.list)
            if (SceneObject* o = ref.get()) destroyNow(*o);
    }
}

void Runtime::destroyNow(SceneObject& root) {
    Borrowed<std::vector<SceneObject*>> treeList(tree_);
    auto& tree = treeList.list;
    collectTree(root, tree);
    objectsDestroyed_ += tree.size();
    for (SceneObject* o : tree)
        for (auto& c : o->components())
            if (Access::lifecycle(*c).awoken) c->onDestroy();
    // Unlink the tree from its parent.
    if (!root.parent()) {
        auto at = std::lower_bound(roots_.begin(), roots_.end(), &root, createdBefore);
        if (at != roots_.end() && *at == &root) roots_.erase(at);
    }
    if (SceneObject* p = root.parent()) {
        auto& sib = Access::children(*p);
        sib.erase(std::remove(sib.begin(), sib.end(), &root), sib.end());
        Access::setParentRaw(root, nullptr);
    }
    Borrowed<std::vector<Component*>> dyingList(dying_);
    auto& dying = dyingList.list;
    for (SceneObject* o : tree)
        for (auto& c : o->components()) {
            dying.push_back(c.get());
            delist(*c);
            if (cameraCache_ == c.get()) cameraCache_ = nullptr;
        }
    if (dying.size() <= 8) {
        // An obstacle or two: look each one up rather than pass over them all.
        for (Component* c : dying) {
            unlist(live_, c);
            unlistCalled(c);
            if (auto it = std::find(incoming_.begin(), incoming_.end(), c); it != incoming_.end()) incoming_.erase(it);
            toStart_.erase(std::remove(toStart_.begin(), toStart_.end(), c), toStart_.end());
        }
    } else {
        std::sort(dying.begin(), dying.end());
        auto dead = [&](Component* c) { return std::binary_search(dying.begin(), dying.end(), c); };
        live_.erase(std::remove_if(live_.begin(), live_.end(), dead), live_.end());
        updaters_.erase(std::remove_if(updaters_.begin(), updaters_.end(), dead), updaters_.end());
        fixers_.erase(std::remove_if(fixers_.begin(), fixers_.end(), dead), fixers_.end());
        incoming_.erase(std::remove_if(incoming_.begin(), incoming_.end(), dead), incoming_.end());
        toStart_.erase(std::remove_if(toStart_.begin(), toStart_.end(), dead), toStart_.end());
    }
    // A name's entry stays when its last object goes: the same names come
    // back (the next obstacle), and the entry keeps its room.
    for (SceneObject* o : tree) {
        auto it = byName_.find(o->name());
        if (it == byName_.end()) continue;
        auto& list = it->second;
        list.erase(std::remove(list.begin(), list.end(), o), list.end());
    }
    // Move the dying objects out first so their destructors see a consistent world.
    // The objects are in creation order, and so is the tree now: the pass
    // starts at its oldest object (an obstacle is among the newest of ~750).
    std::sort(tree.begin(), tree.end(), createdBefore);
    Borrowed<std::vector<std::unique_ptr<SceneObject>>> doomedList(doomed_);
    auto& doomed = doomedList.list;
    doomed.reserve(tree.size());
    auto keep = std::lower_bound(objects_.begin(), objects_.end(), tree.front(),
                                 [](const std::unique_ptr<SceneObject>& p, const SceneObject* o) {
                                     return createdBefore(p.get(), o);
                                 });
    std::size_t next = 0;
    for (auto p = keep; p != objects_.end(); ++p) {
        while (next < tree.size() && createdBefore(tree[next], p->get())) ++next;  // not a scene object
        if (next < tree.size() && p->get() == tree[next]) {
            doomed.push_back(std::move(*p));
            ++next;
            continue;
        }
        if (keep != p) *keep = std::move(*p);
        ++keep;
    }
    objects_.erase(keep, objects_.end());
    // Names and tags too long to fit in their string keep their storage for the next objects.
    for (auto& p : doomed) {
        keepStorage(Access::name(*p));
        keepStorage(Access::tag(*p));
    }
    doomed.clear();
}

// --- scenes -------------------------------------------------------------------

bool Runtime::validSceneName(const std::string& name, std::string* why) const {
    *why = SceneLoader::checkName(name);
    return why->empty();
}

void Runtime::load(const std::string& name) {
    std::string why;
    if (!validSceneName(name, &why)) {
        log_.error(why);
        return;
    }
    requestedScene_ = name;
}

std::shared_ptr<const AsyncLoad> Runtime::loadAsync(const std::string& name) {
    auto handle = std::make_shared<AsyncLoad>();
    std::string why;
    if (!validSceneName(name, &why)) {
        log_.error(why);
        handle->isDone = true;  // nothing to wait for
        return handle;
    }
    async_ = handle;
    asyncFramesLeft_ = 2;  // read and check in one frame, swap in the next
    asyncTarget_ = name;
    return handle;
}

void Runtime::replaceScene() {
    if (async_) {
        if (--asyncFramesLeft_ > 0) {
            async_->progress = 0.9f;
        } else {
            auto handle = std::move(async_);
            async_.reset();
            if (auto err = loadSceneNow(asyncTarget_)) log_.error(*err);
            handle->progress = 1.0f;
            handle->isDone = true;
        }
    }
    if (requestedScene_.empty()) return;
    const std::string name = std::move(requestedScene_);
    requestedScene_.clear();
    if (auto err = loadSceneNow(name)) log_.error(*err);
}

std::optional<std::string> Runtime::loadSceneNow(const std::string& name) {
    // Check first, so a bad file leaves the running scene alone.
    std::string why = SceneLoader::checkName(name);
    if (!why.empty()) return why;
    std::string error = loader_->checkScene(name);
    for (const std::string& note : loader_->takePlanNotes()) log_.error(note);
    if (!error.empty()) return error;
    clearScene(true);
    LoadResult r = loader_->buildScene(name);
    if (!r.ok()) return r.error;
    sceneName_ = name;
    ++sceneLoads_;
    reserveForCopies();
    wake(r.roots);
    return std::nullopt;
}

namespace {
using Blocks = std::vector<std::pair<std::size_t, std::size_t>>;  // (block size, count)

// What one copy of a template takes.
struct CopyCost {
    Blocks blocks;
    std::size_t objects = 0, components = 0;
    int bodies = 0, colliders = 0;
};

// Adds the blocks of a list grown one element at a time to count elements.
void countList(Blocks& out, std::size_t count, std::size_t size) {
    for (std::size_t cap = 1; count > 0; cap *= 2) {
        out.emplace_back(cap * size, 1);
        if (cap >= count) break;
    }
}

void countCopy(const SceneObject& o, CopyCost& cost) {
    ++cost.objects;
    cost.components += o.components().size();
    cost.blocks.emplace_back(sizeof(SceneObject), 1);
    cost.blocks.emplace_back(sizeof(Life), 1 + o.components().size());
    countList(cost.blocks, o.components().size(), sizeof(std::unique_ptr<Component>));
    countList(cost.blocks, o.children().size(), sizeof(SceneObject*));
    if (!o.children().empty()) cost.blocks.emplace_back(Access::keptFrameSize(), 1);
    for (auto& c : o.components()) {
        if (const ClassInfo* info = classOf(*c)) cost.blocks.emplace_back(info->size, 1);
        cost.bodies += Access::kind(*c) == Kind::RigidBody;
        cost.colliders += Access::kind(*c) == Kind::BoxCollider;
    }
    for (const SceneObject* ch : o.children()) countCopy(*ch, cost);
}

// Sums blocks by the pool's block size, in place.
void sumBySize(Blocks& b) {
    for (auto& e : b) e.first = pool::blockSize(e.first);
    std::sort(b.begin(), b.end());
    std::size_t out = 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (out > 0 && b[out - 1].first == b[i].first) b[out - 1].second += b[i].second;
        else b[out++] = b[i];
    }
    b.resize(out);
}

template <class V>
void roomFor(V& list, std::size_t more) {
    list.reserve(list.size() + more);
}
}  // namespace

// Makes room for kPeakCopies copies of the loaded templates at once, in any
// mix: of each block size, as many as the template that takes most of them
// would, and room in the lists they join. Reserved blocks stay in the pool,
// so a later load finds them waiting.
void Runtime::reserveForCopies() {
    CopyCost most, one;
    std::size_t longestName = 0;
    for (const auto& p : prototypes_) {
        if (p->parent()) continue;
        one = CopyCost{};
        countCopy(*p, one);
        sumBySize(one.blocks);
        for (const auto& [size, n] : one.blocks) {
            auto it = std::find_if(most.blocks.begin(), most.blocks.end(), [size = size](const auto& b) { return b.first == size; });
            if (it == most.blocks.end()) most.blocks.emplace_back(size, n);
            else it->second = std::max(it->second, n);
        }
        most.objects = std::max(most.objects, one.objects);
        most.components = std::max(most.components, one.components);
        most.bodies = std::max(most.bodies, one.bodies);
        most.colliders = std::max(most.colliders, one.colliders);
        // A name's entry and its list are made once.
        std::vector<const SceneObject*> tree{p.get()};
        for (std::size_t i = 0; i < tree.size(); ++i) {
            byName_[tree[i]->name()].reserve(kPeakCopies);
            longestName = std::max({longestName, tree[i]->name().size(), tree[i]->tag().size()});
            for (const SceneObject* ch : tree[i]->children()) tree.push_back(ch);
        }
    }
    // Storage for names and tags too long to fit in their string, for as many copies.
    if (longestName > std::string().capacity()) {
        spareStrings_.resize(std::max(spareStrings_.size(), 2 * kPeakCopies));
        for (auto& n : spareStrings_) n.reserve(longestName);
    }
    for (auto& [size, n] : most.blocks) n *= kPeakCopies;
    physics_->reserve(most.bodies * static_cast<int>(kPeakCopies), most.colliders * static_cast<int>(kPeakCopies),
                      most.blocks);
    // The lists of children of the scene's parents grow through these sizes.
    for (std::size_t cap = 1; cap <= 512; cap *= 2) most.blocks.emplace_back(cap * sizeof(SceneObject*), 4);
    sumBySize(most.blocks);
    for (const auto& [size, n] : most.blocks) pool::reserve(size, n);

    const std::size_t objects = most.objects * kPeakCopies, comps = most.components * kPeakCopies;
    roomFor(objects_, objects);
    roomFor(roots_, objects);
    for (auto* v : {&live_, &mergeOut_, &incoming_, &mergeAdd_, &toStart_, &startBatch_}) roomFor(*v, comps);
    roomFor(drawables_.meshes, comps);
    roomFor(drawables_.particles, comps);
    roomFor(drawables_.labels, comps);
    roomFor(drawables_.animators, comps);
}

void Runtime::clearScene(bool keepPersistent) {
    for (SceneObject* o : roots_)
        if (!(keepPersistent && o->persistent())) destroy(*o);
    // Timers of the old scene die with their components.
    runDestroys();
    timedDestroys_.erase(std::remove_if(timedDestroys_.begin(), timedDestroys_.end(),
                                        [](const TimedDestroy& t) { return !t.object; }),
                         timedDestroys_.end());
}

// --- objects ------------------------------------------------------------------

SceneObject* Runtime::find(const std::string& name) {
    return const_cast<SceneObject*>(std::as_const(*this).find(name));
}

const SceneObject* Runtime::find(const std::string& name) const {
    auto it = byName_.find(name);
    if (it == byName_.end()) return nullptr;
    for (const SceneObject* o : it->second)
        if (!o->destroying() && o->activeInHierarchy()) return o;
    return nullptr;
}

void Runtime::onRenamed(SceneObject& o, const std::string& oldName) {
    auto it = byName_.find(oldName);
    if (it == byName_.end()) return;  // not a scene object (a template's prototype)
    auto& list = it->second;
    auto at = std::find(list.begin(), list.end(), &o);
    if (at == list.end()) return;
    list.erase(at);
    byName_[o.name()].push_back(&o);
}

void Runtime::onReparented(SceneObject& o, const SceneObject* oldParent) {
    if (Access::serial(o) == 0) return;  // a template's prototype
    if (!oldParent == !o.parent()) return;
    auto at = std::lower_bound(roots_.begin(), roots_.end(), &o, createdBefore);
    if (o.parent()) {
        if (at != roots_.end() && *at == &o) roots_.erase(at);
    } else {
        roots_.insert(at, &o);
    }
}

SceneObject* Runtime::findPath(const std::string& path) {
    return const_cast<SceneObject*>(std::as_const(*this).findPath(path));
}

const SceneObject* Runtime::findPath(const std::string& path) const {
    const auto slash = path.find('/');
    const std::string head = path.substr(0, slash);
    for (const SceneObject* o : roots_) {
        if (o->name() != head || o->destroying()) continue;
        if (slash == std::string::npos) return o;
        if (SceneObject* hit = o->findPath(path.substr(slash + 1))) return hit;
    }
    return nullptr;
}

std::vector<SceneObject*> Runtime::findWithTag(const std::string& tag) {
    std::vector<SceneObject*> out;
    for (auto& o : objects_)
        if (o->tag() == tag && !o->destroying() && o->activeInHierarchy()) out.push_back(o.get());
    return out;
}

std::string Runtime::ownString(const std::string& s) {
    std::string own;
    if (s.size() > own.capacity() && !spareStrings_.empty()) {  // a destroyed object's, or reserved
        own = std::move(spareStrings_.back());
        spareStrings_.pop_back();
    }
    own.assign(s);
    return own;
}

void Runtime::keepStorage(std::string& s) {
    if (s.capacity() > std::string().capacity() && spareStrings_.size() < spareStrings_.capacity())
        spareStrings_.push_back(std::move(s));
}

SceneObject* Runtime::createObject(const std::string& name, SceneObject* parent) {
    objects_.push_back(std::make_unique<SceneObject>(*this, ownString(name)));
    ++objectsCreated_;
    SceneObject* o = objects_.back().get();
    Access::setSerial(*o, nextSerial_++);
    roots_.push_back(o);  // the newest: last in creation order
    byName_[name].push_back(o);
    if (parent) o->setParent(parent, false);
    return o;
}

SceneObject* Runtime::createPrototype(const std::string& name, SceneObject* parent) {
    prototypes_.push_back(std::make_unique<SceneObject>(*this, name));
    SceneObject* o = prototypes_.back().get();
    if (parent) o->setParent(parent, false);
    return o;
}

// One object of a copy and, below it, its children, in the source's order.
SceneObject* Runtime::copyObjects(const SceneObject& src, SceneObject* into, CloneMap& map) {
    SceneObject* dst = createObject(src.name(), nullptr);
    if (into) dst->setParent(into, false);
    dst->setTag(ownString(src.tag()));
    dst->setActive(src.activeSelf());
    dst->setLocalPosition(src.localPosition());
    dst->setLocalRotation(src.localRotation());
    dst->setLocalScale(src.localScale());
    map.objects.emplace_back(&src, dst);
    for (auto* ch : src.children()) copyObjects(*ch, dst, map);
    return dst;
}

namespace {
using Pairs = std::vector<std::pair<const Object*, Object*>>;

// What a source object or component became in the copy, or nullptr.
Object* copyOf(const Pairs& sorted, const Object* o) {
    auto it = std::lower_bound(sorted.begin(), sorted.end(), o, [](const auto& p, const Object* k) { return p.first < k; });
    return it != sorted.end() && it->first == o ? it->second : nullptr;
}

// References into the copied tree point into the copy.
void remap(FieldValue& v, const Pairs& sorted) {
    if (auto* r = std::get_if<Ref<Object>>(&v.v)) {
        if (Object* o = r->get())
            if (Object* to = copyOf(sorted, o)) *r = Ref<Object>(to);
    } else if (auto* ev = std::get_if<UiEvent>(&v.v)) {
        for (auto& b : ev->bindings) {
            if (Component* t = b.target.get())
                if (Object* to = copyOf(sorted, t)) b.target = static_cast<Component*>(to);
            if (SceneObject* o = b.object.get())
                if (Object* to = copyOf(sorted, o)) b.object = static_cast<SceneObject*>(to);
        }
    } else if (auto* list = std::get_if<FieldList>(&v.v)) {
        for (auto& e : *list) remap(e, sorted);
    }
}
}  // namespace

SceneObject* Runtime::cloneTree(const SceneObject& source, SceneObject* parent) {
    BuildScope scope(*this);
    // The copier's lists keep their room from copy to copy.
    Borrowed<CloneMap> borrowed(cloneMap_);
    CloneMap& map = borrowed.list;
    SceneObject* root = copyObjects(source, parent, map);

    for (auto& [src, dst] : map.objects) {
        map.sorted.emplace_back(src, dst);
        for (auto& c : src->components()) {
            const ClassInfo* info = classOf(*c);
            if (!info) {
                log_.error("cannot copy unregistered component on " + src->path());
                continue;
            }
            Component* copy = dst->attach(info->create());
            copy->setEnabled(c->enabled());
            map.sorted.emplace_back(c.get(), copy);
            map.components.emplace_back(c.get(), copy);
        }
    }
    // By address, for the look-ups only: nothing is visited in this order.
    std::sort(map.sorted.begin(), map.sorted.end());
    for (auto& [src, dst] : map.components) {
        const ClassInfo* info = classOf(*src);
        for (const FieldInfo& f : info->fields) {
            if (!f.persistent) continue;
            FieldValue v = f.get(*src);
            remap(v, map.sorted);
            f.set(*dst, v);
        }
    }
    return root;
}

SceneObject* Runtime::instantiate(const Template& t, glm::vec3 position, glm::quat rotation, SceneObject* parent) {
    SceneObject* src = t.root.get();
    if (!src) return nullptr;
    SceneObject* copy = cloneTree(*src, nullptr);
    copy->setPosition(position);
    copy->setRotation(rotation);
    if (parent) copy->setParent(parent, true);
    wake(*copy);
    return copy;
}

void Runtime::destroy(SceneObject& object, float delay) {
    if (object.destroying()) return;
    if (delay > 0.0f) {
        const double at = time_.time + delay;
        for (auto& t : timedDestroys_)
            if (t.object.get() == &object) {
                t.at = std::min(t.at, at);
                return;
            }
        timedDestroys_.push_back({Ref<SceneObject>(&object), at});
        return;
    }
    markDestroying(object);
    destroyQueue_.emplace_back(&object);
}

void Runtime::destroy(Component& component) { componentDestroyQueue_.emplace_back(&component); }

void Runtime::dontDestroyOnLoad(SceneObject& object) {
    SceneObject* root = &object;
    while (root->parent()) root = root->parent();
    root->setPersistent(true);
}

bool Runtime::launchOption(const std::string& name) const {
    return std::find(options_.launchOptions.begin(), options_.launchOptions.end(), name) != options_.launchOptions.end();
}

Camera* Runtime::mainCamera() { return findMainCamera(); }

Camera* Runtime::findMainCamera() const {
    if (cameraCache_ && cameraRef_ && cameraCache_->isActiveAndEnabled()) return cameraCache_;
    cameraCache_ = nullptr;
    for (Camera* cam : cameras_)
        if (!gone(cam) && cam->isActiveAndEnabled()) {
            cameraCache_ = cam;
            cameraRef_ = cam;
            break;
        }
    return cameraCache_;
}

// --- waking -------------------------------------------------------------------

void Runtime::onAttached(Component& c) {
    const ClassInfo* info = Registry::instance().of(c);
    Access::lifecycle(c).type = info;
    Access::lifecycle(c).order = nextOrder_++;
    Access::lifecycle(c).priority = info ? info->priority : 0;
    Access::lifecycle(c).updates = !info || info->updates;
    Access::lifecycle(c).fixedUpdates = !info || info->fixedUpdates;
    if (building_ > 0) return;  // the builder wakes the whole tree once its fields are set
    if (c.object().activeInHierarchy()) awakeComponent(c);
}

void Runtime::onActivated(SceneObject& o) {
    if (building_ > 0) return;
    wake(o);
}

// The components not yet woken of a live object and its live children.
static void collectAsleep(SceneObject& o, std::vector<Component*>& out) {
    if (!o.activeSelf()) return;  // its subtree wakes when it is switched on
    for (auto& c : o.components())
        if (!Access::lifecycle(*c).awoken) out.push_back(c.get());
    for (auto* ch : o.children()) collectAsleep(*ch, out);
}

void Runtime::wake(const std::vector<SceneObject*>& roots) { wake(roots.data(), roots.size()); }

void Runtime::wake(SceneObject& root) {
    SceneObject* roots[1] = {&root};
    wake(roots, 1);
}

void Runtime::wake(SceneObject* const* roots, std::size_t count) {
    // A component's awake() may make objects, which wake within this call:
    // each depth has its own list, and every list keeps its room. Indexed,
    // not held: a deeper call may add a depth and move the lists.
    if (wakeDepth_ == wakeLists_.size()) wakeLists_.emplace_back();
    const std::size_t depth = wakeDepth_++;
    wakeLists_[depth].clear();
    for (std::size_t i = 0; i < count; ++i)
        if (roots[i] && roots[i]->activeInHierarchy()) collectAsleep(*roots[i], wakeLists_[depth]);
    std::sort(wakeLists_[depth].begin(), wakeLists_[depth].end(), runsBefore);
    for (std::size_t i = 0; i < wakeLists_[depth].size(); ++i) {
        Component* c = wakeLists_[depth][i];
        if (!Access::lifecycle(*c).awoken && !gone(c)) awakeComponent(*c);
    }
    wakeLists_[depth].clear();
    --wakeDepth_;
}

void Runtime::awakeComponent(Component& c) {
    Access::lifecycle(c).awoken = true;
    enlist(c);
    incoming_.push_back(&c);
    toStart_.push_back(&c);
    startsUnsorted_ = true;
    c.awake();
}

void Runtime::enlist(Component& c) {
    switch (Access::kind(c)) {
        case Kind::RigidBody: physics_->add(static_cast<RigidBody&>(c)); break;
        case Kind::BoxCollider: physics_->add(static_cast<BoxCollider&>(c)); break;
        case Kind::MeshRenderer: insertDrawn(drawables_.meshes, static_cast<const MeshRenderer*>(&c)); break;
        case Kind::ParticleEmitter: insertDrawn(drawables_.particles, static_cast<const ParticleEmitter*>(&c)); break;
        case Kind::TextLabel: insertDrawn(drawables_.labels, static_cast<const TextLabel*>(&c)); break;
        case Kind::Animator: insertDrawn(drawables_.animators, static_cast<const Animator*>(&c)); break;
        case Kind::Camera: {
            // From its waking, as the meshes it shows: a scene loads at the
            // end of a frame, and the picture drawn after it is the new scene's.
            auto* cam = static_cast<Camera*>(&c);
            cameras_.insert(std::upper_bound(cameras_.begin(), cameras_.end(), cam, runsBefore), cam);
            break;
        }
        case Kind::Plain: break;
    }
}

void Runtime::delist(Component& c) {
    if (!Access::lifecycle(c).awoken) return;  // never listed
    switch (Access::kind(c)) {
        case Kind::RigidBody: physics_->remove(static_cast<RigidBody&>(c)); break;
        case Kind::BoxCollider: physics_->remove(static_cast<BoxCollider&>(c)); break;
        case Kind::MeshRenderer: eraseDrawn(drawables_.meshes, static_cast<const MeshRenderer*>(&c)); break;
        case Kind::ParticleEmitter: eraseDrawn(drawables_.particles, static_cast<const ParticleEmitter*>(&c)); break;
        case Kind::TextLabel: eraseDrawn(drawables_.labels, static_cast<const TextLabel*>(&c)); break;
        case Kind::Animator: eraseDrawn(drawables_.animators, static_cast<const Animator*>(&c)); break;
        case Kind::Camera: unlist(cameras_, static_cast<Camera*>(&c)); break;
        case Kind::Plain: break;
    }
}

// --- timers -------------------------------------------------------------------

void Runtime::startRoutine(Component& owner, Routine routine) {
    // Runs to its first wait now, as a caller expects.
    routine.resume();
    if (routine.done()) return;
    RoutineEntry e{Ref<Component>(&owner), std::move(routine), 0.0, 0};
    e.resumeAt = time_.time + e.routine.promise().secondsLeft;
    e.resumeFrame = time_.frameCount + 1;
    newRoutines_.push_back(std::move(e));
}

void Runtime::invoke(Component& owner, float delay, std::function<void()> fn) {
    invokes_.push_back({Ref<Component>(&owner), time_.time + std::max(0.0f, delay), std::move(fn)});
}

}  // namespace zo::engine
