/*
 * Cycles one interstitial through request, load, show and close, with the ad service's events
 * driving each next step. Closing the ad requests a new one and reloads the active scene; a failed
 * load starts a timed wait that requests again once the device is reachable. Show requests made
 * before the ad is loaded are repeated by timer, counted in interstitialCount.
 */
#include "ads/Zo_Qx_GameControllerWithAdmob.h"

#include "platform/Device.h"
#include "platform/Scenes.h"
#include "platform/World.h"

ZO_REGISTER(Zo_Qx_GameControllerWithAdmob)
void Zo_Qx_GameControllerWithAdmob::describe(zo::ClassBuilder<Zo_Qx_GameControllerWithAdmob>& r) {
    r.state("interstitialCount", &Zo_Qx_GameControllerWithAdmob::interstitialCount)
        .state("bClose_interstitial", &Zo_Qx_GameControllerWithAdmob::bClose_interstitial)
        .entry("ShowInterstitial", &Zo_Qx_GameControllerWithAdmob::ShowInterstitial)
        .entry("DsetoyInter", &Zo_Qx_GameControllerWithAdmob::DsetoyInter);
}

namespace {
bool reachable(zo::World& w) { return w.device().reachability() != zo::Reachability::NotReachable; }
}  // namespace

void Zo_Qx_GameControllerWithAdmob::awake() { interstitialCount = 0; }

void Zo_Qx_GameControllerWithAdmob::start() {
    world().ads().initialize(world().ads().identifiers().appId);
    RequestInterstitial();
}

void Zo_Qx_GameControllerWithAdmob::RequestInterstitial() {
    // The previous interstitial is not destroyed here; dropping it silences it.
    interstitial = world().ads().createInterstitial(world().ads().identifiers().interstitialUnit);
    zo::AdRequest request;
    interstitial->loadAd(request, *this);
    interstitial->closed.subscribe(*this, [this] { HandleOnAdClosed(); });
    interstitial->failedToLoad.subscribe(*this, [this](const std::string& m) { HandleAdReload(m); });
}

// With kRetries 10, checks made at counts 0 to 9 each schedule another 0.1 s later; the eleventh
// finds 10 and gives up, about one second after the first.
void Zo_Qx_GameControllerWithAdmob::ShowInterstitial() {
    if (interstitial && interstitial->isLoaded()) {
        interstitial->show(*this);
        interstitialCount = 0;
    } else if (interstitialCount <= kRetries - 1) {
        invoke(kRetryDelay, [this] { ShowInterstitial(); });
        ++interstitialCount;
    } else {
        interstitialCount = 0;  // gave up: no ad this time
    }
}

// Destroys the ad but keeps the pointer, so hasInterstitial() stays true until a new request
// replaces it.
void Zo_Qx_GameControllerWithAdmob::DsetoyInter() {
    if (interstitial) interstitial->destroy();
}

// This is where the reload that Zo_AppEnd::AppReload leaves to the ad takes place.
void Zo_Qx_GameControllerWithAdmob::HandleOnAdClosed() {
    if (interstitial) interstitial->destroy();
    RequestInterstitial();
    world().scenes().load(world().scenes().activeSceneName());
}

void Zo_Qx_GameControllerWithAdmob::HandleAdReload(const std::string& /*message*/) {
    bClose_interstitial = true;
    _waitConnect();
}

void Zo_Qx_GameControllerWithAdmob::_waitConnect() { startRoutine(waitConnect()); }

// Waits before the first check, so a failed load is not repeated at once. The routine ends after
// one request; if that fails too, HandleAdReload starts a new one.
zo::Routine Zo_Qx_GameControllerWithAdmob::waitConnect() {
    while (true) {
        co_await zo::waitSeconds(kReconnectWait);
        if (reachable(world())) {
            RequestInterstitial();
            co_return;
        }
    }
}

void Zo_Qx_GameControllerWithAdmob::RequestBanner() {
    // The game shows no banner; this only ever prepared one.
    struct AdSize { int width, height; } size{250, 50};
    zo::AdRequest request;
    (void)size;
    (void)request;
}
