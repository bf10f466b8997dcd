// RecordSettings.cpp - stored settings as one JSON record.
#include "engine/RecordSettings.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace zo::engine {

RecordSettings::RecordSettings(std::unique_ptr<RecordMedium> medium, std::string name, Log* log)
    : medium_(std::move(medium)), name_(std::move(name)), log_(log) {
    SettingsMap values;
    // A missing record counts as a good read; a damaged one sets rewrite_, so the next save()
    // writes even when no key has changed.
    if (!read(&values, true)) rewrite_ = true;
    values_.load(std::move(values));
}

bool RecordSettings::read(SettingsMap* out, bool report) {
    out->clear();
    std::optional<std::string> text = medium_->read(name_);
    if (!text) return true;  // first start
    // The last argument turns parse exceptions off: broken text comes back as a discarded value.
    // Valid JSON that is not an object, such as [1], is handled as damaged too.
    nlohmann::json doc = nlohmann::json::parse(*text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        // save() and reload() read again and may meet the same damaged text; once a copy exists
        // they make no other. If copying failed, setAside_ is still empty and the next read tries
        // again.
        if (!setAside_.empty()) return false;  // kept once already
        // Keep the unreadable text for whoever wants to look at it; the next
        // save replaces the record.
        std::string why;
        for (int n = 1; n < 100 && setAside_.empty(); ++n) {
            std::string target = name_ + ".damaged-" + std::to_string(n);
            // A taken name is passed over, so an earlier copy is not overwritten: with .damaged-1
            // present, the text goes to .damaged-2.
            if (medium_->read(target)) continue;
            if (medium_->write(target, *text, &why)) setAside_ = target;
            else break;
        }
        if (setAside_.empty())
            error("settings: the record " + name_ + " is damaged and could not be copied aside (" + why +
                  "); starting on defaults");
        else
            error("settings: the record " + name_ + " is damaged; copied it to " + setAside_ +
                  " and started on defaults");
        return false;
    }
    // The range is tested in 64 bits before narrowing, so 2147483648 is skipped instead of
    // wrapping to a negative number.
    for (const auto& [key, value] : doc.items()) {
        // A hand-edited value is skipped, not the whole record.
        if (!value.is_number_integer() || value.get<std::int64_t>() < std::numeric_limits<std::int32_t>::min() ||
            value.get<std::int64_t>() > std::numeric_limits<std::int32_t>::max()) {
            if (report)
                error("settings: ignored \"" + key + "\" in " + name_ + ": " + value.dump() +
                      " is not a 32-bit integer");
            continue;
        }
        (*out)[key] = static_cast<std::int32_t>(value.get<std::int64_t>());
    }
    return true;
}

std::int32_t RecordSettings::getInt(const std::string& key, std::int32_t def) const { return values_.get(key, def); }

void RecordSettings::setInt(const std::string& key, std::int32_t value) { values_.set(key, value); }

bool RecordSettings::hasKey(const std::string& key) const { return values_.has(key); }

void RecordSettings::deleteKey(const std::string& key) { values_.erase(key); }

void RecordSettings::deleteAll() { values_.clear(); }

bool RecordSettings::save() {
    if (!values_.pending() && !rewrite_) return true;
    // Read again just before writing: another tab may have saved since.
    SettingsMap stored;
    // A damaged record offers nothing to merge with, so the changes are merged into an empty map.
    if (!read(&stored, false)) stored.clear();
    const SettingsMap merged = values_.merged(stored, nullptr);
    nlohmann::json doc = nlohmann::json::object();  // keys in order: the same values give the same text
    for (const auto& [key, value] : merged) doc[key] = value;
    std::string why;
    // With the replace handler, invalid UTF-8 in a key is written as a replacement character; the
    // default handler would throw out of save().
    if (!medium_->write(name_, doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), &why)) {
        problem_ = "settings: saving " + name_ + " failed (" + why + "); will retry on the next save";
        error(problem_);
        return false;
    }
    // Only after the medium accepted the text: a failed write returns earlier and leaves the
    // changes pending for the next save.
    values_.saved(merged);
    rewrite_ = false;
    problem_.clear();
    return true;
}

void RecordSettings::reload() {
    SettingsMap stored;
    // A damaged record leaves the values in memory as they are, while a missing one is adopted as
    // an empty map.
    if (read(&stored, false)) values_.adopt(stored);
}

void RecordSettings::error(const std::string& text) const {
    if (log_) log_->error(text);
}

std::optional<std::string> MemoryMedium::read(const std::string& name) {
    auto it = records.find(name);
    if (it == records.end()) return std::nullopt;
    return it->second;
}

bool MemoryMedium::write(const std::string& name, const std::string& text, std::string* why) {
    // Refusing comes before the assignment, so the old record stays intact.
    if (refuse) {
        if (why) *why = "the storage is full";
        return false;
    }
    records[name] = text;
    return true;
}

}  // namespace zo::engine
