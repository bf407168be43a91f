// The character half of the login facade: character authorisation, the one-call logins
// and the account-model answer of InitAndLoginV3.
#include <utility>

#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "engine/Text/Format.hpp"
#include "sdk/core/Aics/AicsParamConfig.hpp"
#include "sdk/core/Aics/SDKAicsManager.hpp"
#include "sdk/core/Device/Foundation.hpp"
#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/Manager/SDKGateway.hpp"
#include "sdk/core/Realm/RealmManager.hpp"
#include "sdk/core/SDKAppInfo.hpp"
#include "sdk/core/SdkSettings.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "sdk/login/LoginSupport.hpp"
#include "sdk/login/SDKAuth.hpp"
#include "sdk/login/SDKAuthImplement.hpp"
#include "sdk/login/SDKAuthRefreshManager.hpp"
#include "sdk/login/SdkUserTable.hpp"
#include "sdk/services/push/SDKPush.hpp"

namespace Zel {

using Login::Platform;
using LoginSupport::Log;
using C = AuthV3CallbackCode;

namespace {}  // namespace

void SDKAuth::InitAndLoginV3(std::shared_ptr<SDKAuthInitparameter> param,
                             std::shared_ptr<IAuthLoginCallback> callBack, bool) {
    InitAndLoginV3(
        std::move(param),
        [callBack](C code, const std::string& message, const std::any& data) {
            if (!callBack) return;
            if (code != C::AUTH_SUCCESS) return callBack->OnFail(code, message);
            const std::string text = DataText(data);
            if (IsBlank(text))
                return callBack->OnFail(C::AUTH_UNKNOWN_ERROR, "account login callback data is null");
            try {
                const Object parsed = Qvn::TMiniJSON::Deserialize(text);
                const ObjectMap* dict = parsed.GetMap();
                if (!dict || dict->empty())
                    return callBack->OnFail(
                        C::AUTH_UNKNOWN_ERROR,
                        "account login callback data is not a json string, data = " + text);
                if (dict->contains("error_code")) {
                    if (!dict->contains("error_msg")) throw std::out_of_range("error_msg is missing");
                    const std::string* errorMsg = dict->at("error_msg").GetString();
                    return callBack->OnFail(C::AUTH_UNKNOWN_ERROR, errorMsg ? *errorMsg : std::string());
                }
                callBack->OnSuccess(Model::AccountLoginModel::FromJson(text));
            } catch (const std::exception& e) {
                Log(Engine::Format("InitAndLoginV3 parse account login callback data cause exception. e={0}",
                                   e.what()));
                callBack->OnFail(
                    C::AUTH_UNKNOWN_ERROR,
                    std::string("Parse InitAndLoginV3 callback data cause exception, e = ") + e.what());
                LoginSupport::Upload(
                    "cp_init_and_login", AuthV3CallbackCodeName(C::AUTH_UNKNOWN_ERROR),
                    std::string("Parse account login callback data cause exception, e = ") + e.what(), "");
            }
        },
        true);
}

void SDKAuth::SetCharacterInfo(std::shared_ptr<SDKCharacterInfo> info, AuthCallBack callBack) {
    const std::string id = info ? info->CharacterId : std::string();
    V3SDKManager& manager = V3SDKManager::Instance();
    LoginSupport::Upload("cp_set_character_info", "SetCharacterInfo",
                         "SetCharacterInfo.characterId=" + id + " accountId=" + manager.AccountId(), "");
    LoginSupport::Batch("cp_set_character_info", info ? info->ToString() : std::string(), Platform::Default);
    Log("Auth SetCharacterInfo");
    if (IsBlank(id)) {
        const std::string text = "Zel SDK Error: SetCharacterInfo character is empty!";
        if (callBack) callBack(C::AUTH_SET_CHARACTER_ERROR, text, std::string());
        LoginSupport::Batch("cp_set_character_info_callback", text, Platform::Default);
        return;
    }
    SDKAuthRefreshManager::Instance().Stop();
    manager.SetCharacterInfo(info);
    Log("Auth SetCharacterInfo...start CharacterAuthorize, CharacterId:" + id);
    DoCharacterAuthorize(id, [id, callBack](bool authorised, const std::string& gatewayMessage,
                                            const std::any& data) {
        V3SDKManager& sdk = V3SDKManager::Instance();
        const std::string dataText = DataText(data);
        std::string message = gatewayMessage;
        C code = C::AUTH_SET_CHARACTER_SUCCESS;
        if (authorised) {
            LoginSupport::Batch("cp_set_character_info_callback",
                                "Finish do character authorize. characterId=" + id + " message=" + message,
                                Platform::Default);
            sdk.FireEvent(V3EventType::OnCharacterLogin, {std::any(id)});
            SDKAuthRefreshManager::Instance().Init();
            if (sdk.ServiceStatus()->MessageServiceOpened) {
                SDKPush::PushAutoInit();
            } else if (auto* log = Utils::LogUtil::I()) {
                log->LogWarning("sdk message service isn't opened");
            }
            if (auto config = SDK::AICS::AicsParamConfig::Current()) {
                config->AccountToken = Utils::GlobalUtil::sCharacterJwtToken.Get();
                config->PlayerId = id;
                SDK::AICS::SDKAicsManager::Instance().UpdateConfig(config);
            }
        } else {
            code = C::AUTH_SET_CHARACTER_ERROR;
            LoginSupport::Batch(
                "cp_set_character_info_callback",
                Engine::Format("Fail do character authorize. characterId={0} message={1} data={2}", id,
                               message, dataText),
                Platform::Default);
            try {
                const Object parsed = Qvn::TMiniJSON::Deserialize(dataText);
                const ObjectMap* dict = parsed.GetMap();
                if (dict && dict->contains("error_code")) {
                    const std::string errorCode = SDKAuthImplement::SafeGetString(dict, "error_code");
                    const std::string errorMsg = SDKAuthImplement::SafeGetString(dict, "error_msg");
                    if (errorCode == "5003" && errorMsg == "character is forbidden") {
                        code = C::AUTH_CHARACTER_BANNED_ERROR;
                    } else if (errorCode == "5000" &&
                               errorMsg == "character id is not belongs to account id in access token") {
                        message = gatewayMessage + " CharacterId:" + id + " accountId:" + sdk.AccountId();
                        LoginSupport::LogError(Engine::Format(
                            "Fail auth character while character id is not belongs to current login "
                            "account id. characterId={0} accountId={1} errorCode={2}",
                            id, sdk.AccountId(), errorCode));
                        LoginSupport::Upload(
                            "zel_character_auth",
                            "Character id is not belongs to account id in access token.characterId=" + id +
                                " accountId=" + sdk.AccountId() + "data=" + dataText,
                            message, dataText);
                    }
                }
            } catch (const std::exception& e) {
                const std::string text = Engine::Format(
                    "Exception parse fail do character authorize.e={0} characterId={1} message={2} data={3}",
                    e.what(), id, message, dataText);
                LoginSupport::LogError(text);
                LoginSupport::Batch("cp_set_character_info_callback", text, Platform::Default);
            }
            LoginSupport::Upload(
                "zel_character_auth",
                Engine::Format("Exception parse fail do character authorize.characterId={0} data={1}", id,
                               dataText),
                message, dataText);
        }
        if (callBack) callBack(code, message, dataText);
    });
}

void SDKAuth::DoCharacterAuthorize(const std::string& characterID, AuthBindCallBack callBack) {
    Log("Auth DoCharacterAuthorize");
    SDKGateway::CharacterAuthorize(
        characterID, LoginSupport::JoinedScope(),
        [characterID, callBack](bool success, const std::string& message, const std::string& data) {
            bool authorised = false;
            if (success) {
                V3SDKManager::Instance().GateWayResultInfo()->SetGateway2Info(data);
                authorised = !IsBlank(V3SDKManager::Instance().GateWayResultInfo()->character_jwt_token);
                if (authorised) RealmManager::Instance().SetUserId(characterID);
            }
            if (callBack) callBack(authorised, message, data);
            std::string text =
                Engine::Format("Auth DoCharacterAuthorize finished.authSucceed={0} success={1} message={2}",
                               authorised, success, message);
            if (!authorised) text += Engine::Format(" data={0}", data);
            LoginSupport::Batch("sdk_character_authorize_callback", text, Platform::Default);
            LoginSupport::Upload("sdk_character_authorize_callback",
                                 AuthV3CallbackCodeName(authorised ? C::AUTH_SET_CHARACTER_SUCCESS
                                                                   : C::AUTH_SET_CHARACTER_ERROR),
                                 text, data);
        },
        false, std::nullopt);
}

void SDKAuth::AutoLogin(std::shared_ptr<SDKAuthInitparameter> param, Platform platform,
                        std::shared_ptr<IAuthCallBack> callBack) {
    if (!param) param = std::make_shared<SDKAuthInitparameter>();
    param->Platform = platform;
    if (platform == Platform::Default) {
        if (auto last = SdkUserTable::Ins().GetLastInfo()) {
            param->Platform = static_cast<Platform>(last->LoginType);
        } else {
            param->Platform = Platform::Anonymous;
            if (IsBlank(param->Account.value_or("")))
                param->Account = Foundation::GetUDID() + "@" + V3SDKManager::Instance().appInfo().GameId;
            if (IsBlank(param->Password.value_or("")))
                param->Password = SdkSettings::Current().anonymousPassword;
        }
    }
    UnifiedLogin(std::move(param), std::move(callBack));
}

void SDKAuth::UnifiedLogin(std::shared_ptr<SDKAuthInitparameter> param,
                           std::shared_ptr<IAuthCallBack> callBack) {
    InitAndLoginV3(
        param,
        [param, callBack](C code, const std::string& message, const std::any& data) {
            Log(Engine::Format("InitAndLoginV3...loginCode: {0}, loginMessage: {1}, loginData: {2}",
                               AuthV3CallbackCodeName(code), message, DataText(data)));
            if (!callBack) return;
            if (code == C::AUTH_USER_CANCEL) return callBack->OnCancel();
            if (code != C::AUTH_SUCCESS) return callBack->OnFail(code, message);
            CharacterLogin(param->ClientInfo, callBack);
        },
        false);
}

void SDKAuth::CharacterLogin(std::optional<ObjectMap> clientInfo, std::shared_ptr<IAuthCallBack> callBack) {
    SDKGateway::CharacterQueryOrCreate(
        [callBack](bool success, const std::string& message, const std::string& data) {
            Log(Engine::Format(
                "CharacterQueryOrCreate...success: {0}, characterMessage: {1}, characterData: {2}", success,
                message, data));
            if (!callBack) return;
            if (!success) return callBack->OnFail(C::AUTH_UNKNOWN_ERROR, message);
            const Object parsed = LoginSupport::ParseJson(data);
            const ObjectMap* dict = parsed.GetMap();
            if (!dict || !dict->contains("characters"))
                return callBack->OnFail(C::AUTH_UNKNOWN_ERROR, "character list is empty");
            std::vector<CharacterStruct> characters;
            if (const ObjectList* list = dict->at("characters").GetList()) {
                for (const Object& element : *list) {
                    CharacterStruct character;
                    if (character.SaveData(element)) characters.push_back(std::move(character));
                }
            }
            if (characters.empty()) return callBack->OnFail(C::AUTH_UNKNOWN_ERROR, "no characters");
            PickCharacter(std::move(characters), callBack).Forget();
        },
        clientInfo);
}

Engine::Task<void> SDKAuth::PickCharacter(std::vector<CharacterStruct> characters,
                                          std::shared_ptr<IAuthCallBack> callBack) {
    std::string picked;
    try {
        picked = co_await callBack->FilterCharacter(characters);
    } catch (const std::exception& e) {
        Log(std::string("FilterCharacter failed, the first character is taken. e=") + e.what());
        picked.clear();
    }
    const CharacterStruct* chosen = &characters.front();
    if (!IsBlank(picked)) {
        chosen = nullptr;
        for (const CharacterStruct& c : characters) {
            if (c.CharacterId == picked) {
                chosen = &c;
                break;
            }
        }
        if (!chosen) {
            callBack->OnFail(C::AUTH_UNKNOWN_ERROR, "No matching character info");
            co_return;
        }
    }
    auto info = std::make_shared<SDKCharacterInfo>();
    info->CharacterId = chosen->CharacterId;
    info->ServerId = chosen->ServerId;
    info->NickName = chosen->NickName;
    info->IconUrl = chosen->Icon;
    SetCharacterInfo(info, [callBack](C code, const std::string& message, const std::any& data) {
        Log(Engine::Format("SetCharacterInfo...code: {0}, message: {1}, data: {2}",
                           AuthV3CallbackCodeName(code), message, DataText(data)));
        if (code == C::AUTH_SET_CHARACTER_SUCCESS)
            callBack->OnSuccess(DataText(data));
        else
            callBack->OnFail(code, message);
    });
}

}  // namespace Zel
