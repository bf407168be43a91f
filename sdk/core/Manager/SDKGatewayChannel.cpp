// The gateway client's one call into the channel library, through the floors above the core.
#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/Manager/SDKGateway.hpp"
#include "sdk/core/Manager/UpperFloors.hpp"

namespace Zel {

void SDKGateway::SubmitCharacterInfo(SubmitCharacterType type, const SDKCharacterInfo& characterInfo) {
    UpperFloors()->SubmitRoleInfo(static_cast<int32_t>(type), characterInfo);
}

}  // namespace Zel
