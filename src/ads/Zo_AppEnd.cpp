#include "ads/Zo_AppEnd.h"

#include "platform/Log.h"
#include "platform/Scenes.h"
#include "platform/Time.h"
#include "platform/World.h"

ZO_REGISTER(Zo_AppEnd)
void Zo_AppEnd::describe(zo::ClassBuilder<Zo_AppEnd>& r) {
    r.field("ad", &Zo_AppEnd::ad).entry("AppEnd", &Zo_AppEnd::AppEnd).entry("AppReload", &Zo_AppEnd::AppReload);
}

thread_local int Zo_AppEnd::InterstitialCountDown = Zo_AppEnd::kCountStart;
thread_local const zo::World* Zo_AppEnd::world_ = nullptr;
thread_local double Zo_AppEnd::worldTime_ = 0.0;

void Zo_AppEnd::awake() {
    // A world's clock only runs forward; an earlier time means a new world at the same address.
    if (&world() != world_ || time().time < worldTime_) InterstitialCountDown = kCountStart;
    world_ = &world();
    worldTime_ = time().time;
}

int Zo_AppEnd::GetCount() { return InterstitialCountDown; }

void Zo_AppEnd::SetCount() {
    if (InterstitialCountDown <= 0) InterstitialCountDown = kCountStart;
    else --InterstitialCountDown;
}

void Zo_AppEnd::AppEnd() { world().scenes().quit(); }

void Zo_AppEnd::AppReload() {
    log().debug(InterstitialCountDown);
    SetCount();
    if (GetCount() != 0) {
        if (ad) ad->DsetoyInter();
        world().scenes().load(world().scenes().activeSceneName());
    } else if (ad) {
        ad->ShowInterstitial();  // the reload follows when the ad is closed
    }
}
