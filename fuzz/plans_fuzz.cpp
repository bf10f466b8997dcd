// Plans files from arbitrary bytes: the reader must refuse or read, never
// crash or read past the end; what it reads must write back to the same
// plans, and a refusal is one short printable line.
#include "engine/ScenePlans.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The game's classes register themselves as the program starts: the
    // names in the plans look them up.
    // A copy of exactly `size` bytes, so reading past them is caught.
    const std::vector<char> bytes(data, data + size);
    std::vector<zo::engine::BakedPlan> plans;
    std::string why;
    if (!zo::engine::decodePlans(std::string_view(bytes.data(), bytes.size()), &plans, &why)) {
        if (why.empty() || why.size() > 2048 || !plans.empty()) __builtin_trap();
        for (unsigned char c : why)
            if (c < 0x20 || c >= 0x7f) __builtin_trap();
        return 0;
    }
    std::vector<zo::engine::BakedPlan> again;
    if (!zo::engine::decodePlans(zo::engine::encodePlans(plans), &again, &why) || again.size() != plans.size()) __builtin_trap();
    for (std::size_t i = 0; i < plans.size(); ++i)
        if (zo::engine::describePlan(again[i].plan) != zo::engine::describePlan(plans[i].plan)) __builtin_trap();
    return 0;
}
