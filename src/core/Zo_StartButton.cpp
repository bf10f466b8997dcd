/*
 * Owns the run flag that the other components poll to decide whether to act. It begins false, is
 * flipped by PlayOrStop and is cleared directly by Zo_Qx_GameControll::Pause. Apart from that,
 * update matches the continue button to the network state on every frame.
 */
#include "core/Zo_StartButton.h"

#include "core/Priorities.h"
#include "platform/Device.h"
#include "platform/World.h"

ZO_REGISTER(Zo_StartButton)
void Zo_StartButton::describe(zo::ClassBuilder<Zo_StartButton>& r) {
    r.state("bMoveStart", &Zo_StartButton::bMoveStart)
        .field("StartButton", &Zo_StartButton::StartButton)
        .state("ButtonImage", &Zo_StartButton::ButtonImage)
        .field("ButtonSprite", &Zo_StartButton::ButtonSprite)
        .field("continueButton", &Zo_StartButton::continueButton)
        .entry("PlayOrStop", &Zo_StartButton::PlayOrStop)
        .entry("PlayOrStopQx", &Zo_StartButton::PlayOrStopQx)
        .entry("ChangeButtonImage", &Zo_StartButton::ChangeButtonImage)
        .priority(priority::kStartButton);
}

void Zo_StartButton::awake() {
    bMoveStart = false;
    ButtonImage = StartButton ? StartButton->object().getComponent<zo::UiImage>() : nullptr;
}

void Zo_StartButton::update() {
    if (!continueButton) return;
    const zo::Reachability net = world().device().reachability();
    // Any reachability other than these two disables the button.
    continueButton->setEnabled(net == zo::Reachability::ViaCarrierDataNetwork ||
                               net == zo::Reachability::ViaLocalAreaNetwork);
}

void Zo_StartButton::PlayOrStop() { bMoveStart = !bMoveStart; }

void Zo_StartButton::PlayOrStopQx() { PlayOrStop(); }

// Flipping the flag leaves the image alone, so this has to be called after PlayOrStop to show the
// new state.
void Zo_StartButton::ChangeButtonImage() {
    // Both sprites must be present, since either index may be read next.
    if (!ButtonImage || ButtonSprite.size() < 2) return;
    ButtonImage->sprite = bMoveStart ? ButtonSprite[0] : ButtonSprite[1];
}
