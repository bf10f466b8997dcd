// Zo_Qx_DisableWithStart - follows the run: hides the start UI and the
// continue UI while a run is in progress, shows the move buttons and their
// guide texts for the first 180 running frames, then makes them transparent.
#pragma once

#include "core/Zo_StartButton.h"
#include "platform/Component.h"
#include "platform/Registry.h"
#include "platform/Ui.h"

#include <glm/vec4.hpp>
#include <vector>

class Zo_H_Player;

class Zo_Qx_DisableWithStart : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_Qx_DisableWithStart>& r);

    static constexpr float kShownFrames = 180.0f;

    zo::Ref<Zo_StartButton> Gamestart;
    zo::Ref<zo::SceneObject> StartUI;
    std::vector<zo::Ref<zo::SceneObject>> MoveButtonObj;  // entry i belongs to moveButton entry i
    std::vector<zo::Ref<zo::UiButton>> moveButton;
    std::vector<zo::Ref<zo::UiText>> movetext;

private:
    glm::vec4 buttoncolor{1.0f};       // the first move button's colour at creation
    glm::vec4 buttonGuidecolor{1.0f};  // kept for the scene; nothing reads it

public:
    zo::Ref<Zo_H_Player> player;

private:
    int nRootnum = 1;                  // the player's way-point index (second controller type)
    float AlphaCount = kShownFrames;   // running frames left with the buttons shown

public:
    zo::Ref<zo::SceneObject> continueUI;

private:
    bool bcontrollertype2 = false;     // stored with the scene

public:
    void awake() override;
    void update() override;

    float framesLeft() const { return AlphaCount; }
    int rootNum() const { return nRootnum; }

private:
    zo::UiImage* imageOf(std::size_t i) const;
};
