#include "app/PilotKit.h"

namespace zo::app {

UiButton* findButton(engine::Runtime& rt, const std::string& path) {
    SceneObject* o = rt.findPath(path);
    return o ? o->getComponent<UiButton>() : nullptr;
}

bool RunStarter::handle(engine::Runtime& rt, bool gameOver, bool running, std::uint64_t framesInScene) {
    if (gameOver) {
        // Look at the game-over view for a second, then play again.
        if (++overFrames_ > 60) {
            // An interstitial may come first; the tap is repeated until the scene reloads.
            if (auto* again = findButton(rt, "Canvas/GameOverView/PlayAgainButton"); again && again->click())
                overFrames_ = 0;
        }
        return true;
    }
    overFrames_ = 0;
    if (running) return false;
    if (framesInScene > 20) {
        if (auto* b = findButton(rt, "Canvas/StartButton"); b && b->click()) ++plays_;
        else if (auto* c = findButton(rt, "Canvas/ContinueUI/ContinueButton")) c->click();
    }
    return true;
}

}  // namespace zo::app
