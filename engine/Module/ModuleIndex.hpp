#pragma once
// The index that comes with downloaded code files: each file's size and SHA-256, checked
// before the file's bytes are loaded. A text of lines "<file name> <size> <sha256>"
// (one space apart, "\n" or "\r\n" ends a line, blank lines skipped): the name one path
// component, the size in decimal digits, the hash 64 hexadecimal digits. A damaged index
// (a bad line, a name twice, more than kMaxBytes) is refused whole.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

class ModuleIndex {
public:
    static constexpr size_t kMaxBytes = 1 << 20;

    struct Entry {
        std::string fileName;
        uint64_t size = 0;
        std::string sha256;  // lower-case hex
    };

    // nullopt with the reason in *error for a damaged index.
    static std::optional<ModuleIndex> Parse(std::span<const uint8_t> bytes, std::string* error = nullptr);

    const Entry* Find(std::string_view fileName) const;
    const std::vector<Entry>& Entries() const { return m_entries; }
    // Empty when `bytes` are the file the index names `fileName`; otherwise why not.
    std::string Verify(std::string_view fileName, std::span<const uint8_t> bytes) const;

    static std::string Sha256Hex(std::span<const uint8_t> bytes);

private:
    std::vector<Entry> m_entries;
};

}  // namespace Engine
