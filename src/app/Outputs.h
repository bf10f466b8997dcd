// Outputs.h - files the game writes on request (--summary, --screenshot):
// written whole with every error seen, and never into the data folder.
#pragma once

#include <string>

namespace zo::app {

// Writes bytes to path, replacing it. False and the system's reason when any
// step failed, the final close included (a full disk shows up as late as that).
bool writeFile(const std::string& path, const std::string& bytes, std::string* why);

// Why path may not be written by the game ("" when it may): it is the stored
// settings, or any file in the data folder dataDir, by any name (links
// resolved, a hard link to the store caught by its identity).
std::string outputInDataFolder(const std::string& path, const std::string& dataDir);

}  // namespace zo::app
