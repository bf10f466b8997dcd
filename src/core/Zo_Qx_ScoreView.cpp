/*
 * makeScore clones the template at this object's position, writes the amount into its label and
 * parents it to the player's object so that it moves along.
 */
#include "core/Zo_Qx_ScoreView.h"

#include "platform/Visuals.h"

ZO_REGISTER(Zo_Qx_ScoreView)
void Zo_Qx_ScoreView::describe(zo::ClassBuilder<Zo_Qx_ScoreView>& r) {
    r.state("parent", &Zo_Qx_ScoreView::parent).field("counttext", &Zo_Qx_ScoreView::counttext);
}

void Zo_Qx_ScoreView::awake() { parent = world().find("Playercore"); }

void Zo_Qx_ScoreView::makeScore(int score) {
    // This quaternion is the identity, so the copy starts unrotated.
    zo::SceneObject* copy = world().instantiate(counttext, object().position(), glm::quat(1, 0, 0, 0));
    if (!copy) return;
    if (auto* label = copy->getComponentInChildren<zo::TextLabel>()) label->text = "+" + std::to_string(score);
    if (parent) copy->setParent(parent.get(), true);
}
