// SoundCues.cpp - the frame's events, from the world's state and from what
// touched the player.
#include "desktop/SoundCues.h"

#include "core/Zo_CountScore.h"
#include "core/Zo_Qx_GameControll.h"
#include "core/Zo_StartButton.h"
#include "engine/Runtime.h"
#include "platform/Ui.h"
#include "player/Zo_HP.h"

#include <algorithm>
#include <cmath>

namespace zo::desktop {

namespace {

constexpr double kComboGap = 1.5;  // seconds between ticks that keep a combo going
constexpr int kComboTop = 12;      // semitones: a combo rises an octave at most

float panOf(float x) { return std::clamp(x / 4.0f, -0.8f, 0.8f); }

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

// observe() empties the list with clear(), which keeps the capacity, so a frame of up to 32 cues
// allocates nothing.
SoundCues::SoundCues() { cues_.reserve(32); }
SoundCues::~SoundCues() = default;

// Keeps the first component of each kind in object order, but takes the HP from the object named
// Playercore. observe() calls this when the load count changes. sceneLoads_ starts with all bits
// set, so the first frame normally calls it too.
void SoundCues::findParts(const engine::Runtime& rt) {
    sceneLoads_ = rt.sceneLoads();
    score_ = {};
    hp_ = {};
    run_ = {};
    level_ = {};
    toggles_.clear();
    for (const auto& obj : rt.objects()) {
        if (!score_)
            if (const auto* c = obj->getComponent<Zo_CountScore>()) score_ = c;
        if (!run_)
            if (const auto* c = obj->getComponent<Zo_StartButton>()) run_ = c;
        if (!level_)
            if (const auto* c = obj->getComponent<Zo_Qx_GameControll>()) level_ = c;
        // Every switch of the scene's UI (the world lists children too).
        if (const auto* t = obj->getComponent<UiToggle>()) toggles_.emplace_back(t);
    }
    player_ = rt.find("Playercore");
    if (const SceneObject* p = player_.get()) hp_ = p->getComponent<Zo_HP>();
    toggleOn_.clear();
    // toggleOn_ runs parallel to toggles_, index for index. Starting it from the present states
    // keeps switches that are already on from sounding.
    for (auto& t : toggles_) toggleOn_.push_back(t->isOn);
    first_ = true;
}

// Compares the world with the values kept from the last frame and turns each change into a cue. A
// part the scene lacks reads as zero or false.
void SoundCues::observe(const engine::Runtime& rt, const Heard& heard) {
    cues_.clear();
    if (rt.sceneLoads() != sceneLoads_) findParts(rt);
    const double now = rt.time().time;

    const Zo_CountScore* score = score_.get();
    const Zo_HP* hp = hp_.get();
    const Zo_StartButton* run = run_.get();
    const float playerX = player_ ? player_->position().x : 0.0f;

    const float nowScore = score ? score->NowTime : 0.0f;
    const int nowHp = hp ? hp->HP : 0;
    const bool gameOver = hp && hp->bGameOver;
    const bool running = run && run->bMoveStart;
    const bool fever = hp && hp->bSuperMode;
    const bool ad = rt.simulatedAds().overlay().showing;

    const bool fresh = first_;
    if (first_) {
        // The state the scene starts in sounds nothing.
        first_ = false;
        // With the old values set to the present ones, the comparisons further down find no change
        // in this frame.
        lastScore_ = nowScore;
        lastHp_ = nowHp;
        lastGameOver_ = gameOver;
        lastRun_ = running;
        fever_ = fever;
        loop_ = fever && running;
        adShowing_ = ad;
    }

    // Buttons going down and switches flipping.
    if (heard.presses > 0) add(Sfx::Press, 0.7f);
    for (std::size_t i = 0; i < toggles_.size(); ++i) {
        // A switch that has gone reads as off and makes no sound; turning off plays at a lower
        // pitch than turning on.
        const bool on = toggles_[i] && toggles_[i]->isOn;
        if (toggles_[i] && on != toggleOn_[i]) add(Sfx::Toggle, 0.8f, 0.0f, on ? 1.0f : 0.8f);
        toggleOn_[i] = on;
    }

    // What touched the player.
    float pickupScore = 0.0f;
    Sfx hitKind = Sfx::Hit;
    float hitPan = panOf(playerX);
    static const std::vector<Heard::Touch> kNothing;
    // Touches heard in a scene's first frame are skipped, as the baseline score and HP were taken
    // after them.
    for (const Heard::Touch& t : fresh ? kNothing : heard.touches) {
        const float pan = panOf(t.x);
        if (t.tag == "PlusItem") {
            // The number counts as semitones: 0 plays at the normal rate, 12 at double.
            add(Sfx::PickNumber, 0.8f, pan, std::exp2(static_cast<float>(t.number) / 12.0f));
        } else if (t.tag == "superItem") {
            add(Sfx::PickFever, 0.9f, pan);
        } else if (t.tag == "HPItem") {
            add(Sfx::PickHealth, 0.9f, pan);
        } else if (t.tag == "Boost") {
            add(Sfx::PickBoost, 0.8f, pan);
        } else if (startsWith(t.tag, "ScoreItem")) {
            add(Sfx::PickScore, 0.9f, pan);
            // The points follow the nine letters of the prefix: "ScoreItem50" gives 50, and a tag
            // without digits gives 0.
            pickupScore += static_cast<float>(std::atoi(t.tag.c_str() + 9));
        } else if (startsWith(t.tag, "minusScoreItem")) {
            add(Sfx::PickMinus, 0.9f, pan);
            pickupScore -= static_cast<float>(std::atoi(t.tag.c_str() + 14));
        } else if (t.tag == "OK") {
            add(Sfx::GatePass, 0.9f, pan);
        } else if (t.tag == "Defence" && t.name == "Block") {
            // When several obstacles touch in one frame, the last one with a sound of its own
            // decides the kind.
            hitKind = Sfx::GateBlock;
            hitPan = pan;
        } else if (t.tag == "Defenceball") {
            hitKind = Sfx::HitBall;
            hitPan = pan;
        } else if (t.tag == "Defencespike") {
            hitKind = Sfx::HitSpike;
            hitPan = pan;
        } else if (t.tag == "Defencebig") {
            hitKind = Sfx::HitBig;
            hitPan = pan;
        } else if (startsWith(t.tag, "Defence")) {
            // Other Defence tags move only the pan and leave the kind as it is.
            hitPan = pan;
        }
    }
    // A gate that blocks sounds so even when the hit is ignored (the cool-down).
    if (hitKind == Sfx::GateBlock && !(hp && nowHp < lastHp_)) add(Sfx::GateBlock, 0.8f, hitPan);
    // This and the line above exclude each other, so a gate that also costs HP sounds once, at
    // full gain. The hit that ends the game leaves the sound to GameOver.
    if (hp && nowHp < lastHp_ && !gameOver) add(hitKind, 1.0f, hitPan);

    // The score: what pickups do not explain came from obstacles getting past.
    const float rest = (nowScore - lastScore_) - pickupScore;
    // If the score goes from 100 to 151 with a pickup of 50, the rest is 1 and ticks. The
    // half-point threshold ignores float rounding.
    if (rest >= 0.5f && running) {
        // The first tick has combo 0 and rate 1, the next within the gap 2^(1/12), about 1.06, and
        // the twelfth step reaches 2.
        combo_ = now - lastTick_ <= kComboGap ? std::min(combo_ + 1, kComboTop) : 0;
        lastTick_ = now;
        add(Sfx::ScoreTick, 0.6f, 0.0f, std::exp2(static_cast<float>(combo_) / 12.0f));
    }
    if (now - lastTick_ > kComboGap) combo_ = 0;

    if (fever && !fever_) add(Sfx::FeverStart, 1.0f);
    // Game over silences the ends of Fever and of the run, so its own sound stands alone.
    if (!fever && fever_ && !gameOver) add(Sfx::FeverEnd, 0.9f);
    if (gameOver && !lastGameOver_) add(Sfx::GameOver, 1.0f);
    if (running && !lastRun_) add(Sfx::RunStart, 0.8f);
    if (!running && lastRun_ && !gameOver) add(Sfx::RunStop, 0.8f);
    if (ad && !adShowing_) add(Sfx::AdOpen, 0.8f);
    if (!ad && adShowing_) add(Sfx::AdClose, 0.8f);

    // The old values may be replaced only here, after the comparisons that read them.
    lastScore_ = nowScore;
    lastHp_ = nowHp;
    lastGameOver_ = gameOver;
    lastRun_ = running;
    fever_ = fever;
    loop_ = fever && running;
    adShowing_ = ad;

    // The music follows the run.
    MusicState m;
    const int weight = level_ ? level_->Level_Weight : 0;
    // A stopped or lost run is tested first, so it calms the music even while Fever is still set.
    // At weight 2 a run plays at 124 and Fever at 158.
    if (gameOver || !running) {
        m.mode = MusicState::Calm;
        m.tempo = 84.0f;
    } else if (fever) {
        m.mode = MusicState::Fever;
        m.tempo = 150.0f + 4.0f * static_cast<float>(weight);
    } else {
        m.mode = MusicState::Running;
        m.tempo = 112.0f + 6.0f * static_cast<float>(weight);
    }
    music_ = m;
}

}  // namespace zo::desktop
