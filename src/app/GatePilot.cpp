#include "app/GatePilot.h"

#include "app/PilotKit.h"
#include "engine/Quote.h"

#include "core/Zo_CountScore.h"
#include "core/Zo_StartButton.h"
#include "gate_variant/Zo_DefenceMake_Qx_2.h"
#include "gate_variant/Zo_Player2.h"
#include "gate_variant/Zo_Qx_Gate.h"
#include "platform/Physics.h"
#include "platform/Ui.h"
#include "platform/Visuals.h"
#include "player/Zo_HP.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace zo::app {

namespace {

enum Colour { kRed, kBlue, kYellow, kColours };
const char* const kColourNames[kColours] = {"red", "blue", "yellow"};

// The question as a player sees it: the gates' glow.
std::optional<Colour> colourOf(const SceneObject& gate) {
    const auto* m = gate.getComponent<MeshRenderer>();
    if (!m) return std::nullopt;
    const glm::vec4 c = m->material.getColor("_EmissionColor");
    const float red = c.x, green = c.y, blue = c.z;
    if (blue > 0.5f && red < 0.5f) return kBlue;
    if (red > 0.5f && green > 0.5f) return kYellow;
    if (red > 0.5f) return kRed;
    return std::nullopt;
}

std::optional<int> parseNumber(const std::string& s) {
    try {
        std::size_t used = 0;
        const int v = std::stoi(s, &used);
        if (used == s.size()) return v;
    } catch (...) {
    }
    return std::nullopt;
}

// Red asks for the biggest number, blue for the smallest, yellow for the one
// in the middle; equal numbers count left before right.
int answer(Colour q, const std::array<int, 3>& n) {
    std::array<int, 3> order{0, 1, 2};
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return n[a] > n[b]; });
    return q == kRed ? order[0] : q == kBlue ? order[2] : order[1];
}

// A row of things the runner must not touch, dz ahead of it.
struct Row {
    float dz;
    float depth;                  // half depth of the row's boxes
    std::array<bool, 3> blocked;  // by lane, left to right
    bool gate;
};

class GatePilot final : public Pilot {
public:
    GatePilot(bool careless, bool rewards)
        : careless_(careless), rewards_(rewards), starter_(Rewards{rewards && !careless, rewards && careless}) {}

    void beforeFrame(engine::Runtime& rt) override {
        if (!bind(rt)) return;
        ++frame_;
        Zo_HP* hp = hp_.get();
        Zo_StartButton* run = run_.get();
        track(hp);
        if (starter_.handle(rt, hp && hp->bGameOver, run->bMoveStart, frame_ - sceneFrame_)) return;
        watchGate();
        if (careless_) return;
        steer(rt);
    }

    void report(std::map<std::string, std::string>& out) const override {
        int met = 0, passed = 0, missed = 0;
        for (int c = 0; c < kColours; ++c) {
            out[std::string("gates met ") + kColourNames[c]] = std::to_string(met_[c]);
            out[std::string("gates passed ") + kColourNames[c]] = std::to_string(passed_[c]);
            out[std::string("gates missed ") + kColourNames[c]] = std::to_string(missed_[c]);
            met += met_[c];
            passed += passed_[c];
            missed += missed_[c];
        }
        out["gates met"] = std::to_string(met);
        out["gates passed"] = std::to_string(passed);
        out["gates missed"] = std::to_string(missed);
        out["hops"] = std::to_string(hops_);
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
        if (runner_ && run_ && gate_ && planner_ && lanes_.size() == 3) return true;
        closeGate(false);
        runner_ = rt.firstComponent<Zo_Player2>();
        if (!runner_) return false;
        run_ = runner_->start.get();
        hp_ = runner_->hp.get();
        score_ = runner_->score.get();
        gate_ = rt.firstComponent<Zo_Qx_Gate>();
        planner_ = rt.firstComponent<Zo_DefenceMake_Qx_2>();
        // Lanes left to right, and the button that sends the runner to each.
        lanes_.clear();
        for (const auto& point : runner_->ToMovePos)
            if (point) lanes_.push_back({point->position().x});
        std::sort(lanes_.begin(), lanes_.end(), [](const Lane& a, const Lane& b) { return a.x < b.x; });
        buttons_ = {findButton(rt, "Canvas/LeftButton"), findButton(rt, "Canvas/CenterButton"), findButton(rt, "Canvas/RightButton")};
        sceneFrame_ = frame_;
        lastHp_ = hp_ ? hp_->HP : 0;
        lastOver_ = false;
        return run_ && gate_ && planner_ && lanes_.size() == 3;
    }

    SceneObject* body() const { return runner_->MovingObj ? runner_->MovingObj.get() : &runner_->object(); }

    // The lane (0 left .. 2 right) the runner stands in, or -1 between lanes.
    int laneAt(float x) const {
        for (int i = 0; i < 3; ++i)
            if (std::abs(x - lanes_[static_cast<std::size_t>(i)].x) < 0.05f) return i;
        return -1;
    }

    int nearestLane(float x) const {
        int best = 0;
        for (int i = 1; i < 3; ++i)
            if (std::abs(x - lanes_[static_cast<std::size_t>(i)].x) < std::abs(x - lanes_[static_cast<std::size_t>(best)].x)) best = i;
        return best;
    }

    bool idle() const {
        const Zo_Player2* p = runner_.get();
        if (p->nNowPos != p->nNextPos) return false;
        return laneAt(body()->position().x) >= 0;
    }

    void track(Zo_HP* hp) {
        if (!hp) return;
        if (hp->HP < lastHp_) hits_ += lastHp_ - hp->HP;
        lastHp_ = hp->HP;
        if (hp->bGameOver && !lastOver_) ++gameOvers_;
        lastOver_ = hp->bGameOver;
        if (score_) bestScore_ = std::max(bestScore_, static_cast<int>(score_->NowTime));
    }

    // --- what the runner meets -------------------------------------------

    // The gate question on show, read off the gates: colour, numbers, answer.
    struct Question {
        Colour colour;
        int lane;  // where the answering gate stands, 0 left .. 2 right
        float dz;
    };
    std::optional<Question> question() const {
        const Zo_Qx_Gate* g = gate_.get();
        if (g->GateDefence.size() < 3 || g->Ansertext.size() < 3) return std::nullopt;
        SceneObject* first = g->GateDefence[0].get();
        if (!first || !first->activeInHierarchy()) return std::nullopt;
        const auto colour = colourOf(*first);
        if (!colour) return std::nullopt;
        std::array<int, 3> n{};
        for (std::size_t i = 0; i < 3; ++i) {
            const auto v = g->Ansertext[i] ? parseNumber(g->Ansertext[i]->text) : std::nullopt;
            if (!v) return std::nullopt;
            n[i] = *v;
        }
        SceneObject* open = g->GateDefence[static_cast<std::size_t>(answer(*colour, n))].get();
        if (!open) return std::nullopt;
        return Question{*colour, nearestLane(open->position().x), first->position().z - body()->position().z};
    }

    // Obstacle rows ahead, nearest first: shown blocks grouped by their z.
    std::vector<Row> rows() const {
        std::vector<Row> out;
        const float rz = body()->position().z;
        const auto add = [&](const std::vector<Ref<SceneObject>>& list) {
            for (const auto& ref : list) {
                SceneObject* o = ref.get();
                if (!o || !o->activeInHierarchy()) continue;
                const glm::vec3 p = o->position();
                glm::vec3 half = 0.5f * o->lossyScale();
                if (auto* box = o->getComponent<BoxCollider>()) half = 0.5f * box->size * o->lossyScale();
                const float dz = p.z - rz;
                if (dz < -(half.z + kRunnerHalf + 0.3f)) continue;  // gone by
                auto it = std::find_if(out.begin(), out.end(), [&](const Row& r) { return std::abs(r.dz - dz) < 0.5f; });
                if (it == out.end()) {
                    out.push_back({dz, half.z, {false, false, false}, false});
                    it = out.end() - 1;
                }
                for (std::size_t l = 0; l < 3; ++l)
                    if (std::abs(p.x - lanes_[l].x) < half.x + kRunnerHalf + 0.1f) it->blocked[l] = true;
            }
        };
        const Zo_DefenceMake_Qx_2* d = planner_.get();
        add(d->FrontDefence);
        add(d->CenterDefence);
        add(d->backDefence);
        if (const auto q = question(); q && q->dz > -(kGateHalf + kRunnerHalf + 0.3f)) {
            Row r{q->dz, kGateHalf, {true, true, true}, true};
            r.blocked[static_cast<std::size_t>(q->lane)] = false;
            out.push_back(r);
        }
        std::sort(out.begin(), out.end(), [](const Row& a, const Row& b) { return a.dz < b.dz; });
        return out;
    }

    // --- lane choice ----------------------------------------------------------

    // What the pickups coming down each lane are worth.
    std::array<int, 3> pickups(engine::Runtime& rt) const {
        std::array<int, 3> worth{};
        const float rz = body()->position().z;
        for (auto& o : rt.objects()) {
            const std::string& tag = o->tag();
            int w = 0;
            if (tag == "ScoreItem1000" || tag == "ScoreItem5000" || tag == "ScoreItem10000" || tag == "Boost") w = 3;
            else if (tag == "HPItem") w = 4;
            else if (tag == "minusScoreItem1000" || tag == "minusScoreItem5000") w = -6;
            if (w == 0) continue;
            const glm::vec3 p = o->position();
            const float dz = p.z - rz;
            if (dz < 0.5f || dz > 30.0f) continue;
            worth[static_cast<std::size_t>(nearestLane(p.x))] += w;
        }
        return worth;
    }

    void steer(engine::Runtime& rt) {
        if (!idle()) return;
        const int here = laneAt(body()->position().x);
        const std::vector<Row> ahead = rows();
        const std::array<int, 3> worth = pickups(rt);

        // The lane free in the nearest row, preferring one free in the next row
        // as well, then pickups, then the shortest hop.
        int best = here;
        int bestCost = 1 << 20;
        for (int l = 0; l < 3; ++l) {
            int cost = std::abs(l - here) - worth[static_cast<std::size_t>(l)];
            for (std::size_t r = 0; r < ahead.size() && r < 3; ++r)
                if (ahead[r].blocked[static_cast<std::size_t>(l)]) cost += (r == 0 ? 1000 : r == 1 ? 20 : 5);
            if (cost < bestCost) {
                bestCost = cost;
                best = l;
            }
        }
        if (best == here) return;

        // A hop sweeps every lane between here and there: wait while a row
        // that blocks one of them is about to reach the runner.
        const int lo = std::min(best, here), hi = std::max(best, here);
        for (const Row& r : ahead) {
            if (r.dz > r.depth + kRunnerHalf + kDanger) break;
            for (int l = lo; l <= hi; ++l)
                if (r.blocked[static_cast<std::size_t>(l)]) return;
        }
        if (UiButton* b = buttons_[static_cast<std::size_t>(best)].get(); b && b->click()) ++hops_;
    }

    // --- counting gates ------------------------------------------------------

    // A gate counts once its blocking volumes reach the runner; it is passed
    // when the runner stayed clear of the closed ones until it had gone by.
    void watchGate() {
        const Zo_Qx_Gate* g = gate_.get();
        SceneObject* first = g->GateDefence.empty() ? nullptr : g->GateDefence[0].get();
        if (!first || !first->activeInHierarchy()) {
            closeGate(false);
            return;
        }
        const float dz = first->position().z - body()->position().z;
        if (!inGate_) {
            if (dz > kGateHalf + kRunnerHalf || dz < -(kGateHalf + kRunnerHalf)) return;
            const auto colour = colourOf(*first);
            const int open = openGate();
            if (!colour || open < 0) return;
            inGate_ = true;
            gateColour_ = *colour;
            gateOpenX_ = g->GateDefence[static_cast<std::size_t>(open)] ? g->GateDefence[static_cast<std::size_t>(open)]->position().x : 0.0f;
            gateBad_ = false;
            gateHp_ = hp_ ? hp_->HP : 0;
            ++met_[gateColour_];
        }
        // Touching a neighbour's blocking volume, or losing health, is a miss.
        if (std::abs(body()->position().x - gateOpenX_) > kGateHalfWidth) gateBad_ = true;
        if (hp_ && hp_->HP < gateHp_) gateBad_ = true;
        if (dz < -(kGateHalf + kRunnerHalf) || (hp_ && hp_->bGameOver)) closeGate(true);
    }

    // The gate whose pass area is armed: the judge's view, not the pilot's.
    int openGate() const {
        const Zo_Qx_Gate* g = gate_.get();
        for (std::size_t i = 0; i < g->OKArea.size(); ++i)
            if (SceneObject* o = g->OKArea[i].get())
                if (auto* box = o->getComponent<BoxCollider>(); box && box->enabled()) return static_cast<int>(i);
        return -1;
    }

    void closeGate(bool judged) {
        if (!inGate_) return;
        inGate_ = false;
        if (!judged) gateBad_ = true;  // the scene went away mid-gate
        (gateBad_ ? missed_ : passed_)[gateColour_] += 1;
    }

    static constexpr float kRunnerHalf = 0.6f;    // half the runner's box
    static constexpr float kGateHalf = 0.4f;      // half the depth of a gate's volumes
    static constexpr float kGateHalfWidth = 1.2f; // beyond this the runner touches a closed gate
    static constexpr float kDanger = 9.0f;        // what a row covers during one hop

    struct Lane {
        float x;
    };

    bool careless_;
    bool rewards_;
    std::uint64_t frame_ = 0, sceneFrame_ = 0;
    RunStarter starter_;
    Ref<Zo_Player2> runner_;
    Ref<Zo_StartButton> run_;
    Ref<Zo_HP> hp_;
    Ref<Zo_CountScore> score_;
    Ref<Zo_Qx_Gate> gate_;
    Ref<Zo_DefenceMake_Qx_2> planner_;
    std::vector<Lane> lanes_;
    std::array<Ref<UiButton>, 3> buttons_;
    int lastHp_ = 0;
    bool lastOver_ = false;
    bool inGate_ = false, gateBad_ = false;
    Colour gateColour_ = kRed;
    float gateOpenX_ = 0.0f;
    int gateHp_ = 0;
    std::array<int, kColours> met_{}, passed_{}, missed_{};
    int hops_ = 0, hits_ = 0, gameOvers_ = 0, bestScore_ = 0;
};

}  // namespace

std::unique_ptr<Pilot> makeGatePilot(engine::Runtime& rt, bool careless, std::string* why, bool rewards) {
    const Zo_Player2* runner = rt.firstComponent<Zo_Player2>();
    if (!runner) return nullptr;
    // It steers between three lanes: without them it cannot play.
    std::size_t lanes = 0;
    for (const auto& point : runner->ToMovePos) lanes += point ? 1 : 0;
    if (lanes != 3) {
        if (why)
            *why = "the gate autopilot needs the runner's three lane positions (Zo_Player2.ToMovePos on " +
                   engine::quote(runner->object().name()) + "), the scene gives " + std::to_string(lanes);
        return nullptr;
    }
    return std::make_unique<GatePilot>(careless, rewards);
}

}  // namespace zo::app
