/*
 * Signs in with Facebook along two routes that fill the same adapter state. The package route
 * calls a Java class and hears back through JavaProxy listeners, each of which turns its arguments
 * into a Result or a user info record. Sign-in and refresh both store their credential through
 * TakeToken, which sets the token, the user id and the expiry together. The browser route,
 * OAuthFacebook, fetches token and user info in one coroutine and writes those fields itself.
 * Login needs the platform's init parameter to be marked successful first, and the profile fetch
 * needs a current token in the package.
 */
#include "sdk/login/Channels/FBLoginProxy.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "engine/Log.hpp"
#include "engine/Text/JsonDepth.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/login/Channels/BrowserSignIn.hpp"
#include "sdk/login/LoginSupport.hpp"
#include "sdk/login/OAuth/ProviderClients.hpp"
#include "sdk/login/SDKAuth.hpp"
#include "sdk/login/SDKAuthImplement.hpp"

namespace Zel {

using Login::Platform;
using Login::ResultCode;
using LoginSupport::Log;

namespace {

constexpr const char* kSdkClass = "com.kvo.sdkauth.facebook.FacebookSdk";
constexpr const char* kListener = "com.kvo.sdkauth.facebook.FacebookListener";
// 0001-01-01 to 1970-01-01 in 100-ns ticks.
constexpr int64_t kUnixEpochTicks = 621355968000000000LL;

// The package's token record; members of another type count as missing.
std::optional<FBLoginProxy::AccessToken> TokenFrom(const std::optional<std::string>& json) {
    // A token record is flat: deeper text from the package is refused before parsing.
    if (!json) return std::nullopt;
    const auto parsed = Engine::ParseOutsideJson(*json, 8);
    if (!parsed.is_object()) return std::nullopt;
    // A missing or non-text member reads as empty text, so any JSON object yields a token record,
    // perhaps with empty fields. Callers that test the optional learn that an object arrived, not
    // that its token text is filled.
    auto text = [&](const char* key) {
        auto it = parsed.find(key);
        return it != parsed.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    FBLoginProxy::AccessToken token;
    token.TokenString = text("token");
    token.UserId = text("userId");
    auto expires = parsed.find("expires");
    if (expires != parsed.end() && expires->is_number_integer())
        token.ExpirationTimeMs = expires->get<int64_t>();
    return token;
}

bool IsLoggedIn(Engine::JavaClass& sdk) { return sdk.CallStatic<bool>("isLoggedIn"); }

// Reads a listener argument as text. An index past the end and a value of another type both give
// nullopt, so the listeners can ask for any position without checking the length first.
std::optional<std::string> Arg(const std::vector<Engine::JavaValue>& args, size_t i) {
    if (i < args.size()) {
        if (auto* text = std::get_if<std::string>(&args[i])) return *text;
    }
    return std::nullopt;
}

// The one place that calls back to the caller; an empty callback is skipped, so no path has to
// test it.
void Answer(const Login::Proxy::LoginCallBack& cb, ResultCode code, const std::string& msg,
            const std::any& data) {
    if (cb) cb(code, msg, data);
}

}  // namespace

FBLoginProxy::FBLoginProxy() : Proxy(Platform::Facebook) { Register(this); }

void FBLoginProxy::BootstrapInit() {
    // A second call keeps the first adapter. The listeners below capture the adapter as a plain
    // pointer, so it has to outlive any answer the package still owes.
    if (!_inst) _inst = new FBLoginProxy();
}

std::string FBLoginProxy::getFbCustomUserId(const std::string& userId) {
    Log("gFCU");
    std::string result = userId;
    try {
        Engine::JavaClass sdk(kSdkClass);
        const auto appIds = sdk.CallStatic<std::vector<std::string>>("getAppIds");
        // The suffix is added when the package lists two or more app ids: user "100" with apps
        // "11" and "22" becomes "100:11_22", while a single app leaves "100" unchanged.
        if (appIds.size() >= 2) {
            Log("gFCU...if");
            result += ":";
            for (size_t i = 0; i < appIds.size(); ++i) result += (i ? "_" : "") + appIds[i];
        }
    } catch (const std::exception& e) {
        Log(std::string("Exception get fb custom user id.e=") + e.what());
        // The text may already hold the colon or some of the ids when the exception comes, so it
        // goes back to the plain id.
        result = userId;
    }
    Log("gFCU ret:" + result);
    return result;
}

std::string FBLoginProxy::ExpiryTicks(int64_t unixMs) {
    // Ticks exist for the years 1 to 9999; a time outside them is clamped (no overflow).
    constexpr int64_t kFirstMs = -62135596800000LL, kLastMs = 253402300799999LL;
    // A millisecond is 10000 ticks: 0 gives 621355968000000000, and 1000 gives 621355968010000000.
    // The lower bound gives exactly 0 ticks, and the upper bound still fits in 64 bits. Clamping
    // has to come before the multiplication, which could overflow otherwise.
    return std::to_string(kUnixEpochTicks + std::clamp(unixMs, kFirstMs, kLastMs) * 10000);
}

std::string FBLoginProxy::PictureUrl(const std::string& userId) {
    return OAuth::Clients::FacebookHosts{}.graph + "/" + userId + "/picture";
}

// Replaces the credential after a package sign-in or refresh. The stored id may carry the app-id
// suffix, so it can differ from the id in the package's token. The profile text is emptied because
// it may belong to an earlier sign-in; GetUserInfoWithThirdChannel fills it again.
void FBLoginProxy::TakeToken(const AccessToken& token) {
    mToken = token.TokenString;
    mUserId = getFbCustomUserId(token.UserId);
    const std::string expiry = ExpiryTicks(token.ExpirationTimeMs);
    UpdateProfile([&](Profile& p) {
        p.mExpiresTime = expiry;
        p.mUserProfile = "";
    });
}

void FBLoginProxy::Init(LoginCallBack cb, const std::string&, const std::string&, bool) {
    Log("Facebook Start Init!");
    try {
        Engine::JavaClass sdk(kSdkClass);
        // When the package is already initialised, the callback runs before Init returns.
        // Otherwise it runs from onInitComplete, so a caller must cope with both orders.
        if (sdk.CallStatic<bool>("isInitialized")) {
            Answer(cb, ResultCode::OK, "", std::any());
        } else {
            Log("Facebook FB Init!");
            auto listener = std::make_shared<Engine::JavaProxy>(kListener);
            listener->On("onInitComplete", [cb](const std::vector<Engine::JavaValue>&) -> Engine::JavaValue {
                Log("Facebook FB Init! Success! Start Init Callback");
                Answer(cb, ResultCode::OK, "", std::any());
                return std::monostate{};
            });
            listener->On("onHideUnity", [](const std::vector<Engine::JavaValue>& args) -> Engine::JavaValue {
                const bool shown =
                    !args.empty() && std::holds_alternative<bool>(args[0]) && std::get<bool>(args[0]);
                Engine::Log::Error(std::string("Facebook hide game: ") + (shown ? "True" : "False"));
                return std::monostate{};
            });
            sdk.CallStatic("init", listener);
        }
    } catch (const std::exception& e) {
        // The package cannot be reached: the caller hears it instead of waiting for ever.
        const std::string failure = std::string("Facebook init failed: ") + e.what();
        LoginSupport::LogError(failure);
        Answer(cb, ResultCode::Error, failure, std::string());
    }
    Log("Facebook End Init!");
}

// Starts the package's sign-in screen; the outcome arrives later in OnSignIn. The type of the
// answer's data depends on the path: a shared Result from OnSignIn, an empty string when the init
// parameter is missing, and an exception_ptr when the call into the package throws. A callback has
// to check the type before it casts.
void FBLoginProxy::Login(LoginCallBack cb, bool, const std::string& pers) {
    auto param = SDKAuthImplement::Instance().GetPlatformInitParameter(Platform::Facebook);
    if (!param || !param->InitSuccess) {
        Answer(cb, ResultCode::Error, "FB login,Parameter is empty", std::string());
        return;
    }
    try {
        Engine::JavaClass sdk(kSdkClass);
        // Binding and account switching end a present session first, so that the new sign-in does
        // not start from the old account. Here pers is compared with the bind marker and nothing
        // else; the permissions come from the init parameter.
        if ((pers == Utils::GlobalUtil::isBind || SDKAuth::IsSwitchAccount()) && IsLoggedIn(sdk)) {
            sdk.CallStatic("logOut");
        }
        // An unset list and an empty one both take the default, so the dereference is reached only
        // when there is text.
        const std::string permissions =
            param->Permissions.value_or("").empty() ? "public_profile;email" : *param->Permissions;
        std::vector<std::string> perms;
        size_t start = 0;
        while (true) {
            // Splits at each semicolon: "public_profile;email" has its cut at 14, the next search
            // starts at 15, and the last piece runs to the end of the text. Empty pieces are kept,
            // so "a;" gives "a" and "".
            const size_t cut = permissions.find(';', start);
            perms.push_back(
                permissions.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
            if (cut == std::string::npos) break;
            start = cut + 1;
        }
        auto listener = std::make_shared<Engine::JavaProxy>(kListener);
        listener->On(
            "onLoginResult", [this, cb](const std::vector<Engine::JavaValue>& args) -> Engine::JavaValue {
                // The package passes the token JSON, the error text and the cancelled flag, in
                // that order. A missing third argument, or one that is not a boolean, counts as
                // not cancelled.
                auto result = std::make_shared<Result>();
                result->Token = TokenFrom(Arg(args, 0));
                result->Error = Arg(args, 1).value_or("");
                result->Cancelled =
                    args.size() > 2 && std::holds_alternative<bool>(args[2]) && std::get<bool>(args[2]);
                OnSignIn(cb, result);
                return std::monostate{};
            });
        Log("ZelLog...FB...NormalLogin");
        sdk.CallStatic("logInWithReadPermissions", perms, listener);
    } catch (const std::exception& e) {
        Answer(cb, ResultCode::Error, std::string("Exception login FB.e=") + e.what(),
               std::make_exception_ptr(e));
    }
}

// Decides the outcome of a package sign-in, and the order of the tests matters. A live session
// with a token wins even over an error or a cancellation. Next come cancellation and error, then
// the missing token.
void FBLoginProxy::OnSignIn(const LoginCallBack& cb, const std::shared_ptr<Result>& result) {
    bool loggedIn = false;
    try {
        Engine::JavaClass sdk(kSdkClass);
        // If this check throws, loggedIn stays false and the result is judged by its own fields; a
        // token without an error or a cancellation is still accepted at the end.
        loggedIn = IsLoggedIn(sdk);
    } catch (const std::exception&) {
    }
    const std::string& error = result->Error;
    if (loggedIn && result->Token) {
        Log("FB normal already login ,Error=" + error);
        TakeToken(*result->Token);
        Log("FB normal already login callback ,Error=" + error);
        Answer(cb, ResultCode::OK, "FB normal login while already login,Error=" + error, result);
        return;
    }
    if (!error.empty() || result->Cancelled) {
        // Cancellation is tested before the error text, so a result with both is answered as "user
        // canceled" and its error goes to the log alone.
        if (result->Cancelled) {
            Log("FB normal login,User canceled.Error:" + error);
            Answer(cb, ResultCode::Error, "user canceled", result);
        } else {
            Log("FB normal login, Unknown error=" + error);
            Answer(cb, ResultCode::Error, "FB normal login, Unknown error=" + error, result);
        }
        return;
    }
    if (!result->Token) {
        // Neither an error, a cancellation nor a token: nothing to sign in with.
        Log("FB normal login, Unknown error=" + error);
        Answer(cb, ResultCode::Error, "FB normal login, Unknown error=" + error, result);
        return;
    }
    Log("FB normal login OK,Error=" + error);
    // Reached with a token, no error and no cancellation, while the package did not confirm a
    // session.
    TakeToken(*result->Token);
    Answer(cb, ResultCode::OK, "FB normal login,Error=" + error, result);
}

// Answers OK in every case: without a session there is nothing to end, and a failure in the
// package is only logged, so the caller's own logout can go on.
void FBLoginProxy::Logout(LoginCallBack cb) {
    try {
        Engine::JavaClass sdk(kSdkClass);
        if (IsLoggedIn(sdk)) sdk.CallStatic("logOut");
    } catch (const std::exception& e) {
        LoginSupport::LogError(std::string("Facebook logout failed: ") + e.what());
    }
    Answer(cb, ResultCode::OK, "", std::string());
}

// Asks the package to renew its token. Unlike OnSignIn, success here needs both a live session and
// a token, even when the error text is empty. On failure TakeToken is not called, so the previous
// credential stays on the adapter.
void FBLoginProxy::RefreshAccessToken(LoginCallBack cb, bool) {
    Log("ZelLog...FB...RefreshAccessToken");
    try {
        Engine::JavaClass sdk(kSdkClass);
        auto listener = std::make_shared<Engine::JavaProxy>(kListener);
        listener->On("onRefreshResult",
                     [this, cb](const std::vector<Engine::JavaValue>& args) -> Engine::JavaValue {
                         auto result = std::make_shared<Result>();
                         result->Token = TokenFrom(Arg(args, 0));
                         result->Error = Arg(args, 1).value_or("");
                         bool loggedIn = false;
                         try {
                             Engine::JavaClass inner(kSdkClass);
                             // A package that cannot be asked counts as not logged in, which turns
                             // the refresh into an error answer.
                             loggedIn = IsLoggedIn(inner);
                         } catch (const std::exception&) {
                         }
                         if (loggedIn && result->Token) {
                             Log("ZelLog...FB...RefreshAccessToken if");
                             TakeToken(*result->Token);
                             Answer(cb, ResultCode::OK,
                                    "FB refresh token while already login,Error=" + result->Error, result);
                         } else {
                             Log("ZelLog...FB...RefreshAccessToken else");
                             Answer(cb, ResultCode::Error,
                                    "FB refresh token with Unknown platform,Error=" + result->Error, result);
                         }
                         return std::monostate{};
                     });
        sdk.CallStatic("refreshCurrentAccessToken", listener);
    } catch (const std::exception& e) {
        Answer(cb, ResultCode::Error, std::string("FB refresh token with Unknown platform,Error=") + e.what(),
               std::string());
    }
}

// Fetches names and email from the Graph API through the package. The handlers are nested because
// the listener runs after this method has returned: the one inside it covers the parsing, and the
// one around graphGet covers a request that could not be sent.
void FBLoginProxy::GetUserInfoWithThirdChannel(LoginCallBack cb, const std::any&) {
    try {
        Log("ZelLog...FB...GetNormalUserInfo");
        auto listener = std::make_shared<Engine::JavaProxy>(kListener);
        listener->On(
            "onGraphResult", [this, cb](const std::vector<Engine::JavaValue>& args) -> Engine::JavaValue {
                // The order differs from the sign-in listener: here the error text comes first and
                // the answer's JSON second.
                const std::string error = Arg(args, 0).value_or("");
                if (!error.empty()) {
                    Log("ZelLog...FB...GetNormalUserInfo error");
                    Answer(cb, ResultCode::Error, "Fail get normal fb user info.Error=" + error, std::any());
                    return std::monostate{};
                }
                try {
                    auto info = std::make_shared<SDKAuthChannelUserInfo>();
                    // UserInfo shares this record, so the fields filled in below appear there as
                    // well.
                    UserInfo = info;
                    Engine::JavaClass sdk(kSdkClass);
                    const auto token =
                        TokenFrom(sdk.CallStatic<std::optional<std::string>>("getCurrentAccessToken"));
                    // The handler below turns this into an error answer, so the caller still hears
                    // back.
                    if (!token) throw std::runtime_error("no current access token");
                    info->Token = token->TokenString;
                    // This is the package's plain id, without the suffix that TakeToken may have
                    // added to mUserId. The picture address is built from the plain id too.
                    info->UserId = token->UserId;
                    const std::string picture = PictureUrl(token->UserId);
                    info->AvatarURL = picture;
                    const Object answer = LoginSupport::ParseJson(Arg(args, 1).value_or(""));
                    const ObjectMap* dict = answer.GetMap();
                    info->FirstName = SafeGetString(dict, "first_name");
                    info->LastName = SafeGetString(dict, "last_name");
                    info->Email = SafeGetString(dict, "email");
                    // The two names are joined with a colon, not a space: "Ann" and "Lee" give
                    // "Ann:Lee".
                    info->UserName = *info->FirstName + ":" + *info->LastName;
                    // An answer that is not a JSON object leaves dict null, and the profile text
                    // then becomes "{}" instead of a serialised value.
                    info->JsonString = dict ? Qvn::TMiniJSON::Serialize(answer) : std::string("{}");
                    UpdateProfile([&](Profile& p) {
                        p.mAvatarURL = picture;
                        p.mEmail = *info->Email;
                        p.mUserName = *info->UserName;
                        p.mUserProfile = *info->JsonString;
                    });
                    Log("ZelLog...FB...GetNormalUserInfo success");
                    Answer(cb, ResultCode::OK, "success", info);
                } catch (const std::exception& e) {
                    Log(std::string("ZelLog...FB...GetNormalUserInfo e:") + e.what());
                    Answer(cb, ResultCode::Error,
                           std::string("Exception get normal fb user info.e=") + e.what(), std::any());
                }
                return std::monostate{};
            });
        try {
            Engine::JavaClass sdk(kSdkClass);
            sdk.CallStatic("graphGet", std::string("/me?fields=first_name,last_name,email"), listener);
        } catch (const std::exception& e) {
            Log(std::string("ZelLog...FB...call API exception:") + e.what());
            Answer(cb, ResultCode::Error, std::string("FB call API exception = ") + e.what(), std::any());
        }
    } catch (...) {
        // The profile fetch never lets a failure escape.
    }
}

// Signs in through the browser instead of the package's screen and stores token, id and profile in
// one go. It still needs the package for the app id, so an unreachable package ends in the error
// answer at the bottom.
Engine::Task<void> FBLoginProxy::OAuthFacebook(LoginCallBack cb) {
    std::string failure;
    try {
        std::string appId;
        {
            // The inner block releases the Java class handle before the coroutine suspends.
            Engine::JavaClass sdk(kSdkClass);
            appId = sdk.CallStatic<std::string>("getAppId");
        }
        // The scopes are separated by a space here, while the list in Login uses semicolons.
        auto client = std::make_shared<OAuth::Clients::FacebookAuth>(
            LoginSupport::BrowserConfig(appId, mClientSecret, "public_profile email", mRedirectURL));
        const LoginSupport::BrowserSignInAnswer signIn =
            co_await LoginSupport::BrowserSignIn(client, mUrlScheme);
        const OAuth::OAuth2::AccessTokenResponse& answer = signIn.token;
        const std::shared_ptr<OAuth::IUserInfo>& user = signIn.user;
        // The cast gives null both for a missing user and for one of another type. Leaving at this
        // point keeps the adapter's earlier credential, since nothing has been stored yet.
        auto* fbUser = dynamic_cast<OAuth::Clients::FacebookUserInfo*>(user.get());
        if (!fbUser) {
            Answer(cb, ResultCode::Error, "OAuthFacebook login failed,get userInfo error.", std::string());
            co_return;
        }
        mToken = answer.accessToken;
        mUserId = getFbCustomUserId(fbUser->id());
        // Stays empty when the token answer carries no expiry, and the profile then gets an empty
        // expiry text instead of a made-up time.
        std::string expiry;
        if (auto at = answer.expiresAt()) {
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(at->time_since_epoch()).count();
            expiry = ExpiryTicks(ms);
        }
        // The picture keeps the id the sign-in stored (with the app-id suffix, if any).
        const std::string picture = PictureUrl(*mUserId);
        UpdateProfile([&](Profile& p) {
            p.mExpiresTime = expiry;
            p.mUserProfile = "";
            p.mAvatarURL = picture;
        });
        auto info = std::make_shared<SDKAuthChannelUserInfo>();
        info->UserId = mUserId;
        info->Token = mToken;
        info->AvatarURL = picture;
        info->FirstName = fbUser->firstName;
        info->LastName = fbUser->lastName;
        info->Email = fbUser->email();
        // The name is the one the adapter already holds, as this route does not build one from the
        // first and last name.
        info->UserName = Proxy::UserName();
        UserInfo = info;
        // The data is an empty string on this route, so a caller that wants the details reads them
        // from UserInfo, which is set just before.
        Answer(cb, ResultCode::OK, "FB OAuth login success", std::string());
        co_return;
    } catch (const std::exception& e) {
        // The text is copied because the exception ends with its handler, and the answer is given
        // after it.
        failure = e.what();
    }
    Answer(cb, ResultCode::Error, "FB OAuth login failed,error is " + failure, std::string());
}

}  // namespace Zel
