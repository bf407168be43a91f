// Account services with the account token: verification codes for a phone or a mailbox,
// real-name certification and the lookup of the sign-ins bound to the account.
#include <utility>

#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "engine/Store/AppListing.hpp"
#include "engine/Text/Format.hpp"
#include "sdk/core/Device/Foundation.hpp"
#include "sdk/core/Http/SDKCore.hpp"
#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/Types/RecordFields.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "sdk/login/AccountInfo.hpp"
#include "sdk/login/LoginSupport.hpp"
#include "sdk/login/SDKAuthImplement.hpp"

namespace Zel {

using LoginSupport::Log;
using C = AuthV3CallbackCode;

namespace {

// The application's product name as the engine gives it; the code services show it to the
// player.
std::string GameName() { return Engine::AppListing::ProductName(); }

std::string ParamText(const ObjectMap& param) { return Qvn::TMiniJSON::Serialize(Object(param)); }

// A code request's answer: the content decides, not the request's success flag.
void AnswerCodeRequest(bool mailbox, bool success, const std::string& message, const std::string& content,
                       const ObjectMap& param, const SDKAuthImplement::AuthCallBack& callBack) {
    auto milestone = [&](const char* format) {
        LoginSupport::Upload(
            "zel_login_get_mail_code", AuthV3CallbackCodeName(C::AUTH_UNKNOWN_ERROR),
            Engine::Format(format, success ? "True" : "False", message, content, ParamText(param)), "Email");
    };
    const Object parsed = LoginSupport::ParseJson(content);
    const ObjectMap* dict = parsed.GetMap();
    if (!dict) {
        Log("Verification code answer is no object. message=" + message);
        if (mailbox) milestone("While response dict invalid.success={0} message={1} data={2} param={3}");
        if (callBack)
            callBack(C::AUTH_UNKNOWN_ERROR, "response dict invalid. message=" + message,
                     mailbox ? std::string() : content);
        return;
    }
    try {
        auto ok = dict->find("success");
        if (ok != dict->end() && !ok->second.IsNull() && RecordFields::ToBool(ok->second)) {
            Log("Verification code sent.");
            if (callBack) callBack(C::AUTH_SUCCESS, message, content);
            return;
        }
        auto code = dict->find("error_code");
        if (code == dict->end()) {
            Log("Verification code answer without success and error code.");
            if (mailbox) milestone("While response not succeed.success={0} message={1} data={2} param={3}");
            if (callBack) callBack(C::AUTH_UNKNOWN_ERROR, message, content);
            return;
        }
        if (RecordFields::ToInt64(code->second) == 5020) {
            Log("Verification code exceed limit.");
            if (callBack)
                callBack(C::AUTH_GET_VERIFICATION_CODE_EXCEED_LIMIT,
                         mailbox ? "get mailbox code exceed limit" : "get phone code exceed limit", content);
            return;
        }
        Log("Verification code answer with error code.");
        if (callBack) callBack(C::AUTH_UNKNOWN_ERROR, message, content);
    } catch (const std::exception& e) {
        Log(std::string("Verification code answer unreadable.e=") + e.what());
        if (mailbox)
            milestone(
                "Request Mailbox Verification Code Cause Exception.success={0} message={1} data={2} "
                "param={3}");
        if (callBack)
            callBack(C::AUTH_UNKNOWN_ERROR,
                     mailbox ? std::string("Request Mailbox Verification Code Cause Exception. e=") + e.what()
                             : std::string("response dict invalid. message=") + e.what(),
                     std::string());
    }
}

// A code check passes only when the request succeeded and the answer carries no error
// code (errors come with status 200).
void AnswerVerification(bool success, const std::string& message, const std::string& content,
                        const SDKAuthImplement::AuthCallBack& callBack) {
    const Object parsed = LoginSupport::ParseJson(content);
    const std::string errorCode = SDKAuthImplement::SafeGetString(parsed.GetMap(), "error_code");
    const bool passed = success && (errorCode.empty() || errorCode == "0");
    if (callBack) callBack(passed ? C::AUTH_SUCCESS : C::AUTH_UNKNOWN_ERROR, message, content);
}

std::vector<ChannelAccount> Entries(const ObjectList& list) {
    std::vector<ChannelAccount> out;
    for (const Object& item : list) {
        const ObjectMap* entry = item.GetMap();
        ChannelAccount account;
        account.UserTypeString = SDKAuthImplement::SafeGetString(entry, "user_type");
        account.UserType = Utils::CommonUtil::GetPlatformFromType(account.UserTypeString);
        account.UserName = SDKAuthImplement::SafeGetString(entry, "user_name");
        account.LastLogin = SDKAuthImplement::SafeGetString(entry, "last_login");
        account.CreateTime = SDKAuthImplement::SafeGetString(entry, "create_time");
        out.push_back(std::move(account));
    }
    return out;
}

}  // namespace

void SDKAuthImplement::RequestPhoneCode(const std::string& phone, AuthCallBack callBack) {
    ObjectMap param;
    param.InsertOrAssign("phone_number", Object(phone));
    param.InsertOrAssign("game_name", Object(GameName()));
    SDKCore::ZELAccountRequest(
        ServerName::Auth, "/sms/verification/code", SDKCore::Method::Post, param,
        [param, callBack](bool success, const std::string& message, const std::string& content) {
            AnswerCodeRequest(false, success, message, content, param, callBack);
        });
}

void SDKAuthImplement::VerifyPhoneCode(const std::string& phone, const std::string& code,
                                       AuthCallBack callBack) {
    ObjectMap param;
    param.InsertOrAssign("phone_number", Object(phone));
    param.InsertOrAssign("verification_code", Object(code));
    SDKCore::ZELAccountRequest(
        ServerName::Auth, "/sms/verify/verification/code", SDKCore::Method::Post, param,
        [callBack](bool success, const std::string& message, const std::string& content) {
            AnswerVerification(success, message, content, callBack);
        });
}

void SDKAuthImplement::GetMailboxCode(const std::string& mailAddress, AuthCallBack callback) {
    ObjectMap param;
    param.InsertOrAssign("email", Object(mailAddress));
    param.InsertOrAssign("game_name", Object(GameName()));
    param.InsertOrAssign("language", Object(Foundation::LocaleLanguageCode()));
    SDKCore::ZELAccountRequest(
        ServerName::Auth, "/email/verification/code", SDKCore::Method::Post, param,
        [param, callback](bool success, const std::string& message, const std::string& content) {
            AnswerCodeRequest(true, success, message, content, param, callback);
        });
}

void SDKAuthImplement::VerifyMailboxCode(const std::string& mailAddress, const std::string& code,
                                         AuthCallBack callback) {
    ObjectMap param;
    param.InsertOrAssign("email", Object(mailAddress));
    param.InsertOrAssign("verification_code", Object(code));
    SDKCore::ZELAccountRequest(
        ServerName::Auth, "/email/verify/verification/code", SDKCore::Method::Post, param,
        [callback](bool success, const std::string& message, const std::string& content) {
            AnswerVerification(success, message, content, callback);
        });
}

void SDKAuthImplement::MakeCertification(const std::string& name, const std::string& idCard,
                                         AuthCallBack callBack) {
    ObjectMap param;
    param.InsertOrAssign("id_name", Object(name));
    param.InsertOrAssign("id_num", Object(idCard));
    param.InsertOrAssign("account_id", Object(V3SDKManager::Instance().AuthResultInfo()->account_id));
    SDKCore::ZELAccountRequest(
        ServerName::Antiaddiction, "/account/idcard/authentication", SDKCore::Method::Post, param,
        [this, callBack](bool, const std::string& message, const std::string& content) {
            const Object parsed = LoginSupport::ParseJson(content);
            const ObjectMap* dict = parsed.GetMap();
            if (!dict) {
                if (callBack)
                    callBack(C::AUTH_UNKNOWN_ERROR, "response dict invalid. message=" + message,
                             std::string());
                return;
            }
            if (!SafeGetString(dict, "error_code").empty()) {
                Log("Make certification refused.errorCode=" + SafeGetString(dict, "error_code"));
                if (callBack)
                    callBack(C::AUTH_UNKNOWN_ERROR, "ErrorCode invalid. message=" + message, std::string());
                return;
            }
            auto record = V3SDKManager::Instance().AuthResultInfo();
            try {
                using RecordFields::Required;
                record->anti_fail_count = RecordFields::ToInt32(Required(*dict, "fail_count"));
                record->anti_status = RecordFields::ToInt32(Required(*dict, "status"));
                record->anti_is_adult = RecordFields::ToBool(Required(*dict, "is_adult"));
                record->anti_play_left_seconds = RecordFields::ToInt64(Required(*dict, "play_left_seconds"));
                record->anti_play_end_at = RecordFields::ToInt64(Required(*dict, "play_end_at"));
                record->anti_is_holiday = RecordFields::ToBool(Required(*dict, "is_holiday"));
                record->anti_status_latest = RecordFields::ToInt32(Required(*dict, "status_latest"));
                record->isPlayAllowTime = RecordFields::ToBool(Required(*dict, "is_play_allow_time"));
            } catch (const std::exception& e) {
                Log(std::string("Exception make certification.e=") + e.what());
                if (callBack)
                    callBack(
                        C::AUTH_UNKNOWN_ERROR,
                        Engine::Format("Exception make Certification! message={0} e={1}", message, e.what()),
                        std::string());
                return;
            }
            if (callBack) callBack(C::AUTH_SUCCESS, "Success!", GetCertificationInfo());
        });
}

AntiAddictionInfo SDKAuthImplement::GetCertificationInfo() const {
    return V3SDKManager::Instance().AuthResultInfo()->GetAntiAddictionInfo();
}

void SDKAuthImplement::AccountFind(AuthCallBack callBack) { Lookup(false, std::move(callBack)); }

void SDKAuthImplement::FindAccount(AuthCallBack callBack) { Lookup(true, std::move(callBack)); }

void SDKAuthImplement::GetAccountEmail() {}

void SDKAuthImplement::Lookup(bool full, AuthCallBack callBack) {
    const std::string accountId = CurrentAccountID();
    if (full ? IsBlank(accountId) : accountId.empty()) {
        Log("Fail find account while Missing account id.");
        if (callBack) callBack(C::AUTH_MISSING_PARAMTERS, "Missing account id!", std::string());
        return;
    }
    ObjectMap param;
    param.InsertOrAssign("account_id", Object(accountId));
    SDKCore::ZELAccountRequest(
        ServerName::Auth, "/account/find", SDKCore::Method::Get, param,
        [full, callBack](bool, const std::string& message, const std::string& content) {
            bool unreadable = false;
            const Object parsed = LoginSupport::ParseJson(content, &unreadable);
            const ObjectMap* dict = parsed.GetMap();
            AccountInfo info;
            info.Accounts.emplace();
            std::vector<ChannelAccount> entries;
            const std::string errorCode = SafeGetString(dict, "error_code");
            if (dict && errorCode.size() > 1) {
                const std::string text = "Response error code.errorCode=" + errorCode + " message=" + message;
                if (!callBack) return;
                if (full) return callBack(C::AUTH_UNKNOWN_ERROR, text, info);
                return callBack(C::AUTH_UNKNOWN_ERROR, text, entries);
            }
            auto it = dict ? dict->find("accounts") : ObjectMap::const_iterator();
            const bool hasAccounts = dict && it != dict->end();
            if (hasAccounts) {
                if (const ObjectList* list = it->second.GetList()) entries = Entries(*list);
            }
            if (!full) {
                if (!callBack) return;
                if (!hasAccounts)
                    return callBack(
                        C::AUTH_UNKNOWN_ERROR,
                        Engine::Format("Exception find account! e={0} message={1}",
                                       unreadable ? "unreadable answer" : "no accounts list", message),
                        entries);
                return callBack(C::AUTH_SUCCESS, "Success!", entries);
            }
            info.Accounts = entries;
            if (dict) {
                auto ext = dict->find("ext_info");
                if (const ObjectMap* extInfo = ext == dict->end() ? nullptr : ext->second.GetMap()) {
                    info.IdCard = SafeGetString(extInfo, "idcard");
                    info.IdName = SafeGetString(extInfo, "idname");
                    info.Language = SafeGetString(extInfo, "language");
                    info.Others = SafeGetString(extInfo, "others");
                    info.PhoneNumber = SafeGetString(extInfo, "phone_num");
                    info.Region = SafeGetString(extInfo, "region");
                }
            }
            if (!callBack) return;
            if (unreadable)
                return callBack(C::AUTH_UNKNOWN_ERROR,
                                Engine::Format("Exception find account! e={0} message={1} data={2}",
                                               "unreadable answer", message, content),
                                info);
            callBack(C::AUTH_SUCCESS, "Success!", info);
        });
}

}  // namespace Zel
