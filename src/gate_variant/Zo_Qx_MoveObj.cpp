/*
 * Carries an object along way-points, each segment taking duaringtime seconds shaped by the curve.
 * update adds up the time, steps nNowPos when a segment is over, and then either interpolates or
 * returns to the first point. initObj does the same rewind from outside; awake uses it too, so the
 * object starts on the path.
 */
#include "gate_variant/Zo_Qx_MoveObj.h"

#include "platform/Random.h"
#include "platform/Time.h"

ZO_REGISTER(Zo_Qx_MoveObj)
void Zo_Qx_MoveObj::describe(zo::ClassBuilder<Zo_Qx_MoveObj>& r) {
    r.field("MovingObj", &Zo_Qx_MoveObj::MovingObj)
        .field("nPointNum", &Zo_Qx_MoveObj::nPointNum).limit(0, 10000)
        .state("nNowPos", &Zo_Qx_MoveObj::nNowPos)
        .field("ToMovePos", &Zo_Qx_MoveObj::ToMovePos)
        .field("StartBtn", &Zo_Qx_MoveObj::StartBtn)
        .field("duaringtime", &Zo_Qx_MoveObj::duaringtime)
        .state("NowTime", &Zo_Qx_MoveObj::NowTime)
        .field("bStart", &Zo_Qx_MoveObj::bStart)
        .field("curve", &Zo_Qx_MoveObj::curve)
        .state("rotateX", &Zo_Qx_MoveObj::rotateX)
        .state("rotateY", &Zo_Qx_MoveObj::rotateY)
        .state("rotateZ", &Zo_Qx_MoveObj::rotateZ)
        .field("isEnemyClone", &Zo_Qx_MoveObj::isEnemyClone);
}

namespace {

// Gives nullptr outside the list. If nPointNum exceeds the list, the object rests during the
// segments lacking a point, while their time still passes.
zo::SceneObject* point(const std::vector<zo::Ref<zo::SceneObject>>& points, int i) {
    if (i < 0 || static_cast<std::size_t>(i) >= points.size()) return nullptr;
    return points[static_cast<std::size_t>(i)].get();
}

}  // namespace

void Zo_Qx_MoveObj::awake() {
    if (MovingObj) {
        const glm::quat q = MovingObj->rotation();
        rotateX = q.x;
        rotateY = q.y;
        rotateZ = q.z;
    }
    initObj();
}

void Zo_Qx_MoveObj::initObj() {
    nNowPos = 0;
    NowTime = 0.0f;
    if (MovingObj) {
        if (auto* first = point(ToMovePos, 0)) MovingObj->setPosition(first->position());
    }
}

void Zo_Qx_MoveObj::update() {
    // Copied anew each frame, so a missing button or a cleared flag pauses the path, and it later
    // resumes where it stopped.
    bStart = StartBtn && StartBtn->bMoveStart;
    if (!bStart) return;

    NowTime += time().deltaTime;
    if (NowTime > duaringtime) {
        NowTime = 0.0f;  // the overshoot is dropped
        nNowPos += 1;
    }
    const float f = zo::clamp01(curve.evaluate(NowTime / duaringtime));

    // N points make N - 1 segments: with nPointNum 3, nNowPos 0 and 1 interpolate and 2 falls
    // through to the restart. With nPointNum 0 or 1 every running frame falls through, which holds
    // the object on the first point.
    if (nNowPos < nPointNum - 1) {
        zo::SceneObject* a = point(ToMovePos, nNowPos);
        zo::SceneObject* b = point(ToMovePos, nNowPos + 1);
        if (MovingObj && a && b) MovingObj->setPosition(a->position() + (b->position() - a->position()) * f);
        return;
    }

    // The last segment is done: back to the first way-point, one second a segment from now on.
    nNowPos = 0;
    if (MovingObj) {
        if (auto* first = point(ToMovePos, 0)) MovingObj->setPosition(first->position());
    }
    duaringtime = random().range(1.0f, 1.0f);
}
