// The login layer's readers of the Auth service's and the gateway's answers fed with
// arbitrary bytes: the account model, the facade's account record, the error-code match
// and the character list of the one-call login.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "sdk/login/AuthAccountInfo.hpp"
#include "sdk/login/CharacterStruct.hpp"
#include "sdk/login/LoginSupport.hpp"
#include "sdk/login/Model/AccountLoginModel.hpp"
#include "sdk/login/SDKAuthImplement.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        auto model = Zel::Model::AccountLoginModel::FromJson(text);
        if (model.AllowedScopes.size() > size) __builtin_trap();
    } catch (const std::exception&) {
        // A refused answer is a parsing failure the facade reports.
    }
    Zel::AuthAccountInfo info;
    info.SetAuthAccountInfo(text);
    (void)info.GetAccountPhoneNumber();
    (void)info.ToString();
    (void)Zel::SDKAuthImplement::IsErrorCodeMatched(text,
                                                    {Zel::AuthV3CallbackCode::AUTH_PHONE_LOGIN_CODE_NOT_MATCH,
                                                     Zel::AuthV3CallbackCode::AUTH_REFRESH_TOKEN_REVOKED});
    const Zel::Object parsed = Zel::LoginSupport::ParseJson(text);
    if (const Zel::ObjectMap* dict = parsed.GetMap()) {
        auto it = dict->find("characters");
        if (it != dict->end()) {
            if (const Zel::ObjectList* list = it->second.GetList()) {
                for (const Zel::Object& element : *list) {
                    Zel::CharacterStruct character;
                    (void)character.SaveData(element);
                }
            }
        }
    }
    return 0;
}
