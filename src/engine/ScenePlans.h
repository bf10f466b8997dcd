// ScenePlans.h - the checked plans of scene and template files, baked at
// build time into one file so a start need not parse and check the JSON.
//
// The file is outside input: every size, count, place, name and kind is
// checked as it is read, and a file that is damaged, made by another build
// of the game (other classes or fields) or of other JSON files is refused
// whole, with its reason. Each plan carries the size and hash of the JSON
// file it was made from; the loader uses a plan only while that file is
// byte for byte the same.
//
// Layout (little-endian): "ZOPLANS" and a format byte, the stamp of the
// classes the plans use (u64), the count of files (u32), then per file its path under the assets
// (string), the JSON's size (u64) and hash (u64) and its plan. Strings are a
// u32 length and the bytes.
#pragma once

#include "engine/ScenePlan.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zo::engine {

struct BakedPlan {
    std::string file;  // under the assets: "scenes/Main.json"
    std::uint64_t sourceSize = 0;
    std::uint64_t sourceHash = 0;
    FilePlan plan;
};

// 64-bit FNV-1a of a JSON file's bytes.
std::uint64_t planSourceHash(std::string_view bytes);

// A hash of classes with their fields and entry points: a plans file made
// by a game whose classes it uses differ is refused.
std::uint64_t classStamp(std::vector<const ClassInfo*> classes);

std::string encodePlans(const std::vector<BakedPlan>& plans);
// False and the reason when the bytes are not a plans file of this game.
bool decodePlans(std::string_view bytes, std::vector<BakedPlan>* out, std::string* why);

}  // namespace zo::engine
