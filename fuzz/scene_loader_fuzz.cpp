// Scene files from arbitrary bytes: the loader must refuse or build, never
// crash; what it builds must survive a few frames and a teardown.
#include "engine/Runtime.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const zo::engine::RuntimeOptions options{.seed = 1, .assets = ZO_ASSETS};
    zo::engine::Runtime rt(options);
    const std::string text(reinterpret_cast<const char*>(data), size);
    zo::engine::LoadResult r = rt.loader().buildText(text, "fuzz.json");
    // A refusal is one line of printable text, short whatever the file held.
    if (r.error.size() > 2048) __builtin_trap();
    for (unsigned char c : r.error)
        if (c < 0x20 || c >= 0x7f) __builtin_trap();
    if (r.ok()) {
        rt.wake(r.roots);
        for (int i = 0; i < 3; ++i) rt.frame(1.0f / 60.0f);
    }
    return 0;
}
