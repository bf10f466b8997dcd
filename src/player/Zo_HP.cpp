/*
 * Keeps the player's health, the super counter that leads to Fever mode, and the game-over
 * sequence. Trigger contacts leave their result in HP, nSuperMode and bDamage, and update() acts
 * on it later: it starts or ends Fever mode, runs the timers, redraws the life bar and, once HP is
 * 0 or less, stops the run. The shared flag start->bMoveStart gates the Fever part, so the counter
 * and the Fever clock wait while the run stands still. Other components read and change HP and the
 * flags directly, so their meaning must hold between updates.
 */
#include "player/Zo_HP.h"

#include "core/Priorities.h"
#include "hazards/Zo_DefenceMake.h"
#include "hazards/Zo_Qx_OwnNumber.h"
#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/Time.h"
#include "platform/World.h"

#include <algorithm>
#include <string>
#include <string_view>

ZO_REGISTER(Zo_HP)
void Zo_HP::describe(zo::ClassBuilder<Zo_HP>& r) {
    r.field("Life", &Zo_HP::Life)
        .state("HP", &Zo_HP::HP)
        .state("bDamage", &Zo_HP::bDamage)
        .field("timeOut", &Zo_HP::timeOut)
        .state("Nowtime", &Zo_HP::Nowtime)
        .field("start", &Zo_HP::start)
        .state("bGameOver", &Zo_HP::bGameOver)
        .field("p_point", &Zo_HP::p_point)
        .field("destoryPartical", &Zo_HP::destoryPartical)
        .field("GameOverView", &Zo_HP::GameOverView)
        .state("nSuperMode", &Zo_HP::nSuperMode)
        .field("SuperText", &Zo_HP::SuperText)
        .state("bSuperMode", &Zo_HP::bSuperMode)
        .state("bSuperModeFinish", &Zo_HP::bSuperModeFinish)
        .field("Effect", &Zo_HP::Effect)
        .state("supertime", &Zo_HP::supertime)
        .state("hitefffect", &Zo_HP::hitefffect)
        .state("effectTime", &Zo_HP::effectTime)
        .field("def", &Zo_HP::def)
        .field("bAbsResult", &Zo_HP::bAbsResult)
        .state("particlecount", &Zo_HP::particlecount)
        // Before the obstacles and the drop planner: each of them must see the
        // end of Fever mode before the planner lowers bSuperModeFinish.
        .priority(priority::kHealth);
}

namespace {

// A new kind of obstacle must be named here to cost health, and in Zo_H_Player::onTriggerEnter()
// to be knocked away.
bool isObstacleTag(const std::string& tag) {
    return tag == "Defence" || tag == "Defenceball" || tag == "Defencespike" || tag == "Defencebig";
}

// The pickup as a whole: the body's object when the collider sits on a child.
zo::SceneObject& itemObject(zo::BoxCollider& other) {
    if (zo::RigidBody* body = other.attachedRigidbody()) return body->object();
    return other.object();
}

}  // namespace

// HP 1 fills 0.33 of the bar, 2 fills 0.66 and 3 fills 0.99; the clamp keeps a negative HP at an
// empty bar.
void Zo_HP::showLife() {
    if (Life) Life->fillAmount = std::clamp(static_cast<float>(HP) * 0.33f, 0.0f, 1.0f);
}

void Zo_HP::awake() {
    particlecount = 0;
    bSuperModeFinish = false;
    supertime = 0.0f;
    bSuperMode = false;
    bDamage = false;
    // With 2 points the first hit leaves 1 and the run goes on; with 1 point the first hit brings
    // HP to 0 and update() ends the run.
    HP = bAbsResult ? 2 : 1;
    bGameOver = false;
    if (GameOverView) GameOverView->setActive(false);
    nSuperMode = 1;
    if (SuperText) SuperText->text = "1";
    showLife();  // the picture drawn before the first update shows it too
    // The emitter is found by object name, so renaming "HitEffect" in the scene leaves hitefffect
    // null and pickups work without the effect.
    zo::SceneObject* hit = world().find("HitEffect");
    hitefffect = hit ? hit->getComponent<zo::ParticleEmitter>() : nullptr;
    if (hitefffect) hitefffect->stop();
}

void Zo_HP::update() {
    const float dt = time().deltaTime;

    // The partial time of an effect that ended by itself counts toward the next.
    if (hitefffect && hitefffect->isPlaying()) {
        // A pickup taken while the effect plays does not reset effectTime, so the 0.5 seconds
        // still count from the earlier one.
        effectTime += dt;
        if (effectTime >= kEffectSeconds) {
            hitefffect->stop();
            effectTime = 0.0f;
        }
    }

    // Written before the Fever part, so that "Fever!" can replace the number within the same
    // update.
    if (SuperText) SuperText->text = std::to_string(nSuperMode);

    if (start && start->bMoveStart) {
        if (bSuperMode) {
            // Held at 0 throughout Fever mode: a superItem touched meanwhile sets 10, and this
            // clears it before the counter is checked again, so Fever mode is not prolonged.
            nSuperMode = 0;
            if (def) def->RandomPointDropSuper();
            if (Effect) Effect->play();
            if (SuperText) SuperText->text = "Fever!";
            supertime += dt;
            if (supertime >= kSuperSeconds) {
                supertime = 0.0f;
                log().debug(std::string_view("Finish"));  // a bare literal would pick debug(bool)
                bSuperMode = false;
                if (Effect) Effect->stop();
                if (SuperText) SuperText->text = "0";
                bSuperModeFinish = true;
                nSuperMode = 0;
                const int defType = random().range(0, 9);  // drawn even without a planner: replays
                if (def) def->RandomPointDrop(defType);
            }
        } else {
            // Fever mode switched on here does its first work in the next update(), but trigger
            // contacts in between already see bSuperMode as true.
            bSuperMode = SuperModeCheak(nSuperMode, bSuperMode);
        }
    }

    // The cool-down runs on frame time, also while the run is stopped.
    if (bDamage) {
        Nowtime += dt;
        if (Nowtime >= timeOut) {
            Nowtime = 0.0f;
            bDamage = false;
        }
    }

    showLife();

    if (HP > 0) {
        bGameOver = false;
        if (destoryPartical) destoryPartical->stop();
        return;
    }

    bGameOver = true;
    // particlecount passes through 0 to 5 here, so the first six updates without health make a
    // burst and later ones skip the block. It is reset in awake() and not when HP recovers.
    if (particlecount <= kBursts - 1) {
        if (destoryPartical) {
            if (p_point) {
                const zo::Template burst{zo::Ref<zo::SceneObject>(&destoryPartical->object())};
                zo::SceneObject* copy = world().instantiate(burst, p_point->position(), glm::quat(1, 0, 0, 0));
                // A copy does not inherit the original's playing state: each burst plays on its own.
                if (auto* e = copy ? copy->getComponent<zo::ParticleEmitter>() : nullptr) e->play();
            }
            destoryPartical->play();
        }
        ++particlecount;
    }
    // Repeated in each update without health, so a bMoveStart raised elsewhere is lowered again
    // until HP is above 0.
    if (start) start->bMoveStart = false;
    if (GameOverView) GameOverView->setActive(true);
}

void Zo_HP::onTriggerEnter(zo::BoxCollider& other) {
    const std::string& tag = other.object().tag();

    if (!bSuperMode) {
        // bDamage is set by the first contact, so a second obstacle touched before timeOut has
        // passed costs no further point.
        if (isObstacleTag(tag) && !bDamage) {
            bDamage = true;
            HP -= 1;
        }
        if (tag == "PlusItem") {
            log().debug(std::string_view("hit"));
            log().debug(other.object().name());
            if (hitefffect) hitefffect->play();
            zo::SceneObject& item = itemObject(other);
            // The number may sit on the body's object or on the touched child, so both are asked.
            // An item without one is still removed, but adds nothing.
            const auto* number = item.getComponent<Zo_Qx_OwnNumber>();
            if (!number) number = other.object().getComponent<Zo_Qx_OwnNumber>();
            if (number) nSuperMode += number->nThisnumber;
            world().destroy(item);
        }
    }

    if (tag == "superItem") {
        if (hitefffect) hitefffect->play();
        // Ten passes SuperModeCheak(), so the next update() of a moving run starts Fever mode
        // whatever the count was before.
        nSuperMode = 10;
        world().destroy(itemObject(other));
    }
}

// Zero is excluded because the counter rests at 0 when Fever mode ends and would start it again at
// once. A pickup that takes the counter from 9 to 11 skips ten, and the next multiple upwards is
// 20.
bool Zo_HP::SuperModeCheak(int num, bool /*bSuperMode*/) { return num != 0 && num % 10 == 0; }
