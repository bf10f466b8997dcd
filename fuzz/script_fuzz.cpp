// Scripted input from arbitrary bytes: refused with a line number or parsed.
#include "app/ScriptedInput.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    zo::app::Script script;
    std::string error;
    if (!zo::app::parseScript(text, "fuzz.txt", &script, &error)) {
        if (error.rfind("fuzz.txt:", 0) != 0) __builtin_trap();  // every refusal names its line
        // ... on one short line of printable text, whatever the bytes were.
        if (error.size() > 512) __builtin_trap();
        for (unsigned char c : error)
            if (c < 0x20 || c >= 0x7f) __builtin_trap();
    }
    return 0;
}
