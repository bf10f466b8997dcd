/*
 * Forwards a component's shortcuts to the world of its object. They need a bound object, because
 * world() follows object_ without a check.
 */
#include "platform/Component.h"

#include "platform/Registry.h"
#include "platform/World.h"

namespace zo {

const std::string& Component::typeName() const {
    // Static, because the returned reference must outlive the call when no registry entry is
    // found.
    static const std::string unknown = "?";
    const ClassInfo* info = Registry::instance().of(*this);
    return info ? info->name : unknown;
}

const Time& Component::time() const { return world().time(); }
Random& Component::random() const { return world().random(); }
Log& Component::log() const { return world().log(); }
const Input& Component::input() const { return world().input(); }

void Component::startRoutine(Routine routine) { world().startRoutine(*this, std::move(routine)); }

void Component::invoke(float delay, std::function<void()> fn) { world().invoke(*this, delay, std::move(fn)); }

}  // namespace zo
