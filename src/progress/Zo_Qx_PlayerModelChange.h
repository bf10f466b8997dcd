// Zo_Qx_PlayerModelChange - the player wears the body model of the chosen
// skin, and a barrier while it has more than one health point.
#pragma once

#include "platform/Component.h"
#include "platform/Registry.h"

#include <vector>

class Zo_HP;
class Zo_Qx_ChangeSkinsystem;
class Zo_Qx_Database;

class Zo_Qx_PlayerModelChange : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_Qx_PlayerModelChange>& r);

    std::vector<zo::Ref<zo::SceneObject>> BodyModel;  // one per skin
    zo::Ref<zo::SceneObject> barrier;
    zo::Ref<Zo_Qx_Database> DB;                      // kept for the scene; not used here
    zo::Ref<Zo_Qx_ChangeSkinsystem> skin;            // holds the chosen skinNumber
    zo::Ref<Zo_HP> HP;

    void awake() override;
    void update() override;

    // Shows the body model of the chosen skin (skin 1 when the choice names none).
    void ChangeBody();

    // Index of the body model the player wears, -1 when none is shown.
    int shownSkin() const;
};
