// VibrateAnd - the bridge to the device's one-shot vibration.
#pragma once

#include <cstdint>

namespace zo {
class World;
}

class VibrateAnd {
public:
    // Vibrates the device for time milliseconds; the device keeps count, the
    // debug log stays the game's own.
    static void Vibrate(zo::World& world, std::int64_t time);
};
