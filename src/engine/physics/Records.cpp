// Records.cpp - finding records from Bullet objects.
#include "engine/physics/Records.h"

#include <algorithm>

namespace zo::engine::physics {

ColliderRec* colliderOf(const btCollisionObject* o, int index) {
    if (ColliderRec* c = soloOf(o)) return c;
    BodyRec* b = bodyOf(o);
    if (!b || b->parts.empty()) return nullptr;
    // A direct body's shape is its one box, not a compound, so the index is ignored; an index
    // outside parts, such as -1, also gives the first part.
    if (b->direct || index < 0 || index >= static_cast<int>(b->parts.size())) return b->parts.front();
    return b->parts[static_cast<std::size_t>(index)];
}

void attach(ColliderRec& c, BodyRec* body) {
    if (c.attached == body) return;
    if (c.attached) {
        auto& r = c.attached->riders;
        // Erasing end() is undefined, so c must be in this list whenever attached names the body.
        r.erase(std::find(r.begin(), r.end(), &c));
    }
    c.attached = body;
    if (body) body->riders.push_back(&c);
}

}  // namespace zo::engine::physics
