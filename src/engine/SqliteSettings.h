// SqliteSettings.h - stored settings kept in an SQLite file.
//
// All values are loaded into memory when the file opens, so reads never touch
// the disk; save() merges the changed keys into the file in one durable
// transaction, so two copies of the game can share it. A file that is damaged
// (SQLite cannot read it, or it fails its integrity check) is moved aside
// (never deleted), a line goes to the error log, and the game starts on
// defaults. A file this process may not read or write is left as it is: the
// game plays on without saving.
#pragma once

#include "engine/SettingsValues.h"
#include "engine/StoredSettings.h"
#include "platform/Log.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>

struct sqlite3;

namespace zo::engine {

class SqliteSettings final : public StoredSettings {
public:
    // Opens (or creates) the store at path; problems are reported to log.
    // A null log is allowed (nothing is reported). Never throws.
    SqliteSettings(std::filesystem::path path, Log* log);
    // Where later problems are reported; the log must outlive the store.
    void setLog(Log* log) override { log_ = log; }
    // Closes the file. Does not save: changes since the last save() are lost.
    ~SqliteSettings() override;
    SqliteSettings(const SqliteSettings&) = delete;
    SqliteSettings& operator=(const SqliteSettings&) = delete;

    std::int32_t getInt(const std::string& key, std::int32_t def = 0) const override;
    void setInt(const std::string& key, std::int32_t value) override;
    bool hasKey(const std::string& key) const override;
    void deleteKey(const std::string& key) override;
    void deleteAll() override;
    // Merges every change since the last successful save into the file in
    // one transaction. Returns false (one error line, changes kept for the
    // next save) when the write failed or no file could be written.
    bool save() override;
    void setMerge(const std::string& key, SettingMerge how) override { values_.setMerge(key, how); }
    const std::string& saveProblem() const override { return problem_; }
    std::vector<std::pair<std::string, std::int32_t>> values() const override { return values_.all(); }

    const std::filesystem::path& path() const { return path_; }
    // Where a damaged file was moved, if one was.
    const std::filesystem::path& setAside() const { return setAside_; }

private:
    // What open() found. Unavailable: locked by another program, or left
    // needing a rollback that cannot be written; Denied: this process may
    // not read it; ReadOnly: loaded, but it may not be written. The file is
    // not touched in those cases.
    enum class Opened { Ok, Damaged, Unavailable, Denied, ReadOnly, CannotCreate };

    Opened open(std::string& why);
    Opened openSqlite(int flags, std::string& why);
    std::string readRows(SettingsMap* out, bool report);
    bool moveAside(const std::string& why);
    std::string writeChanges(SettingsMap* merged);
    void close();
    void error(const std::string& text) const;
    void cannotSave(const std::string& text);

    std::filesystem::path path_;
    std::filesystem::path setAside_;
    Log* log_ = nullptr;
    sqlite3* db_ = nullptr;  // null when the file cannot be written: memory only
    std::string noFile_;     // why db_ is null
    SettingsValues values_;
    std::string problem_;
};

// An in-memory store for tests and for runs without a data folder.
class MemorySettings final : public SettingsStore {
public:
    std::int32_t getInt(const std::string& key, std::int32_t def = 0) const override {
        auto it = values_.find(key);
        return it == values_.end() ? def : it->second;
    }
    void setInt(const std::string& key, std::int32_t value) override { values_[key] = value; }
    bool hasKey(const std::string& key) const override { return values_.count(key) > 0; }
    void deleteKey(const std::string& key) override { values_.erase(key); }
    void deleteAll() override { values_.clear(); }
    bool save() override { ++saves_; return true; }
    // One copy only: there is nothing to merge with.
    void setMerge(const std::string&, SettingMerge) override {}
    int saves() const { return saves_; }

private:
    std::unordered_map<std::string, std::int32_t> values_;
    int saves_ = 0;
};

}  // namespace zo::engine
