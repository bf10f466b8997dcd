/*
 * Projects the pointer into the world each frame and moves entry 0 of Obj there, while two methods
 * callable from the scene choose which entry is visible. All switching goes through SetShown,
 * which checks the index and the reference, so callers pass indices unchecked.
 */
#include "ui/Zo_MouseSynchronize.h"

#include "platform/Input.h"

ZO_REGISTER(Zo_MouseSynchronize)
void Zo_MouseSynchronize::describe(zo::ClassBuilder<Zo_MouseSynchronize>& r) {
    r.state("postion", &Zo_MouseSynchronize::postion)
        .state("ScreenPos", &Zo_MouseSynchronize::ScreenPos)
        .field("Obj", &Zo_MouseSynchronize::Obj)
        .field("nObjNum", &Zo_MouseSynchronize::nObjNum).limit(0, 10000)
        .state("nNowObjNum", &Zo_MouseSynchronize::nNowObjNum)
        .field("cam", &Zo_MouseSynchronize::cam)
        .state("bView", &Zo_MouseSynchronize::bView)
        .entry("ChnageObj", &Zo_MouseSynchronize::ChnageObj)
        .entry("DeleteOBj", &Zo_MouseSynchronize::DeleteOBj);
}

void Zo_MouseSynchronize::awake() {
    nNowObjNum = 0;
    bView = false;
    HideAll();
}

void Zo_MouseSynchronize::update() {
    const glm::vec2 pointer = input().mousePosition();
    postion = glm::vec3(pointer, kDepth);
    // Without a camera postion is still current, but ScreenPos and the marker keep their last
    // values.
    if (!cam) return;
    ScreenPos = cam->screenToWorldPoint(postion);
    // Always entry 0, whichever object is current.
    if (!Obj.empty() && Obj[0]) Obj[0]->setPosition(ScreenPos);
}

void Zo_MouseSynchronize::ChnageObj(int nChangeNum) {
    nNowObjNum = nChangeNum;
    HideAll();
    SetShown(nNowObjNum, true);
}

void Zo_MouseSynchronize::DeleteOBj() {
    if (bView) {
        SetShown(nNowObjNum, false);
        bView = false;
    } else {
        SetShown(nNowObjNum, true);
        bView = true;
    }
}

// Indices outside Obj (a scene with a short array) are left alone.
void Zo_MouseSynchronize::SetShown(int index, bool shown) {
    if (index < 0 || index >= static_cast<int>(Obj.size())) return;
    if (Obj[index]) Obj[index]->setActive(shown);
}

// Only the first nObjNum entries are switched. A count above the array's size is harmless: 5 with
// three entries hides 0, 1 and 2.
void Zo_MouseSynchronize::HideAll() {
    for (int i = 0; i < nObjNum; ++i) SetShown(i, false);
}
