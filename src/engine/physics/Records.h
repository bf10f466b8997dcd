// Records.h - what the physics system keeps per component, and the lists that
// hold them in add order.
//
// Mapping:
//   - a non-kinematic RigidBody is one btRigidBody; its solid colliders (on its
//     object or on children) form its shape: the box itself when there is one
//     box without offset, a compound otherwise. A body whose colliders are all
//     triggers uses them as its shape without contact response.
//   - every other collider (no body, a kinematic body, or a trigger beside the
//     solid colliders of a dynamic body) is a kinematic Bullet object of its
//     own that follows its SceneObject's world transform. Those of a kinematic
//     body move with a velocity, so they carry what rests on them; the others
//     are teleported.
// Contacts are keyed by collider, not by Bullet object, so a collider that
// changes role (its body turns kinematic, its shape is rebuilt) keeps its pairs.
#pragma once

#include "platform/Physics.h"
#include "platform/Pool.h"

#include <btBulletDynamicsCommon.h>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace zo {

// The engine's side of a physics component: its link to the system holding
// it, a body's queued forces and the velocities the step writes back.
class PhysicsAccess {
public:
    static RigidBody::Pending takePending(RigidBody& b) { return b.takePending(); }
    static bool takeVelocityDirty(RigidBody& b) { return b.takeVelocityDirty(); }
    static void syncVelocity(RigidBody& b, glm::vec3 v, glm::vec3 w) { b.syncVelocity(v, w); }
    static PhysicsLink& link(RigidBody& b) { return b.physics_; }
    static PhysicsLink& link(BoxCollider& c) { return c.physics_; }
    static const PhysicsLink& link(const RigidBody& b) { return b.physics_; }
    static const PhysicsLink& link(const BoxCollider& c) { return c.physics_; }
};

}  // namespace zo

namespace zo::engine::physics {

inline btVector3 toBt(glm::vec3 v) { return {v.x, v.y, v.z}; }
inline btQuaternion toBt(glm::quat q) { return {q.x, q.y, q.z, q.w}; }
inline glm::vec3 toGlm(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline glm::quat toGlm(const btQuaternion& q) { return glm::quat(q.w(), q.x(), q.y(), q.z()); }

enum class Role : std::uint8_t {
    Out,   // not in the world (disabled, inactive)
    Part,  // in its dynamic body's shape
    Solo   // its own kinematic object
};

// What a Bullet object's user pointer names.
enum : int { kTagCollider = 1, kTagBody = 2 };

// An intrusive list in add order: appending and unlinking are O(1), and a
// pass visits the records in the order they came, as the results depend on it.
template <class T>
struct Linked {
    T* prev = nullptr;
    T* next = nullptr;
};

template <class T>
class RecordList {
public:
    RecordList() = default;
    RecordList(const RecordList&) = delete;
    RecordList& operator=(const RecordList&) = delete;
    ~RecordList() {
        while (head_) delete unlink(*head_);
    }

    T& append(std::unique_ptr<T> rec) {
        T* r = rec.release();
        r->link.prev = tail_;
        r->link.next = nullptr;
        (tail_ ? tail_->link.next : head_) = r;
        tail_ = r;
        ++size_;
        return *r;
    }
    // Takes the record out; the caller owns it again.
    std::unique_ptr<T> take(T& r) { return std::unique_ptr<T>(unlink(r)); }

    int size() const { return size_; }

    struct Iter {
        T* at;
        T& operator*() const { return *at; }
        Iter& operator++() { at = at->link.next; return *this; }
        bool operator!=(const Iter& o) const { return at != o.at; }
    };
    Iter begin() const { return {head_}; }
    Iter end() const { return {nullptr}; }

private:
    T* unlink(T& r) {
        (r.link.prev ? r.link.prev->link.next : head_) = r.link.next;
        (r.link.next ? r.link.next->link.prev : tail_) = r.link.prev;
        r.link = {};
        --size_;
        return &r;
    }
    T* head_ = nullptr;
    T* tail_ = nullptr;
    int size_ = 0;
};

struct BodyRec;
struct ColliderRec;

// Records and their lists come from the pool: adding a component takes no heap.
using ColliderList = std::vector<ColliderRec*, pool::Allocator<ColliderRec*>>;

struct ColliderRec : pool::Pooled {
    Linked<ColliderRec> link;
    BoxCollider* comp = nullptr;
    std::uint64_t seq = 0;
    Role role = Role::Out;
    bool live = false;
    bool moved = false;         // its object's transform changed since the last sync
    bool shapeChanged = false;  // half extents differ from those in Bullet
    BodyRec* owner = nullptr;     // the dynamic body whose member it is
    BodyRec* attached = nullptr;  // its registered body, dynamic or kinematic
    bool carry = false;           // solo of a kinematic body: moves with a velocity
    std::uint64_t version = ~0ull;

    // Applied values, to notice live changes.
    glm::vec3 size{0.0f}, center{0.0f}, scale{0.0f};
    bool trigger = false;
    float friction = -1.0f, bounciness = -1.0f;

    btVector3 half{0.5f, 0.5f, 0.5f};
    btTransform local = btTransform::getIdentity();  // in its owner's frame
    bool onOwnerObject = false;

    std::unique_ptr<btBoxShape> box;
    std::unique_ptr<btRigidBody> solo;
    bool soloInWorld = false;
    int soloGroup = 0;
    int pairs = 0;  // broadphase pairs of its solo object
    bool soloTrigger = false;

    // This step's touches, for the calm test (Riders.cpp).
    int solidTouches = 0;
    ColliderRec* touchedSolid = nullptr;
    bool touchedOther = false;  // something with a body, or a second solid
};

struct BodyRec : pool::Pooled {
    Linked<BodyRec> link;
    RigidBody* comp = nullptr;
    std::uint64_t seq = 0;
    bool active = false;
    bool kinematic = false;
    bool dirty = true;  // members or their shapes changed
    std::unique_ptr<btEmptyShape> empty;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> rb;  // declared last: goes before its shapes
    bool inWorld = false;
    bool built = false;
    bool direct = false;
    bool noResponse = false;
    ColliderList members;  // live colliders attached to it, by seq
    ColliderList parts;    // members in its shape; index = compound child
    ColliderList riders;   // colliders whose `attached` names it
    std::uint64_t version = ~0ull;      // transform version after our last write
    btVector3 lastOrigin{0, 0, 0};
    btQuaternion lastRotation{0, 0, 0, 1};
    btTransform start = btTransform::getIdentity();  // before this step, for the sweep
    btScalar minHalf = 0.0f;
    bool point = false;  // every box of its shape is a point
    bool asleep = false;  // asleep at the last write back
    int pairs = 0;  // broadphase pairs of its Bullet body

    // A calm rider (Riders.h): a kinematic Bullet object that the engine
    // moves along the static surface it rests on.
    bool calm = false;
    bool wake = false;  // turns dynamic at the next step
    int calmSteps = 0;  // steps in a row it passed the calm test
    ColliderRec* surface = nullptr;
    btVector3 calmVelocity{0, 0, 0};
    btScalar calmSpin = 0;  // its turning about the vertical, rad/s
    btTransform calmNext = btTransform::getIdentity();  // its place at the end of this step
    // Bullet's damping over a step, for the damping and step it was worked out for.
    btScalar dampedFor[3] = {-1, -1, -1};  // linear damping, angular damping, step
    btScalar damped[2] = {1, 1};           // what is left of the velocity and of the spin

    // Bullet's damping of it as a dynamic body: for the linear damping,
    // angular damping and step of stepDampedFor, what is left of the velocity and of the spin.
    btScalar stepDampedFor[3] = {-1, -1, -1};
    btScalar stepDamped[2] = {1, 1};

    float mass = -1.0f, drag = -1.0f, angularDrag = -1.0f;
    int useGravity = -1, freezeRotation = -1, continuous = -1, gyroscopic = -1;
};

// Two colliders touching, keyed by their add order.
struct Pair {
    std::uint64_t lo, hi;
    ColliderRec* a;  // the lower sequence number
    ColliderRec* b;
    bool trigger;
    bool operator<(const Pair& o) const { return lo != o.lo ? lo < o.lo : hi < o.hi; }
    bool operator==(const Pair& o) const { return lo == o.lo && hi == o.hi; }
};

// Inline: the broadphase, the dispatcher and the riders ask them for every
// pair at every step.
inline BodyRec* bodyOf(const btCollisionObject* o) {
    return o->getUserIndex() == kTagBody ? static_cast<BodyRec*>(o->getUserPointer()) : nullptr;
}
inline ColliderRec* soloOf(const btCollisionObject* o) {
    return o->getUserIndex() == kTagCollider ? static_cast<ColliderRec*>(o->getUserPointer()) : nullptr;
}
// The body a Bullet object stands for, its own or its collider's.
inline BodyRec* attachedOf(const btCollisionObject* o) {
    if (BodyRec* b = bodyOf(o)) return b;
    if (ColliderRec* c = soloOf(o)) return c->attached;
    return nullptr;
}
// The collider of a Bullet object hit at compound child `index`.
ColliderRec* colliderOf(const btCollisionObject* o, int index);
// The broadphase pairs a Bullet object of ours is in.
inline int& pairCount(const btCollisionObject* o) {
    if (BodyRec* b = bodyOf(o)) return b->pairs;
    return soloOf(o)->pairs;
}
// Whether every contact point of the object names the same collider.
inline bool single(const btCollisionObject* o) {
    const BodyRec* b = bodyOf(o);
    return !b || b->parts.size() <= 1;
}

// Points a collider at its registered body, keeping the body's rider list.
void attach(ColliderRec& c, BodyRec* body);

}  // namespace zo::engine::physics
