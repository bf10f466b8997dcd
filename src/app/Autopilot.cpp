#include "app/Autopilot.h"

#include "app/GatePilot.h"
#include "app/PilotKit.h"
#include "engine/Access.h"

#include "core/Zo_Qx_GameControll.h"
#include "core/Zo_StageMove.h"
#include "core/Zo_StartButton.h"
#include "hazards/Zo_Qx_OwnNumber.h"
#include "player/Zo_HP.h"
#include "player/Zo_H_Player.h"
#include "platform/Physics.h"
#include "platform/Ui.h"

#include <glm/mat4x4.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace zo::app {

namespace {

// Distance of n from the nearest multiple of ten that starts Fever mode
// (zero does not: from 0 the way is a whole ten).
int offTen(int n) {
    if (n == 0) return 10;
    const int m = ((n % 10) + 10) % 10;
    return std::min(m, 10 - m);
}

// What the pilot makes of a tag: a threat, an item of some kind, or scenery.
enum class Kind { None, Obstacle, Fever, Health, Score, MinusScore, Plus };

// Whether the tag's first letter is one kindOf() knows: a hundred objects
// a frame are looked at, nearly all "Untagged", so this stays inline.
inline bool mayMatter(const std::string& tag) {
    if (tag.empty()) return false;
    switch (tag.front()) {
        case 'D': case 's': case 'H': case 'S': case 'm': case 'P': return true;
        default: return false;
    }
}

// The first letter and the length turn nearly all away before any comparison.
Kind kindOf(const std::string& tag) {
    using namespace std::string_view_literals;
    const std::string_view t = tag;
    if (t.empty()) return Kind::None;
    switch (t.front()) {
        case 'D': return isObstacleTag(tag) ? Kind::Obstacle : Kind::None;
        case 's': return t == "superItem"sv ? Kind::Fever : Kind::None;
        case 'H': return t == "HPItem"sv ? Kind::Health : Kind::None;
        case 'S':
            return t == "ScoreItem1000"sv || t == "ScoreItem5000"sv || t == "ScoreItem10000"sv ? Kind::Score : Kind::None;
        case 'm': return t == "minusScoreItem1000"sv || t == "minusScoreItem5000"sv ? Kind::MinusScore : Kind::None;
        case 'P': return t == "PlusItem"sv ? Kind::Plus : Kind::None;
        default: return Kind::None;
    }
}

// Plays the belt game: start, dodge what comes down the belt, pick up what
// helps, play again after a game over.
class BeltPilot final : public Pilot {
public:
    BeltPilot(bool careless, bool rewards)
        : careless_(careless), rewards_(rewards), starter_(Rewards{rewards && !careless, rewards && careless}) {}

    void beforeFrame(engine::Runtime& rt) override {
        if (!bind(rt)) return;
        gather(rt);
        track();
        ++frame_;
        if (starter_.handle(rt, hp_->bGameOver, run_->bMoveStart, frame_ - sceneFrame_)) {
            hold(0);
            return;
        }
        if (careless_) {
            hold(0);
            return;
        }
        const float px = player_->object().position().x;
        const float target = chooseTarget(px);
        hold(target > px + 0.25f ? 1 : target < px - 0.25f ? -1 : 0);
    }

    void report(std::map<std::string, std::string>& out) const override {
        std::string weights;
        for (int w : weightsSeen_) weights += (weights.empty() ? "" : " ") + std::to_string(w);
        out["best level weight"] = std::to_string(weightsSeen_.empty() ? 0 : *weightsSeen_.rbegin());
        out["level weights seen"] = weights;
        out["waves"] = std::to_string(waves_);
        out["obstacles created"] = std::to_string(created_);
        out["obstacles scored"] = std::to_string(scored_);
        out["obstacles cleared"] = std::to_string(cleared_);
        out["obstacles fallen"] = std::to_string(fallen_);
        out["fever modes"] = std::to_string(fevers_);
        out["hits taken"] = std::to_string(hits_);
        out["game overs"] = std::to_string(gameOvers_);
        out["plays"] = std::to_string(starter_.plays());
        out["best score"] = std::to_string(bestScore_);
        if (rewards_) {
            out["continue videos"] = std::to_string(starter_.continues());
            out["start bonus videos"] = std::to_string(starter_.startBonuses());
        }
    }

private:
    // Finds the scene's pieces again after every scene load.
    bool bind(engine::Runtime& rt) {
        if (hp_ && run_ && player_) return true;
        release();
        SceneObject* pc = rt.find("Playercore");
        if (!pc) return false;
        hp_ = pc->getComponent<Zo_HP>();
        player_ = pc->getComponent<Zo_H_Player>();
        run_ = rt.firstComponent<Zo_StartButton>();
        game_ = rt.firstComponent<Zo_Qx_GameControll>();
        stageObject_ = rt.find("Stage");
        hazards_ = rt.find("Hazards");
        if (SceneObject* st = stageObject_.get()) stage_ = st->getComponent<Zo_StageMove>();
        left_ = findButton(rt, "Canvas/LeftButton");
        right_ = findButton(rt, "Canvas/RightButton");
        sceneFrame_ = frame_;
        lastHp_ = hp_ ? hp_->HP : 0;
        lastStageZ_.reset();
        tracked_.clear();
        return hp_ && run_ && player_;
    }

    // -1 holds left, 1 holds right, 0 holds neither.
    void hold(int dir) {
        auto set = [](Ref<UiButton>& b, bool down) {
            if (!b) return;
            if (down && !b->isPressed()) b->press();
            if (!down && b->isPressed()) b->release();
        };
        set(left_, dir < 0);
        set(right_, dir > 0);
    }
    void release() { hold(0); }

    struct Seen {
        Ref<SceneObject> ref;
        glm::vec3 last;
    };
    // An x interval that costs (a threat) or pays (an item) t seconds from now.
    struct Span {
        float lo, hi, t, w;
    };

    // What the pilot looks at, in scene order: the threats and items among
    // the objects on their own, those on the stage and those the item
    // spawner puts under "Hazards". The roots and those two lists of
    // children, not the whole scene, which is mostly the interface's objects;
    // scenery is turned away by its tag before anything is ordered.
    void gather(engine::Runtime& rt) {
        // Three runs, each nearly always in creation order already (children
        // join their parent as they are made): merged then, sorted otherwise.
        order_.clear();
        std::size_t ends[3] = {};
        auto add = [this](SceneObject* o) {
            if (!mayMatter(o->tag())) return;
            if (const Kind kind = kindOf(o->tag()); kind != Kind::None)
                order_.push_back({engine::Access::serial(*o), o, kind});
        };
        for (SceneObject* o : rt.roots()) add(o);
        ends[0] = order_.size();
        const SceneObject* parents[2] = {stageObject_.get(), hazards_.get()};
        for (int i = 0; i < 2; ++i) {
            if (parents[i])
                for (SceneObject* o : parents[i]->children()) add(o);
            ends[i + 1] = order_.size();
        }
        const auto at = [this](std::size_t i) { return order_.begin() + static_cast<std::ptrdiff_t>(i); };
        seen_.clear();
        if (std::is_sorted(at(ends[0]), at(ends[1])) && std::is_sorted(at(ends[1]), at(ends[2]))) {
            twoRuns_.clear();
            std::merge(at(0), at(ends[0]), at(ends[0]), at(ends[1]), std::back_inserter(twoRuns_));
            std::merge(twoRuns_.begin(), twoRuns_.end(), at(ends[1]), at(ends[2]), std::back_inserter(seen_));
        } else {
            std::sort(order_.begin(), order_.end());
            seen_.assign(order_.begin(), order_.end());
        }
    }

    // Counts what happens, for the summary.
    void track() {
        Zo_HP* hp = hp_.get();
        if (hp->bSuperMode && !lastFever_) ++fevers_;
        lastFever_ = hp->bSuperMode;
        if (hp->bGameOver && !lastOver_) ++gameOvers_;
        lastOver_ = hp->bGameOver;
        if (hp->HP < lastHp_) hits_ += lastHp_ - hp->HP;
        lastHp_ = hp->HP;
        if (game_) {
            weightsSeen_.insert(game_->Level_Weight);
            bestScore_ = std::max(bestScore_, game_->Level);
        }
        if (stage_) {
            const float z = stage_->object().position().z;
            if (lastStageZ_ && z > *lastStageZ_ + 10.0f) ++waves_;
            lastStageZ_ = z;
        }
        const float pz = player_->object().position().z;
        for (auto it = tracked_.begin(); it != tracked_.end();) {
            if (it->second.ref) {
                it->second.last = it->second.ref->position();
                ++it;
                continue;
            }
            const glm::vec3 p = it->second.last;
            if (p.y < -3.0f) ++fallen_;
            else if (p.z < pz - 1.0f) ++scored_;
            else ++cleared_;
            it = tracked_.erase(it);
        }
        for (const Looked& l : seen_) {
            SceneObject* o = l.object;
            if (l.kind != Kind::Obstacle || o->parent() || tracked_.count(o)) continue;
            tracked_.emplace(o, Seen{Ref<SceneObject>(o), o->position()});
            ++created_;
        }
    }

    // The places the pilot weighs, a quarter apart across the belt.
    static const std::vector<float>& places() {
        static const std::vector<float> xs = [] {
            std::vector<float> v;
            for (float x = Zo_H_Player::kLeftBound; x <= Zo_H_Player::kRightBound + 1e-3f; x += 0.25f) v.push_back(x);
            return v;
        }();
        return xs;
    }

    // Where to stand: the reachable x with the least danger and the most gain.
    float chooseTarget(float px) {
        Zo_HP* hp = hp_.get();
        const float pz = player_->object().position().z;
        const float reach = 0.75f;                               // half the player's width
        const float slide = std::max(0.05f, player_->speed * 0.5f * 60.0f);  // units per second
        const bool fever = hp->bSuperMode;
        using Threat = Span;
        threats_.clear();
        gains_.clear();
        const SceneObject* frameOf = nullptr;  // the stage, whose matrix serves all its children
        glm::mat4 frame(1.0f);
        for (const Looked& l : seen_) {
            SceneObject* o = l.object;
            const Kind kind = l.kind;
            if (kind == Kind::Obstacle && fever) continue;  // nothing hurts in Fever mode
            // As position() has it, with the stage's matrix made once.
            glm::vec3 p = o->localPosition();
            if (const SceneObject* parent = o->parent()) {
                if (parent != frameOf) {
                    frameOf = parent;
                    frame = parent->localToWorld();
                }
                p = glm::vec3(frame * glm::vec4(p, 1.0f));
            }
            const float dz = p.z - pz;
            if (dz < -1.0f || dz > 30.0f || p.y < -1.0f) continue;
            float vz = -8.0f;
            if (auto* b = o->getComponent<RigidBody>(); b && !b->isKinematic) vz = std::min(b->velocity().z, -0.5f);
            else if (stage_) vz = std::min(-0.5f, stage_->speed * std::max(stage_->Levelspeed, 1.0f) * 60.0f);
            float half = 0.6f;
            if (auto* c = o->getComponent<BoxCollider>()) half = 0.5f * c->size.x * o->lossyScale().x;
            const float t = std::max(0.0f, (dz - half) / -vz);
            if (t > 2.2f) continue;
            if (kind == Kind::Obstacle) {
                threats_.push_back({p.x - half - reach - 0.35f, p.x + half + reach + 0.35f, t, 1.0f / (t + 0.25f)});
            } else {
                float g = 0.0f;
                if (kind == Kind::Fever) g = 4.0f;
                else if (kind == Kind::Health) g = hp->HP < 3 ? 2.5f : 0.2f;
                else if (kind == Kind::Score) g = 1.0f;
                else if (kind == Kind::MinusScore) g = -1.0f;
                else if (kind == Kind::Plus) {
                    if (auto* n = o->getComponent<Zo_Qx_OwnNumber>()) {
                        const int c = hp->nSuperMode, v = n->nThisnumber;
                        if (offTen(c + v) == 0) g = 3.0f;
                        else g = offTen(c + v) < offTen(c) ? 0.8f : -1.5f;
                    }
                }
                // What helps is aimed at with a margin inside its edges, what harms is kept clear of with one outside.
                const float edge = g > 0.0f ? -0.2f : 0.35f;
                if (g != 0.0f) gains_.push_back({p.x - half - reach - edge, p.x + half + reach + edge, t, g / (t + 0.5f)});
            }
        }
        // What standing at each place would cost: each threat and each item in
        // turn adds its part to every place, so each place's sum runs in the
        // same order as when the places were taken one by one.
        const std::vector<float>& xs = places();
        const std::size_t n = xs.size();
        travel_.resize(n);
        cost_.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            travel_[i] = std::abs(xs[i] - px) / slide;
            cost_[i] = 0.02f * std::abs(xs[i] - px);
        }
        // A span covers the places from the first at or right of its left
        // edge to the last at or left of its right edge; a threat's path is
        // crossed only from a place on the far side of it from the player.
        // The places it cannot touch are passed over (a span with an edge
        // that is not a number, or turned inside out, is looked at place by place).
        const auto first = [&xs](float lo) { return std::lower_bound(xs.begin(), xs.end(), lo) - xs.begin(); };
        const auto end = [&xs](float hi) { return std::upper_bound(xs.begin(), xs.end(), hi) - xs.begin(); };
        for (const Threat& th : threats_) {
            const bool plain = th.lo <= th.hi;
            const std::size_t in = plain ? static_cast<std::size_t>(first(th.lo)) : 0;
            const std::size_t out = plain ? static_cast<std::size_t>(end(th.hi)) : n;
            const std::size_t leftEnd = !plain || px >= th.lo ? in : 0;    // crossing from the left
            const std::size_t rightFrom = !plain || px <= th.hi ? out : n;  // and from the right
            auto cross = [&](std::size_t i) {
                const float x = xs[i];
                const bool inside = x >= th.lo && x <= th.hi;
                if (inside) cost_[i] += th.w * 3.0f;
                // Crossing its path before it has gone by.
                const float a = std::min(px, x), b = std::max(px, x);
                if (th.hi >= a && th.lo <= b && !inside) {
                    const float crossAt = (std::clamp(px < x ? th.lo : th.hi, a, b) - px) / (x > px ? slide : -slide);
                    if (std::abs(crossAt - th.t) < 0.35f || (travel_[i] > th.t && crossAt < th.t + 0.3f)) cost_[i] += th.w * 2.0f;
                }
            };
            if (!plain) {
                for (std::size_t i = 0; i < n; ++i) cross(i);
                continue;
            }
            // Every place left of the span crosses its path at the same
            // moment (at its right edge, or where the player stands), and
            // every place right of it too: cross() with that moment worked out once.
            auto crossing = [&](std::size_t from, std::size_t to, float crossAt) {
                const bool inTime = std::abs(crossAt - th.t) < 0.35f;
                if (!inTime && !(crossAt < th.t + 0.3f)) return;
                for (std::size_t i = from; i < to; ++i)
                    if (inTime || travel_[i] > th.t) cost_[i] += th.w * 2.0f;
            };
            crossing(0, leftEnd, (std::min(th.hi, px) - px) / -slide);
            for (std::size_t i = in; i < out; ++i) cost_[i] += th.w * 3.0f;
            crossing(rightFrom, n, (std::max(th.lo, px) - px) / slide);
        }
        for (const Threat& g : gains_) {
            const bool plain = g.lo <= g.hi;
            const std::size_t in = plain ? static_cast<std::size_t>(first(g.lo)) : 0;
            const std::size_t out = plain ? static_cast<std::size_t>(end(g.hi)) : n;
            for (std::size_t i = in; i < out; ++i)
                if (xs[i] >= g.lo && xs[i] <= g.hi && travel_[i] < g.t + 0.2f) cost_[i] -= g.w;
        }
        float best = px, bestCost = 1e9f;
        for (std::size_t i = 0; i < n; ++i) {
            if (cost_[i] < bestCost - 1e-4f) {
                bestCost = cost_[i];
                best = xs[i];
            }
        }
        return best;
    }

    bool careless_;
    bool rewards_;
    std::uint64_t frame_ = 0, sceneFrame_ = 0;
    RunStarter starter_;
    Ref<Zo_HP> hp_;
    Ref<Zo_H_Player> player_;
    Ref<Zo_StartButton> run_;
    Ref<Zo_Qx_GameControll> game_;
    Ref<Zo_StageMove> stage_;
    Ref<SceneObject> stageObject_, hazards_;  // the parents of what the pilot looks at
    Ref<UiButton> left_, right_;
    std::unordered_map<const SceneObject*, Seen> tracked_;
    std::vector<Span> gains_;
    int lastHp_ = 0;
    bool lastFever_ = false, lastOver_ = false;
    std::optional<float> lastStageZ_;
    std::set<int> weightsSeen_;
    int bestScore_ = 0;
    std::uint64_t waves_ = 0, created_ = 0, scored_ = 0, cleared_ = 0, fallen_ = 0;
    int fevers_ = 0, hits_ = 0, gameOvers_ = 0;
    std::vector<Span> threats_;
    std::vector<float> travel_, cost_;  // chooseTarget's scratch, one a place
    // An object worth a look, what it is, and where it stands in creation order.
    struct Looked {
        std::uint64_t serial;
        SceneObject* object;
        Kind kind;
        bool operator<(const Looked& o) const { return serial < o.serial; }
    };
    std::vector<Looked> seen_;
    std::vector<Looked> order_, twoRuns_;  // gather's scratch
};

}  // namespace

std::unique_ptr<Pilot> makePilot(engine::Runtime& rt, bool careless, std::string* why, bool rewards) {
    if (SceneObject* pc = rt.find("Playercore"); pc && pc->getComponent<Zo_H_Player>())
        return std::make_unique<BeltPilot>(careless, rewards);
    return makeGatePilot(rt, careless, why, rewards);
}

}  // namespace zo::app
