#include "apps/ToolSupport/ToolFiles.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/Text/Hex.hpp"

namespace QvnTools {

std::string ReadInputFile(const std::filesystem::path& path, size_t maxBytes, std::string& out) {
    out.clear();
    const std::string name = "'" + path.string() + "'";
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return "cannot read " + name + ": " + std::strerror(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        return "cannot read " + name + ": " + std::strerror(err);
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        return name + " is a folder, not a file";
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return name + " is not a regular file";
    }
    if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        return name + " is larger than " + std::to_string(maxBytes) + " bytes";
    }
    out.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            ::close(fd);
            out.clear();
            return "cannot read " + name + ": " + std::strerror(err);
        }
        if (n == 0) break;
        if (out.size() + static_cast<size_t>(n) > maxBytes) {  // grew while being read
            ::close(fd);
            out.clear();
            return name + " is larger than " + std::to_string(maxBytes) + " bytes";
        }
        out.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return "";
}

std::string ToHex(const uint8_t* data, size_t size) { return Engine::Hex::Encode(data, size); }

std::optional<std::vector<uint8_t>> FromHex(std::string_view text) {
    auto bytes = Engine::Hex::Decode(text);
    if (!bytes) return std::nullopt;
    return std::vector<uint8_t>(bytes->begin(), bytes->end());
}

}  // namespace QvnTools
