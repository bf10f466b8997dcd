// Ads.h - the two ad services the game talks to.
//
// AdService: interstitials per ad unit and one shared rewarded-video object.
// PlacementAds: rewarded videos shown by placement name with a result callback.
//
// Every event arrives on the main thread, inside a frame (step 5, with the
// timers), once, and only to the listener that asked for it: a load's
// failure goes to whoever requested that load, the events of a shown ad to
// whoever showed it. A listener is a component (any Object); once it is
// destroyed it hears nothing more. Subscribing again with the same listener
// replaces its earlier handler, so a repeated request never doubles events.
#pragma once

#include "platform/Ref.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zo::engine {
struct Access;
}

namespace zo {

// A request with no options (targeting, keywords) - the game never sets any.
struct AdRequest {};

// The game's identifiers, read from the ad configuration, never from code.
struct AdIdentifiers {
    std::string appId;               // the game's application identifier
    std::string interstitialUnit;    // its interstitial ad unit
    std::string rewardedUnit;        // its rewarded ad unit (the continue)
    std::string secondAppId;         // the start bonus's application identifier
    std::string secondRewardedUnit;  // the start bonus's rewarded ad unit
    std::string placement = "rewardedVideo";  // the second service's rewarded placement
};

struct AdReward {
    double amount = 0.0;
    std::string type;
};

// One event with per-listener handlers.
template <class... Args>
class AdEvent {
public:
    using Handler = std::function<void(Args...)>;

    // Subscribes listener; a second subscription of the same listener replaces the first.
    void subscribe(Object& listener, Handler handler) {
        for (auto& s : subs_)
            if (s.listener.get() == &listener) {
                s.handler = std::move(handler);
                return;
            }
        prune();
        subs_.push_back({Ref<Object>(&listener), std::move(handler)});
    }
    void unsubscribe(const Object& listener) {
        for (auto& s : subs_)
            if (s.listener.get() == &listener) s.handler = nullptr;
        prune();
    }
    bool subscribed(const Object& listener) const {
        for (auto& s : subs_)
            if (s.listener.get() == &listener && s.handler) return true;
        return false;
    }
    std::size_t listeners() const {
        std::size_t n = 0;
        for (auto& s : subs_) n += s.listener && s.handler ? 1 : 0;
        return n;
    }

private:
    // The ad network raises events (through engine::Access); listeners only hear them.
    friend struct engine::Access;
    // Calls the handler of that listener, if it is alive and subscribed.
    // Returns false when nobody heard it.
    template <class... A>
    bool deliver(const Object* listener, A&&... args) {
        if (!listener) return false;
        for (auto& s : subs_)
            if (s.listener.get() == listener && s.handler) {
                Handler h = s.handler;  // the handler may resubscribe while it runs
                h(std::forward<A>(args)...);
                return true;
            }
        return false;
    }

    struct Sub {
        Ref<Object> listener;
        Handler handler;
    };
    void prune() {
        std::erase_if(subs_, [](const Sub& s) { return !s.listener || !s.handler; });
    }
    std::vector<Sub> subs_;
};

// An interstitial for one ad unit. Destroyed ones never load, show or report.
class InterstitialAd {
public:
    virtual ~InterstitialAd() = default;
    // Starts a load; the result comes in a later frame (loaded, or failedToLoad).
    virtual void loadAd(const AdRequest& request, Object& requester) = 0;
    virtual bool isLoaded() const = 0;
    // Full-screen; closed comes when the player closes it. No effect unless loaded.
    virtual void show(Object& requester) = 0;
    virtual void destroy() = 0;
    virtual bool destroyed() const = 0;
    virtual const std::string& adUnit() const = 0;

    AdEvent<> closed;
    AdEvent<const std::string&> failedToLoad;  // the network's message
};

// The one rewarded-video object the ad service shares among all its users.
class RewardedVideo {
public:
    virtual ~RewardedVideo() = default;
    // A load while one is already running or loaded keeps that one; the
    // result then goes to the latest requester.
    virtual void loadAd(const AdRequest& request, const std::string& adUnit, Object& requester) = 0;
    virtual bool isLoaded() const = 0;
    // No effect unless loaded.
    virtual void show(Object& requester) = 0;

    AdEvent<> closed;
    AdEvent<const AdReward&> rewarded;
    AdEvent<> leftApplication;
    AdEvent<const std::string&> failedToLoad;
};

class AdService {
public:
    virtual ~AdService() = default;
    // Loads made before the service is initialised fail.
    virtual void initialize(const std::string& appId) = 0;
    // A new interstitial for the ad unit; it lives while someone holds it.
    virtual std::shared_ptr<InterstitialAd> createInterstitial(const std::string& adUnit) = 0;
    virtual RewardedVideo& rewardedVideo() = 0;
    virtual const AdIdentifiers& identifiers() const = 0;
};

// --- the second service: placements -----------------------------------------

enum class ShowResult { Failed, Skipped, Finished };

inline const char* showResultName(ShowResult r) {
    switch (r) {
        case ShowResult::Failed: return "Failed";
        case ShowResult::Skipped: return "Skipped";
        case ShowResult::Finished: return "Finished";
    }
    return "Failed";
}

struct ShowOptions {
    Object* listener = nullptr;  // who hears the result: nobody once it is destroyed, or without one
    std::function<void(ShowResult)> resultCallback;
};

class PlacementAds {
public:
    virtual ~PlacementAds() = default;
    // The service loads its placements by itself; true once one is ready.
    virtual bool isReady(const std::string& placement) const = 0;
    // Shows the placement; an unready one reports Failed in a later frame.
    virtual void show(const std::string& placement, const ShowOptions& options) = 0;
};

}  // namespace zo
