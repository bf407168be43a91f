// The global Android channel adapter's picker flow: the select option, the migration of a
// login type the game client cached, the preferred platform, the picker's answers with
// the e-mail verification-code requests, and the initialisation and sign-in of the chosen
// provider.
#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "engine/Prefs.hpp"
#include "engine/Text/Format.hpp"
#include "sdk/channel/GlobalSDK.hpp"
#include "sdk/core/SdkSettings.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/login/AccountInfo.hpp"
#include "sdk/login/Channels/AndroidGlobalLogin.hpp"
#include "sdk/login/Channels/AndroidGlobalLoginSupport.hpp"
#include "sdk/login/LoginSupport.hpp"
#include "sdk/login/SDKAuth.hpp"
#include "sdk/login/SDKAuthImplement.hpp"
#include "sdk/login/SDKLogin.hpp"

namespace Zel {

using Login::Platform;
using Login::ResultCode;
using LoginSupport::Log;
using LoginSupport::Name;
using namespace GlobalLoginDetail;
using C = AuthV3CallbackCode;

namespace {

// Used in two places: OnPickerAnswer sends this text when the picker is closed, and the login
// callback shows no failure toast when the message equals it. The comparison is by content, so a
// provider that reports the same words is quiet as well, and a change here changes both sides
// together.
constexpr const char* kUserCanceled = "user canceled";

Platform PlatformOf(const std::optional<std::string>& text) {
    return Utils::CommonUtil::GetPlatformFromType(text);
}

// The picker's answer for the trace: a verification code in it is masked.
std::string TraceText(const std::string& data) {
    // Text that does not parse to an object, or that has no emailCode member, goes to the trace
    // exactly as received. The parse and the new text are paid for on this log path alone; the
    // caller's data stays as it was.
    Object parsed = LoginSupport::ParseJson(data);
    ObjectMap* dict = parsed.GetMap();
    if (!dict || !dict->contains("emailCode")) return data;
    // dict points into parsed, so the replacement made here is what Serialize writes out. For
    // example {"platform":"email","emailCode":"1234"} is traced with "***" as its emailCode and
    // the platform unchanged.
    dict->InsertOrAssign("emailCode", Object("***"));
    return Qvn::TMiniJSON::Serialize(parsed);
}

// Keeps "no such member" apart from an empty text: a missing dictionary or key gives nullopt, and
// a member that is present goes through TextForm. OnPickerAnswer depends on this difference when
// it tests whether an action was sent.
std::optional<std::string> MemberText(const std::optional<ObjectMap>& dict, const char* key) {
    if (!dict) return std::nullopt;
    auto it = dict->find(key);
    return it == dict->end() ? std::nullopt : TextForm(it->second);
}

void NotifyCodeResult(bool isSuccess, int32_t errorCode, const std::string& message) {
    GlobalSDK::Instance().NotifyGetCodeResult(isSuccess, errorCode, message);
}

int32_t Number(C code) { return static_cast<int32_t>(code); }

// Reads a whole number leniently: a missing key, a value not held as int64_t, or one outside T's
// range gives 0 instead of an error. With T = int32_t, a level of 3000000000 exceeds 2147483647
// and is read as 0, where a bare cast would have wrapped it to a negative number.
template <class T>
T IntMember(const ObjectMap& dict, const char* key) {
    auto it = dict.find(key);
    if (it == dict.end()) return T{};
    const int64_t* value = it->second.Get<int64_t>();
    if (!value || *value < std::numeric_limits<T>::min() || *value > std::numeric_limits<T>::max())
        return T{};
    return static_cast<T>(*value);
}

// Unlike MemberText, this accepts a string member alone and does not convert: a number under the
// key reads as an empty text, the same as a missing key.
std::string TextMember(const ObjectMap& dict, const char* key) {
    auto it = dict.find(key);
    const std::string* text = it == dict.end() ? nullptr : it->second.GetString();
    return text ? *text : std::string();
}

}  // namespace

// ---------------------------------------------------------------- cached login types

Platform AndroidGlobalLogin::ParseK5Platform(const std::optional<std::string>& type) {
    // The match is exact, including letter case: "HuaweiHms" is found, while "Facebook" with a
    // capital falls through to Unknown. Two cached spellings, "googleplay" and "googleplusv3",
    // lead to the same provider. Unknown tells SelectPlatformAndLogin that there is nothing to
    // migrate.
    if (!type) return Platform::Unknown;
    static const std::pair<const char*, Platform> kTypes[] = {
        {"facebook", Platform::Facebook},
        {"apple", Platform::Apple},
        {"googleplay", Platform::GooglePlusV3},
        {"googleplusv3", Platform::GooglePlusV3},
        {"HuaweiHms", Platform::HuaweiHms},
        {"anonymous", Platform::Anonymous},
        {"email", Platform::Email},
        {"line", Platform::Line},
        {"twitter", Platform::Twitter},
        {"googleplaygames", Platform::GooglePlayGames},
        {"vk", Platform::VK},
        {"funtap", Platform::FunTap},
    };
    for (const auto& [text, platform] : kTypes)
        if (*type == text) return platform;
    return Platform::Unknown;
}

// Strict about the structure and lenient about the fields. Text without an Account_List array, or
// with an entry in it that is not an object, gives nullopt for the whole record; a missing or
// mistyped field inside an entry takes its zero or empty default. An empty array gives a present
// record with no entries, so callers have to test for that separately.
std::optional<AndroidGlobalLogin::AccountSaveData> AndroidGlobalLogin::ReadAccountSaveData(
    const std::string& text) {
    const Object parsed = LoginSupport::ParseJson(text);
    const ObjectMap* dict = parsed.GetMap();
    // Without a dictionary the iterator is a value-initialised placeholder. The next line has to
    // test dict first, because comparing that placeholder or calling dict->end() would be invalid.
    auto it = dict ? dict->find("Account_List") : ObjectMap::const_iterator();
    if (!dict || it == dict->end()) return std::nullopt;
    const ObjectList* list = it->second.GetList();
    if (!list) return std::nullopt;
    AccountSaveData data;
    for (const Object& item : *list) {
        const ObjectMap* entry = item.GetMap();
        // One bad entry discards the entries already read too, since data is local and is returned
        // only after the loop has finished.
        if (!entry) return std::nullopt;
        CharacterData c;
        c.username = TextMember(*entry, "username");
        c.level = IntMember<int32_t>(*entry, "level");
        c.AvatarCfgID = IntMember<int32_t>(*entry, "AvatarCfgID");
        c.headFrameID = IntMember<int32_t>(*entry, "headFrameID");
        c.headurl = TextMember(*entry, "headurl");
        c.logintype = TextMember(*entry, "logintype");
        c.password = TextMember(*entry, "password");
        c.power = IntMember<int64_t>(*entry, "power");
        c.serverid = IntMember<int32_t>(*entry, "serverid");
        c.servername = TextMember(*entry, "servername");
        c.playerid = IntMember<int64_t>(*entry, "playerid");
        c.lastlogintime = IntMember<int64_t>(*entry, "lastlogintime");
        auto flag = entry->find("useCustomUrl");
        // The flag counts when the member is a real boolean that is true. A number 1 or a text
        // "true" yields a null pointer here and so reads as false.
        const bool* useCustomUrl = flag == entry->end() ? nullptr : flag->second.Get<bool>();
        c.useCustomUrl = useCustomUrl && *useCustomUrl;
        data.Account_List.push_back(std::move(c));
    }
    return data;
}

// Gives the login type of the first entry in the cached account list, in stored order;
// lastlogintime is not consulted. An empty preference, unreadable text and an empty list all
// return an empty string, which ParseK5Platform turns into Unknown, so the flow goes on as if
// nothing had been cached.
std::string AndroidGlobalLogin::ParseR8V5CacheLoginType() {
    const std::string text = Engine::Prefs::GetString(R8V5_CACHE_LAST_CHARACTER);
    Log("Get r8v5 cache account: ");
    if (text.empty()) return {};
    const auto data = ReadAccountSaveData(text);
    if (!data || data->Account_List.empty()) return {};
    const std::string& type = data->Account_List.front().logintype;
    Log("r8v5 characterData login type: " + type);
    return type;
}

// ---------------------------------------------------------------- the picker

AndroidGlobalLogin::PickerHandler AndroidGlobalLogin::OnMainThread(PickerHandler handler) {
    // Wraps a picker handler so that its body runs as a main-thread task, whichever thread the
    // channel answers on. The task holds copies of msg and data: both arrive as references that
    // may be gone by the time it runs.
    return [handler = std::move(handler)](bool success, int code, const std::string& msg,
                                          const std::string& data) {
        Chat::Utils::ZelThreadMgr::RunInMainThread(
            [handler, success, code, msg, data] { handler(success, code, msg, data); }, false);
    };
}

bool AndroidGlobalLogin::ShowPicker(const std::string& optionJson, PickerHandler handler) {
    return GlobalSDK::Instance().SelectLoginPlatform(
        optionJson, [handler = std::move(handler)](bool success, int code, const std::string& msg,
                                                   std::string data) { handler(success, code, msg, data); });
}

void AndroidGlobalLogin::LoginWithSelectPlatform(LoginCallBack cb, const std::string& pers) {
    // A bind request made while the account is being switched skips this branch and takes the
    // ordinary route below, with the switch flag set on its option and no bind flag.
    if (pers == Utils::GlobalUtil::isBind && !SDKAuth::IsSwitchAccount()) {
        Log("To find account in android channel login.");
        // A bind first asks which providers the account already has, because the picker needs that
        // list in its option. If the lookup fails, the caller gets the error at once and no picker
        // opens. The lambda keeps a plain this pointer, so the adapter has to outlive the request.
        SDKAuth::AccountFind([this, cb](C code, const std::string& msg, const std::any& data) {
            if (code != C::AUTH_SUCCESS) {
                Log(
                    Engine::Format("Fail login android channel while account bind find fail.code={0} "
                                   "resultCode={1} msg={2} data={3}",
                                   Number(code), AuthV3CallbackCodeName(code), msg, DataText(data)));
                Answer(cb, ResultCode::Error, msg, std::string());
                return;
            }
            // The pointer form of any_cast gives null instead of throwing when the payload has
            // another type. The picker then opens with an empty bound list, and the trace shows a
            // count of -1, which sets that case apart from a real list of 0 accounts.
            const auto* accounts = std::any_cast<std::vector<ChannelAccount>>(&data);
            std::vector<std::string> bound;
            if (accounts)
                for (const ChannelAccount& account : *accounts) bound.push_back(Name(account.UserType));
            auto option = std::make_shared<SelectOption>();
            // The bind flag set here steers the later steps through IsBind: it rules out the
            // preferred platform, blocks the guest sign-in for an e-mail code, and decides where
            // the credentials go after a success.
            option->SetBind(true).SetBindPlatforms(bound).SetGameId(GameId());
            Log(Engine::Format("To select bind platform after find account.resultCode={0} code={1} count={2}",
                               AuthV3CallbackCodeName(code), Number(code),
                               accounts ? static_cast<int64_t>(accounts->size()) : int64_t{-1}));
            SelectPlatformAndLogin(option, cb);
        });
        return;
    }
    auto option = std::make_shared<SelectOption>();
    if (SDKAuth::IsSwitchAccount()) option->SetSwitchAccount(true);
    option->SetGameId(GameId());
    SelectPlatformAndLogin(option, std::move(cb));
}

// Decides between signing in at once and showing the picker. The order is: a login type cached by
// the game client, looked at when no last platform is stored; then the channel's preferred
// platform, for a first login that is not a bind; otherwise the picker. The outcome reaches the
// caller through cb, not through the return value.
bool AndroidGlobalLogin::SelectPlatformAndLogin(std::shared_ptr<SelectOption> selectOption,
                                                LoginCallBack cb) {
    Log("Select android channel auth. ");
    const std::string language = GlobalSDK::Instance().GetLatestUiLanguage("");
    // A language already set on the option wins; the channel's latest one fills the gap. This has
    // to happen before ToJson below, as the picker receives the serialised option and would miss a
    // later change.
    if (!IsBlank(language) && IsBlank(selectOption ? selectOption->GetLanguage("").value_or("") : "")) {
        if (!selectOption) selectOption = std::make_shared<SelectOption>();
        selectOption->SetLanguage(language);
    }
    const auto optionLanguage = selectOption ? selectOption->GetLanguage(std::nullopt) : std::nullopt;
    Log("Fetch android channel platform language.language=" + (language.empty() ? "null" : language) +
        " selectOption=" + optionLanguage.value_or("null"));
    const std::string optionJson = selectOption ? selectOption->ToJson() : std::string();
    // The same wrapped handler serves the direct opening of the picker and the one made by
    // preferCallback, so both treat an answer alike, with the e-mail actions enabled.
    const PickerHandler handler = OnMainThread(
        [this, selectOption, cb](bool success, int code, const std::string& msg, const std::string& data) {
            OnPickerAnswer(success, code, msg, data, selectOption, cb, true);
        });

    const auto preferText = ChannelKey(PREFER_PLATFORM);
    const Platform prefer = IsBlank(preferText.value_or("")) ? Platform::Unknown : PlatformOf(preferText);
    const std::string notFirst = Engine::Prefs::GetString(IS_NOT_FIRST_LOGIN);
    const bool bind = selectOption && selectOption->IsBind();
    const std::string lastText = Engine::Prefs::GetString(PREFS_LAST_KEY_PLATFORM);
    const Platform last = PlatformOf(lastText);
    Log(Engine::Format("Show select android channel auth platform.isBind={0}", bind) +
        " preferPlatform=" + preferText.value_or("") + " isNotFirstLogin=" + notFirst +
        " preferPlatform=" + Name(prefer) + " platform=" + Name(last) + " lastLoginPlatformText=" + lastText);

    // A choice that did not sign in shows the picker; the caller hears from it later.
    const LoginCallBack preferCallback = [this, optionJson, handler, cb](
                                             ResultCode code, const std::string& msg, const std::any& data) {
        // A success takes two queued steps here: the login callback queues this lambda, which in
        // turn queues cb. Anything else, such as a failed initialisation or an unsupported
        // platform, opens the picker and leaves cb unanswered for now.
        if (code == ResultCode::OK) {
            QueueAnswer(cb, code, msg, data);
            return;
        }
        ShowPicker(optionJson, handler);
    };

    // Migration is tried only while the stored last platform resolves to Unknown. Example: nothing
    // stored and a cached type of "googleplay" gives GooglePlusV3, and that sign-in starts without
    // the picker, even if the channel prefers another provider.
    if (last == Platform::Unknown) {
        const std::string gameId = GameId();
        Log("currentGId: " + gameId);
        // The two games keep their cache in different forms: one is a JSON account list that has
        // to be searched for its login type, the other is the login type itself as plain text.
        const std::string cachedText = GameIdIs(Utils::GlobalUtil::GAME_ID_R8V5)
                                           ? ParseR8V5CacheLoginType()
                                           : Engine::Prefs::GetString(K5_CACHE_LAST_LOGIN_TYPE);
        Log("Get k5 cached login platform. " + cachedText);
        const Platform cached = ParseK5Platform(cachedText);
        Log("K5 cached login platform." + Name(cached) + " " + cachedText);
        if (cached != Platform::Unknown) {
            Log("Prefer k5 last save platform." + Name(cached) + " " + cachedText);
            // Passes the platform's own name and not cachedText, because HandleSelection resolves
            // its text with PlatformOf while the cached spellings belong to the table in
            // ParseK5Platform. If the platform is refused, the queued error goes to
            // preferCallback, which opens the picker.
            return HandlePlatformSelected(Name(cached), selectOption, preferCallback, true);
        }
    }
    // The stored mark is tested for being blank, not for a particular value. The login callback
    // writes "true" after a login that is not a bind, so from then on the channel's preference no
    // longer bypasses the picker.
    if (prefer == Platform::Unknown || bind || !IsBlank(notFirst)) {
        ShowPicker(optionJson, handler);
        return true;
    }
    return HandlePlatformSelected(preferText.value_or(""), selectOption, preferCallback, true);
}

// Handles one answer of the picker, which may be a closing, a chosen provider or a step of the
// e-mail form. With emailActions false, an Email choice is treated like any other provider and its
// action member is not looked at.
void AndroidGlobalLogin::OnPickerAnswer(bool success, int code, const std::string& msg,
                                        const std::string& data, std::shared_ptr<SelectOption> option,
                                        const LoginCallBack& cb, bool emailActions) {
    // Tested before success and data, so a closed picker is reported as a cancellation whatever
    // else came with it.
    if (code == PICKER_CLOSED) {
        Log(Engine::Format("Canceled select android channel platform.code={0} msg={1}", code, msg));
        QueueAnswer(cb, ResultCode::Error, kUserCanceled, data);
        return;
    }
    Log("Finish select android channel auth platform. " +
        Engine::Format("success={0} errorCode={1} resultCode={2} errMsg={3} data={4}", success, code,
                       code == PICKER_CHOSEN ? "OK" : "Error", msg, TraceText(data)));
    std::optional<ObjectMap> answer;
    // The data is parsed only for a successful choice. In other cases answer stays absent, the
    // platform text becomes blank, and HandleSelection reports "Platform type invalid." to the
    // caller, so a failed picker call needs no branch of its own.
    if (success && code == PICKER_CHOSEN && !IsBlank(data))
        answer = Utils::CommonUtil::String2dict(data, std::nullopt);
    const auto platformText = MemberText(answer, "platform");
    if (!emailActions || PlatformOf(platformText) != Platform::Email) {
        HandlePlatformSelected(platformText.value_or(""), std::move(option), cb, false);
        return;
    }
    const auto action = MemberText(answer, "action");
    const auto emailAddress = MemberText(answer, "emailAddress");
    if (!action) return;
    // Asking for a code is an intermediate step: cb is left alone, and the result goes to the
    // channel through NotifyGetCodeResult. Sign-in starts with the VerifyEmailCode action, which
    // brings the address and the code together.
    if (*action == "GetEmailCode") {
        RequestEmailCode(emailAddress, option);
    } else if (*action == "VerifyEmailCode") {
        HandlePlatformSelected(*platformText, std::move(option), cb, emailAddress,
                               MemberText(answer, "emailCode"), false);
    }
}

void AndroidGlobalLogin::RequestEmailCode(const std::optional<std::string>& emailAddress,
                                          std::shared_ptr<SelectOption> option) {
    const std::string address = emailAddress.value_or("");
    // Captures nothing, so it can be copied into the guest sign-in callback below and still work
    // after this method has returned. Success and failure both go to the channel, with the auth
    // code as the error number.
    const SDKAuth::AuthCallBack codeCallback = [](C code, const std::string& s, const std::any& data) {
        Log(Engine::Format("GetMailboxCode Callback code: {0}, s: {1}, data1: {2}", Number(code), s,
                           DataText(data)));
        NotifyCodeResult(code == C::AUTH_SUCCESS, Number(code), "GetMailboxCode result msg: " + s);
    };
    // With an account token the code is requested directly. Without one, a bind ends with 10001
    // and an account switch with 10002, both before the guest sign-in below; a guest sign-in that
    // fails reports 10003. The numbers tell the three causes apart, as the first two share one
    // message.
    if (!V3SDKManager::Instance().AccountToken().empty()) {
        Log("Do GetEmailCode");
        SDKAuth::GetMailboxCode(address, codeCallback);
        return;
    }
    Log("Do GetEmailCode but No JWT");
    if (option && option->IsBind()) {
        Log("return, Do GetEmailCode but No JWT when isBind");
        NotifyCodeResult(false, 10001, "GetMailboxCode fail error: JWT Empty");
        return;
    }
    if (SDKAuth::IsSwitchAccount()) {
        Log("return, Do GetEmailCode but No JWT when isSwitchAccount");
        NotifyCodeResult(false, 10002, "GetMailboxCode fail error: JWT Empty");
        return;
    }
    // The guest account first, so that the code request carries an account token.
    auto param = SDKAuthImplement::Instance().GetPlatformInitParameter(Platform::AndroidGlobal);
    if (!param) param = std::make_shared<SDKAuthInitparameter>();
    param->Platform = Platform::Anonymous;
    // As for a guest chosen in the picker: the default guest password when the game gave none.
    if (!param->Password) param->Password = SdkSettings::Current().anonymousPassword;
    SDKAuth::InitAndLoginV3(
        param,
        [address, codeCallback](C code, const std::string& message, const std::any&) {
            // The mail request has to wait for this callback, since the token it needs comes from
            // the guest sign-in. The address was captured by value because RequestEmailCode has
            // normally returned by then.
            if (code != C::AUTH_SUCCESS) {
                NotifyCodeResult(false, 10003, "GetMailboxCode fail error: InitAndLoginV3 fail: " + message);
                return;
            }
            SDKAuth::GetMailboxCode(address, codeCallback);
        },
        true);
}

// ---------------------------------------------------------------- the chosen provider

bool AndroidGlobalLogin::HandlePlatformSelected(const std::string& platformType,
                                                std::shared_ptr<SelectOption> selectOption, LoginCallBack cb,
                                                bool isPreferLogin) {
    // The false marks a choice made without the e-mail form. HandleSelection then ignores the two
    // absent values and gives Email empty texts for address and code.
    return HandleSelection(platformType, std::move(selectOption), std::move(cb), false, std::nullopt,
                           std::nullopt, isPreferLogin);
}

bool AndroidGlobalLogin::HandlePlatformSelected(const std::string& platformType,
                                                std::shared_ptr<SelectOption> selectOption, LoginCallBack cb,
                                                const std::optional<std::string>& emailAddress,
                                                const std::optional<std::string>& emailCode,
                                                bool isPreferLogin) {
    return HandleSelection(platformType, std::move(selectOption), std::move(cb), true, emailAddress,
                           emailCode, isPreferLogin);
}

// Turns a platform name into complete init parameters and hands them on. A false return means that
// the name was blank or unsupported, and an error has then been queued for cb. A true return means
// only that the parameters were handed over, not that anyone is signed in.
bool AndroidGlobalLogin::HandleSelection(const std::string& platformType,
                                         std::shared_ptr<SelectOption> selectOption, LoginCallBack cb,
                                         bool emailForm, const std::optional<std::string>& emailAddress,
                                         const std::optional<std::string>& emailCode, bool isPreferLogin) {
    if (IsBlank(platformType)) {
        Log("Fail handle platform select while platform type invalid.");
        QueueAnswer(std::move(cb), ResultCode::Error, "Platform type invalid.", std::string());
        return false;
    }
    const Platform platform = PlatformOf(platformType);
    // Each choice starts from a copy of the game's record for the channel, so that no key of
    // an earlier choice (another provider's AppId) carries over.
    const auto record = SDKAuthImplement::Instance().GetPlatformInitParameter(Platform::AndroidGlobal);
    auto param =
        record ? std::make_shared<SDKAuthInitparameter>(*record) : std::make_shared<SDKAuthInitparameter>();
    param->Platform = platform;
    // Permissions come from the game's record first, then from the channel's parameter. Facebook
    // alone has a third source: its case below supplies "public_profile;email" when both of these
    // leave the value absent.
    if (!param->Permissions || param->Permissions->empty())
        param->Permissions = ChannelKey(LOGIN_PERMISSIONS);
    Log("HandlePlatformSelected." + param->Account.value_or(""));
    // Traces the length of a key and not the key itself, so the log shows whether it was
    // configured without revealing it. An absent key appears as -1, an empty one as 0.
    const auto lengthLine = [](const char* line, const std::optional<std::string>& value) {
        Log(Engine::Format("{0}{1}", line, Length(value)));
    };
    switch (platform) {
        case Platform::Facebook:
            if (!param->Permissions) param->Permissions = "public_profile;email";
            Log("To init Facebook after android channel selected it.");
            break;
        case Platform::GooglePlusV3:
            // In this and the other provider cases, the channel's value replaces whatever the
            // game's record held, even when the channel has none and the field becomes absent.
            param->AppKey = ChannelKey(GOOGLE_CLIENT_ID);
            lengthLine("To init GooglePlusV3 after android channel selected it.length=", param->AppKey);
            break;
        case Platform::HuaweiHms:
            param->AppId = ChannelKey(HMS_APP_ID);
            lengthLine("To init hms after android channel selected it.length=", param->AppId);
            break;
        case Platform::Anonymous:
            if (!param->Password) param->Password = SdkSettings::Current().anonymousPassword;
            Log("To init Anonymous after android channel selected it.");
            break;
        case Platform::Email:
            // From the e-mail form, address and code are passed on as received and may be absent;
            // without the form, both are present but empty.
            param->Code = emailForm ? emailCode : std::string();
            param->MailAddress = emailForm ? emailAddress : std::string();
            break;
        case Platform::Line:
            param->AppKey = ChannelKey(LINE_CHANNEL_ID);
            break;
        case Platform::Twitter:
            param->AppId = ChannelKey(TWITTER_CLIENT_ID);
            param->AppKey = ChannelKey(TWITTER_CLIENT_SECRET);
            param->RedirectURL = ChannelKey(TWITTER_REDIRECT_URL);
            break;
        case Platform::GooglePlayGames:
            param->Args = GooglePlayGamesArgs();
            break;
        case Platform::VK:
            param->AppId = ChannelKey(VK_APP_ID);
            Log("To init VK after android channel selected it.");
            break;
        case Platform::FunTap:
            param->AppKey = ChannelKey(FUNTAP_APP_KEY);
            lengthLine("To init funtap after android channel selected it.length=", param->AppKey);
            break;
        // Catches Unknown and any platform without a case above. A new provider therefore needs
        // its own case here, or its choice ends in this error even if PlatformOf recognises its
        // name.
        default:
            Log(
                Engine::Format("Fail handle login android channel platform while selected platform NOT "
                               "support.platformType={0} "
                               "platform={1}",
                               platformType, Name(platform)));
            QueueAnswer(std::move(cb), ResultCode::Error, "Not support platform." + Name(platform),
                        std::string());
            return false;
    }
    InitAndLoginSelectedPlatform(std::move(param), std::move(cb), std::move(selectOption), isPreferLogin);
    return true;
}

// Runs one sign-in at a time: initialise the provider, log in, then store the credentials and
// answer. _isLogining is set before the work is queued and cleared on both ways out, a failed
// initialisation and the login callback. A new exit path has to clear it too, or later choices
// would be refused.
void AndroidGlobalLogin::InitAndLoginSelectedPlatform(std::shared_ptr<SDKAuthInitparameter> initParameter,
                                                      LoginCallBack cb,
                                                      std::shared_ptr<SelectOption> selectOption,
                                                      bool isPreferLogin) {
    if (_isLogining) {
        Log("Fail init and login selected platform while last login not finish.");
        return;
    }
    // HandleSelection passes neither a null record nor Unknown, so this guards other callers. It
    // stands before the flag is set and can return without having to clear it.
    if (!initParameter || initParameter->Platform == Platform::Unknown) {
        Log(Engine::Format("Fail init and login selected platform while platform invalid.platform={0}",
                           initParameter ? Name(initParameter->Platform) : std::string("null")));
        Answer(cb, ResultCode::Error, "Selected platform invalid.", std::string());
        return;
    }
    _isLogining = true;
    const Platform platform = initParameter->Platform;
    const auto loginCallback = [this, platform, cb, selectOption, isPreferLogin](
                                   ResultCode code, const std::string& msg, const std::any& data) {
        // Cleared before anything else, because the steps below can reopen the picker or answer
        // the caller, and either may lead to a new sign-in that the flag would turn away.
        _isLogining = false;
        const bool bind = selectOption && selectOption->IsBind();
        Log(Engine::Format(
            "Finish login selected platform.isBind={0} platform={1} code={2} message={3} data={4}", bind,
            Name(platform), Login::ResultCodeName(code), msg, DataText(data)));
        if (code == ResultCode::OK) {
            Log(Engine::Format(
                "To dismiss android channel login select platforms after login succeed.isBind={0} "
                "platform={1} code={2} message={3}",
                bind, Name(platform), Login::ResultCodeName(code), msg));
            GlobalSDK::Instance().DismissSelectLoginPlatforms();
            // The credentials are read and stored before the answer is queued, so the caller's
            // callback already finds them in place.
            const auto [user, token] = ChannelSignInCache::CredentialOf(platform);
            if (bind) {
                Log(Engine::Format("Save android channel platform bind token.{0}", Name(platform)));
                // User, token and platform change under one lock, so that a reader holding the
                // same mutex cannot see the token of one bind with the user of another. A bind
                // leaves the stored login and the first-login mark untouched.
                std::lock_guard lock(m_bindMutex);
                _latestBindUserId = user;
                _latestBindToken = token;
                _latestBindPlatform = platform;
            } else {
                Log(Engine::Format("Save android channel platform login token.{0}", Name(platform)));
                ChannelSignInCache::Write(kKeys, {Name(platform), user, token});
                Engine::Prefs::SetString(IS_NOT_FIRST_LOGIN, "true");
                Engine::Prefs::Save();
            }
            QueueAnswer(cb, code, msg, data);
            return;
        }
        if (msg != kUserCanceled) GlobalSDK::Instance().Toast(TOAST_LOGIN_FAILED, msg);
        const std::string support = ChannelKey(SUPPORT_PLATFORM).value_or("");
        // One supported platform means a text that is not blank and has no comma: "facebook"
        // counts as single, "facebook,line" does not, and neither does a missing parameter.
        const bool single = !IsBlank(support) && support.find(',') == std::string::npos;
        if (single)
            Log(
                Engine::Format("Fail login selected platform while only one platform supported and "
                               "failed.code = {0} msg={1}",
                               Login::ResultCodeName(code), msg));
        if (bind) {
            // One call, one answer: the failed bind ends it, and the picker with it, so that no
            // later choice answers the same caller again.
            Log(Engine::Format("Notify android global native bind callback.{0}", static_cast<bool>(cb)));
            GlobalSDK::Instance().DismissSelectLoginPlatforms();
            QueueAnswer(cb, code, msg, data);
            return;
        }
        // After a preferred or sole provider fails, the picker is opened so that the user can try
        // again. cb is not answered here; it travels on in the new handler. The option is
        // serialised again because this method receives the object and not the JSON text.
        if (isPreferLogin || single) {
            ShowPicker(selectOption ? selectOption->ToJson() : std::string(),
                       OnMainThread([this, selectOption, cb](bool success, int pickerCode,
                                                             const std::string& pickerMsg,
                                                             const std::string& pickerData) {
                           OnPickerAnswer(success, pickerCode, pickerMsg, pickerData, selectOption, cb,
                                          false);
                       }));
        }
    };
    // Initialisation is started from a main-thread task. The lambdas hold the parameters, the
    // option and the callbacks by value, which keeps them alive across both asynchronous steps.
    Chat::Utils::ZelThreadMgr::RunInMainThread(
        [this, initParameter, platform, selectOption, cb, loginCallback] {
            SDKAuth::InitV3(initParameter, [this, platform, selectOption, cb, loginCallback](
                                               C code, const std::string& message, const std::any& data) {
                if (code != C::AUTH_SUCCESS) {
                    // loginCallback does not run when initialisation fails, so the flag has to be
                    // cleared here, and before Answer: the callback may open the picker, whose
                    // next choice must not meet a flag that is still set.
                    _isLogining = false;
                    Log(Engine::Format(
                        "Fail init selected platform. platform={0} code={1} message={2} data={3}",
                        Name(platform), Number(code), message, DataText(data)));
                    Answer(cb, ResultCode::Error, message, data);
                    return;
                }
                Log(Engine::Format(
                    "To login selected platform after init succeed.platform={0} code={1} message={2} "
                    "data={3}",
                    Name(platform), Number(code), message, DataText(data)));
                const bool bind = selectOption && selectOption->IsBind();
                // The bind marker is passed to the login for Facebook and GooglePlusV3 alone;
                // other providers get an empty text even during a bind. Their result is still
                // stored as a bind, since loginCallback asks the option and not this text.
                const std::string pers =
                    (platform == Platform::Facebook || platform == Platform::GooglePlusV3) && bind
                        ? std::string(Utils::GlobalUtil::isBind)
                        : std::string();
                SDKLogin::Login(platform, loginCallback, false, pers);
            });
        },
        false);
}

}  // namespace Zel
