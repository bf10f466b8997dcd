// Scratch.h - a data folder of this benchmark process's own, emptied on
// first use and removed at exit, so two benchmark runs at once never share
// (and wipe) each other's stored settings.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <unistd.h>

namespace zo::bench {

inline std::filesystem::path scratchDir(const std::string& name) {
    static std::map<std::string, std::filesystem::path> dirs;
    auto it = dirs.find(name);
    if (it != dirs.end()) {
        std::error_code ec;
        std::filesystem::remove_all(it->second, ec);
        std::filesystem::create_directories(it->second, ec);
        return it->second;
    }
    static const bool cleanup = [] {
        std::atexit([] {
            std::error_code ec;
            for (auto& [n, d] : dirs) std::filesystem::remove_all(d, ec);
        });
        return true;
    }();
    (void)cleanup;
    const auto d = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
    std::error_code ec;
    std::filesystem::remove_all(d, ec);
    std::filesystem::create_directories(d, ec);
    dirs.emplace(name, d);
    return d;
}

}  // namespace zo::bench
