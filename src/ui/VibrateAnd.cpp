#include "ui/VibrateAnd.h"

#include "platform/Device.h"
#include "platform/Log.h"
#include "platform/World.h"

#include <string>

// The device belongs to the world (one per run, one per test), so it is asked
// for on every call rather than kept in a class-wide handle that could outlive it.
void VibrateAnd::Vibrate(zo::World& world, std::int64_t time) {
    world.log().debug("vibrate " + std::to_string(time));
    world.device().vibrate(time);
}
