#pragma once
// The one reader of bundle-source versions: the numbers that order a source's versions and
// name a manifest on the content server and its cache file.

#include <cstdint>
#include <optional>
#include <string_view>

namespace Qvn::ResourceManagement {

// A signed 64-bit decimal: an optional '-', then one or more ASCII digits, nothing else (no
// '+', which would name another file than the same number without it; no blanks: callers
// trim). nullopt when malformed or out of range.
std::optional<int64_t> ParseBundleVersion(std::string_view text) noexcept;

}  // namespace Qvn::ResourceManagement
