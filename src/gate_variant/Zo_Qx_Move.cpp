#include "gate_variant/Zo_Qx_Move.h"

ZO_REGISTER(Zo_Qx_Move)
void Zo_Qx_Move::describe(zo::ClassBuilder<Zo_Qx_Move>&) {}

// A step along the object's own up direction; its scale does not stretch it.
void Zo_Qx_Move::update() { object().setPosition(object().position() + object().up() * kStep); }
