#include "progress/Zo_Qx_Database.h"

#include "core/Priorities.h"
#include "platform/Input.h"
#include "platform/Settings.h"
#include "platform/Time.h"
#include "platform/World.h"

#include <limits>

ZO_REGISTER(Zo_Qx_Database)
void Zo_Qx_Database::describe(zo::ClassBuilder<Zo_Qx_Database>& r) {
    r.state("CheakScore", &Zo_Qx_Database::CheakScore)
        .state("CheakLevel", &Zo_Qx_Database::CheakLevel)
        .field("Score", &Zo_Qx_Database::Score)
        .field("nAchievemenNum", &Zo_Qx_Database::nAchievemenNum)
        .field("achievementNumber", &Zo_Qx_Database::achievementNumber)
        .state("playCountnum", &Zo_Qx_Database::playCountnum)
        .entry("SavePlaycount", &Zo_Qx_Database::SavePlaycount)
        .entry("DeleteAKey", &Zo_Qx_Database::DeleteAKey)
        .entry("DeleteAllKey", &Zo_Qx_Database::DeleteAllKey)
        .priority(priority::kDatabase);
}

void Zo_Qx_Database::awake() {
    // Two copies of the game may share the store: a record keeps the larger
    // value and the play count adds up the plays of both, whichever saves last.
    zo::SettingsStore& s = world().settings();
    s.setMerge(STAGE_HIGHSCORE, zo::SettingMerge::Largest);
    s.setMerge(MaxLevel, zo::SettingMerge::Largest);
    s.setMerge(PLAYCOUNT, zo::SettingMerge::Count);
    Score = 0;
    playCountnum = LoadPlaycount();
}

void Zo_Qx_Database::update() {
    const zo::Input& in = input();
    // The wipe is a developer's tool: off unless asked for at launch, and
    // only after a deliberate two-second hold.
    if (world().launchOption("debug-keys") && in.key("Space")) {
        resetHeld_ += time().deltaTime;
        if (!resetDone_ && resetHeld_ >= kResetHoldSeconds) {
            DeleteAllKey();
            resetDone_ = true;
        }
    } else {
        resetHeld_ = 0.0f;
        resetDone_ = false;
    }
    if (in.key("A")) {
        zo::SettingsStore& s = world().settings();
        for (const char* key : {"bSkinUnlock10", "bSkinUnlock11", "bSkinUnlock12", "bSkinUnlock13"}) {
            s.setInt(key, 1);
            s.save();
        }
    }
}

void Zo_Qx_Database::SaveHighScore(int score) {
    zo::SettingsStore& s = world().settings();
    CheakScore = s.getInt(STAGE_HIGHSCORE, 0);
    if (CheakScore < score) {
        s.setInt(STAGE_HIGHSCORE, score);
        s.save();
    }
}

int Zo_Qx_Database::LoadHighScore() { return world().settings().getInt(STAGE_HIGHSCORE, 0); }

void Zo_Qx_Database::SaveAchieve(const std::string& Akey, bool bGet) {
    zo::SettingsStore& s = world().settings();
    s.setInt(Akey, bGet ? 1 : 0);
    s.save();
}

int Zo_Qx_Database::LoadAchieve(const std::string& Akey) { return world().settings().getInt(Akey, 0); }

void Zo_Qx_Database::Savelevel(int level) {
    zo::SettingsStore& s = world().settings();
    CheakLevel = s.getInt(MaxLevel, 1);
    if (CheakLevel < level) {
        s.setInt(MaxLevel, level);
        s.save();
    }
}

int Zo_Qx_Database::Loadlevel() { return world().settings().getInt(MaxLevel, 1); }

void Zo_Qx_Database::SaveSkin(const std::string& /*Akey*/, int skinnum) {
    zo::SettingsStore& s = world().settings();
    s.setInt(skinnumber, skinnum);
    s.save();
}

int Zo_Qx_Database::LoadSkin(const std::string& /*Akey*/) { return world().settings().getInt(skinnumber, 0); }

void Zo_Qx_Database::SavePlaycount() {
    // Counts on from the copy loaded at creation, not from a fresh read; a
    // count at the 32-bit maximum stays there.
    if (playCountnum < std::numeric_limits<int>::max()) playCountnum = playCountnum + 1;
    zo::SettingsStore& s = world().settings();
    s.setInt(PLAYCOUNT, playCountnum);
    s.save();
}

int Zo_Qx_Database::LoadPlaycount() { return world().settings().getInt(PLAYCOUNT, 0); }

void Zo_Qx_Database::DeleteAKey(const std::string& DeleteKey) { world().settings().deleteKey(DeleteKey); }

void Zo_Qx_Database::DeleteAllKey() { world().settings().deleteAll(); }
