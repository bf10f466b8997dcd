/*
 * Sorts the bodies touching the belt into lists as contacts begin and end, then drives each list
 * along Dir in fixedUpdate. Contacts are recorded even while no run is in progress; only the
 * pushing waits for the run flag. The speed limits differ by list, and the stage's multiplier
 * enters through levelspeed.
 */
#include "core/Qx_belt.h"

#include "core/Zo_StageMove.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <string>

ZO_REGISTER(Qx_belt)
void Qx_belt::describe(zo::ClassBuilder<Qx_belt>& r) {
    r.state("bOn", &Qx_belt::bOn)
        .state("_Speed", &Qx_belt::_Speed)
        .field("Dir", &Qx_belt::Dir)
        .field("_force", &Qx_belt::_force)
        .state("_rigid", &Qx_belt::_rigid)
        .state("_rigidBall", &Qx_belt::_rigidBall)
        .state("_rigidSpike", &Qx_belt::_rigidSpike)
        .state("_rigidBig", &Qx_belt::_rigidBig)
        .field("DSpeedBall", &Qx_belt::DSpeedBall)
        .field("DSpeed", &Qx_belt::DSpeed)
        .field("DSpeedSpike", &Qx_belt::DSpeedSpike)
        .field("DSpeedBig", &Qx_belt::DSpeedBig)
        .state("levelspeed", &Qx_belt::levelspeed)
        .field("move", &Qx_belt::move)
        .field("start", &Qx_belt::start);
}

namespace {

using BodyList = std::vector<zo::Ref<zo::RigidBody>>;

// Drops destroyed bodies, then pushes each one slower than limit along dir.
void pushAll(BodyList& list, glm::vec3 dir, float limit, glm::vec3 push) {
    // The pruning has to come first, because the loop below calls through each reference without a
    // null check.
    list.erase(std::remove_if(list.begin(), list.end(), [](const zo::Ref<zo::RigidBody>& b) { return !b; }),
               list.end());
    for (auto& ref : list) {
        zo::RigidBody* body = ref.get();
        // The dot product is the speed along dir alone, so sideways motion doesn't count and a
        // body moving backwards is still pushed. The limit only gates the push and brakes nothing:
        // at limit 5, a body at 4.9 gets the full push and one at 5.2 is left alone.
        if (glm::dot(body->velocity(), dir) < limit) body->addForce(push, zo::ForceMode::Acceleration);
    }
}

void removeFirst(BodyList& list, zo::RigidBody* body) {
    auto it = std::find_if(list.begin(), list.end(), [body](const zo::Ref<zo::RigidBody>& b) { return b.get() == body; });
    // Takes out a single entry, so a body that began two contacts stays listed until both have
    // ended.
    if (it != list.end()) list.erase(it);
}

}  // namespace

void Qx_belt::awake() {
    bOn = false;
    levelspeed = 1.0f;
    // Room for a full belt (Fever mode's waves): a body landing takes no heap.
    for (auto* list : {&_rigid, &_rigidBall, &_rigidSpike, &_rigidBig}) list->reserve(256);
    // A zero direction stays zero rather than turning into NaNs.
    if (glm::length(Dir) > 0.0f) Dir = glm::normalize(Dir);
}

void Qx_belt::fixedUpdate() {
    if (!start || !start->bMoveStart) return;
    // Without a stage the multiplier stays at the 1 set in awake.
    if (move) levelspeed = move->Levelspeed;
    _Speed = bOn ? DSpeed : 0.0f;

    const glm::vec3 base = Dir * _force;
    // fabs makes the limit a magnitude, leaving the direction to Dir. For standard obstacles the
    // multiplier raises both limit and push: DSpeed 4 at levelspeed 1.1 pushes up to 4.4.
    pushAll(_rigid, Dir, std::fabs(DSpeed * levelspeed), base * levelspeed);
    // Balls ignore the multiplier altogether, while spikes and big obstacles below get a stronger
    // push toward an unscaled limit.
    pushAll(_rigidBall, Dir, std::fabs(DSpeedBall), base);
    pushAll(_rigidSpike, Dir, std::fabs(DSpeedSpike), base * levelspeed);
    pushAll(_rigidBig, Dir, std::fabs(DSpeedBig), base * levelspeed);
}

void Qx_belt::onCollisionEnter(zo::Collision& other) {
    // A static collider has no body to push.
    if (!other.object || !other.rigidbody) return;
    const std::string& tag = other.object->tag();
    zo::RigidBody* body = other.rigidbody;
    if (tag == "Defence") _rigid.emplace_back(body);
    if (tag == "superItem") _rigid.emplace_back(body);
    if (tag == "PlusItem") _rigid.emplace_back(body);
    if (tag == "Defenceball") _rigidBall.emplace_back(body);
    if (tag == "Defencespike") _rigidSpike.emplace_back(body);
    if (tag == "Defencebig") _rigidBig.emplace_back(body);
}

void Qx_belt::onCollisionExit(zo::Collision& other) {
    if (!other.object || !other.rigidbody) return;
    const std::string& tag = other.object->tag();
    zo::RigidBody* body = other.rigidbody;
    // The tag picks the list to search, so it must be the same as when the contact began, or the
    // entry is not found.
    if (tag == "Defence") removeFirst(_rigid, body);
    if (tag == "PlusItem") removeFirst(_rigid, body);
    if (tag == "superItem") removeFirst(_rigid, body);
    if (tag == "Defenceball") removeFirst(_rigidBall, body);
    if (tag == "Defencespike") removeFirst(_rigidSpike, body);
    if (tag == "Defencebig") removeFirst(_rigidBig, body);
}
