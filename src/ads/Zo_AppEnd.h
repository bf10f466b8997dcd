// Zo_AppEnd - play again and quit. Every play-again request runs the
// interstitial countdown: one in six reloads (the 5th, 11th, 17th, ...)
// shows the interstitial first and reloads when it is closed.
#pragma once

#include "ads/Zo_Qx_GameControllerWithAdmob.h"
#include "platform/Component.h"
#include "platform/Registry.h"

class Zo_AppEnd : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_AppEnd>& r);

    static constexpr int kCountStart = 5;

    zo::Ref<Zo_Qx_GameControllerWithAdmob> ad;  // the interstitial controller of this scene
    // Reloads left until the next interstitial; lasts until the game is closed.
    // Per thread, like every class-wide value here: the play-test report runs
    // a game on each of several threads.
    static thread_local int InterstitialCountDown;

    void awake() override;

    void AppEnd();
    void AppReload();

    static int GetCount();
    static void SetCount();

private:
    // The game this countdown belongs to: a new world is a new start of the
    // game (tests run many in one process), a scene load is not.
    static thread_local const zo::World* world_;
    static thread_local double worldTime_;
};
