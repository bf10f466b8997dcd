// Zo_Qx_GameControll - turns the score into difficulty, offers records to the
// store while stopped, and pauses a run.
#pragma once

#include "core/Zo_StartButton.h"
#include "platform/Ui.h"

class Zo_Qx_Database;
class Zo_CountScore;
class Zo_StageMove;

class Zo_Qx_GameControll : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_Qx_GameControll>& r);

    zo::Ref<Zo_Qx_Database> DB;
    zo::Ref<Zo_CountScore> score;
    zo::Ref<Zo_StageMove> stage;
    zo::Ref<Zo_StartButton> start;
    zo::Ref<zo::SceneObject> StartButton;
    int Level = 0;         // the whole-number score of the last level step
    int Level_Weight = 0;  // 0..9; 2 is never produced
    zo::Ref<zo::UiText> MaxLevelText;
    zo::Ref<zo::UiText> LevelText;
    zo::Ref<zo::SceneObject> ContinueUI;

    struct Band {
        int upTo;  // highest score of the band
        int weight;
        float multiplier;
    };
    // The band of a whole-number score.
    static Band bandOf(int score);

    void awake() override;
    void update() override;

    void Pause();
};
