#include "resources/Runtime/Bundle/BundleVersion.hpp"

#include "engine/Text/StrictNumber.hpp"

namespace Qvn::ResourceManagement {

std::optional<int64_t> ParseBundleVersion(std::string_view text) noexcept {
    return Engine::ParseStrictInt64(text);
}

}  // namespace Qvn::ResourceManagement
