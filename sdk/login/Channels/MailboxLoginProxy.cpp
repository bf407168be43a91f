#include "sdk/login/Channels/MailboxLoginProxy.hpp"

#include <clocale>
#include <cwctype>
#include <exception>
#include <vector>

#include "engine/Prefs.hpp"
#include "engine/Text/Format.hpp"
#include "engine/Text/Utf16.hpp"
#include "sdk/core/SDKAppInfo.hpp"
#include "sdk/core/Utils/ReflectionUtils.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "sdk/login/Channels/InitChecks.hpp"
#include "sdk/login/Channels/KeptCredential.hpp"
#include "sdk/login/LoginSupport.hpp"
#include "sdk/login/SDKAuthImplement.hpp"

namespace Zel {

using Login::Platform;
using Login::ResultCode;
using LoginSupport::Log;

namespace {

bool Blank(const std::optional<std::string>& text) { return !text || IsBlank(*text); }

bool IsConnector(char32_t cp) {
    return cp == U'_' || cp == 0x203F || cp == 0x2040 || cp == 0x2054 || cp == 0xFE33 || cp == 0xFE34 ||
           (cp >= 0xFE4D && cp <= 0xFE4F) || cp == 0xFF3F;
}

// Letters and digits of every script by the C library's Unicode tables; ASCII only when
// the UTF-8 character table is missing.
bool IsWord(char32_t cp) {
    if (cp < 0x80)
        return (cp >= U'0' && cp <= U'9') || ((cp | 0x20) >= U'a' && (cp | 0x20) <= U'z') || cp == U'_';
    if (IsConnector(cp)) return true;
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    return unicode && cp != 0xFFFD && iswalnum_l(static_cast<wint_t>(cp), unicode);
}

// word+ (sep word+)*, with the separators seen reported; false for an empty run or a
// separator at either end or twice in a row.
bool WordRuns(const std::vector<char32_t>& text, size_t begin, size_t end, std::u32string_view separators,
              bool* sawDot) {
    bool inRun = false;
    for (size_t i = begin; i < end; ++i) {
        const char32_t cp = text[i];
        if (IsWord(cp)) {
            inRun = true;
            continue;
        }
        if (!inRun || separators.find(cp) == std::u32string_view::npos) return false;
        if (cp == U'.' && sawDot) *sawDot = true;
        inRun = false;
    }
    return inRun;
}

}  // namespace

MailboxLoginProxy::MailboxLoginProxy() : Proxy(Platform::Email) { Register(this); }

void MailboxLoginProxy::BootstrapInit() {
    if (_inst) return;
    _inst = new MailboxLoginProxy();
    Utils::ReflectionUtils::Instance().RegisterMethod(
        "Zel.MailboxLoginProxy", "IsMailboxPasswordSaved",
        [](void*, const std::vector<std::any>&) { return std::any(IsMailboxPasswordSaved()); });
}

bool MailboxLoginProxy::IsMailAddressValid(const std::string& mailAddress) {
    if (IsBlank(mailAddress)) return false;
    try {
        std::string_view address = mailAddress;
        if (address.ends_with('\n')) address.remove_suffix(1);
        std::vector<char32_t> cps;
        for (size_t pos = 0; pos < address.size();) cps.push_back(Engine::Utf16::DecodeNext(address, pos));
        size_t at = 0;
        while (at < cps.size() && cps[at] != U'@') ++at;
        if (at == cps.size()) return false;
        bool dot = false;
        return WordRuns(cps, 0, at, U"-+.", nullptr) && WordRuns(cps, at + 1, cps.size(), U"-.", &dot) && dot;
    } catch (const std::exception& e) {
        LoginSupport::LogError(std::string("the mail address verify cause exception, e = ") + e.what());
        return false;
    }
}

std::shared_ptr<SDKAuthInitparameter> MailboxLoginProxy::CurrentParam() const {
    return SDKAuthImplement::Instance().GetPlatformInitParameter(Platform::Email);
}

void MailboxLoginProxy::LoadKept() {
    mUserId = Engine::Prefs::GetString(PREFS_LAST_Mailbox_Address);
    mToken = KeptCredential::Read(PREFS_LAST_Mailbox_PASSWORD);
}

bool MailboxLoginProxy::IsMailboxPasswordSaved() {
    return !IsBlank(KeptCredential::Read(PREFS_LAST_Mailbox_PASSWORD));
}

std::string MailboxLoginProxy::GetMailboxAddressSaved(const std::string& defaultValue) {
    if (!Engine::Prefs::HasKey(PREFS_LAST_Mailbox_Address)) return defaultValue;
    return Engine::Prefs::GetString(PREFS_LAST_Mailbox_Address);
}

void MailboxLoginProxy::Init(LoginCallBack cb, const std::string&, const std::string&, bool) {
    Log("Mailbox Login Init Start.");
    auto param = CurrentParam();
    if (!param) {
        if (cb) cb(ResultCode::Error, "Mailbox Login init, config is empty.", std::string());
        Log("邮箱登陆账号初始化: 账号登录参数没有配置");
        return;
    }
    LoadKept();
    const bool nothingKept = Blank(mUserId) || Blank(mToken);
    const SDKAppInfo& info = V3SDKManager::Instance().appInfo();
    const bool noAddress = Blank(param->MailAddress);
    if (!LoginSupport::PassInitChecks(
            cb, {
                    {nothingKept && noAddress, "Mailbox Login init, mail address is empty.",
                     "邮箱登陆账号初始化: 邮箱不能为空"},
                    {nothingKept && !noAddress && !IsMailAddressValid(*param->MailAddress),
                     "Mailbox Login init, mail address is inValid.", "邮箱登陆账号初始化: 邮箱地址无效"},
                    {nothingKept && Blank(param->Code), "Mailbox Login init, code is empty.",
                     "邮箱登陆账号初始化: 验证码不能为空"},
                    {IsBlank(info.GameId), "Mailbox Login init, game id is empty.",
                     "邮箱登陆账号初始化: GameId 不能为空, 请先初始化 V3SDKManager"},
                    {IsBlank(info.GameVersion), "Mailbox Login init, game version is empty.",
                     "邮箱登陆账号初始化: GameVersion 不能为空, 请先初始化 V3SDKManager"},
                    {IsBlank(info.ClientKey), "Mailbox Login init, client key is empty.",
                     "邮箱登陆账号初始化: ClientKey 不能为空"},
                }))
        return;
    Log("Mailbox Login Init...success");
    if (cb) cb(ResultCode::OK, "Success", std::string());
}

void MailboxLoginProxy::Login(LoginCallBack cb, bool, const std::string&) {
    Log("Mailbox Login Api Enter.");
    auto param = CurrentParam();
    if (!param) {
        if (cb) cb(ResultCode::Error, "Mailbox login, config is empty.", std::string());
        Log("邮箱登录: 账号登录参数没有配置");
        return;
    }
    if (!Blank(mUserId) && !Blank(mToken) && Blank(param->MailAddress) && Blank(param->Code)) {
        if (cb) cb(ResultCode::OK, "", std::string());
        return;
    }
    if (!param->InitSuccess) {
        if (cb) cb(ResultCode::Error, "Mailbox login, init failed.", std::string());
        Log("邮箱登录：初始化未完成");
        return;
    }
    const std::string address = param->MailAddress.value_or("");
    SDKAuthImplement::Instance().VerifyMailboxCode(
        address, param->Code.value_or(""),
        [this, address, cb](AuthV3CallbackCode, const std::string& message, const std::any& data) {
            try {
                const std::string answer = DataText(data);
                const std::string password =
                    SafeGetString(LoginSupport::ParseJson(answer).GetMap(), "email_password");
                if (IsBlank(password)) {
                    Log(Engine::Format("VerifyMailboxCode failed. msg = {0}, data = {1}", message, answer));
                    if (cb) cb(ResultCode::Error, message, data);
                    return;
                }
                Log("VerifyMailboxCode Success, Start Save Password. Email = " + address);
                SaveMailboxInfo(address, password);
                if (cb) cb(ResultCode::OK, "", data);
            } catch (const std::exception& e) {
                LoginSupport::LogError(std::string("VerifyMailboxCode cause exception. e = ") + e.what());
                if (cb) cb(ResultCode::Error, e.what(), std::any());
            }
        });
}

void MailboxLoginProxy::SaveMailboxInfo(const std::string& mailAddress, const std::string& password) {
    if (IsBlank(mailAddress) || IsBlank(password)) return;
    const std::string credential = KeptCredential::CredentialText(password);
    Engine::Prefs::SetString(PREFS_LAST_Mailbox_Address, mailAddress);
    KeptCredential::Write(PREFS_LAST_Mailbox_PASSWORD, credential);
    Engine::Prefs::Save();
    mToken = credential;
    mUserId = mailAddress;
}

void MailboxLoginProxy::RefreshAccessToken(LoginCallBack cb, bool) {
    Log("Mailbox RefreshAccessToken");
    auto param = CurrentParam();
    if (!param) {
        if (cb) cb(ResultCode::Error, "Mailbox Login refresh token, config is empty.", std::string());
        Log("Mailbox Login RefreshAccessToken...params not config");
        return;
    }
    if (!Blank(param->MailAddress)) {
        static constexpr const char* kAlreadySet = "email address has already set, please call normal login";
        if (cb) cb(ResultCode::Error, kAlreadySet, std::any());
        Log(kAlreadySet);
        return;
    }
    LoadKept();
    if (Blank(mUserId) || Blank(mToken)) {
        Log("Mailbox Login RefreshAccessToken...failed, msg:Not Exit Local Mailbox Login Data");
        if (cb) cb(ResultCode::Error, "Not Exit Local Mailbox Login Data", std::string());
        return;
    }
    UserInfo = std::make_shared<SDKAuthChannelUserInfo>();
    UserInfo->Token = mToken;
    UserInfo->UserId = mUserId;
    Log("Mailbox Login RefreshAccessToken...success");
    if (cb) cb(ResultCode::OK, "", std::string());
}

void MailboxLoginProxy::Logout(LoginCallBack cb) {
    Log("Mailbox Logout");
    mUserId = std::string();
    mToken = std::string();
    UserInfo.reset();
    Engine::Prefs::SetString(PREFS_LAST_Mailbox_Address, "");
    KeptCredential::Write(PREFS_LAST_Mailbox_PASSWORD, "");
    Engine::Prefs::Save();
    if (cb) cb(ResultCode::OK, "", std::any());
}

void MailboxLoginProxy::GetUserInfoWithThirdChannel(LoginCallBack cb, const std::any&) {
    if (cb) cb(ResultCode::OK, "success", UserInfo);
}

}  // namespace Zel
