// Device.h - what the game asks of the device it runs on.
#pragma once

#include <cstdint>

namespace zo {

enum class PlatformKind { Android, IPhone, WindowsPlayer, Other };

enum class Reachability { NotReachable, ViaCarrierDataNetwork, ViaLocalAreaNetwork };

class Device {
public:
    virtual ~Device() = default;
    virtual PlatformKind platform() const = 0;
    virtual Reachability reachability() const = 0;
    // One-shot vibration; a desktop rumbles a gamepad when one is there.
    virtual void vibrate(std::int64_t milliseconds) = 0;
};

}  // namespace zo
