#include "app/PilotKit.h"

#include "platform/Ads.h"

#include <string_view>

namespace zo::app {

bool isObstacleTag(const std::string& tag) {
    using namespace std::string_view_literals;
    const std::string_view t = tag;
    if (t.size() < 7 || t.front() != 'D' || t.substr(0, 7) != "Defence"sv) return false;  // cheap for every other tag
    return t.size() == 7 || t == "Defenceball"sv || t == "Defencespike"sv || t == "Defencebig"sv;
}

UiButton* findButton(engine::Runtime& rt, const std::string& path) {
    SceneObject* o = rt.findPath(path);
    return o ? o->getComponent<UiButton>() : nullptr;
}

bool RunStarter::handle(engine::Runtime& rt, bool gameOver, bool running, std::uint64_t framesInScene) {
    if (framesInScene < lastFrameInScene_) {  // a new scene
        started_ = continueAsked_ = continuePending_ = bonusAsked_ = false;
        bonusWait_ = 0;
    }
    lastFrameInScene_ = framesInScene;
    if (running) started_ = true;
    if (gameOver) {
        ++overFrames_;
        // Half a second to see the view, then the continue video when one is ready.
        if (rewards_.continues && !continueAsked_ && overFrames_ > 30 && rt.ads().rewardedVideo().isLoaded()) {
            if (auto* c = findButton(rt, "Canvas/GameOverView/ContinueVideoButton"); c && c->click()) {
                continueAsked_ = continuePending_ = true;
                overFrames_ = -kVideoFrames;  // watch it rather than play again
            }
        }
        // Look at the game-over view for a second, then play again.
        if (overFrames_ > 60) {
            // An interstitial may come first; the tap is repeated until the scene reloads.
            if (auto* again = findButton(rt, "Canvas/GameOverView/PlayAgainButton"); again && again->click())
                overFrames_ = 0;
        }
        return true;
    }
    overFrames_ = 0;
    if (continuePending_) {
        continuePending_ = false;
        ++continues_;
    }
    if (running) return false;
    if (framesInScene <= 20) return true;
    // Every second run starts with the bonus video, when its button takes the tap in time.
    if (rewards_.startBonus && !started_ && plays_ % 2 == 1) {
        if (!bonusAsked_) {
            if (bonusWait_ == 0) bonusWait_ = 3 * 60;
            if (auto* b = findButton(rt, "Canvas/StartUI/BonusButton"); b && b->click()) {
                bonusAsked_ = true;
                bonusWait_ = kVideoFrames;
                ++plays_;
                ++bonuses_;
                started_ = true;  // by the video's reward; the start button is the fallback below
                return true;
            }
            if (--bonusWait_ > 0) return true;
        }
    }
    if (bonusAsked_ && bonusWait_ > 0) {
        --bonusWait_;
        return true;
    }
    if (auto* b = findButton(rt, "Canvas/StartButton"); b && b->click()) {
        if (!started_) ++plays_;
        started_ = true;
    } else if (auto* c = findButton(rt, "Canvas/ContinueUI/ContinueButton")) {
        c->click();
    }
    return true;
}

}  // namespace zo::app
