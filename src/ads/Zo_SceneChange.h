// Zo_SceneChange - loads a scene by name at once (play again, menus).
#pragma once

#include "platform/Component.h"
#include "platform/Registry.h"

#include <string>

class Zo_SceneChange : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_SceneChange>& r);

    std::string SceneName;  // loaded by SceneChange_Other

    void SceneChange(const std::string& sScenename);
    void SceneChange_Other();
};
