// Zo_Qx_MoveObj - carries an object (a moving wall) along a chain of
// way-points, one segment at a time, and starts over from the first one after
// the last. The wall planner sends it back to the start at every pattern change.
#pragma once

#include "core/Zo_StartButton.h"
#include "platform/Curve.h"

#include <vector>

class Zo_Qx_MoveObj : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_Qx_MoveObj>& r);

    zo::Ref<zo::SceneObject> MovingObj;               // the object carried
    int nPointNum = 0;                                // the path runs over entries 0..nPointNum-1
    int nNowPos = 0;                                  // way-point where the current segment starts
    std::vector<zo::Ref<zo::SceneObject>> ToMovePos;  // the way-points
    zo::Ref<Zo_StartButton> StartBtn;

private:
    float duaringtime = 1.0f;  // seconds per segment; 1 from the second pass on
    float NowTime = 0.0f;      // seconds into the current segment

public:
    bool bStart = false;  // the run flag, copied every frame

private:
    zo::EasingCurve curve;  // elapsed fraction of a segment -> interpolation factor
    float rotateX = 0.0f;   // the carried object's rotation at creation (quaternion x, y, z)
    float rotateY = 0.0f;
    float rotateZ = 0.0f;
    bool isEnemyClone = false;

public:
    void awake() override;
    void update() override;

    void initObj();
};
