// Zo_DefenceMake - the drop planner: plans which drop points of each row get
// an obstacle, and drops obstacles and Fever items at the planned points.
#pragma once

#include "core/Zo_StartButton.h"
#include "platform/World.h"

#include <vector>

class Zo_CountScore;
class Zo_StageMove;
class Zo_Qx_ChangeColor;
class Zo_HP;

class Zo_DefenceMake : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_DefenceMake>& r);

    // --- planning ---
    std::vector<zo::Ref<zo::SceneObject>> DropPoint;      // standard drop points
    std::vector<zo::Ref<zo::SceneObject>> DropPointBig;   // big drop points
    std::vector<zo::Ref<zo::SceneObject>> DropPointItem;  // Fever item drop points
    int DefenceType = 0;             // current wave type, 0..9
    int DropNumRangeMax = 10;        // upper bound (excluded) of standard counts, types 2..9
    int DropNum = 0;                 // standard count; -1 after every plan
    std::vector<int> DropList;       // standard points not chosen
    std::vector<int> DropListToNum;  // the standard plan, in the order drawn
    int DropNumBigRangeMax = 7;      // upper bound (excluded) of big counts, types 2..9
    int DropBigNum = 0;              // big count; -1 after every plan
    std::vector<int> DropListBig;
    std::vector<int> DropListBigToNum;  // the big plan
    int SitemNum = 0;                // item count (always 1)
    std::vector<int> DropListSitem;
    std::vector<int> DropListToSitemNumber;  // the item plan

    // --- dropping ---
    zo::Template SuperItem;          // the Fever item
    zo::Ref<Zo_CountScore> score;
    zo::Ref<Zo_StageMove> stage;
    float dropspeed = 1.0f;          // drop interval, compared with whole seconds
    zo::Ref<Zo_Qx_ChangeColor> ChangeColor;
    zo::Template Defence1;           // the standard obstacle
    zo::Template Defence_Big;        // the big obstacle
    float fNowTime = 0.0f;           // the drop timer, seconds
    zo::Ref<Zo_StartButton> start;
    zo::Ref<Zo_HP> HP;
    bool bFirstChance = true;        // the score-50 Fever item has not dropped yet

    void awake() override;
    void update() override;

    void RandomPointDrop(int defType);
    void RandomPointDropBig(int defType);
    void RandomPointDropSuper();
    void randomDropSuperItem();
    void ChangeDefence(int i);

private:
    void DropAt(const zo::Template& t, const std::vector<zo::Ref<zo::SceneObject>>& points,
                const std::vector<int>& plan, bool colour);
};
