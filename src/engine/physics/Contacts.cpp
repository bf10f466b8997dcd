// Contacts.cpp - the pairs that touch after a step, the triggers fast bodies
// crossed within it, and the events of what changed.
#include "engine/physics/Contacts.h"

#include <algorithm>

namespace zo::engine::physics {

// Wakes the bodies that touched c, so nothing sleeps in the air once c is
// gone. Solos rest on nothing; waking one for good would keep it and all
// it touches awake.
void wakeTouching(State& s, const ColliderRec& c) {
    for (const Pair& p : s.prev) {
        if (p.a != &c && p.b != &c) continue;
        ColliderRec* other = p.a == &c ? p.b : p.a;
        if (other->role == Role::Part && other->owner && other->owner->inWorld) other->owner->rb->activate(true);
    }
}

void forgetPairs(State& s, const ColliderRec& c) {
    s.prev.erase(std::remove_if(s.prev.begin(), s.prev.end(), [&](const Pair& p) { return p.a == &c || p.b == &c; }),
               s.prev.end());
}

namespace {

void addPair(State& s, ColliderRec* x, ColliderRec* y) {
    if (!x || !y || x == y) return;
    if (x->attached && x->attached == y->attached) return;
    if (x->seq > y->seq) std::swap(x, y);
    if (!s.cur.empty() && s.cur.back().a == x && s.cur.back().b == y) return;
    s.cur.push_back({x->seq, y->seq, x, y, x->trigger || y->trigger});
}

}  // namespace

void collectTouching(State& s) {
    s.cur.clear();
    const int n = s.dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        const btPersistentManifold* m = s.dispatcher.getManifoldByIndexInternal(i);
        if (m->getNumContacts() == 0 || s.world.isPredictive(m)) continue;
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        if (single(o0) && single(o1)) {
            // One collider a side: its points all name the same pair.
            addPair(s, colliderOf(o0, -1), colliderOf(o1, -1));
            continue;
        }
        for (int k = 0; k < m->getNumContacts(); ++k) {
            const btManifoldPoint& pt = m->getContactPoint(k);
            addPair(s, colliderOf(m->getBody0(), pt.m_index0), colliderOf(m->getBody1(), pt.m_index1));
        }
    }
    // A calm rider has no contact points with its surface, only the touch.
    for (BodyRec& b : s.bodies)
        if (b.calm && b.inWorld) addPair(s, b.parts.front(), b.surface);
}

// Bullet's continuous detection stops fast bodies at solids only; a body
// that crossed a trigger within one step is found by sweeping its boxes.
void sweepFastBodies(State& s) {
    for (BodyRec& b : s.bodies) {
        if (!b.inWorld || b.parts.empty() || b.point) continue;
        const btTransform& end = b.rb->getWorldTransform();
        if ((end.getOrigin() - b.start.getOrigin()).length() <= b.minHalf) continue;
        SweepCollector cb;
        cb.self = b.rb.get();
        cb.anyTarget = b.noResponse;
        cb.hits = &s.hits;
        for (ColliderRec* p : b.parts) {
            s.hits.clear();
            s.world.convexSweepTest(p->box.get(), b.start * p->local, end * p->local, cb);
            for (const SweepHit& h : s.hits) {
                ColliderRec* other = colliderOf(h.object, h.index);
                if (!other || other->attached == &b) continue;
                addPair(s, p, other);
            }
        }
    }
}

void report(State& s, std::vector<ContactEvent>& out) {
    std::sort(s.cur.begin(), s.cur.end());
    s.cur.erase(std::unique(s.cur.begin(), s.cur.end()), s.cur.end());
    std::size_t i = 0, j = 0;
    auto emit = [&out](ContactEvent::Kind kind, const Pair& p) {
        out.push_back(ContactEvent{kind, Ref<BoxCollider>(p.a->comp), Ref<BoxCollider>(p.b->comp)});
    };
    while (i < s.prev.size() || j < s.cur.size()) {
        if (j == s.cur.size() || (i < s.prev.size() && s.prev[i] < s.cur[j])) {
            if (!s.prev[i].trigger) emit(ContactEvent::CollisionExit, s.prev[i]);
            ++i;
        } else if (i == s.prev.size() || s.cur[j] < s.prev[i]) {
            emit(s.cur[j].trigger ? ContactEvent::TriggerEnter : ContactEvent::CollisionEnter, s.cur[j]);
            ++j;
        } else {
            // Still touching: the kind it started with stays.
            s.cur[j].trigger = s.prev[i].trigger;
            ++i;
            ++j;
        }
    }
    std::swap(s.prev, s.cur);
}

}  // namespace zo::engine::physics
