#pragma once
// One character of the account as the gateway lists it.

#include <cstdint>
#include <optional>
#include <string>

#include "sdk/core/Results/TextForm.hpp"

namespace Zel {

class CharacterStruct {
public:
    std::string CharacterId;
    bool Forbidden = false;
    std::string Icon;
    std::string IconFrame;
    std::string LastLogin;
    std::string Level;
    std::string MetaInfo;
    std::string NickName;
    std::string Power;
    std::string ServerId;
    std::optional<std::string> ServerName;
    std::optional<std::string> ServerTime;
    std::string Title;
    std::string VipLevel;
    int32_t LoginCount = 0;
    std::optional<std::string> Balance;
    std::optional<std::string> PartyName;
    std::optional<std::string> RoleCreateTime;

    // Fills the record from one element of the gateway's "characters" array; true when
    // every field was read. Fields read before a failure keep their new values.
    bool SaveData(const Object& originalData);
};

}  // namespace Zel
