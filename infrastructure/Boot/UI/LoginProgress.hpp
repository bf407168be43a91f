#pragma once
// The login steps the boot loading screen marks, in the order they are reached.

#include <cstdint>

namespace Qvn::UI {

enum class LoginProgress : std::int32_t {
    None = 0,
    EntranceFetched = 1,
    GatewayConnected = 2,
    AuthSucceed = 3,
    GameServerLoginSucceed = 4,
};

// How many values LoginProgress has (None included).
inline constexpr std::int32_t kLoginProgressCount = 5;

}  // namespace Qvn::UI
