#pragma once
// Builds bundles, bundle manifests, source manifests, a content-server tree and a package
// folder from a content description (content.json in a source folder).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace QvnContent {

// Bad input: the message names the file, the entry and what is wrong.
class ContentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct BuildOptions {
    std::filesystem::path sourceFolder;  // holds content.json; "file" entries are relative to it
    std::filesystem::path outFolder;     // gets cdn/ and package/
    bool syncWrites = true;              // off only for throw-away output (fuzzing)
    // Called once per file written, with its path and size.
    std::function<void(const std::filesystem::path&, uintmax_t)> onWritten;
};

struct BuildSummary {
    int bundles = 0;
    int manifests = 0;
    int files = 0;
};

// Caps that keep a short description from exhausting memory or the stack.
inline constexpr uint64_t kMaxTextureBytes = uint64_t{64} << 20;  // one generated texture
inline constexpr uint64_t kMaxBuildBytes = uint64_t{512} << 20;   // every asset of one build
inline constexpr size_t kMaxContentJsonBytes = size_t{64} << 20;
inline constexpr size_t kMaxJsonDepth = 200;  // object templates nest 64 deep, two levels each

// Throws ContentError on bad input, std::exception on I/O failures.
BuildSummary Build(const BuildOptions& options);

// Parses the text of a content.json (a JSON object, nesting capped); ContentError otherwise.
// `name` prefixes the message.
nlohmann::json ReadContentJson(std::string_view text, const std::string& name);

}  // namespace QvnContent
