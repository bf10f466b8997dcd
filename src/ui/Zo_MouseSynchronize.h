// Zo_MouseSynchronize - keeps a marker under the pointer and switches which
// of its objects is shown.
#pragma once

#include "platform/Component.h"
#include "platform/Registry.h"
#include "platform/Visuals.h"

#include <glm/vec3.hpp>
#include <vector>

class Zo_MouseSynchronize : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_MouseSynchronize>& r);

    static constexpr float kDepth = 300.0f;  // distance in front of the camera

    glm::vec3 postion{0.0f};    // last pointer position, z = kDepth
    glm::vec3 ScreenPos{0.0f};  // that point in world space
    std::vector<zo::Ref<zo::SceneObject>> Obj;  // [0] follows the pointer
    int nObjNum = 0;            // how many entries of Obj are switched
    int nNowObjNum = 0;         // the current object
    zo::Ref<zo::Camera> cam;
    bool bView = false;         // the current object is shown

    void awake() override;
    void update() override;

    void ChnageObj(int nChangeNum);
    void DeleteOBj();

private:
    void SetShown(int index, bool shown);
    void HideAll();
};
