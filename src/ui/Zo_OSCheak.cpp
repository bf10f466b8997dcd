/*
 * Turns the device's platform kind into the number nPlatform, once, in awake. Until then it is 0,
 * which is none of the four constants; a kind without its own case becomes kOther.
 */
#include "ui/Zo_OSCheak.h"

#include "core/Priorities.h"
#include "platform/Device.h"
#include "platform/World.h"

ZO_REGISTER(Zo_OSCheak)
void Zo_OSCheak::describe(zo::ClassBuilder<Zo_OSCheak>& r) {
    // First of all: the stage and the touch effect read nPlatform.
    r.state("nPlatform", &Zo_OSCheak::nPlatform).priority(priority::kPlatformCheck);
}

void Zo_OSCheak::awake() {
    switch (world().device().platform()) {
        case zo::PlatformKind::Android: nPlatform = kAndroid; break;
        case zo::PlatformKind::IPhone: nPlatform = kIPhone; break;
        case zo::PlatformKind::WindowsPlayer: nPlatform = kWindows; break;
        default: nPlatform = kOther; break;
    }
}
