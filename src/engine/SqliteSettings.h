// SqliteSettings.h - stored settings kept in an SQLite file.
//
// All values are loaded into memory when the file opens, so reads never touch
// the disk; save() writes the changed keys in one durable transaction. A file
// that cannot be opened or fails its integrity check is moved aside (never
// deleted), a line goes to the error log, and the game starts on defaults.
#pragma once

#include "engine/StoredSettings.h"
#include "platform/Log.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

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
    // Writes every change since the last successful save in one transaction.
    // Returns false (one error line, changes kept for the next save) when the
    // write failed or no file could be opened.
    bool save() override;

    const std::filesystem::path& path() const { return path_; }
    // Where a damaged file was moved, if one was.
    const std::filesystem::path& setAside() const { return setAside_; }

private:
    // What open() found. Unavailable: locked by another program, or left
    // needing a rollback that cannot be written; the file is not touched.
    enum class Opened { Ok, Damaged, Unavailable, CannotCreate };

    Opened open(std::string& why);
    std::string loadRows();
    bool moveAside(const std::string& why);
    std::string writeChanges();
    void close();
    void error(const std::string& text) const;

    std::filesystem::path path_;
    std::filesystem::path setAside_;
    Log* log_ = nullptr;
    sqlite3* db_ = nullptr;  // null when no file could be opened: memory only
    std::unordered_map<std::string, std::int32_t> values_;
    // Keys set or deleted since the last save; save() writes values_[key] or
    // deletes the row when values_ no longer has the key.
    std::unordered_set<std::string> changed_;
    bool clearAll_ = false;  // deleteAll() since the last save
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
    int saves() const { return saves_; }

private:
    std::unordered_map<std::string, std::int32_t> values_;
    int saves_ = 0;
};

}  // namespace zo::engine
