/*
 * Slides the player sideways while a button is held and answers what its trigger box touches. The
 * button entries set two flags; while the run moves, update() turns them into steps of tpos, keeps
 * x within the bounds and writes the result to ThisObj. onTriggerEnter() passes pickups on to hp,
 * score and move and pushes obstacles away. Fever mode is read from hp in both places: it sizes
 * the box and decides whether a "Defence" obstacle is knocked away for points.
 */
#include "player/Zo_H_Player.h"

#include "core/Zo_CountScore.h"
#include "core/Zo_Qx_ScoreView.h"
#include "core/Zo_StageMove.h"
#include "platform/Random.h"
#include "player/Zo_HP.h"

#include <algorithm>
#include <string>

ZO_REGISTER(Zo_H_Player)
void Zo_H_Player::describe(zo::ClassBuilder<Zo_H_Player>& r) {
    r.field("MovingObj", &Zo_H_Player::MovingObj)
        .state("nNowPos", &Zo_H_Player::nNowPos)
        .field("ToMovePos", &Zo_H_Player::ToMovePos)
        .state("NowTime", &Zo_H_Player::NowTime)
        .field("start", &Zo_H_Player::start)
        .field("slideEffect", &Zo_H_Player::slideEffect)
        .field("move", &Zo_H_Player::move)
        .field("OKEffect", &Zo_H_Player::OKEffect)
        .field("hp", &Zo_H_Player::hp)
        .field("score", &Zo_H_Player::score)
        .state("bPushLeft", &Zo_H_Player::bPushLeft)
        .state("bPushRight", &Zo_H_Player::bPushRight)
        .field("scoreview", &Zo_H_Player::scoreview)
        .field("speed", &Zo_H_Player::speed)
        .state("tpos", &Zo_H_Player::tpos)
        .state("startSize", &Zo_H_Player::startSize)
        .field("ThisObj", &Zo_H_Player::ThisObj)
        .entry("PDownLeft", &Zo_H_Player::PDownLeft)
        .entry("PUpLeft", &Zo_H_Player::PUpLeft)
        .entry("PDownRight", &Zo_H_Player::PDownRight)
        .entry("PUpRight", &Zo_H_Player::PUpRight);
}

namespace {

const glm::vec3 kFeverBox{20.0f, 1.0f, 10.0f};
const glm::vec3 kPush{0.0f, 0.0f, 500.0f};

// An obstacle without a rigid body stays where it is.
void push(zo::BoxCollider& other, glm::vec3 force) {
    if (zo::RigidBody* body = other.attachedRigidbody()) body->addForce(force, zo::ForceMode::Force);
}

}  // namespace

void Zo_H_Player::awake() {
    // Read before update() first writes the box, since this is the size it returns to when Fever
    // mode ends.
    if (auto* box = getComponent<zo::BoxCollider>()) startSize = box->size;
    initObj();
    // Read after initObj(): if ThisObj is the same object as MovingObj, sliding must begin at the
    // way-point it was just moved to.
    if (ThisObj) tpos = ThisObj->position();
}

void Zo_H_Player::update() {
    // The trigger box follows Fever mode even while the run is stopped.
    if (auto* box = getComponent<zo::BoxCollider>()) box->size = hp && hp->bSuperMode ? kFeverBox : startSize;

    // The button flags keep changing while the run is stopped, so a button already held when it
    // starts slides the player in the first moving frame.
    if (!start || !start->bMoveStart) return;

    // Fixed steps per frame; left first, so holding both only moves at a bound.
    if (bPushLeft) {
        if (auto* fx = at(slideEffect, 1)) fx->play();
        // At speed 1 a step is 0.5, so the way from x = 0 to -6.5 takes 13 frames. The step starts
        // from tpos and not from the object's present place, so a position set elsewhere is
        // overwritten.
        tpos.x = std::max(tpos.x - speed * 0.5f, kLeftBound);
        if (ThisObj) ThisObj->setPosition(tpos);
    } else if (auto* fx = at(slideEffect, 1)) {
        fx->stop();
    }

    if (bPushRight) {
        if (auto* fx = at(slideEffect, 0)) fx->play();
        // With both buttons held at x = -6.5, the left step is clamped away and this one gives
        // -6.0; the next frame goes back to -6.5 and again to -6.0.
        tpos.x = std::min(tpos.x + speed * 0.5f, kRightBound);
        if (ThisObj) ThisObj->setPosition(tpos);
    } else if (auto* fx = at(slideEffect, 0)) {
        fx->stop();
    }
}

void Zo_H_Player::onTriggerEnter(zo::BoxCollider& other) {
    const std::string& tag = other.object().tag();

    if (tag == "OK" && OKEffect) OKEffect->play();
    // The speed is set and not added to, so several boosts do not build up.
    if (tag == "Boost" && move) move->speed = -0.4f;
    if (tag == "HPItem" && hp) {
        hp->HP += 1;
        // A pickup at 3 points gives 4 for a moment and is cut back to 3, which fills 0.99 of the
        // life bar.
        if (hp->HP >= 3) hp->HP = 3;
    }
    if (score) {
        if (tag == "ScoreItem1000") score->NowTime += 1000.0f;
        if (tag == "ScoreItem10000") score->NowTime += 10000.0f;
        if (tag == "ScoreItem5000") score->NowTime += 5000.0f;
        if (tag == "minusScoreItem1000") score->NowTime -= 1000.0f;
        if (tag == "minusScoreItem5000") score->NowTime -= 5000.0f;
    }

    if (tag == "Defence" && hp && hp->bSuperMode) {
        // Drawn in this order: x, y, z.
        const float x = random().range(-1.0f, 1.0f);
        // Separate statements fix the order. As arguments of one call the draws could be evaluated
        // in another sequence, and the same random numbers would give a different push.
        const float y = random().range(0.5f, 1.0f);
        const float z = random().range(4.0f, 5.0f);
        // The force comes to -100 to 100 in x, 50 to 100 in y and 400 to 500 in z.
        push(other, glm::vec3(x, y, z) * 100.0f);
        if (score) score->NowTime += 1.0f;
        if (scoreview) scoreview->makeScore(1);
    }

    // These three are pushed with or without Fever mode, straight along z and without points.
    if (tag == "Defenceball" || tag == "Defencespike" || tag == "Defencebig") push(other, kPush);
}

void Zo_H_Player::PDownLeft() { bPushLeft = true; }
void Zo_H_Player::PUpLeft() { bPushLeft = false; }
void Zo_H_Player::PDownRight() { bPushRight = true; }
void Zo_H_Player::PUpRight() { bPushRight = false; }

void Zo_H_Player::initObj() {
    nNowPos = 1;
    NowTime = 0.0f;
    if (MovingObj) {
        if (auto* point = at(ToMovePos, 1)) MovingObj->setPosition(point->position());
    }
}
