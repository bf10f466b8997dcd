// The stored settings opened on arbitrary bytes: set aside or loaded, never a
// crash, and the store works afterwards.
#include "engine/SqliteSettings.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace fs = std::filesystem;
    static const fs::path dir = fs::temp_directory_path() / ("zo-fuzz-settings-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "settings.db";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    {
        zo::engine::SqliteSettings store(file, nullptr);
        store.getInt("High", 0);
        store.setInt("High", 7);
        if (!store.save()) __builtin_trap();  // a fresh or loaded store must save
    }
    zo::engine::SqliteSettings again(file, nullptr);
    if (again.getInt("High", 0) != 7) __builtin_trap();
    return 0;
}
