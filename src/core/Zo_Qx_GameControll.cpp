/*
 * Each frame reads the score text, looks up its band, keeps the weight for the wave choice and
 * hands the multiplier to the stage. Zo_StageMove multiplies that value in place, so it depends on
 * this rewrite every frame. Records are offered on every stopped frame with a score of at least 1,
 * not just once at the end of a run.
 */
#include "core/Zo_Qx_GameControll.h"

#include "core/ScoreText.h"
#include "core/Zo_CountScore.h"
#include "core/Zo_StageMove.h"
#include "progress/Zo_Qx_Database.h"

#include <climits>

ZO_REGISTER(Zo_Qx_GameControll)
void Zo_Qx_GameControll::describe(zo::ClassBuilder<Zo_Qx_GameControll>& r) {
    r.field("DB", &Zo_Qx_GameControll::DB)
        .field("score", &Zo_Qx_GameControll::score)
        .field("stage", &Zo_Qx_GameControll::stage)
        .field("start", &Zo_Qx_GameControll::start)
        .field("StartButton", &Zo_Qx_GameControll::StartButton)
        .state("Level", &Zo_Qx_GameControll::Level)
        .state("Level_Weight", &Zo_Qx_GameControll::Level_Weight)
        .field("MaxLevelText", &Zo_Qx_GameControll::MaxLevelText)
        .field("LevelText", &Zo_Qx_GameControll::LevelText)
        .field("ContinueUI", &Zo_Qx_GameControll::ContinueUI)
        .entry("Pause", &Zo_Qx_GameControll::Pause);
}

Zo_Qx_GameControll::Band Zo_Qx_GameControll::bandOf(int s) {
    static constexpr Band kBands[] = {
        {100, 0, 1.0f},   {200, 1, 1.05f},  {1200, 3, 1.07f}, {2400, 4, 1.1f},     {3600, 5, 1.15f},
        {4800, 6, 1.2f},  {6000, 7, 1.25f}, {7200, 8, 1.3f},  {INT_MAX, 9, 1.35f},
    };
    // The first row whose upper end reaches the score wins, so rows must stay in ascending order:
    // 200 gives weight 1, 201 gives weight 3. Negative scores fall into the first band.
    for (const Band& b : kBands)
        if (s <= b.upTo) return b;
    return kBands[8];
}

void Zo_Qx_GameControll::awake() {
    if (MaxLevelText) MaxLevelText->text = std::to_string(DB ? DB->Loadlevel() : 1);
    if (StartButton) StartButton->setActive(true);
    Level = 0;
    if (stage) stage->Levelspeed = 0.0f;
    Level_Weight = 0;
}

void Zo_Qx_GameControll::update() {
    // A missing score or text reads as "0", which also keeps records from being saved.
    const std::string text = score && score->ScoreValue ? score->ScoreValue->text : std::string("0");
    if (start && start->bMoveStart) {
        if (StartButton) StartButton->setActive(false);
    } else if (parseScoreText(text) >= 1 && DB) {
        // Level still holds the previous step's value here.
        DB->SaveHighScore(parseScoreText(text));
        DB->Savelevel(Level);
    }
    Level = parseScoreText(text);
    const Band band = bandOf(Level);
    Level_Weight = band.weight;
    if (stage) stage->Levelspeed = band.multiplier;
    if (LevelText) LevelText->text = std::to_string(Level);
}

void Zo_Qx_GameControll::Pause() {
    if (!start || !start->bMoveStart) return;
    // Clears the flag instead of toggling it, so a second Pause cannot resume the run.
    start->bMoveStart = false;
    if (ContinueUI) ContinueUI->setActive(true);
}
