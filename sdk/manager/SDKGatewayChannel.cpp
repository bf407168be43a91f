// The gateway client's one call into the channel library, kept above sdk/core with the
// channel bridges.
#include "sdk/channel/ZelSdk.hpp"
#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/Manager/SDKGateway.hpp"

namespace Zel {

void SDKGateway::SubmitCharacterInfo(SubmitCharacterType type, const SDKCharacterInfo& characterInfo) {
    ZelSdk::SubmitRoleInfo(static_cast<int32_t>(type), characterInfo.CharacterId, characterInfo.NickName,
                           characterInfo.CharacterLevel, characterInfo.CharacterCreateTime,
                           characterInfo.ServerId, characterInfo.ZoneName);
}

}  // namespace Zel
