// Zo_HP - health, game over and Fever mode of the player ("Playercore").
// Owns HP, bGameOver, nSuperMode, bSuperMode and bSuperModeFinish, which the
// stage, the drop planner and every obstacle read.
#pragma once

#include "core/Zo_StartButton.h"
#include "platform/Physics.h"
#include "platform/Ui.h"
#include "platform/Visuals.h"

class Zo_DefenceMake;

class Zo_HP : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_HP>& r);

    static constexpr float kSuperSeconds = 15.0f;  // length of Fever mode in running time
    static constexpr float kEffectSeconds = 0.5f;  // how long the pickup effect plays
    static constexpr int kBursts = 6;              // game-over bursts per scene

    zo::Ref<zo::UiImage> Life;   // life bar: fill amount = HP x 0.33
    int HP = 1;                  // health points

private:
    bool bDamage = false;        // damage cool-down running: obstacles do no damage

public:
    float timeOut = 1.0f;        // length of the damage cool-down, seconds

private:
    float Nowtime = 0.0f;        // seconds into the cool-down

public:
    zo::Ref<Zo_StartButton> start;
    bool bGameOver = false;      // true in every frame in which HP <= 0
    zo::Ref<zo::SceneObject> p_point;                 // where the game-over bursts appear
    zo::Ref<zo::ParticleEmitter> destoryPartical;     // game-over burst, also the burst template
    zo::Ref<zo::SceneObject> GameOverView;
    int nSuperMode = 1;          // the super counter
    zo::Ref<zo::TextLabel> SuperText;
    bool bSuperMode = false;     // Fever mode is on
    bool bSuperModeFinish = false;  // raised when Fever mode ends; the drop step lowers it
    zo::Ref<zo::ParticleEmitter> Effect;  // Fever effect

private:
    float supertime = 0.0f;      // seconds of Fever mode so far

public:
    zo::Ref<zo::ParticleEmitter> hitefffect;  // pickup effect, the emitter of "HitEffect"

private:
    float effectTime = 0.0f;     // how long the pickup effect has played

public:
    zo::Ref<Zo_DefenceMake> def;  // the drop planner
    bool bAbsResult = false;      // start with 2 health points instead of 1

private:
    int particlecount = 0;        // game-over bursts created in this scene

    void showLife();              // the life bar from HP

public:
    void awake() override;
    void update() override;
    void onTriggerEnter(zo::BoxCollider& other) override;

    // True when num is a non-zero multiple of ten (negative ones too).
    bool SuperModeCheak(int num, bool /*bSuperMode*/);
};
