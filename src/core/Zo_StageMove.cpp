/*
 * Advances the stage each running frame and, once it has passed its end, picks a wave type from
 * the difficulty weight, snaps the stage back and asks the drop planner for the wave. The run flag
 * gates all of it, so a stopped stage keeps its position and its last type.
 */
#include "core/Zo_StageMove.h"

#include "core/Zo_Qx_GameControll.h"
#include "hazards/Zo_DefenceMake.h"
#include "platform/Random.h"
#include "player/Zo_HP.h"
#include "ui/Zo_OSCheak.h"

ZO_REGISTER(Zo_StageMove)
void Zo_StageMove::describe(zo::ClassBuilder<Zo_StageMove>& r) {
    r.field("speed", &Zo_StageMove::speed)
        .field("addspeed", &Zo_StageMove::addspeed)
        .state("Levelspeed", &Zo_StageMove::Levelspeed)
        .field("size", &Zo_StageMove::size)
        .field("startpotison", &Zo_StageMove::startpotison)
        .field("start", &Zo_StageMove::start)
        .field("defence", &Zo_StageMove::defence)
        .field("game", &Zo_StageMove::game)
        .state("DefenceTypeRandom", &Zo_StageMove::DefenceTypeRandom)
        .field("HP", &Zo_StageMove::HP)
        .field("os", &Zo_StageMove::os)
        .field("A_TypeSpeed", &Zo_StageMove::A_TypeSpeed)
        .field("io_TypeSpeed", &Zo_StageMove::io_TypeSpeed);
}

void Zo_StageMove::update() {
    if (!start || !start->bMoveStart) return;

    // The difficulty step rewrites Levelspeed every frame, so this never compounds.
    const bool android = os && os->nPlatform == Zo_OSCheak::kAndroid;
    Levelspeed *= android ? A_TypeSpeed : io_TypeSpeed;

    glm::vec3 p = object().position();
    // The step is per frame, not scaled by elapsed time. With speed -0.2, Levelspeed 1.1 and
    // addspeed -0.05, z changes by -0.27.
    const float z = p.z + speed * Levelspeed;
    p.z = addspeed + z;
    object().setPosition(p);

    // With size 100 the stage wraps at z -100.1 but not at exactly -100.
    if (!(p.z + size < 0.0f)) return;

    // A missing difficulty component reads as an unknown weight: the type stays.
    const int weight = game ? game->Level_Weight : -1;
    switch (weight) {
        case 0: DefenceTypeRandom = random().range(0, 1); break;
        case 1: DefenceTypeRandom = 2; break;
        case 2: DefenceTypeRandom = 3; break;
        case 3: DefenceTypeRandom = 4; break;
        case 4: DefenceTypeRandom = random().range(1, 4); break;
        case 5: DefenceTypeRandom = 5; break;
        case 6: DefenceTypeRandom = random().range(1, 6); break;
        case 7: DefenceTypeRandom = random().range(4, 7); break;
        case 8: DefenceTypeRandom = random().range(1, 8); break;
        case 9: DefenceTypeRandom = 9; break;
        default: break;
    }
    // The snap comes before the checks below, so the stage still wraps in super mode or without a
    // planner; only the drop is skipped.
    object().setPosition(glm::vec3(-3.5f, 0.5f, startpotison));

    if (HP && HP->bSuperMode) return;
    if (!defence) return;
    defence->RandomPointDrop(DefenceTypeRandom);
    // Big obstacles need weight 4 or more, which bandOf gives from score 1201 on.
    if (weight > 3) defence->RandomPointDropBig(DefenceTypeRandom);
}
