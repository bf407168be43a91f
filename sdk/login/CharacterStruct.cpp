/*
 * Fills a character record from one gateway object, stopping at the first field whose reading
 * throws and logging the reason.
 */
#include "sdk/login/CharacterStruct.hpp"

#include <exception>

#include "sdk/core/Types/RecordFields.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel {
namespace {

void Log(const std::string& text) {
    if (auto* log = Utils::LogUtil::I()) log->Log(text, "CharacterStruct");
}

}  // namespace

bool CharacterStruct::SaveData(const Object& originalData) {
    using namespace RecordFields;
    if (TextForm(originalData).value_or("").empty()) {
        Log("Character originalData is null while save character info.");
        return false;
    }
    const ObjectMap* dict = originalData.GetMap();
    if (!dict) {
        Log("originalData to dic is null.");
        return false;
    }
    try {
        CharacterId = RequiredText(*dict, "character_id");
        // Compared as text: exactly "Success" gives true, and another value, such as "1", gives
        // false.
        Forbidden = RequiredText(*dict, "forbidden") == "Success";
        Icon = RequiredText(*dict, "icon");
        IconFrame = RequiredText(*dict, "icon_frame");
        LastLogin = RequiredText(*dict, "last_login");
        Level = RequiredText(*dict, "level");
        MetaInfo = RequiredText(*dict, "meta_info");
        NickName = RequiredText(*dict, "nickname");
        Power = RequiredText(*dict, "power");
        ServerId = RequiredText(*dict, "server_id");
        Title = RequiredText(*dict, "title");
        VipLevel = RequiredText(*dict, "vip_level");
        // Read last, so a count that cannot be converted makes the result false with the text
        // fields above already overwritten. The optional fields, such as ServerName, are not
        // touched here.
        LoginCount = ToInt32(Required(*dict, "login_count"));
    } catch (const std::exception& e) {
        if (auto* log = Utils::LogUtil::I())
            log->LogError(std::string("Exception save character info: ") + e.what());
        return false;
    }
    return true;
}

}  // namespace Zel
