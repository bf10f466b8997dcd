/*
 * Keeps an object's place in the hierarchy, its live flag and its transform. Only local values are
 * stored as truth; world values are worked out through the parent's kept matrices. Each transform
 * or parent change takes a fresh stamp from the world, and a kept value holds while the largest
 * stamp up the parents is the one it was made at. Changes of name, parent, activity and components
 * are reported to the world after the object's own state is updated.
 */
#include "platform/SceneObject.h"

#include "platform/Component.h"
#include "platform/World.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>

namespace zo {

std::uint64_t SceneObject::nextStamp() const { return ++world_->stamps_; }

// With a parent at stamp 7 and a child at 5, the child sees 7. If the child then moves and gets 9,
// its own kept values are stale while the parent's still hold at 7.
std::uint64_t SceneObject::stampUp() const {
    std::uint64_t s = 0;
    for (const SceneObject* o = this; o; o = o->parent_) s = std::max(s, o->stamp_);
    return s;
}

SceneObject::Frame& SceneObject::frame() const {
    if (!frame_) frame_ = std::make_unique<Frame>();
    return *frame_;
}

const glm::mat4& SceneObject::keptWorld() const {
    Frame& f = frame();
    if (const std::uint64_t at = stampUp(); at != f.worldAt) {
        f.world = parent_ ? parent_->keptWorld() * ownMatrix() : ownMatrix();
        f.worldAt = at;
    }
    return f.world;
}

const glm::mat4& SceneObject::keptInverse() const {
    Frame& f = frame();
    // The inverse has its own stamp because it is made only on request, which may come long after
    // the world matrix.
    if (const std::uint64_t at = stampUp(); at != f.inverseAt) {
        f.inverse = glm::inverse(keptWorld());
        f.inverseAt = at;
    }
    return f.inverse;
}

glm::quat SceneObject::keptRotation() const {
    Frame& f = frame();
    if (const std::uint64_t at = stampUp(); at != f.rotationAt) {
        f.rotation = parent_ ? parent_->keptRotation() * localRot_ : localRot_;
        f.rotationAt = at;
    }
    return f.rotation;
}

SceneObject::SceneObject(World& world, std::string name) : world_(&world), name_(std::move(name)) {}

// Defined here because destroying the component list needs the full Component type, which the
// header only declares.
SceneObject::~SceneObject() = default;

void SceneObject::setName(std::string name) {
    if (name == name_) return;
    std::string old = std::move(name_);
    name_ = std::move(name);
    world_->onRenamed(*this, old);
}

void SceneObject::refreshLive() {
    const bool live = active_ && (!parent_ || parent_->live_);
    // Children depend on this object only through live_, so an unchanged flag means nothing below
    // can change.
    if (live == live_) return;
    live_ = live;
    for (auto* c : children_) c->refreshLive();
}

void SceneObject::setActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    refreshLive();
    if (active && activeInHierarchy()) world_->onActivated(*this);
}

glm::mat4 SceneObject::ownMatrix() const {
    // Scale applies first, then rotation, then translation: with scale 2, no rotation and position
    // (1,0,0), the point (1,0,0) lands on (3,0,0).
    return glm::translate(glm::mat4(1.0f), localPos_) * glm::mat4_cast(localRot_) *
           glm::scale(glm::mat4(1.0f), localScale_);
}

glm::mat4 SceneObject::localToWorld() const { return parent_ ? parent_->keptWorld() * ownMatrix() : ownMatrix(); }

glm::vec3 SceneObject::position() const {
    if (!parent_) return localPos_;
    return glm::vec3(parent_->keptWorld() * glm::vec4(localPos_, 1.0f));
}

glm::quat SceneObject::rotation() const { return parent_ ? parent_->keptRotation() * localRot_ : localRot_; }

glm::vec3 SceneObject::lossyScale() const { return parent_ ? parent_->lossyScale() * localScale_ : localScale_; }

void SceneObject::setPosition(glm::vec3 world) {
    if (!parent_) {
        localPos_ = world;
    } else {
        localPos_ = glm::vec3(parent_->keptInverse() * glm::vec4(world, 1.0f));
    }
    touch();
}

void SceneObject::setRotation(glm::quat world) {
    localRot_ = parent_ ? glm::inverse(parent_->keptRotation()) * world : world;
    touch();
}

std::uint64_t SceneObject::transformVersion() const {
    std::uint64_t v = 0;
    for (const SceneObject* o = this; o; o = o->parent_) v += o->version_;
    return v;
}

void SceneObject::setParent(SceneObject* parent, bool keepWorld) {
    // Refusing itself and its own descendants keeps the hierarchy free of loops, which the walks
    // up the parents need in order to end.
    if (parent == parent_ || parent == this || (parent && (parent->world_ != world_ || parent->isDescendantOf(*this))))
        return;
    // Read before relinking, because these go through the old parent.
    const glm::vec3 wp = position();
    const glm::quat wr = rotation();
    const glm::vec3 ws = lossyScale();
    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    }
    const SceneObject* old = parent_;
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    refreshLive();
    world_->onReparented(*this, old);
    if (keepWorld) {
        setPosition(wp);
        setRotation(wr);
        const glm::vec3 ps = parent_ ? parent_->lossyScale() : glm::vec3(1.0f);
        // Scale is divided per axis: world scale 6 under a parent scale of 2 gives local 3. An
        // axis where the parent is 0 keeps the world value, avoiding a division by zero.
        localScale_ = glm::vec3(ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y,
                                ps.z != 0 ? ws.z / ps.z : ws.z);
    }
    // Needed even after the setters above: it covers the scale written directly, and the new
    // parent when keepWorld is false.
    touch();
    if (parent_ && activeInHierarchy()) world_->onActivated(*this);
}

SceneObject* SceneObject::findChild(const std::string& name) const {
    for (auto* c : children_)
        if (c->name_ == name) return c;
    return nullptr;
}

SceneObject* SceneObject::findPath(const std::string& path) const {
    const SceneObject* cur = this;
    std::size_t begin = 0;
    // For "Playercore/Body" the first pass takes characters 0 to 9 and the second starts at 11. A
    // name that is not found makes cur null and ends the walk.
    while (cur && begin <= path.size()) {
        std::size_t end = path.find('/', begin);
        if (end == std::string::npos) end = path.size();
        cur = cur->findChild(path.substr(begin, end - begin));
        if (end == path.size()) break;
        begin = end + 1;
    }
    return const_cast<SceneObject*>(cur);
}

std::string SceneObject::path() const {
    return parent_ ? parent_->path() + "/" + name_ : name_;
}

bool SceneObject::isDescendantOf(const SceneObject& ancestor) const {
    // Starts at the parent, so an object does not count as its own descendant.
    for (const SceneObject* o = parent_; o; o = o->parent_)
        if (o == &ancestor) return true;
    return false;
}

Component* SceneObject::attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    // The owner and the list entry are set before the world is told, so onAttached sees a
    // component already in place. c must not be null.
    raw->object_ = this;
    components_.push_back(std::move(c));
    world_->onAttached(*raw);
    return raw;
}

}  // namespace zo
