// Records.cpp - finding records from Bullet objects.
#include "engine/physics/Records.h"

#include <algorithm>

namespace zo::engine::physics {

BodyRec* bodyOf(const btCollisionObject* o) {
    return o->getUserIndex() == kTagBody ? static_cast<BodyRec*>(o->getUserPointer()) : nullptr;
}

ColliderRec* soloOf(const btCollisionObject* o) {
    return o->getUserIndex() == kTagCollider ? static_cast<ColliderRec*>(o->getUserPointer()) : nullptr;
}

BodyRec* attachedOf(const btCollisionObject* o) {
    if (BodyRec* b = bodyOf(o)) return b;
    if (ColliderRec* c = soloOf(o)) return c->attached;
    return nullptr;
}

ColliderRec* colliderOf(const btCollisionObject* o, int index) {
    if (ColliderRec* c = soloOf(o)) return c;
    BodyRec* b = bodyOf(o);
    if (!b || b->parts.empty()) return nullptr;
    if (b->direct || index < 0 || index >= static_cast<int>(b->parts.size())) return b->parts.front();
    return b->parts[static_cast<std::size_t>(index)];
}

int& pairCount(const btCollisionObject* o) {
    if (BodyRec* b = bodyOf(o)) return b->pairs;
    return soloOf(o)->pairs;
}

bool single(const btCollisionObject* o) {
    const BodyRec* b = bodyOf(o);
    return !b || b->parts.size() <= 1;
}

void attach(ColliderRec& c, BodyRec* body) {
    if (c.attached == body) return;
    if (c.attached) {
        auto& r = c.attached->riders;
        r.erase(std::find(r.begin(), r.end(), &c));
    }
    c.attached = body;
    if (body) body->riders.push_back(&c);
}

}  // namespace zo::engine::physics
