#include "ui/VibrateAnd.h"

#include "platform/Device.h"
#include "platform/World.h"

// The device belongs to the world (one per run, one per test), so it is asked
// for on every call rather than kept in a class-wide handle that could outlive it.
void VibrateAnd::Vibrate(zo::World& world, std::int64_t time) {
    world.device().vibrate(time);
}
