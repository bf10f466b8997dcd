/*
 * Unlocks skins as rewards for score bands, for the number of plays and for a call to getReward().
 * update() reads the score from its displayed text and the play count from DB, then compares them
 * with the conditions. An award is written to the store, which lasts beyond the scene, and ticked
 * off in Getter, which prevents a repeat within it.
 */
#include "progress/Zo_Qx_RecodeSystem.h"

#include "core/ScoreText.h"
#include "core/Zo_CountScore.h"
#include "platform/Settings.h"
#include "platform/World.h"
#include "progress/Zo_Qx_Database.h"
#include "progress/Zo_Qx_GetSkin.h"

#include <cstdint>
#include <string>

ZO_REGISTER(Zo_Qx_RecodeSystem)
void Zo_Qx_RecodeSystem::describe(zo::ClassBuilder<Zo_Qx_RecodeSystem>& r) {
    r.field("score", &Zo_Qx_RecodeSystem::score)
        .state("ScoreValue", &Zo_Qx_RecodeSystem::ScoreValue)
        .field("DB", &Zo_Qx_RecodeSystem::DB)
        .field("getskin", &Zo_Qx_RecodeSystem::getskin)
        .field("Getter", &Zo_Qx_RecodeSystem::Getter)
        .state("PlayCount", &Zo_Qx_RecodeSystem::PlayCount)
        .entry("getReward", &Zo_Qx_RecodeSystem::getReward);
}

// The skin screen builds the same key by itself in InitView(), so the two must change together.
std::string Zo_Qx_RecodeSystem::unlockKey(int skin) { return "bSkinUnlock" + std::to_string(skin); }

void Zo_Qx_RecodeSystem::awake() {
    PlayCount = 0;
    ensureSlots();
}

void Zo_Qx_RecodeSystem::update() {
    ensureSlots();
    if (score && score->ScoreValue) ScoreValue = parseScoreText(score->ScoreValue->text);
    if (DB) PlayCount = DB->LoadPlaycount();

    const zo::SettingsStore& store = world().settings();
    for (const Milestone& m : kBands) {
        // Unsigned, so a score below the band wraps far above it.
        const std::uint32_t into = static_cast<std::uint32_t>(ScoreValue) - static_cast<std::uint32_t>(m.from);
        // Skin 1 needs no award, so slot 0 belongs to skin 2.
        const std::size_t slot = static_cast<std::size_t>(m.skin - 2);
        // A score equal to m.from gives 0 and one point less gives 4294967295, so one comparison
        // tests both ends; m.from + kBandWidth still counts. Getter holds the award back even if
        // the store is wiped during the scene.
        if (into > kBandWidth || store.getInt(unlockKey(m.skin), 0) != 0 || Getter[slot]) continue;
        unlock(m.skin);
        if (getskin) getskin->shoGetview();
        Getter[slot] = true;
    }

    const std::size_t playSlot = kPlaySkin - 2;
    if (PlayCount >= kPlaysNeeded && store.getInt(unlockKey(kPlaySkin), 0) == 0 && !Getter[playSlot]) {
        unlock(kPlaySkin);
        Getter[playSlot] = true;
    }
}

void Zo_Qx_RecodeSystem::getReward() {
    ensureSlots();
    const std::size_t slot = kRewardSkin - 2;
    // The stored flag is not consulted: every scene shows its first reward.
    if (Getter[slot]) return;
    unlock(kRewardSkin);
    if (getskin) getskin->shoGetview();
    Getter[slot] = true;
}

// Getter[slot] checks no range, so update() and getReward() call this before indexing. A longer
// list is left as it is.
void Zo_Qx_RecodeSystem::ensureSlots() {
    // A scene with too few marks still gets one per award, starting unset.
    if (Getter.size() < kGetterSlots) Getter.resize(kGetterSlots, false);
}

void Zo_Qx_RecodeSystem::unlock(int skin) {
    zo::SettingsStore& store = world().settings();
    // The skin screen accepts exactly 1 as unlocked.
    store.setInt(unlockKey(skin), 1);
    store.save();
}
