// Zo_Qx_Database - the game's typed view of the stored settings, plus the
// debug keys that unlock skins (A) and wipe the store (Space, guarded).
#pragma once

#include "platform/Component.h"
#include "platform/Registry.h"

#include <string>
#include <vector>

class Zo_Qx_Database : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_Qx_Database>& r);

    int Score = 0;
    int nAchievemenNum = 0;
    std::vector<std::string> achievementNumber;
    int playCountnum = 0;

    void awake() override;
    void update() override;

    void SaveHighScore(int score);
    int LoadHighScore();
    void SaveAchieve(const std::string& Akey, bool bGet);
    int LoadAchieve(const std::string& Akey);
    void Savelevel(int level);
    int Loadlevel();
    void SaveSkin(const std::string& Akey, int skinnum);
    int LoadSkin(const std::string& Akey);
    void SavePlaycount();
    int LoadPlaycount();
    void DeleteAKey(const std::string& DeleteKey);
    void DeleteAllKey();

    // Seconds Space must be held before the store is wiped.
    static constexpr float kResetHoldSeconds = 2.0f;

private:
    static constexpr const char* STAGE_HIGHSCORE = "High";
    static constexpr const char* SCORE_ALL_ADD = "ALLScore";
    static constexpr const char* achievementCount = "A_Count";
    static constexpr const char* MaxLevel = "Level";
    static constexpr const char* skinnumber = "skinnum";
    static constexpr const char* PLAYCOUNT = "playcount";
    static constexpr const char* VIBRATE = "vibrate";
    static constexpr const char* BGMVOL = "BGM";
    static constexpr const char* SOUNDVOL = "Sound";
    static constexpr const char* GRAPHIC = "Graphic";

    int CheakScore = 0;
    int CheakLevel = 0;
    float resetHeld_ = 0.0f;  // how long Space has been held
    bool resetDone_ = false;  // one wipe per hold
};
