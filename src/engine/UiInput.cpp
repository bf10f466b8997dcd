// UiInput.cpp - pointers, keys and the ad overlay at step 1b.
#include "engine/UiInput.h"

#include "engine/Runtime.h"
#include "platform/Ui.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace zo::engine {

namespace {
// Hold sources of the bindings: one per key of a binding, apart from the
// pointers' (negative) and from each other.
constexpr int kKeysPerBinding = 64;
}  // namespace

// Builds the bindings in a local list and stops at the first problem, so out is written only on
// success and a failed parse leaves the caller's vector as it was.
std::optional<std::string> parseBindings(const std::string& text, const std::string& fileName,
                                         std::vector<KeyBinding>* out) {
    // The false argument turns exceptions off: malformed text comes back as a discarded value,
    // which the next line turns into an error string.
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded()) return fileName + ": not valid JSON";
    if (!j.is_object() || !j.contains("buttons") || !j["buttons"].is_array())
        return fileName + ": /buttons: expected a list of bindings";
    std::vector<KeyBinding> list;
    for (std::size_t i = 0; i < j["buttons"].size(); ++i) {
        const auto& b = j["buttons"][i];
        const std::string at = fileName + ": /buttons/" + std::to_string(i);
        if (!b.is_object()) return at + ": expected an object";
        KeyBinding k;
        if (!b.contains("path") || !b["path"].is_string() || b["path"].get<std::string>().empty())
            return at + "/path: expected an object path";
        k.path = b["path"].get<std::string>();
        for (const char* field : {"hold", "click"}) {
            if (!b.contains(field)) continue;
            const auto& names = b[field];
            // The first letter is enough to tell the two fields apart, since the loop visits only
            // "hold" and "click".
            auto& dst = field[0] == 'h' ? k.hold : k.click;
            if (!names.is_array()) return at + "/" + field + ": expected a list of key names";
            for (const auto& n : names) {
                if (!n.is_string() || n.get<std::string>().empty()) return at + "/" + field + ": expected a list of key names";
                dst.push_back(n.get<std::string>());
            }
        }
        // step() gives each key of a binding one bit of a 64-bit mask, hold keys first and click
        // keys after them. A 65th key would shift past the mask, and as a hold key it would share
        // its source number with the next binding's first key.
        if (k.hold.size() + k.click.size() > static_cast<std::size_t>(kKeysPerBinding))
            return at + ": expected at most " + std::to_string(kKeysPerBinding) + " keys";
        for (auto& [key, value] : b.items())
            if (key != "path" && key != "hold" && key != "click") return at + "/" + key + ": unknown field";
        list.push_back(std::move(k));
    }
    *out = std::move(list);
    return std::nullopt;
}

// A file that cannot be opened or parsed returns before setBindings, so the bindings already in
// place stay in force.
void UiInput::loadBindings(const std::filesystem::path& file, Log& log) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return;
    std::ostringstream ss;
    ss << in.rdbuf();
    std::vector<KeyBinding> b;
    if (auto err = parseBindings(ss.str(), file.filename().string(), &b)) {
        log.error(*err);
        return;
    }
    setBindings(std::move(b));
}

// Looks the object up by path for each routed edge, so no button pointer is kept between frames.
// Gives null when the path finds nothing or the object has no button; hold() ignores null and the
// click branch checks for it.
UiButton* UiInput::button(Runtime& rt, const KeyBinding& b) const {
    SceneObject* o = rt.findPath(b.path);
    return o ? o->getComponent<UiButton>() : nullptr;
}

// Works in a fixed order: pointer events, then Escape for the ad, then the bound keys. The input's
// serial tells a new frame from a rerun; on a rerun, routed_, seen_ and escapeSeen_ hold back what
// was already handled.
void UiInput::step(Runtime& rt) {
    const Input& in = rt.input();
    const bool fresh = in.serial() != serial_;
    if (fresh) {
        serial_ = in.serial();
        routed_ = 0;
    }
    const auto& events = in.pointerEvents();
    const glm::vec2 screen(static_cast<float>(rt.screen().width), static_cast<float>(rt.screen().height));
    SimulatedAds& ads = rt.simulatedAds();
    if (ads.overlay().showing) {
        for (std::size_t i = routed_; i < events.size(); ++i) {
            if (events[i].kind == PointerEvent::Kind::Down) ads.tapAt(events[i].position, screen);
            if (events[i].kind == PointerEvent::Kind::Cancel) pointers_.letGoAll();
        }
    } else {
        // Laid out once, when the first pointer needs it: the UI as this
        // frame's input finds it.
        bool laidOut = false;
        // Later events of the same step reuse this layout, even if an earlier one changed the
        // scene.
        auto layout = [&]() -> const UiLayout& {
            if (!laidOut) layout_.build(rt.objects(), screen);
            laidOut = true;
            return layout_;
        };
        for (std::size_t i = routed_; i < events.size(); ++i) {
            const PointerEvent& e = events[i];
            switch (e.kind) {
                case PointerEvent::Kind::Down: pointers_.down(e.pointer, e.position, layout()); break;
                case PointerEvent::Kind::Move:
                    // Asking tracks() first means that a pointer merely moving about, with no
                    // press to follow, does not cause a layout to be built.
                    if (pointers_.tracks(e.pointer)) pointers_.move(e.pointer, e.position, layout());
                    break;
                case PointerEvent::Kind::Up:
                    if (pointers_.tracks(e.pointer)) pointers_.up(e.pointer, e.position, layout());
                    break;
                case PointerEvent::Kind::Cancel: pointers_.letGoAll(); break;
            }
        }
    }
    // Events appended under the same serial start from this index on the next run, so the earlier
    // ones are not routed twice.
    routed_ = events.size();
    if (fresh) {
        std::fill(seen_.begin(), seen_.end(), Seen{});
        escapeSeen_ = false;
    }
    if (ads.overlay().showing && in.keyDown("Escape") && !escapeSeen_) ads.pressClose();
    // Escape is marked as seen even with no ad up, so an ad that opens later on the same input is
    // not closed by that old press.
    escapeSeen_ = escapeSeen_ || in.keyDown("Escape");
    // Each edge once, even when the frame runs again on the same input.
    seen_.resize(bindings_.size());
    for (std::size_t bi = 0; bi < bindings_.size(); ++bi) {
        const KeyBinding& b = bindings_[bi];
        Seen& seen = seen_[bi];
        for (std::size_t ki = 0; ki < b.hold.size(); ++ki) {
            const std::string& k = b.hold[ki];
            const std::uint64_t bit = std::uint64_t{1} << ki;
            // Blocks of 64 keep the sources distinct: key 3 of binding 2 is 2 * 64 + 3 = 131.
            const int source = static_cast<int>(bi) * kKeysPerBinding + static_cast<int>(ki);
            if (in.keyDown(k) && !(seen.down & bit)) {
                seen.down |= bit;
                pointers_.hold(source, button(rt, b));
            }
            // After the down: a tap inside one frame presses and lets go.
            if (in.keyUp(k) && !in.key(k) && !(seen.up & bit)) {
                // A key that went up and is down again by now does not get here, so its hold goes
                // on.
                seen.up |= bit;
                pointers_.letGo(source);
            }
        }
        for (std::size_t ki = 0; ki < b.click.size(); ++ki) {
            // Click bits follow the hold bits: with two hold keys, the first click key uses bit 2.
            const std::uint64_t bit = std::uint64_t{1} << (b.hold.size() + ki);
            if (!in.keyDown(b.click[ki]) || (seen.down & bit)) continue;
            seen.down |= bit;
            if (UiButton* ub = button(rt, b)) ub->click();
        }
    }
}

}  // namespace zo::engine
