// Zo_Qx_RecodeSystem - the milestone checker: unlocks skins 2 to 18 by score
// band, skin 19 by play count and skin 20 by a rewarded video, storing each
// unlock as a flag and announcing it through the popup.
#pragma once

#include "platform/Component.h"
#include "platform/Registry.h"

#include <vector>

class Zo_CountScore;
class Zo_Qx_Database;
class Zo_Qx_GetSkin;

// std::vector<bool> hands out proxies, not bool&, so the generic list field
// cannot write into it; this one copies element by element.
template <>
struct zo::FieldTraits<std::vector<bool>> {
    static FieldType type() { return {FieldKind::List, FieldKind::Bool}; }
    static FieldValue get(const std::vector<bool>& v) {
        FieldList out;
        out.reserve(v.size());
        for (bool b : v) out.push_back({b});
        return {std::move(out)};
    }
    static void set(std::vector<bool>& d, const FieldValue& v) {
        const auto& list = std::get<FieldList>(v.v);
        d.assign(list.size(), false);
        for (std::size_t i = 0; i < list.size(); ++i) d[i] = std::get<bool>(list[i].v);
    }
};

class Zo_Qx_RecodeSystem : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_Qx_RecodeSystem>& r);

    // One score band: skins 2 ... 18 in table order.
    struct Milestone {
        int skin;   // 2 ... 18
        int from;   // the band holds from ... from + kBandWidth
    };
    static constexpr int kBandWidth = 99;
    static constexpr Milestone kBands[] = {
        {2, 100},   {3, 1000},  {4, 1500},  {5, 2000},  {6, 2500},  {7, 3000},
        {8, 3500},  {9, 4000},  {10, 4500}, {11, 5000}, {12, 5500}, {13, 6000},
        {14, 6500}, {15, 7000}, {16, 7500}, {17, 9000}, {18, 10000},
    };
    static constexpr int kPlaySkin = 19;     // unlocked by play count, no popup
    static constexpr int kPlaysNeeded = 30;
    static constexpr int kRewardSkin = 20;   // unlocked by a rewarded video
    static constexpr int kGetterSlots = 19;  // slot = skin - 2

    zo::Ref<Zo_CountScore> score;
    int ScoreValue = 0;             // the score text of this frame, as a number
    zo::Ref<Zo_Qx_Database> DB;
    zo::Ref<Zo_Qx_GetSkin> getskin;
    std::vector<bool> Getter;       // awards made in this scene, slot = skin - 2
    int PlayCount = 0;              // the stored play count, reloaded every frame

    void awake() override;
    void update() override;

    // Grants skin 20 (a rewarded video paid out); once per scene.
    void getReward();

    // "bSkinUnlock2" ... "bSkinUnlock20".
    static std::string unlockKey(int skin);

private:
    void ensureSlots();
    // Stores the flag and saves at once.
    void unlock(int skin);
};
