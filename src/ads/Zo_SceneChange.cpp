/*
 * Hands the world's scene loader a name, either the caller's argument or the SceneName field.
 */
#include "ads/Zo_SceneChange.h"

#include "platform/Scenes.h"
#include "platform/World.h"

ZO_REGISTER(Zo_SceneChange)
void Zo_SceneChange::describe(zo::ClassBuilder<Zo_SceneChange>& r) {
    r.field("SceneName", &Zo_SceneChange::SceneName)
        .entry("SceneChange", &Zo_SceneChange::SceneChange)
        .entry("SceneChange_Other", &Zo_SceneChange::SceneChange_Other);
}

void Zo_SceneChange::SceneChange(const std::string& sScenename) { world().scenes().load(sScenename); }

// Reads SceneName at the moment of the call, so the field's latest value counts.
void Zo_SceneChange::SceneChange_Other() { world().scenes().load(SceneName); }
