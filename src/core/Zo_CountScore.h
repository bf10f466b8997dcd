// Zo_CountScore - the score of a run, its text, and the five-second chance
// of a Fever item.
#pragma once

#include "core/Zo_StartButton.h"
#include "platform/Ui.h"

class Zo_Qx_Database;

class Zo_CountScore : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_CountScore>& r);

    zo::Ref<Zo_Qx_Database> DB;
    zo::Ref<zo::UiText> ScoreValue;    // the whole-number score; other parts read it back
    zo::Ref<zo::UiText> HiScoreValue;
    float NowTime = 0.0f;              // the score
    zo::Ref<Zo_StartButton> start;
    bool bDorpSuperItem = false;       // a Fever item is asked for

    static constexpr float kChanceSeconds = 5.0f;

    void awake() override;
    void update() override;

    bool DropCheak(int num, bool bdrop);
    void InitScore();

private:
    int nHiscore = 0;
    float timeleft = kChanceSeconds;
};
