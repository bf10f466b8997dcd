/*
 * Runs one game around an engine runtime. open() chooses the settings store, builds the runtime on
 * it, loads the scene and attaches the script, autopilot and recorder that were asked for. Each
 * frame is then a beginFrame(), the front end's own input and an endFrame(), and stats_.frames is
 * the index by which script actions, replay steps and recorded frames are matched, so the two
 * calls must stay paired. Log sinks and observe() fill the counters that summary() reports.
 * close() saves the settings, while a recording is finished only by the destructor.
 */
#include "app/Session.h"

#include "app/Autopilot.h"

#include "core/ScoreText.h"
#include "core/Zo_CountScore.h"
#include "core/Zo_StartButton.h"
#include "platform/Ui.h"
#include "progress/Zo_Qx_PlayerModelChange.h"

#include <ctime>
#include <filesystem>
#include <iostream>
#include <sstream>

namespace zo::app {

namespace {
// Fixed notation keeps trailing zeros, so 2.5 becomes "2.50". The score that ends a recording and
// the score in the summary both pass through here, so they can be compared as text.
std::string fixed2(double v) {
    std::ostringstream s;
    s.setf(std::ios::fixed);
    s.precision(2);
    s << v;
    return s.str();
}
}  // namespace

// Success is told by the returned pointer. On an early return the half-built session is destroyed
// with opened_ still false, which makes the destructor discard a recording already begun.
std::unique_ptr<Session> Session::open(const Options& o, const char* argv0, std::string* error,
                                       const StoreOpener& openStore) {
    std::unique_ptr<Session> s(new Session());
    s->options_ = o;
    s->dataDir_ = findDataDir(o);
    if (s->dataDir_.empty() && !openStore) {
        *error = "no folder to store progress in: HOME is not set; give --data-dir DIR";
        return nullptr;
    }

    engine::RuntimeOptions ro;
    ro.seed = o.seed;
    ro.assets = findAssets(o, argv0);
    ro.programPlans = findProgramPlans(argv0);
    if (o.debugKeys) ro.launchOptions.push_back("debug-keys");

    // The runtime's log exists before the store, so a damaged file can be
    // reported through it; build the runtime first with a temporary store.
    engine::HostDeviceOptions d;
    d.platform = o.platform.empty() ? std::nullopt : engine::parsePlatform(o.platform);
    d.offline = o.offline;
    s->device_ = std::make_unique<engine::HostDevice>(d, nullptr);
    ro.device = s->device_.get();

    // Log lines of the store's opening are kept and replayed into the runtime's log.
    engine::LogState openLog;
    std::vector<LogLine> early;
    openLog.addSink([&](const LogLine& l) { early.push_back(l); });
    // A replay plays on what was stored when it was recorded, and stores nothing.
    std::optional<ReplayHeader> replay;
    // A readable file without a replay header leaves replay empty, and the session then takes its
    // store as an ordinary game does.
    if (o.replay && !readReplayHeader(o.input, &replay, error)) return nullptr;
    if (replay) s->store_ = std::make_unique<engine::SnapshotSettings>(replay->settings);
    else if (openStore) s->store_ = openStore(&openLog);
    else s->store_ = std::make_unique<engine::SqliteSettings>(std::filesystem::path(s->dataDir_) / "settings.db", &openLog);
    if (!replay && (!o.record.empty() || o.keepReplays)) {
        s->recorder_ = ReplayRecorder::open(o.record, o.keepReplays ? replayFolder(o) : "", error);
        // A recorder that cannot open is fatal only when the recording was asked for by name. With
        // keepReplays alone the game goes on unrecorded.
        if (!s->recorder_ && !o.record.empty()) return nullptr;
        ReplayHeader& h = s->recording_;
        h.format = kReplayFormat;
        h.game = gameVersion();
        char stamp[32];
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        // UTC, as the Z in the stamp says. The stamp takes 20 characters and a terminator, which
        // fits the 32 bytes.
        gmtime_r(&now, &tm);
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
        h.recorded = stamp;
        h.scene = o.scene;
        h.seed = o.seed;
        h.platform = engine::platformName(s->device_->platform());
        h.offline = o.offline;
        h.debugKeys = o.debugKeys;
        h.autopilot = !o.autopilot ? "" : o.autopilotCareless ? "careless" : "careful";
        h.autopilotRewards = o.autopilotRewards;
        // Taken before the runtime exists, so the header holds the values the game starts from and
        // nothing it writes later.
        h.settings = s->store_->values();
    }
    // The runtime gets plain pointers to the store and the device. The session owns both and must
    // keep them alive as long as the runtime uses them.
    ro.settings = s->store_.get();
    s->runtime_ = std::make_unique<engine::Runtime>(ro);
    engine::Runtime& rt = *s->runtime_;
    s->store_->setLog(&rt.log());  // openLog dies with this function
    // The sinks hold pointers into the session object on the heap, which stay valid when its
    // unique_ptr is handed to the caller.
    rt.log().addSink([st = &s->stats_](const LogLine& l) {
        if (l.channel == LogChannel::Error) ++st->errors;
    });
    if (o.log) {
        rt.log().addSink([](const LogLine& l) {
            std::cout << "[" << l.frame << "] " << (l.channel == LogChannel::Error ? "error" : "debug") << ": " << l.text
                      << "\n";
        });
    }
    // warn_ is read through the session at each log line, so a stream set after open() is used as
    // well.
    if (s->recorder_)
        rt.log().addSink([r = s->recorder_.get(), session = s.get()](const LogLine& l) { r->log(l, session->warn_); });
    // Written only now that the sinks are attached, so an error from opening the store is counted,
    // printed under --log and passed to the recorder.
    for (auto& l : early) rt.log().write(l.channel, l.text);
    if (replay) rt.simulatedAds().setAutoClose(replay->adsCloseThemselves);
    // Read when the runtime was made, before anything printed its log.
    if (const auto& bad = rt.simulatedAds().configError()) {
        *error = *bad;
        return nullptr;
    }

    // A replay's file is read a second time here: its header was needed earlier to choose the
    // store, its actions only from now on.
    if (!o.input.empty()) {
        Script script;
        if (!loadScript(o.input, &script, error)) return nullptr;
        s->script_ = std::make_unique<ScriptPlayer>(std::move(script));
    }
    if (auto err = rt.loadSceneNow(o.scene)) {
        *error = *err;
        return nullptr;
    }
    s->stats_.sceneLoads = rt.sceneLoads();
    if (o.autopilot) {
        std::string why;
        s->pilot_ = makePilot(rt, o.autopilotCareless, &why, o.autopilotRewards);
        if (!s->pilot_) {
            *error = "the autopilot cannot play the scene \"" + o.scene + "\"" +
                     (why.empty() ? ": it knows only the belt game and the gate run" : ": " + why);
            return nullptr;
        }
    }
    // Set last, because the destructor takes it as proof that the runtime exists and the scene was
    // loaded.
    s->opened_ = true;
    return s;
}


// The screen size is set before the script acts, so the frame's actions meet the size recorded for
// it. Script and autopilot act before the journal is attached, so their input stays out of it.
void Session::beginFrame() {
    engine::Runtime& rt = *runtime_;
    rt.inputState().beginFrame();
    if (options_.replay && script_)
        if (auto screen = script_->screenOf(stats_.frames)) rt.screenSize() = {screen->width, screen->height};
    if (script_) script_->apply(rt, stats_.frames);
    if (pilot_) pilot_->beforeFrame(rt);
    // What the front end writes from here to endFrame() is the player's.
    if (recorder_) {
        journal_.clear();
        rt.inputState().setJournal(&journal_);
    }
}

// In a replay the recorded step replaces the caller's dt, so game time advances as it did then,
// whatever the speed of this machine.
void Session::endFrame(float dt) {
    if (options_.replay && script_)
        if (auto step = script_->stepOf(stats_.frames)) dt = *step;
    if (recorder_) {
        runtime_->inputState().setJournal(nullptr);
        // The header waits for the first frame because the ads' closing mode can still be changed
        // between open() and here.
        if (stats_.frames == 0) {
            recording_.adsCloseThemselves = runtime_->simulatedAds().autoClose();
            recorder_->header(recording_);
        }
        // Recorded before the frame runs and before the count goes up, so the first entry is frame
        // 0 and a frame's input reaches the recorder ahead of the log lines that frame causes.
        recorder_->frame(stats_.frames, dt, runtime_->screenSize(), journal_);
    }
    runtime_->frame(dt);
    ++stats_.frames;
    stats_.simulated += dt;
    observe();
    checkStore();
}

// A player who runs without --log must still learn that progress is not kept.
void Session::checkStore() {
    if (warned_ || !warn_ || store_->saveProblem().empty()) return;
    warned_ = true;
    *warn_ << "zo-game: " << store_->saveProblem() << "\n" << std::flush;
}

// Runs after the frame count has gone up. If the flag is true in frames 10 to 12 and false in 13,
// runFlagFirstTrue is 10, runningFrames is 3 and runsEnded goes up by one at frame 13.
void Session::observe() {
    engine::Runtime& rt = *runtime_;
    stats_.sceneLoads = rt.sceneLoads();
    stats_.maxObjects = std::max<std::uint64_t>(stats_.maxObjects, rt.liveObjectCount());
    // Found again only after a scene load, not every frame.
    if (!runFlag_) runFlag_ = rt.firstComponent<Zo_StartButton>();
    if (!score_)
        if (SceneObject* so = rt.find("SCORE")) score_ = so->getComponent<Zo_CountScore>();
    const bool running = runFlag_ && runFlag_->bMoveStart;
    // Compares with the state after the previous frame, so this must come before stats_.running is
    // overwritten. Having no flag component counts as not running.
    if (stats_.running && !running) ++stats_.runsEnded;
    stats_.running = running;
    if (Zo_StartButton* sb = runFlag_.get(); sb && sb->bMoveStart) {
        ++stats_.runningFrames;
        // The frame just observed is frames - 1. The field is an optional, so a first true at
        // frame 0 still counts as set.
        if (!stats_.runFlagFirstTrue) stats_.runFlagFirstTrue = stats_.frames - 1;
    }
    if (Zo_CountScore* cs = score_.get(); cs && cs->ScoreValue) {
        ++stats_.scoreTextChecks;
        if (cs->ScoreValue->text != scoreText(cs->NowTime)) ++stats_.scoreTextMismatches;
    }
}

// Gives the first failure in full and only counts the rest: three failures end in "(and 2 more)".
std::string Session::scriptProblem() const {
    if (!script_ || script_->failures() == 0) return "";
    const int more = script_->failures() - 1;
    return options_.input + ": " + script_->firstFailure() +
           (more > 0 ? " (and " + std::to_string(more) + " more)" : "");
}

// The check after saving reports a failure of this last save, which no later frame would notice.
void Session::close() {
    if (store_) store_->save();
    checkStore();
}

// The replay ends with the session, not with a save: the page saves when it
// is hidden and plays on when it is shown again.
Session::~Session() {
    if (!recorder_) return;
    if (!opened_) {
        recorder_->discard();  // a game that never began is no replay
        return;
    }
    // endFrame() writes the header with frame 0, so a session that ran no frame still needs it
    // here.
    if (stats_.frames == 0) recorder_->header(recording_);
    std::string score;
    if (SceneObject* so = runtime_->find("SCORE"))
        if (auto* cs = so->getComponent<Zo_CountScore>()) score = fixed2(cs->NowTime);
    recorder_->finish(stats_.frames, score);
}

// Without an end line the length is one past the last frame named anywhere: a last action at frame
// 45 and a last step at frame 50 give 51. An empty script gives 0.
std::optional<std::uint64_t> Session::replayFrames() const {
    if (!options_.replay || !script_) return std::nullopt;
    const Script& s = script_->script();
    if (s.end) return s.end;
    std::uint64_t last = 0;
    if (!s.actions.empty()) last = s.actions.back().frame + 1;
    if (!s.steps.empty()) last = std::max(last, s.steps.back().first + 1);
    if (!s.screens.empty()) last = std::max(last, s.screens.back().frame + 1);
    return last;
}

std::vector<std::pair<std::string, std::string>> Session::summary() const {
    std::vector<std::pair<std::string, std::string>> out;
    engine::Runtime& rt = *runtime_;
    out.emplace_back("scene", rt.activeSceneName());
    out.emplace_back("seed", std::to_string(options_.seed));
    out.emplace_back("platform", engine::platformName(device_->platform()));
    out.emplace_back("frames", std::to_string(stats_.frames));
    out.emplace_back("simulated seconds", fixed2(stats_.simulated));
    out.emplace_back("scene loads", std::to_string(stats_.sceneLoads));
    out.emplace_back("run flag went true", stats_.runFlagFirstTrue ? "yes, at frame " + std::to_string(*stats_.runFlagFirstTrue) : "no");
    out.emplace_back("running frames", std::to_string(stats_.runningFrames));
    if (SceneObject* so = rt.find("SCORE")) {
        if (auto* cs = so->getComponent<Zo_CountScore>()) {
            out.emplace_back("score", fixed2(cs->NowTime));
            out.emplace_back("score text", cs->ScoreValue ? "\"" + cs->ScoreValue->text + "\"" : "(none)");
            out.emplace_back("score text follows score",
                             stats_.scoreTextMismatches == 0
                                 ? "yes, in all " + std::to_string(stats_.scoreTextChecks) + " frames"
                                 : "no, " + std::to_string(stats_.scoreTextMismatches) + " of " +
                                       std::to_string(stats_.scoreTextChecks) + " frames differ");
            if (cs->HiScoreValue) out.emplace_back("high score text", "\"" + cs->HiScoreValue->text + "\"");
        }
    }
    // The values below come from the running game's settings, so the label says whether they also
    // reached the store.
    const std::string& unsaved = store_->saveProblem();
    const std::string stored = unsaved.empty() ? "stored " : "unsaved ";
    out.emplace_back(stored + "high score", std::to_string(rt.settings().getInt("High", 0)));
    out.emplace_back(stored + "play count", std::to_string(rt.settings().getInt("playcount", 0)));
    if (!unsaved.empty()) out.emplace_back("settings not saved", unsaved);
    if (SceneObject* p = rt.find("Playercore"); p && p->getComponent<Zo_Qx_PlayerModelChange>())
        out.emplace_back("player skin", std::to_string(p->getComponent<Zo_Qx_PlayerModelChange>()->shownSkin() + 1));
    if (pilot_) {
        // The map hands the pilot's lines over sorted by key, so their order does not depend on
        // how the pilot reports them.
        std::map<std::string, std::string> p;
        pilot_->report(p);
        for (auto& [k, v] : p) out.emplace_back("autopilot " + k, v);
    }
    out.emplace_back("vibrations", std::to_string(device_->vibrations()) + " (" +
                                       std::to_string(device_->vibratedMilliseconds()) + " ms)");
    out.emplace_back("objects alive", std::to_string(rt.liveObjectCount()));
    out.emplace_back("most objects alive", std::to_string(stats_.maxObjects));
    out.emplace_back("physics bodies", std::to_string(rt.physics().bodyCount()));
    out.emplace_back("error log lines", std::to_string(stats_.errors));
    // A replay gives the summary of the game it recorded.
    if (script_ && !options_.replay) out.emplace_back("input script problems", std::to_string(script_->failures()));
    return out;
}

}  // namespace zo::app
