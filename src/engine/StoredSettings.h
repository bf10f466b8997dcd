// StoredSettings.h - a settings store that lives somewhere durable and
// reports its own problems to a log.
#pragma once

#include "platform/Log.h"
#include "platform/Settings.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zo::engine {

class StoredSettings : public SettingsStore {
public:
    // Where later problems are reported; the log must outlive the store.
    virtual void setLog(Log* log) = 0;
    // Why the values are not all stored, one line ("" when they are): the
    // medium could not be opened for writing, or the last save failed.
    virtual const std::string& saveProblem() const = 0;
    // Every key and its value now, sorted by key (a replay starts from them).
    virtual std::vector<std::pair<std::string, std::int32_t>> values() const = 0;
};

// A store that keeps its values in memory only and saves nowhere: a replay
// plays on it, so watching a game again changes no stored progress.
class SnapshotSettings final : public StoredSettings {
public:
    explicit SnapshotSettings(const std::vector<std::pair<std::string, std::int32_t>>& values);
    std::int32_t getInt(const std::string& key, std::int32_t def = 0) const override;
    void setInt(const std::string& key, std::int32_t value) override { values_[key] = value; }
    bool hasKey(const std::string& key) const override { return values_.count(key) > 0; }
    void deleteKey(const std::string& key) override { values_.erase(key); }
    void deleteAll() override { values_.clear(); }
    bool save() override { return true; }
    void setMerge(const std::string&, SettingMerge) override {}
    void setLog(Log*) override {}
    const std::string& saveProblem() const override { return problem_; }
    std::vector<std::pair<std::string, std::int32_t>> values() const override;

private:
    std::map<std::string, std::int32_t> values_;
    std::string problem_;
};

}  // namespace zo::engine
