/*
 * Moves a body between lanes in timed hops and applies the effects of the trigger boxes it enters.
 * SetPos only records the target and raises bMove; update does the moving, once the start button's
 * bMoveStart is set, and lowers bMove when the time is up. Trigger effects are written straight
 * into the stage mover, health and score components, independently of any hop.
 */
#include "gate_variant/Zo_Player2.h"

#include "core/Zo_CountScore.h"
#include "core/Zo_StageMove.h"
#include "platform/Log.h"
#include "platform/Time.h"
#include "player/Zo_HP.h"

#include <string>

ZO_REGISTER(Zo_Player2)
void Zo_Player2::describe(zo::ClassBuilder<Zo_Player2>& r) {
    r.field("curve", &Zo_Player2::curve)
        .field("MovingObj", &Zo_Player2::MovingObj)
        .field("nPointNum", &Zo_Player2::nPointNum)
        .state("nNowPos", &Zo_Player2::nNowPos)
        .state("nNextPos", &Zo_Player2::nNextPos)
        .state("prevPos", &Zo_Player2::prevPos)
        .field("ToMovePos", &Zo_Player2::ToMovePos)
        .state("bMove", &Zo_Player2::bMove)
        .field("duaringtime", &Zo_Player2::duaringtime)
        .state("NowTime", &Zo_Player2::NowTime)
        .field("start", &Zo_Player2::start)
        .field("move", &Zo_Player2::move)
        .field("OKEffect", &Zo_Player2::OKEffect)
        .field("hp", &Zo_Player2::hp)
        .field("score", &Zo_Player2::score)
        .entry("SetPos", &Zo_Player2::SetPos);
}

namespace {

// Lane i, or nullptr when the scene has no such lane.
zo::SceneObject* lane(const std::vector<zo::Ref<zo::SceneObject>>& lanes, int i) {
    if (i < 0 || static_cast<std::size_t>(i) >= lanes.size()) return nullptr;
    return lanes[static_cast<std::size_t>(i)].get();
}

}  // namespace

void Zo_Player2::awake() { initObj(); }

// Places the body on lane 0 at once, without a hop. A missing body or lane leaves the position as
// it is, but the counters are still reset.
void Zo_Player2::initObj() {
    nNowPos = 0;
    NowTime = 0.0f;
    if (MovingObj) {
        if (auto* first = lane(ToMovePos, 0)) MovingObj->setPosition(first->position());
    }
}

void Zo_Player2::SetPos(int pos) {
    // A request during a hop is dropped, not queued, so nNowPos and nNextPos stay fixed while
    // update interpolates between them.
    if (bMove) return;
    nNextPos = pos;
    prevPos = nNowPos;
    bMove = true;
    NowTime = 0.0f;
}

void Zo_Player2::update() {
    // Time does not run before the start, so a hop asked for earlier waits here and then plays in
    // full.
    if (!start || !start->bMoveStart || !bMove) return;

    NowTime += time().deltaTime;
    if (NowTime >= duaringtime) {
        // Both ends are the target from here on, so the body lands exactly on it.
        bMove = false;
        nNowPos = nNextPos;
    }
    // The clamp keeps a curve that overshoots from carrying the body past either lane. With
    // duaringtime 0.5 and NowTime 0.25 the curve is read at 0.5; if it gives 0.5 there, the body
    // is halfway.
    const float f = zo::clamp01(curve.evaluate(NowTime / duaringtime));
    zo::SceneObject* from = lane(ToMovePos, nNowPos);
    zo::SceneObject* to = lane(ToMovePos, nNextPos);
    // A lane index outside the list ends here: the body stays put, although the hop's time has run
    // on above.
    if (!MovingObj || !from || !to) return;
    const glm::vec3 a = from->position();
    MovingObj->setPosition(a + (to->position() - a) * f);
}

void Zo_Player2::onTriggerEnter(zo::BoxCollider& other) {
    log().debug(other.object().name() + " (BoxCollider)");
    const std::string& tag = other.object().tag();

    // Tags must match exactly, and one box has at most one effect; a tag not listed is only
    // logged.
    if (tag == "OK") {
        if (OKEffect) OKEffect->play();
    } else if (tag == "Boost") {
        if (move) move->speed = -0.4f;
    } else if (tag == "HPItem") {
        if (hp) hp->HP += 1;
    } else if (tag == "ScoreItem1000") {
        // The score is kept in the counter's NowTime, so points are added to or taken from that
        // value.
        if (score) score->NowTime += 1000.0f;
    } else if (tag == "ScoreItem10000") {
        if (score) score->NowTime += 10000.0f;
    } else if (tag == "ScoreItem5000") {
        if (score) score->NowTime += 5000.0f;
    } else if (tag == "minusScoreItem1000") {
        if (score) score->NowTime -= 1000.0f;
    } else if (tag == "minusScoreItem5000") {
        if (score) score->NowTime -= 5000.0f;
    }
}
