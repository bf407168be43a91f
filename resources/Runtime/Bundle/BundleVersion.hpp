#pragma once
// The one reader of bundle-source versions: the numbers that order a source's versions and
// name a manifest on the content server and its cache file.

#include <cstdint>
#include <optional>
#include <string_view>

namespace Qvn::ResourceManagement {

// A signed 64-bit decimal as the runtime's integer parse reads it: blanks around it, an
// optional '+' or '-', then one or more ASCII digits. nullopt when malformed or out of range.
std::optional<int64_t> ParseBundleVersion(std::string_view text) noexcept;

}  // namespace Qvn::ResourceManagement
