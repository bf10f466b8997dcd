/*
 * Plays one headless autopilot game to its end and fills a GameRecord from it. The Loop drives the
 * session, and its front end hands the runtime to a Watcher where a window would draw. The Watcher
 * compares the components with the values it kept from the frame before and turns the differences
 * into hits, items, Fever modes and game overs. It finds its components again when a scene is
 * loaded, and starts its comparisons afresh then. After the loop the session is closed, and its
 * frame count and summary complete the record.
 */
#include "app/ReportGame.h"

#include "app/Loop.h"
#include "app/PilotKit.h"
#include "app/Session.h"

#include "core/Zo_CountScore.h"
#include "core/Zo_Qx_GameControll.h"
#include "core/Zo_StartButton.h"
#include "gate_variant/Zo_Qx_Gate.h"
#include "player/Zo_HP.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cstdlib>
#include <set>

namespace zo::app {

namespace {

// Reads the run off the components after each frame. It only looks: nothing
// it does reaches the game or its log.
class Watcher {
public:
    Watcher(GameRecord* rec, std::uint64_t sampleFrames) : rec_(rec), sampleFrames_(sampleFrames) {}

    // Works on the changes between two frames: the last* fields hold the previous frame's values,
    // are compared first and overwritten at the end. A frame without health, run flag or player
    // returns early and leaves them alone.
    void afterFrame(engine::Runtime& rt) {
        if (rt.sceneLoads() != sceneLoads_ || !hp_ || !run_ || !player_) bind(rt);
        Zo_HP* hp = hp_.get();
        Zo_StartButton* run = run_.get();
        SceneObject* player = player_.get();
        if (Zo_CountScore* sc = score_.get()) rec_->finalScore = sc->NowTime;
        if (!hp || !run || !player) return;
        look(rt, *player);

        const bool running = run->bMoveStart;
        // runStarted_ is cleared only by bind(), so a run that stops and resumes without a new
        // bind stays one entry in runs.
        if (running && !runStarted_) {
            runStarted_ = true;
            runStartHp_ = hp->HP;
            firstHitPending_ = true;
            ++rec_->runsByStartHp[runStartHp_];
            rec_->runs.emplace_back();
            runFrames_ = 0;
        }
        if (running) {
            ++rec_->runningFrames;
            // The pre-increment puts the first sample at the end of the first period: with
            // sampleFrames_ 60, at played frames 60, 120 and so on. runs is not empty here, since
            // the block above added an entry when the run began.
            if (sampleFrames_ > 0 && ++runFrames_ % sampleFrames_ == 0) {
                rec_->runs.back().score.push_back(score_ ? static_cast<double>(score_->NowTime) : 0.0);
                rec_->runs.back().levelWeight.push_back(control_ ? control_->Level_Weight : 0);
            }
        }

        // Health lost, put down to the nearest obstacle at the player (this
        // frame's, or last frame's when a game over has swept them away).
        if (hp->HP < lastHp_) {
            // Points are counted, not blows: health going from 3 to 1 adds 2 to hits and 2 to a
            // single kind.
            const int lost = lastHp_ - hp->HP;
            rec_->hits += lost;
            const Near* n = nearest(near_);
            if (!n) n = nearest(nearBefore_);
            rec_->hitsBy[n ? n->kind : "unknown"] += lost;
            // Only the first loss of a run is judged. A run begun with 1 health that drops to 0
            // here adds one under key 1.
            if (firstHitPending_ && runStarted_) {
                firstHitPending_ = false;
                if (hp->HP <= 0) ++rec_->firstHitEndedByStartHp[runStartHp_];
            }
        }

        // The counter's last change says where a Fever mode came from: a
        // Fever item collected at the player sets it to ten, anything else is
        // number items.
        if (!lastFever_ && hp->nSuperMode != lastCounter_) {
            if (feverItemTaken_) {
                counterSource_ = FeverSource::FeverItem;
                ++rec_->feverItems;
            } else {
                counterSource_ = FeverSource::Numbers;
                ++rec_->numberItems;
            }
        } else if (lastFever_ && feverItemTaken_) {
            ++rec_->feverItems;  // taken in Fever mode: it does not start another one
        }
        if (hp->bSuperMode && !lastFever_) {
            // A continue turns Fever mode on while the run waits to be resumed.
            const FeverSource s = (!running || lastOver_) ? FeverSource::Continue : counterSource_;
            // The enum's order is the index into fevers and into kFeverSourceNames, so the three
            // must change together.
            ++rec_->fevers[static_cast<std::size_t>(s)];
        }
        if (hp->bGameOver && !lastOver_) ++rec_->gameOvers;

        lastHp_ = hp->HP;
        lastCounter_ = hp->nSuperMode;
        lastFever_ = hp->bSuperMode;
        lastOver_ = hp->bGameOver;
    }

    // Samples the whole game, running or not, beside the per-run series above. A missing component
    // gives 0 instead of no entry, which keeps both vectors equally long and an index tied to its
    // time.
    void sample() {
        rec_->score.push_back(score_ ? static_cast<double>(score_->NowTime) : 0.0);
        rec_->levelWeight.push_back(control_ ? control_->Level_Weight : 0);
    }

private:
    struct Near {
        std::string kind;
        float distance;
    };
    // The position is kept because the object can no longer be asked for it once it is gone.
    struct Item {
        Ref<SceneObject> ref;
        glm::vec3 last;
    };

    void bind(engine::Runtime& rt) {
        sceneLoads_ = rt.sceneLoads();
        player_ = rt.find("Playercore");
        hp_ = player_ ? player_->getComponent<Zo_HP>() : nullptr;
        if (!hp_) hp_ = rt.firstComponent<Zo_HP>();
        run_ = rt.firstComponent<Zo_StartButton>();
        SceneObject* s = rt.find("SCORE");
        score_ = s ? s->getComponent<Zo_CountScore>() : nullptr;
        control_ = rt.firstComponent<Zo_Qx_GameControll>();
        gateParts_.clear();
        if (Zo_Qx_Gate* g = rt.firstComponent<Zo_Qx_Gate>()) {
            gateScene_ = true;
            for (const auto* list : {&g->GateDefence, &g->GateDefenceFrame, &g->MissGate})
                for (auto& r : *list)
                    if (r) gateParts_.insert(r.get());
        }
        near_.clear();
        nearBefore_.clear();
        feverItems_.clear();
        runStarted_ = false;
        firstHitPending_ = false;
        // Takes the new scene's values as the baseline. Without this, going from 3 health to a
        // scene that begins with 1 would read as two hits.
        if (Zo_HP* hp = hp_.get()) {
            lastHp_ = hp->HP;
            lastCounter_ = hp->nSuperMode;
            lastFever_ = hp->bSuperMode;
            lastOver_ = hp->bGameOver;
        }
    }

    std::string kindOf(const SceneObject& o) const {
        if (!gateScene_) return o.tag();
        return gateParts_.count(&o) ? "gate" : "wall";
    }

    // Obstacles close to the player, and whether a Fever item vanished at it.
    void look(engine::Runtime& rt, const SceneObject& player) {
        const glm::vec3 pp = player.position();
        // Tests an upright cylinder around the player, edge excluded. With r 2.5, an offset of 1.5
        // in x and 2 in z compares 6.25 < 6.25 and is not close.
        const auto close = [&](glm::vec3 p, float r) {
            const float dx = p.x - pp.x, dz = p.z - pp.z;
            return dx * dx + dz * dz < r * r && std::abs(p.y - pp.y) < r;
        };
        nearBefore_.swap(near_);
        near_.clear();
        feverItemTaken_ = false;
        for (auto it = feverItems_.begin(); it != feverItems_.end();) {
            if (it->ref) {
                it->last = it->ref->position();
                ++it;
                continue;
            }
            // An item that vanished farther off does not count as collected and is just forgotten.
            // The test sets its last seen position against the player's present one.
            if (close(it->last, 2.5f)) feverItemTaken_ = true;
            it = feverItems_.erase(it);
        }
        for (auto& o : rt.objects()) {
            const std::string& tag = o->tag();
            if (tag.empty() || (tag[0] != 'D' && tag[0] != 's')) continue;  // cheap for every other object
            if (isObstacleTag(tag)) {
                if (!o->activeInHierarchy()) continue;
                const glm::vec3 p = o->position();
                if (close(p, 4.0f)) near_.push_back({kindOf(*o), glm::length(glm::vec2(p.x - pp.x, p.z - pp.z))});
            } else if (tag == "superItem") {
                const SceneObject* raw = o.get();
                if (std::none_of(feverItems_.begin(), feverItems_.end(), [&](const Item& i) { return i.ref.get() == raw; }))
                    feverItems_.push_back({Ref<SceneObject>(o.get()), o->position()});
            }
        }
    }

    // Null for an empty list; on a tie the earlier entry wins. The pointer points into the list
    // and holds only until that list changes.
    static const Near* nearest(const std::vector<Near>& list) {
        const Near* best = nullptr;
        for (const Near& n : list)
            if (!best || n.distance < best->distance) best = &n;
        return best;
    }

    GameRecord* rec_;
    std::uint64_t sampleFrames_;
    std::uint64_t runFrames_ = 0;  // played frames of this scene's run
    std::uint64_t sceneLoads_ = ~std::uint64_t{0};
    Ref<SceneObject> player_;
    Ref<Zo_HP> hp_;
    Ref<Zo_StartButton> run_;
    Ref<Zo_CountScore> score_;
    Ref<Zo_Qx_GameControll> control_;
    bool gateScene_ = false;
    // Compared as addresses only, not dereferenced; bind() rebuilds the set.
    std::set<const SceneObject*> gateParts_;
    std::vector<Near> near_, nearBefore_;
    std::vector<Item> feverItems_;
    bool feverItemTaken_ = false;
    bool runStarted_ = false, firstHitPending_ = false;
    int runStartHp_ = 0;
    int lastHp_ = 0, lastCounter_ = 0;
    bool lastFever_ = false, lastOver_ = false;
    FeverSource counterSource_ = FeverSource::Numbers;
};

// Takes the whole text or nothing: "12" gives 12, while "12x" and "" give the fallback.
int intOr(const std::string& s, int fallback) {
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    return end && *end == '\0' && end != s.c_str() ? static_cast<int>(v) : fallback;
}

}  // namespace

std::optional<GameRecord> playReportGame(const Options& o, const char* argv0, std::uint64_t sampleFrames,
                                         std::string* error) {
    auto session = Session::open(o, argv0, error);
    if (!session) return std::nullopt;
    GameRecord rec;
    rec.seed = o.seed;
    rec.careless = o.autopilotCareless;
    Watcher watch(&rec, sampleFrames);
    // Headless, with the watcher where a window would draw.
    class Watching final : public FrontEnd {
    public:
        Watching(Watcher& w, std::uint64_t every) : watch_(w), every_(every) {}
        FrameStart beginFrame() override { return {}; }
        bool readInput(engine::InputState&, const LoopKeys&) override { return true; }
        void present(engine::Runtime& rt, float) override {
            watch_.afterFrame(rt);
            if (every_ > 0 && ++frames_ % every_ == 0) watch_.sample();
        }

    private:
        Watcher& watch_;
        std::uint64_t every_;
        std::uint64_t frames_ = 0;
    } front(watch, sampleFrames);
    Loop loop(*session, front, o.frames.value_or(3600));
    while (loop.frame()) {
    }
    session->close();
    rec.frames = session->stats().frames;
    rec.summary = session->summary();
    for (const auto& [k, v] : rec.summary) {
        static const std::string kGate = "autopilot gates ";
        for (const char* what : {"met ", "passed ", "missed "}) {
            const std::string prefix = kGate + what;
            if (k.compare(0, prefix.size(), prefix) == 0) {
                // The second letter tells the words apart: met gives 0, passed 1 and missed 2, the
                // order of GameRecord::gates. What follows the prefix is the colour, so "autopilot
                // gates passed X" with the value 7 stores 7 in gates["X"][1].
                const std::size_t i = what[1] == 'e' ? 0 : what[1] == 'a' ? 1 : 2;
                rec.gates[k.substr(prefix.size())][i] = intOr(v, 0);
            }
        }
    }
    return rec;
}

}  // namespace zo::app
