/*
 * Tells the game what device it is on, whether a network is reachable, and takes its vibration
 * requests. The platform is settled once at construction, from the option or else the build
 * target. A reachability query passes the offline switch, then a one-second cache, and only then
 * asks the browser or the system's interface list. Vibration is tallied and handed to the
 * onVibrate hook when one is set.
 */
#include "engine/HostDevice.h"

#include <algorithm>
#include <chrono>
#include <cctype>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#include <ifaddrs.h>
#include <net/if.h>
#endif

namespace zo::engine {

std::optional<PlatformKind> parsePlatform(const std::string& name) {
    std::string n = name;
    // The unsigned char parameter matters: std::tolower is undefined for negative char values.
    std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (n == "android") return PlatformKind::Android;
    if (n == "ios" || n == "iphone") return PlatformKind::IPhone;
    if (n == "windows") return PlatformKind::WindowsPlayer;
    if (n == "other" || n == "linux") return PlatformKind::Other;
    return std::nullopt;
}

const char* platformName(PlatformKind p) {
    switch (p) {
        case PlatformKind::Android: return "android";
        case PlatformKind::IPhone: return "ios";
        case PlatformKind::WindowsPlayer: return "windows";
        case PlatformKind::Other: return "other";
    }
    return "other";
}

namespace {
PlatformKind builtFor() {
#if defined(__ANDROID__)
    return PlatformKind::Android;
#elif defined(_WIN32)
    return PlatformKind::WindowsPlayer;
#else
    return PlatformKind::Other;
#endif
}
double nowSeconds() {
    using namespace std::chrono;
    // A steady clock keeps the cache's age right when the system time is changed.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

#ifdef __EMSCRIPTEN__
// A browser knows whether it is online; node (the headless build) is taken to be.
EM_JS(int, zo_browser_online, (), { return typeof navigator === 'undefined' || navigator.onLine ? 1 : 0; });
bool hostHasNetwork() { return zo_browser_online() != 0; }
#else
bool hostHasNetwork() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool up = false;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        // getifaddrs may list an interface without an address; such an entry does not count.
        if (!a->ifa_addr) continue;
        const unsigned flags = a->ifa_flags;
        if ((flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK)) {
            up = true;
            break;
        }
    }
    freeifaddrs(list);
    return up;
}
#endif

HostDevice::HostDevice(HostDeviceOptions options, Log* log)
    : platform_(options.platform.value_or(builtFor())), offline_(options.offline), log_(log) {}

Reachability HostDevice::reachability() const {
    // Tested before the cache, so setOffline() takes effect at once.
    if (offline_) return Reachability::NotReachable;
    const double now = nowSeconds();
    // The far negative start value makes the first call check. After a check at 10.0, a call at
    // 10.5 reuses the answer and one at 11.0 asks again.
    if (now - checkedAt_ >= 1.0) {
        checkedAt_ = now;
        cached_ = hostHasNetwork() ? Reachability::ViaLocalAreaNetwork : Reachability::NotReachable;
    }
    return cached_;
}

void HostDevice::vibrate(std::int64_t milliseconds) {
    ++vibrations_;
    // Zero or negative lengths add no time, yet still count as a request and reach the hook.
    if (milliseconds > 0) vibratedMs_ += milliseconds;
    if (onVibrate) onVibrate(milliseconds);
}

}  // namespace zo::engine
