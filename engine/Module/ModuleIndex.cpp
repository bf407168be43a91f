#include "engine/Module/ModuleIndex.hpp"

#include <openssl/evp.h>

#include <cctype>

#include "engine/File/PathSafety.hpp"
#include "engine/Text/Hex.hpp"
#include "engine/Text/StrictNumber.hpp"

namespace Engine {

std::optional<ModuleIndex> ModuleIndex::Parse(std::span<const uint8_t> bytes, std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    if (bytes.size() > kMaxBytes) {
        *error = "the index is larger than " + std::to_string(kMaxBytes) + " bytes";
        return std::nullopt;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    ModuleIndex index;
    size_t lineNumber = 0;
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        const auto bad = [&](const std::string& why) {
            *error = "index line " + std::to_string(lineNumber) + ": " + why;
            return std::nullopt;
        };
        const size_t first = line.find(' ');
        const size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
        if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos)
            return bad("expected three fields");
        Entry entry;
        entry.fileName = std::string(line.substr(0, first));
        if (!PathSafety::IsSafeComponent(entry.fileName)) return bad("not a file name");
        const auto size = ParseStrictUInt64(line.substr(first + 1, second - first - 1));
        if (!size) return bad("not a size");
        entry.size = *size;
        const std::string_view hash = line.substr(second + 1);
        if (!PathSafety::IsHexHash(hash, 64)) return bad("not a SHA-256 hash");
        for (char c : hash)
            entry.sha256.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        if (index.Find(entry.fileName)) return bad("the name " + entry.fileName + " is listed twice");
        index.m_entries.push_back(std::move(entry));
    }
    return index;
}

const ModuleIndex::Entry* ModuleIndex::Find(std::string_view fileName) const {
    for (const auto& e : m_entries)
        if (e.fileName == fileName) return &e;
    return nullptr;
}

std::string ModuleIndex::Verify(std::string_view fileName, std::span<const uint8_t> bytes) const {
    const Entry* entry = Find(fileName);
    if (!entry) return std::string(fileName) + " is not in the index";
    if (bytes.size() != entry->size)
        return std::string(fileName) + " has " + std::to_string(bytes.size()) + " bytes, the index says " +
               std::to_string(entry->size);
    if (Sha256Hex(bytes) != entry->sha256)
        return std::string(fileName) + " does not match its hash in the index";
    return {};
}

std::string ModuleIndex::Sha256Hex(std::span<const uint8_t> bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
    return Hex::Encode(digest, length);
}

}  // namespace Engine
