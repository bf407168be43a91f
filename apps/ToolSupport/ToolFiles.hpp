#pragma once
// Input and output helpers shared by the content tools: bounded reads of files named on the
// command line, a nesting check for JSON before it is parsed, hex text.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QvnTools {

// Reads a whole regular file of at most maxBytes into `out`. Returns "" or the reason (a
// folder, a device, a file over the cap, a read error), naming the file.
std::string ReadInputFile(const std::filesystem::path& path, size_t maxBytes, std::string& out);

std::string ToHex(const uint8_t* data, size_t size);
inline std::string ToHex(const std::vector<uint8_t>& bytes) { return ToHex(bytes.data(), bytes.size()); }
// Two hex digits per byte, either case; nullopt on anything else.
std::optional<std::vector<uint8_t>> FromHex(std::string_view text);

}  // namespace QvnTools
