// SimulatedAds.h - a stand-in ad network behind both ad services.
//
// Loads take loadDelay seconds and succeed only while the device is reachable
// and a draw of the network's own generator (never the game's) clears the
// failure rate. A shown ad is a full-screen overlay with a countdown: an
// interstitial can be closed once its countdown is over, a rewarded video can
// be skipped after skipAfterSeconds and pays out when its countdown ends.
// With autoClose (headless runs, tests) an ad whose countdown is over closes
// by itself, as watched. The front end draws overlay(); the engine's UI step
// (engine/UiInput) turns the player's taps and the Escape key into
// pressClose() / pressAd(), so scripted input can skip an ad too.
//
// tick() runs at step 5 of the frame: every event is delivered there.
#pragma once

#include "platform/Ads.h"
#include "platform/Device.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Random.h"

#include <glm/vec2.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zo::engine {

struct AdsConfig {
    AdIdentifiers ids;
    std::string placementGameId;      // the second service's game identifier
    float loadDelay = 1.0f;           // seconds from a request to its result
    float failureRate = 0.0f;         // share of reachable loads that fail (0..1)
    float placementRetrySeconds = 5.0f;  // the second service reloads by itself
    float interstitialSeconds = 5.0f;
    float rewardedSeconds = 15.0f;
    float placementSeconds = 15.0f;
    float skipAfterSeconds = 5.0f;    // rewarded videos: the skip control appears
    double rewardAmount = 1.0;
    std::string rewardType = "Reward";
    std::uint64_t seed = 7;
    bool autoClose = true;
};

// Parses the ad configuration. Returns the error ("ads.json: /loadDelay:
// expected a number >= 0") or nothing.
std::optional<std::string> parseAdsConfig(const std::string& text, const std::string& fileName, AdsConfig* out);

enum class AdKind { Interstitial, Rewarded, Placement };
const char* adKindName(AdKind k);

// The close (or skip) control of a w x h overlay: x, y, width, height from
// the top-left corner, in the units of w and h.
std::array<float, 4> adCloseBox(float w, float h);

// What the front end draws while an ad is up.
struct AdOverlay {
    bool showing = false;
    AdKind kind = AdKind::Interstitial;
    std::string adUnit;        // or the placement name
    float secondsLeft = 0.0f;  // of the countdown
    bool canClose = false;     // the close (or skip) control is offered
    bool watched = false;      // the countdown is over
};

class SimulatedAds final : public AdService, public PlacementAds {
public:
    SimulatedAds(Device& device, Log& log, AdsConfig config = {});
    ~SimulatedAds() override;

    // Reads <assets>/ads.json; a missing file leaves the defaults (no
    // identifiers, so nothing loads), a bad one is logged once.
    // A missing file keeps the built-in configuration; one that cannot be
    // read or is malformed is logged and kept as configError().
    void loadConfig(const std::filesystem::path& file);
    const std::optional<std::string>& configError() const { return configError_; }
    static constexpr std::size_t kMaxConfigBytes = 64 << 10;
    void configure(const AdsConfig& config);
    // Whether a finished ad closes by itself; changes nothing else.
    void setAutoClose(bool on) { config_.autoClose = on; }
    bool autoClose() const { return config_.autoClose; }
    const AdsConfig& config() const { return config_; }

    // Step 5 of the frame: advances loads and the overlay, delivers events.
    void tick(float dt);

    const AdOverlay& overlay() const { return overlay_; }
    // The player's taps, handled at the next tick.
    void pressClose() { closePressed_ = true; }
    void pressAd() { adPressed_ = true; }
    // A pointer went down at p (screen pixels, origin bottom-left) on a
    // screen of this size: on the close control once it is offered, else on the ad.
    void tapAt(glm::vec2 p, glm::vec2 screen);

    // Counts for tests and the inspector.
    struct Stats {
        int initializations = 0;
        int loadRequests = 0;
        int interstitialLoadRequests = 0;
        int loadsSucceeded = 0;
        int loadsFailed = 0;
        int shows = 0;
    };
    const Stats& stats() const { return stats_; }
    const std::string& initializedAppId() const { return appId_; }

    // --- AdService ---------------------------------------------------------
    void initialize(const std::string& appId) override;
    std::shared_ptr<InterstitialAd> createInterstitial(const std::string& adUnit) override;
    RewardedVideo& rewardedVideo() override;
    const AdIdentifiers& identifiers() const override { return config_.ids; }

    // --- PlacementAds --------------------------------------------------------
    bool isReady(const std::string& placement) const override;
    void show(const std::string& placement, const ShowOptions& options) override;

    class Interstitial;
    class Rewarded;

private:
    friend class Interstitial;
    friend class Rewarded;

    enum class LoadState { Idle, Loading, Loaded };
    // Whether a load that has waited its delay succeeds; the message if not.
    std::optional<std::string> loadFailure(const std::string& adUnit, bool needsInit);
    bool beginShow(AdKind kind, const std::string& unit, Object* requester);
    void finishOverlay(bool watchedToEnd);
    void tickLoads(float dt);
    void tickPlacement(float dt);
    void tickOverlay(float dt);

    Device& device_;
    Log& log_;
    std::optional<std::string> configError_;
    AdsConfig config_;
    Random random_;
    std::string appId_;
    Stats stats_;

    std::vector<std::weak_ptr<Interstitial>> interstitials_;
    std::vector<std::shared_ptr<Interstitial>> ticking_;  // tickLoads' scratch
    std::unique_ptr<Rewarded> rewarded_;

    LoadState placementState_ = LoadState::Idle;
    float placementTimer_ = 0.0f;
    struct PendingResult {
        Ref<Object> listener;
        std::function<void(ShowResult)> callback;
        ShowResult result;
    };
    std::vector<PendingResult> pendingResults_;

    AdOverlay overlay_;
    float overlayElapsed_ = 0.0f;
    bool rewardPaid_ = false;
    Ref<Object> overlayRequester_;
    std::shared_ptr<Interstitial> overlayInterstitial_;
    std::function<void(ShowResult)> overlayCallback_;
    bool closePressed_ = false;
    bool adPressed_ = false;
};

}  // namespace zo::engine
