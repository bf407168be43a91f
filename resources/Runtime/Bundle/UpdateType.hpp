#pragma once

#include <cstdint>

namespace Qvn::ResourceManagement {

// When a bundle source's bundles are brought up to date; one byte in source manifests.
enum class UpdateType : int32_t {
    UpdateDisabled = 0,
    UpdateOnDemand = 1,
    UpdateInLogo = 2,
    UpdateInGame = 3,
    UpdateInStore = 4,
};

}  // namespace Qvn::ResourceManagement
