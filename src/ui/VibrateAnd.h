// VibrateAnd - the bridge to the device's one-shot vibration.
#pragma once

#include <cstdint>

namespace zo {
class World;
}

class VibrateAnd {
public:
    // Vibrates the device for time milliseconds and writes "vibrate <time>"
    // to the debug log.
    static void Vibrate(zo::World& world, std::int64_t time);
};
