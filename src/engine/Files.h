// Files.h - writing a file whole.
#pragma once

#include <cstddef>
#include <string>

namespace zo::engine {

// Writes size bytes aside and renames them into place, so a reader never sees
// half a file; false with *error set when it cannot.
bool writeWholeFile(const std::string& path, const void* data, std::size_t size, std::string* error);

}  // namespace zo::engine
