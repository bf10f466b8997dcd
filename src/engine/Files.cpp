// Files.cpp - writing a file whole.
#include "engine/Files.h"

#include <cstdio>
#include <fstream>

namespace zo::engine {

// error must not be null, as each failure path writes to it unchecked.
bool writeWholeFile(const std::string& path, const void* data, std::size_t size, std::string* error) {
    const std::string part = path + ".part";
    {
        // The enclosing block closes the stream before the rename.
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        // The flush brings out write errors still hidden in the buffer, while the old file is
        // untouched.
        if (!out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size)) || !out.flush()) {
            *error = part + ": cannot write";
            std::remove(part.c_str());
            return false;
        }
    }
    if (std::rename(part.c_str(), path.c_str()) != 0) {
        *error = path + ": cannot write";
        std::remove(part.c_str());
        return false;
    }
    return true;
}

}  // namespace zo::engine
