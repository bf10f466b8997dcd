// Outputs.cpp - request outputs written with their errors checked.
#include "app/Outputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace zo::app {

bool writeFile(const std::string& path, const std::string& bytes, std::string* why) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        *why = std::strerror(errno);
        return false;
    }
    // A single write may take fewer bytes than it is given, so the loop goes on from done until
    // the whole text is out. An empty text skips the loop and leaves an empty file.
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A signal that arrives before a byte is written is no failure; the same piece is tried
        // again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *why = n < 0 ? std::strerror(errno) : "nothing written";
            ::close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) {
        *why = std::strerror(errno);
        return false;
    }
    return true;
}

std::string outputInDataFolder(const std::string& path, const std::string& dataDir) {
    namespace fs = std::filesystem;
    if (path.empty() || dataDir.empty()) return "";
    std::error_code ec;
    // weakly_canonical resolves the links of the part that exists, so a link
    // into the folder is seen for what it is.
    const fs::path out = fs::weakly_canonical(fs::absolute(path, ec), ec);
    const fs::path folder = fs::weakly_canonical(fs::absolute(dataDir, ec), ec);
    if (!out.empty() && !folder.empty()) {
        // With the folder /a/data, /a/data/x.txt gives "x.txt" and counts as inside, while
        // /a/b.txt gives "../b.txt" and does not. The folder itself gives "." and counts as inside
        // too.
        const fs::path inside = out.lexically_relative(folder);
        if (!inside.empty() && *inside.begin() != "..")
            return "it is in the data folder " + dataDir + ", which holds the stored progress";
    }
    const fs::path store = fs::path(dataDir) / "settings.db";
    // Both must exist before equivalent can compare them by identity rather than by name.
    if (fs::exists(path, ec) && fs::exists(store, ec) && fs::equivalent(path, store, ec))
        return "it is the stored progress " + store.string();
    return "";
}

}  // namespace zo::app
