#include "engine/SimulatedAds.h"

#include "engine/Access.h"
#include "engine/Quote.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace zo::engine {

using nlohmann::json;

const char* adKindName(AdKind k) {
    switch (k) {
        case AdKind::Interstitial: return "interstitial";
        case AdKind::Rewarded: return "rewarded";
        case AdKind::Placement: return "placement";
    }
    return "interstitial";
}

// --- configuration -------------------------------------------------------------

std::optional<std::string> parseAdsConfig(const std::string& text, const std::string& fileName, AdsConfig* out) {
    json j;
    try {
        j = json::parse(text);
    } catch (const json::exception& e) {
        // Its message ends with the last token read: cut and escaped.
        std::string what = e.what();
        if (auto at = what.find("] "); at != std::string::npos) what.erase(0, at + 2);
        return fileName + ": not valid JSON (" + printable(what) + ")";
    }
    if (!j.is_object()) return fileName + ": expected an object at the top";
    AdsConfig c;
    auto str = [&](const char* key, std::string* dst) -> std::optional<std::string> {
        if (!j.contains(key)) return std::nullopt;
        if (!j[key].is_string()) return fileName + ": /" + key + ": expected a string";
        *dst = j[key].get<std::string>();
        return std::nullopt;
    };
    auto num = [&](const char* key, float* dst, float lo, float hi) -> std::optional<std::string> {
        if (!j.contains(key)) return std::nullopt;
        if (!j[key].is_number()) return fileName + ": /" + key + ": expected a number";
        const double v = j[key].get<double>();
        if (!(v >= lo && v <= hi))
            return fileName + ": /" + key + ": expected a number from " + std::to_string(lo) + " to " + std::to_string(hi);
        *dst = static_cast<float>(v);
        return std::nullopt;
    };
    std::optional<std::string> err;
    if (!err) err = str("appId", &c.ids.appId);
    if (!err) err = str("interstitialUnit", &c.ids.interstitialUnit);
    if (!err) err = str("rewardedUnit", &c.ids.rewardedUnit);
    if (!err) err = str("secondAppId", &c.ids.secondAppId);
    if (!err) err = str("secondRewardedUnit", &c.ids.secondRewardedUnit);
    if (!err) err = str("placement", &c.ids.placement);
    if (!err) err = str("placementGameId", &c.placementGameId);
    if (!err) err = str("rewardType", &c.rewardType);
    constexpr float kLong = 3600.0f;
    if (!err) err = num("loadDelay", &c.loadDelay, 0.0f, kLong);
    if (!err) err = num("failureRate", &c.failureRate, 0.0f, 1.0f);
    if (!err) err = num("placementRetrySeconds", &c.placementRetrySeconds, 0.0f, kLong);
    if (!err) err = num("interstitialSeconds", &c.interstitialSeconds, 0.0f, kLong);
    if (!err) err = num("rewardedSeconds", &c.rewardedSeconds, 0.0f, kLong);
    if (!err) err = num("placementSeconds", &c.placementSeconds, 0.0f, kLong);
    if (!err) err = num("skipAfterSeconds", &c.skipAfterSeconds, 0.0f, kLong);
    if (!err && j.contains("rewardAmount")) {
        if (!j["rewardAmount"].is_number()) err = fileName + ": /rewardAmount: expected a number";
        else c.rewardAmount = j["rewardAmount"].get<double>();
    }
    if (!err && j.contains("seed")) {
        if (!j["seed"].is_number_unsigned()) err = fileName + ": /seed: expected a whole number >= 0";
        else c.seed = j["seed"].get<std::uint64_t>();
    }
    if (err) return err;
    *out = std::move(c);
    return std::nullopt;
}

// --- the ad objects --------------------------------------------------------------

class SimulatedAds::Interstitial final : public InterstitialAd, public std::enable_shared_from_this<Interstitial> {
public:
    Interstitial(SimulatedAds* net, std::string unit) : net_(net), unit_(std::move(unit)) {}

    void loadAd(const AdRequest&, Object& requester) override {
        if (!net_ || destroyed_) return;
        requester_ = &requester;
        if (state_ != LoadState::Idle) return;  // already on its way or loaded
        ++net_->stats_.loadRequests;
        ++net_->stats_.interstitialLoadRequests;
        state_ = LoadState::Loading;
        timer_ = net_->config_.loadDelay;
    }
    bool isLoaded() const override { return !destroyed_ && state_ == LoadState::Loaded; }
    void show(Object& requester) override {
        if (!net_ || !isLoaded()) return;
        if (!net_->beginShow(AdKind::Interstitial, unit_, &requester)) return;
        state_ = LoadState::Idle;  // an interstitial is shown once
        net_->overlayInterstitial_ = shared_from_this();
    }
    void destroy() override {
        destroyed_ = true;
        state_ = LoadState::Idle;
    }
    bool destroyed() const override { return destroyed_; }
    const std::string& adUnit() const override { return unit_; }

    void tick(float dt) {
        if (!net_ || destroyed_ || state_ != LoadState::Loading) return;
        timer_ -= dt;
        if (timer_ > 1e-6f) return;
        const Ref<Object> who = requester_;
        if (auto failure = net_->loadFailure(unit_, true)) {
            state_ = LoadState::Idle;
            Access::deliver(failedToLoad, who.get(), *failure);
        } else {
            state_ = LoadState::Loaded;
        }
    }
    void detach() { net_ = nullptr; }

private:
    SimulatedAds* net_;
    std::string unit_;
    LoadState state_ = LoadState::Idle;
    float timer_ = 0.0f;
    bool destroyed_ = false;
    Ref<Object> requester_;
};

class SimulatedAds::Rewarded final : public RewardedVideo {
public:
    explicit Rewarded(SimulatedAds& net) : net_(net) {}

    void loadAd(const AdRequest&, const std::string& adUnit, Object& requester) override {
        requester_ = &requester;
        if (state_ != LoadState::Idle) return;  // one video at a time; the latest asker hears the result
        ++net_.stats_.loadRequests;
        unit_ = adUnit;
        state_ = LoadState::Loading;
        timer_ = net_.config_.loadDelay;
    }
    bool isLoaded() const override { return state_ == LoadState::Loaded; }
    void show(Object& requester) override {
        if (!isLoaded()) return;
        if (!net_.beginShow(AdKind::Rewarded, unit_, &requester)) return;
        state_ = LoadState::Idle;  // the shown video leaves the slot; a new one may load meanwhile
    }

    void tick(float dt) {
        if (state_ != LoadState::Loading) return;
        timer_ -= dt;
        if (timer_ > 1e-6f) return;
        const Ref<Object> who = requester_;
        if (auto failure = net_.loadFailure(unit_, true)) {
            state_ = LoadState::Idle;
            Access::deliver(failedToLoad, who.get(), *failure);
        } else {
            state_ = LoadState::Loaded;
        }
    }

private:
    SimulatedAds& net_;
    std::string unit_;
    LoadState state_ = LoadState::Idle;
    float timer_ = 0.0f;
    Ref<Object> requester_;
};

// --- the network -----------------------------------------------------------------

SimulatedAds::SimulatedAds(Device& device, Log& log, AdsConfig config)
    : device_(device), log_(log), config_(std::move(config)), random_(config_.seed),
      rewarded_(std::make_unique<Rewarded>(*this)) {}

SimulatedAds::~SimulatedAds() {
    // The game may still hold interstitials; they go quiet.
    for (auto& w : interstitials_)
        if (auto s = w.lock()) s->detach();
}

void SimulatedAds::loadConfig(const std::filesystem::path& file) {
    configError_.reset();
    std::error_code ec;
    if (!std::filesystem::exists(file, ec) && !ec) return;  // no file: the built-in identifiers
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    std::string text;
    char buf[4096];
    while (in && text.size() <= kMaxConfigBytes) {
        in.read(buf, sizeof buf);
        text.append(buf, static_cast<std::size_t>(in.gcount()));
    }
    AdsConfig c;
    if (!in.is_open() || in.bad())
        configError_ = file.string() + ": cannot read the ad configuration" + (errno ? std::string(": ") + std::strerror(errno) : "");
    else if (text.size() > kMaxConfigBytes)
        configError_ = file.string() + ": expected an ad configuration of at most " + std::to_string(kMaxConfigBytes >> 10) + " KiB";
    else
        configError_ = parseAdsConfig(text, file.string(), &c);
    if (configError_) {
        log_.error(*configError_);
        return;
    }
    configure(c);
}

void SimulatedAds::configure(const AdsConfig& config) {
    config_ = config;
    random_.reseed(config_.seed);
    placementState_ = LoadState::Idle;
    placementTimer_ = 0.0f;
}

void SimulatedAds::initialize(const std::string& appId) {
    ++stats_.initializations;
    appId_ = appId;
}

std::shared_ptr<InterstitialAd> SimulatedAds::createInterstitial(const std::string& adUnit) {
    auto ad = std::make_shared<Interstitial>(this, adUnit);
    std::erase_if(interstitials_, [](const std::weak_ptr<Interstitial>& w) { return w.expired(); });
    interstitials_.push_back(ad);
    return ad;
}

RewardedVideo& SimulatedAds::rewardedVideo() { return *rewarded_; }

std::optional<std::string> SimulatedAds::loadFailure(const std::string& adUnit, bool needsInit) {
    std::optional<std::string> why;
    if (needsInit && appId_.empty()) why = "Ad service not initialized";
    else if (adUnit.empty()) why = "Invalid ad unit";
    else if (device_.reachability() == Reachability::NotReachable) why = "Network Error";
    else if (config_.failureRate >= 1.0f || random_.value() < config_.failureRate) why = "No fill";
    if (why) ++stats_.loadsFailed;
    else ++stats_.loadsSucceeded;
    return why;
}

bool SimulatedAds::isReady(const std::string& placement) const {
    return placement == config_.ids.placement && placementState_ == LoadState::Loaded;
}

void SimulatedAds::show(const std::string& placement, const ShowOptions& options) {
    if (!isReady(placement) || !beginShow(AdKind::Placement, placement, options.listener)) {
        pendingResults_.push_back({Ref<Object>(options.listener), options.resultCallback, ShowResult::Failed});
        return;
    }
    overlayCallback_ = options.resultCallback;
    placementState_ = LoadState::Idle;  // the next one loads by itself
    placementTimer_ = 0.0f;
}

bool SimulatedAds::beginShow(AdKind kind, const std::string& unit, Object* requester) {
    if (overlay_.showing) return false;  // one full-screen ad at a time
    ++stats_.shows;
    overlay_ = AdOverlay{};
    overlay_.showing = true;
    overlay_.kind = kind;
    overlay_.adUnit = unit;
    overlay_.secondsLeft = kind == AdKind::Interstitial ? config_.interstitialSeconds
                           : kind == AdKind::Rewarded   ? config_.rewardedSeconds
                                                        : config_.placementSeconds;
    overlay_.watched = overlay_.secondsLeft <= 0.0f;
    overlay_.canClose = overlay_.watched || (kind != AdKind::Interstitial && config_.skipAfterSeconds <= 0.0f);
    overlayElapsed_ = 0.0f;
    rewardPaid_ = false;
    overlayRequester_ = requester;
    overlayInterstitial_.reset();
    overlayCallback_ = nullptr;
    closePressed_ = adPressed_ = false;
    return true;
}

std::array<float, 4> adCloseBox(float w, float h) {
    const float size = std::min(w, h) * 0.16f;
    return {w - size * 1.25f, h * 0.04f, size, size * 0.6f};
}

void SimulatedAds::tapAt(glm::vec2 p, glm::vec2 screen) {
    const auto b = adCloseBox(screen.x, screen.y);
    const float y = screen.y - p.y;  // the box counts from the top
    const bool onClose = p.x >= b[0] && p.x <= b[0] + b[2] && y >= b[1] && y <= b[1] + b[3];
    if (onClose && overlay_.canClose) pressClose();
    else pressAd();
}

void SimulatedAds::tick(float dt) {
    // Results of shows that never started (not ready, or another ad up).
    if (!pendingResults_.empty()) {
        auto due = std::move(pendingResults_);
        pendingResults_.clear();
        for (auto& p : due)
            if (p.listener && p.callback) p.callback(p.result);
    }
    tickLoads(dt);
    tickPlacement(dt);
    tickOverlay(dt);
}

void SimulatedAds::tickLoads(float dt) {
    // Held while they tick: a listener may drop the last other reference.
    // The list is kept, so a steady frame takes nothing from the heap.
    for (auto& w : interstitials_)
        if (auto s = w.lock()) ticking_.push_back(std::move(s));
    for (auto& ad : ticking_) ad->tick(dt);
    ticking_.clear();
    rewarded_->tick(dt);
}

void SimulatedAds::tickPlacement(float dt) {
    if (config_.placementGameId.empty() || config_.ids.placement.empty()) return;  // not set up
    if (placementState_ == LoadState::Loaded) return;
    if (placementState_ == LoadState::Idle) {
        if (overlay_.showing && overlay_.kind == AdKind::Placement) return;  // loads the next after this one
        placementTimer_ -= dt;
        if (placementTimer_ > 1e-6f) return;
        ++stats_.loadRequests;
        placementState_ = LoadState::Loading;
        placementTimer_ = config_.loadDelay;
        return;
    }
    placementTimer_ -= dt;
    if (placementTimer_ > 1e-6f) return;
    if (loadFailure(config_.ids.placement, false)) {
        placementState_ = LoadState::Idle;
        placementTimer_ = config_.placementRetrySeconds;
    } else {
        placementState_ = LoadState::Loaded;
    }
}

void SimulatedAds::tickOverlay(float dt) {
    if (!overlay_.showing) {
        closePressed_ = adPressed_ = false;
        return;
    }
    const bool closeTap = closePressed_;
    const bool adTap = adPressed_;
    closePressed_ = adPressed_ = false;

    overlayElapsed_ += dt;
    overlay_.secondsLeft = std::max(0.0f, overlay_.secondsLeft - dt);
    if (overlay_.secondsLeft <= 1e-6f) {
        overlay_.secondsLeft = 0.0f;
        overlay_.watched = true;
    }
    overlay_.canClose = overlay_.watched ||
                        (overlay_.kind != AdKind::Interstitial && overlayElapsed_ + 1e-6f >= config_.skipAfterSeconds);

    if (overlay_.kind == AdKind::Rewarded) {
        if (adTap) Access::deliver(rewarded_->leftApplication, overlayRequester_.get());
        if (overlay_.watched && !rewardPaid_) {
            rewardPaid_ = true;
            Access::deliver(rewarded_->rewarded, overlayRequester_.get(), AdReward{config_.rewardAmount, config_.rewardType});
        }
    }
    if ((closeTap && overlay_.canClose) || (overlay_.watched && config_.autoClose)) finishOverlay(overlay_.watched);
}

void SimulatedAds::finishOverlay(bool watchedToEnd) {
    const AdKind kind = overlay_.kind;
    const Ref<Object> who = std::move(overlayRequester_);
    auto shown = std::move(overlayInterstitial_);
    auto callback = std::move(overlayCallback_);
    overlay_ = AdOverlay{};
    overlayInterstitial_.reset();
    overlayCallback_ = nullptr;
    switch (kind) {
        case AdKind::Interstitial:
            if (shown && !shown->destroyed()) Access::deliver(shown->closed, who.get());
            break;
        case AdKind::Rewarded: Access::deliver(rewarded_->closed, who.get()); break;
        case AdKind::Placement:
            if (who && callback) callback(watchedToEnd ? ShowResult::Finished : ShowResult::Skipped);
            break;
    }
}

}  // namespace zo::engine
