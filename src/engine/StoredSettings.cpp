/*
 * Keeps settings in a key-ordered map filled from a list of pairs, so the list it hands back comes
 * out sorted by key.
 */
#include "engine/StoredSettings.h"

namespace zo::engine {

SnapshotSettings::SnapshotSettings(const std::vector<std::pair<std::string, std::int32_t>>& values)
    : values_(values.begin(), values.end()) {}

std::int32_t SnapshotSettings::getInt(const std::string& key, std::int32_t def) const {
    auto it = values_.find(key);
    return it == values_.end() ? def : it->second;
}

std::vector<std::pair<std::string, std::int32_t>> SnapshotSettings::values() const {
    return {values_.begin(), values_.end()};
}

}  // namespace zo::engine
