// SettingsValues.cpp - settings in memory and the merge of a save.
#include "engine/SettingsValues.h"

#include <algorithm>
#include <limits>

namespace zo::engine {

// base_ remembers the values as loaded; merged() measures how far a count has moved against it.
// The merge rules are left as they are.
void SettingsValues::load(SettingsMap values) {
    values_ = std::move(values);
    base_ = values_;
    changed_.clear();
    clearAll_ = false;
}

std::int32_t SettingsValues::get(const std::string& key, std::int32_t def) const {
    auto it = values_.find(key);
    return it == values_.end() ? def : it->second;
}

// Setting the value already held leaves changed_ alone, but a key that was absent is recorded.
void SettingsValues::set(const std::string& key, std::int32_t value) {
    auto [it, added] = values_.try_emplace(key, value);
    if (!added && it->second == value) return;  // nothing new to write
    it->second = value;
    changed_.insert(key);
}

void SettingsValues::erase(const std::string& key) {
    // The key is recorded even if it was not held here, so merged() still removes it from the
    // stored map.
    values_.erase(key);
    base_.erase(key);  // a count set again later counts from nothing
    changed_.insert(key);
}

void SettingsValues::clear() {
    values_.clear();
    base_.clear();
    // Earlier changes are covered by clearAll_; only what is set or erased afterwards needs
    // recording.
    changed_.clear();
    clearAll_ = true;
}

SettingMerge SettingsValues::rule(const std::string& key) const {
    auto it = rules_.find(key);
    return it == rules_.end() ? SettingMerge::Latest : it->second;
}

// Applies this copy's changes on top of what is stored now and returns the result, altering no
// member. Keys not in changed_ keep their stored value, unless a clear dropped them.
SettingsMap SettingsValues::merged(const SettingsMap& stored, std::vector<Write>* writes) const {
    SettingsMap out = clearAll_ ? SettingsMap{} : stored;
    for (const std::string& key : changed_) {
        auto mine = values_.find(key);
        auto there = out.find(key);
        // Changed but no longer held means erased.
        if (mine == values_.end()) {
            if (there != out.end()) out.erase(there);
            continue;
        }
        std::int32_t value = mine->second;
        switch (rule(key)) {
            case SettingMerge::Latest:
                break;
            case SettingMerge::Largest:
                if (there != out.end()) value = std::max(value, there->second);
                break;
            case SettingMerge::Count: {
                auto base = base_.find(key);
                // With a base of 10, a value of 13 and 12 stored, 3 were added and the result is
                // 15, so neither side's counting is lost. 64 bits keep the difference and sum from
                // overflowing.
                const std::int64_t added = std::int64_t{value} - (base == base_.end() ? 0 : base->second);
                const std::int64_t sum = (there == out.end() ? 0 : std::int64_t{there->second}) + added;
                // Saturates: a count at the maximum stays there.
                value = static_cast<std::int32_t>(std::clamp<std::int64_t>(
                    sum, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
                break;
            }
        }
        out[key] = value;
    }
    if (writes) {
        writes->clear();
        for (const std::string& key : changed_) {
            auto now = out.find(key);
            auto before = stored.find(key);
            std::optional<std::int32_t> value;
            if (now != out.end()) value = now->second;
            // An erased key that was not stored either needs no write. After a clear nothing
            // counts as the same, so all changed keys are listed; an empty value means removal.
            const bool same = !clearAll_ && (before == stored.end() ? !value : value && *value == before->second);
            if (!same) writes->push_back({key, value});
        }
    }
    return out;
}

// Count keys keep this copy's own value, not the merged one. After the save above, 13 stays and
// becomes the base, so a later 14 adds just 1.
void SettingsValues::saved(const SettingsMap& merged) {
    SettingsMap next = merged;
    for (const auto& [key, how] : rules_) {
        if (how != SettingMerge::Count) continue;
        if (auto mine = values_.find(key); mine != values_.end()) next[key] = mine->second;
        else next.erase(key);
    }
    values_ = std::move(next);
    base_ = values_;
    changed_.clear();
    clearAll_ = false;
}

// Takes over stored values for keys neither changed here nor counted. changed_ is not touched, so
// adopting causes no writes.
void SettingsValues::adopt(const SettingsMap& stored) {
    if (clearAll_) return;  // this copy's wipe is still to be saved
    auto keep = [&](const std::string& key) { return changed_.count(key) || rule(key) == SettingMerge::Count; };
    for (auto it = values_.begin(); it != values_.end();) {
        if (!keep(it->first) && !stored.count(it->first)) {
            // Must precede the erase below, which invalidates the key that it refers to.
            base_.erase(it->first);
            it = values_.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& [key, value] : stored) {
        if (keep(key)) continue;
        values_[key] = value;
        base_[key] = value;
    }
}

}  // namespace zo::engine

namespace zo::engine {

std::vector<std::pair<std::string, std::int32_t>> SettingsValues::all() const {
    std::vector<std::pair<std::string, std::int32_t>> out(values_.begin(), values_.end());
    // Keys are unique, so the order is decided by key alone.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace zo::engine
