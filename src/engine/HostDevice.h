// HostDevice.h - the device as seen from a desktop (or a test).
#pragma once

#include "platform/Device.h"
#include "platform/Log.h"

#include <functional>
#include <optional>
#include <string>

namespace zo::engine {

struct HostDeviceOptions {
    std::optional<PlatformKind> platform;  // --platform; else what we were built for
    bool offline = false;                  // --offline: never reachable
};

// "android", "ios", "windows", "other" (case-insensitive); nullopt otherwise.
std::optional<PlatformKind> parsePlatform(const std::string& name);
const char* platformName(PlatformKind p);

class HostDevice final : public Device {
public:
    HostDevice(HostDeviceOptions options, Log* log);

    PlatformKind platform() const override { return platform_; }
    // A network interface other than loopback that is up; checked at most
    // once a second, since the game asks every frame.
    Reachability reachability() const override;
    void vibrate(std::int64_t milliseconds) override;

    // Tests and the ad simulation switch the network on and off.
    void setOffline(bool offline) { offline_ = offline; }
    bool offline() const { return offline_; }
    // The front end rumbles a gamepad and shakes the camera here.
    std::function<void(std::int64_t)> onVibrate;
    // What the game asked for, kept here rather than in the debug log.
    int vibrations() const { return vibrations_; }
    std::int64_t vibratedMilliseconds() const { return vibratedMs_; }

private:
    PlatformKind platform_;
    bool offline_;
    Log* log_;
    int vibrations_ = 0;
    std::int64_t vibratedMs_ = 0;
    mutable Reachability cached_ = Reachability::NotReachable;
    mutable double checkedAt_ = -1.0e9;
};

// The operating system's answer, uncached: a non-loopback interface that is up.
bool hostHasNetwork();

}  // namespace zo::engine
