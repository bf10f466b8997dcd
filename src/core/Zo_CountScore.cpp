/*
 * Mirrors NowTime into the score text every frame, even while stopped, and during a run rolls for
 * a Fever item each time the countdown runs out. The roll reads the score back from that text, so
 * the text has to be written first.
 */
#include "core/Zo_CountScore.h"

#include "core/ScoreText.h"
#include "platform/Random.h"
#include "platform/Time.h"
#include "progress/Zo_Qx_Database.h"

ZO_REGISTER(Zo_CountScore)
void Zo_CountScore::describe(zo::ClassBuilder<Zo_CountScore>& r) {
    r.field("DB", &Zo_CountScore::DB)
        .field("ScoreValue", &Zo_CountScore::ScoreValue)
        .field("HiScoreValue", &Zo_CountScore::HiScoreValue)
        .state("nHiscore", &Zo_CountScore::nHiscore)
        .field("NowTime", &Zo_CountScore::NowTime)
        .field("start", &Zo_CountScore::start)
        .state("bDorpSuperItem", &Zo_CountScore::bDorpSuperItem)
        .state("timeleft", &Zo_CountScore::timeleft)
        .entry("InitScore", &Zo_CountScore::InitScore);
}

void Zo_CountScore::awake() {
    bDorpSuperItem = false;
    if (ScoreValue) ScoreValue->text = "0";
    nHiscore = DB ? DB->LoadHighScore() : 0;
    if (HiScoreValue) HiScoreValue->text = std::to_string(nHiscore);
}

void Zo_CountScore::update() {
    if (ScoreValue) ScoreValue->text = scoreText(NowTime);
    if (!start || !start->bMoveStart) return;

    timeleft -= time().deltaTime;
    if (timeleft <= 0.0f) {
        timeleft = kChanceSeconds;  // an overshoot is dropped, not carried
        const int shown = ScoreValue ? parseScoreText(ScoreValue->text) : wholeScore(NowTime);
        // Each roll overwrites the flag, so a request nobody has cleared lasts until the next roll
        // at most. Below 200 the test stops early and draws no random number.
        bDorpSuperItem = shown >= 200 && random().range(0, 101) == 3;
    }
}

bool Zo_CountScore::DropCheak(int num, bool /*bdrop*/) { return num >= 200 && random().range(0, 101) == 3; }

// Changes the text alone; the next update writes NowTime over it.
void Zo_CountScore::InitScore() {
    if (ScoreValue) ScoreValue->text = "0";
}
