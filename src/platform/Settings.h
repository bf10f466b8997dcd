// Settings.h - stored settings: 32-bit integers under string keys.
//
// Every read is an in-memory look-up; writes become durable on save().
#pragma once

#include <cstdint>
#include <string>

namespace zo {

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
};

}  // namespace zo
