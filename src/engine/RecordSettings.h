// RecordSettings.h - stored settings kept as one text record in a key/value
// medium: the browser's localStorage, where there is no file system that
// outlives the page.
//
// The record is a JSON object of integers. All values live in memory; save()
// reads the record again, merges the changed keys into it (another tab may
// have saved since: see SettingsValues) and writes it back, synchronously, so
// a save that returned true survives a reload. A record that does not parse
// is copied aside under "<name>.damaged-<n>" (never lost), a line goes to the
// error log, and the game starts on defaults.
#pragma once

#include "engine/SettingsValues.h"
#include "engine/StoredSettings.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace zo::engine {

// Where records are kept. Both calls are synchronous.
class RecordMedium {
public:
    virtual ~RecordMedium() = default;
    // The record's text; nullopt when there is none (or it cannot be read).
    virtual std::optional<std::string> read(const std::string& name) = 0;
    // Replaces the record; false and why when the medium refused (full, disabled).
    virtual bool write(const std::string& name, const std::string& text, std::string* why) = 0;
};

class RecordSettings final : public StoredSettings {
public:
    // Reads the record now; problems go to log (may be null). Never throws.
    RecordSettings(std::unique_ptr<RecordMedium> medium, std::string name, Log* log);
    void setLog(Log* log) override { log_ = log; }

    std::int32_t getInt(const std::string& key, std::int32_t def = 0) const override;
    void setInt(const std::string& key, std::int32_t value) override;
    bool hasKey(const std::string& key) const override;
    void deleteKey(const std::string& key) override;
    void deleteAll() override;
    // Merges the changes since the last good save into the record and writes it.
    bool save() override;
    void setMerge(const std::string& key, SettingMerge how) override { values_.setMerge(key, how); }
    const std::string& saveProblem() const override { return problem_; }
    std::vector<std::pair<std::string, std::int32_t>> values() const override { return values_.all(); }

    // Someone else (another tab) wrote the record: takes its values, keeping
    // this copy's unsaved changes and counts.
    void reload();

    const std::string& name() const { return name_; }
    // Where a damaged record was copied, if one was.
    const std::string& setAside() const { return setAside_; }

private:
    // The record's values now; false when it does not parse (it is copied
    // aside the first time).
    bool read(SettingsMap* out, bool report);
    void error(const std::string& text) const;

    std::unique_ptr<RecordMedium> medium_;
    std::string name_;
    std::string setAside_;
    Log* log_ = nullptr;
    SettingsValues values_;
    bool rewrite_ = false;  // the record is damaged: the next save writes a sound one
    std::string problem_;
};

// A medium in memory, for tests and for pages without storage.
class MemoryMedium final : public RecordMedium {
public:
    std::optional<std::string> read(const std::string& name) override;
    bool write(const std::string& name, const std::string& text, std::string* why) override;
    std::unordered_map<std::string, std::string> records;
    bool refuse = false;  // every write fails, as a full or disabled storage does
};

}  // namespace zo::engine
