// Zo_Qx_ChangeSkinsystem - the skin screen: a lock over every skin not yet
// unlocked, a marker on the chosen one, the stored high score and play
// count. Rebuilt from the store each time it is shown.
#pragma once

#include "platform/Component.h"
#include "platform/Registry.h"
#include "platform/Ui.h"

#include <vector>

class Zo_Qx_Database;

class Zo_Qx_ChangeSkinsystem : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_Qx_ChangeSkinsystem>& r);

    static constexpr int kSkins = 20;

    zo::Ref<zo::SceneObject> view;                // the panel
    std::vector<zo::Ref<zo::UiImage>> lockImage;    // per skin; shown = locked
    std::vector<zo::Ref<zo::UiImage>> selectImage;  // per skin; one shown: the chosen skin
    std::vector<zo::Ref<zo::UiButton>> ButtonEnable;  // per skin; interactable = unlocked
    int skinNumber = 0;                           // index of the chosen skin
    zo::Ref<Zo_Qx_Database> DB;
    zo::Ref<zo::UiText> Hiscore;
    zo::Ref<zo::UiText> playcount;

    void awake() override;

    void ShowView();
    void HideView();
    // Chooses skin index num and stores it.
    void setSkinNumber(int num);
    // The stored choice; one outside the skins reads as skin 1.
    void LoadSkinNumber();
    // Locks, buttons, marker and texts from the store.
    void InitView();

private:
    void showMarker(int index);
};
