// Settings.h - stored settings: 32-bit integers under string keys.
//
// Every read is an in-memory look-up; writes become durable on save().
#pragma once

#include <cstdint>
#include <string>

namespace zo {

// How save() combines a key this copy of the game changed with what another
// copy (a second window, another tab) stored under it since this copy last
// read it.
enum class SettingMerge {
    Latest,   // this copy's value replaces the stored one
    Largest,  // a record: the larger of the two stays
    Count,    // a count: what this copy added is added to the stored value
};

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // The stored value, or def when the key is absent.
    virtual std::int32_t getInt(const std::string& key, std::int32_t def = 0) const = 0;
    virtual void setInt(const std::string& key, std::int32_t value) = 0;
    virtual bool hasKey(const std::string& key) const = 0;
    virtual void deleteKey(const std::string& key) = 0;
    virtual void deleteAll() = 0;
    // Makes every change so far durable. Returns false when the medium failed
    // (the values stay in memory and the next save tries again).
    virtual bool save() = 0;
    // How save() merges key from now on; Latest for keys never declared. A
    // count's value stays this copy's own view (its start plus what it
    // added), so a holder of the count can go on adding to it.
    virtual void setMerge(const std::string& key, SettingMerge how) = 0;
};

}  // namespace zo
