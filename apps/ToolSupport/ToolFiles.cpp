#include "apps/ToolSupport/ToolFiles.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

std::string ToHex(const uint8_t* data, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

std::optional<std::vector<uint8_t>> FromHex(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::vector<uint8_t> out;
    out.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    return out;
}

}  // namespace QvnTools
