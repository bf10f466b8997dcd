/*
 * Each SetItem() call first draws whether to create a pickup, then its kind, item and spawn point,
 * and keeps the draws in its fields.
 */
#include "hazards/Zo_Qx_RandomItemSpone.h"

#include "platform/Random.h"

ZO_REGISTER(Zo_Qx_RandomItemSpone)
void Zo_Qx_RandomItemSpone::describe(zo::ClassBuilder<Zo_Qx_RandomItemSpone>& r) {
    r.field("sponepoint", &Zo_Qx_RandomItemSpone::sponepoint)
        .field("item", &Zo_Qx_RandomItemSpone::item)
        .field("parents", &Zo_Qx_RandomItemSpone::parents)
        .state("itemSpone", &Zo_Qx_RandomItemSpone::itemSpone)
        .state("randompos", &Zo_Qx_RandomItemSpone::randompos)
        .state("randomitem", &Zo_Qx_RandomItemSpone::randomitem)
        .state("hp", &Zo_Qx_RandomItemSpone::hp)
        .entry("SetItem", &Zo_Qx_RandomItemSpone::SetItem);
}

void Zo_Qx_RandomItemSpone::SetItem() {
    itemSpone = random().range(0, 101);
    // Draws 0 to 20 pass, 21 of 101 values. On a miss the other three fields keep their earlier
    // values.
    if (itemSpone > 20) return;

    hp = random().range(0, 101);
    glm::quat rotation(1, 0, 0, 0);
    // 10 to 100 means a common item, 91 of 101 values; 0 to 9 means the rare one.
    if (hp >= 10) {
        randomitem = random().range(1, 6);
        randompos = random().range(0, 6);
    } else {
        // The rare pickup keeps its template's own rotation.
        randomitem = 0;
        randompos = random().range(0, 6);
        // An empty item list or unset template leaves the identity rotation; the size check below
        // then handles the empty list.
        if (!item.empty() && item[0]) rotation = item[0].root->rotation();
    }

    // A scene with fewer items or spawn points than drawn gets nothing.
    if (static_cast<std::size_t>(randomitem) >= item.size()) return;
    if (static_cast<std::size_t>(randompos) >= sponepoint.size()) return;
    const zo::Ref<zo::SceneObject>& point = sponepoint[static_cast<std::size_t>(randompos)];
    if (!point) return;
    world().instantiate(item[static_cast<std::size_t>(randomitem)], point->position(), rotation, parents.get());
}
