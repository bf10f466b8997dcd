// SettingsValues.h - the in-memory half of a stored settings: the values,
// what this copy changed since its last save, and how a save merges those
// changes into what the medium holds now, which another copy of the game may
// have written meanwhile.
//
// Only changed keys are written, each by its SettingMerge rule. After a save
// the medium's values become this copy's (so it sees the other copy's
// unlocks and records), except counts: they stay this copy's own view, since
// the component that counts adds to the value it read.
#pragma once

#include "platform/Settings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zo::engine {

using SettingsMap = std::unordered_map<std::string, std::int32_t>;

class SettingsValues {
public:
    // What the medium held at open; nothing is changed yet.
    void load(SettingsMap values);

    std::int32_t get(const std::string& key, std::int32_t def) const;
    bool has(const std::string& key) const { return values_.count(key) > 0; }
    // Every key and value, sorted by key.
    std::vector<std::pair<std::string, std::int32_t>> all() const;
    void set(const std::string& key, std::int32_t value);
    void erase(const std::string& key);
    void clear();
    void setMerge(const std::string& key, SettingMerge how) { rules_[key] = how; }

    // Something to write: a key set or deleted, or everything deleted.
    bool pending() const { return clearAll_ || !changed_.empty(); }
    bool clearsAll() const { return clearAll_; }

    // One row to write: a value, or nullopt to delete the key.
    struct Write {
        std::string key;
        std::optional<std::int32_t> value;
    };
    // What the medium should hold once this copy's changes are merged into
    // stored (its content now, read inside the save's transaction), and the
    // rows that differ from stored (all of them when everything was deleted).
    SettingsMap merged(const SettingsMap& stored, std::vector<Write>* writes) const;
    // A save of merged committed: it becomes this copy's view, counts aside.
    void saved(const SettingsMap& merged);
    // Another copy saved stored: this copy takes its values, except for keys
    // it changed and has not saved yet, and counts.
    void adopt(const SettingsMap& stored);

private:
    SettingMerge rule(const std::string& key) const;

    SettingsMap values_;
    // Each count as it was at the last load or save: what was added since is
    // the value minus this.
    SettingsMap base_;
    std::unordered_set<std::string> changed_;
    std::unordered_map<std::string, SettingMerge> rules_;
    bool clearAll_ = false;
};

}  // namespace zo::engine
