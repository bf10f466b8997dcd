/*
 * Passes destroy requests on to the world, and while bOwnDestroy is set asks each frame for the
 * delayed removal of its own object.
 */
#include "hazards/Zo_DestoryObj.h"

#include <vector>

ZO_REGISTER(Zo_DestoryObj)
void Zo_DestoryObj::describe(zo::ClassBuilder<Zo_DestoryObj>& r) {
    r.field("bOwnDestroy", &Zo_DestoryObj::bOwnDestroy)
        .field("fDestoryTime", &Zo_DestoryObj::fDestoryTime)
        .entry("Destory_Now", &Zo_DestoryObj::Destory_Now)
        .entry("DestoryWithName", &Zo_DestoryObj::DestoryWithName)
        .entry("DestoryWithDelay", &Zo_DestoryObj::DestoryWithDelay)
        .entry("DestoryAll", &Zo_DestoryObj::DestoryAll);
}

void Zo_DestoryObj::update() {
    // Repeated every frame; the world keeps the time of the first request.
    if (bOwnDestroy) DestoryWithDelay(&object(), fDestoryTime);
}

void Zo_DestoryObj::Destory_Now() { world().destroy(object()); }

// Takes the object itself and looks up no name; a null obj is ignored.
void Zo_DestoryObj::DestoryWithName(zo::SceneObject* obj) {
    if (obj) world().destroy(*obj);
}

void Zo_DestoryObj::DestoryWithDelay(zo::SceneObject* obj, float delay) {
    if (obj) world().destroy(*obj, delay);
}

// Removes the children but keeps the object itself. The list is taken before the first destroy
// call.
void Zo_DestoryObj::DestoryAll() {
    const zo::ObjectList children = object().children();
    for (zo::SceneObject* child : children) world().destroy(*child);
}
