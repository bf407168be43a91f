// The login layer's channel side without a back end: the adapter registry and the
// dispatcher, the account model, the facade's throttle, and the mappings of channel
// answers, server errors and refresh refusals to the facade's codes.

#include <gtest/gtest.h>

#include "LoginSupport.hpp"
#include "engine/Log.hpp"
#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/Utils/ReflectionUtils.hpp"
#include "sdk/login/Model/AccountLoginModel.hpp"

namespace {

using Zel::AuthV3CallbackCode;
using Zel::SDKAuth;
using Zel::SDKAuthImplement;
using Zel::Login::Platform;
using Zel::Login::ResultCode;
using ZelTest::AuthAnswers;
using ZelTest::FakeAdapter;
using C = AuthV3CallbackCode;

struct LoginChannel : testing::Test {
    ZelTest::LoginScope login;
    SDKAuthImplement& impl = SDKAuthImplement::Instance();
};

// An adapter that keeps the base's empty operations.
struct SilentAdapter : Zel::Login::Proxy {
    explicit SilentAdapter(Platform p) : Proxy(p) { registered = Register(this); }
    bool registered = false;
    using Proxy::SafeGetString;
};

TEST_F(LoginChannel, RegistryAndDispatcher) {
    for (Platform platform : {Platform::VK, Platform::Twitter, Platform::Apple}) login.Vacate(platform);
    static SilentAdapter vk(Platform::VK);
    EXPECT_TRUE(vk.registered);
    SilentAdapter second(Platform::VK);
    EXPECT_FALSE(second.registered) << "a platform is registered once";
    EXPECT_EQ(Zel::Login::Proxy::P(Platform::VK), &vk);
    EXPECT_EQ(Zel::Login::Proxy::P(Platform::Apple), nullptr);
    EXPECT_EQ(vk.Token(), "");
    EXPECT_EQ(vk.UserId(), "");
    EXPECT_EQ(Zel::SDKLogin::Email(), "");
    EXPECT_FALSE(Zel::SDKLogin::AppLinkUrl()) << "the app link is none, not empty, before any sign-in";

    Zel::ObjectMap dict;
    dict.InsertOrAssign("none", Zel::Object());
    dict.InsertOrAssign("n", Zel::Object(42));
    EXPECT_EQ(SilentAdapter::SafeGetString(&dict, "none"), "");
    EXPECT_EQ(SilentAdapter::SafeGetString(&dict, "missing"), "");
    EXPECT_EQ(SilentAdapter::SafeGetString(&dict, "n"), "42");
    EXPECT_EQ(SilentAdapter::SafeGetString(nullptr, "n"), "");

    // No adapter: Error with the fixed text before the call returns.
    std::vector<std::pair<ResultCode, std::string>> got;
    auto into = [&](ResultCode code, const std::string& msg, const std::any&) {
        got.emplace_back(code, msg);
    };
    Zel::SDKLogin::Login(Platform::Twitter, into, false, "");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, ResultCode::Error);
    EXPECT_EQ(got[0].second, "SDKLogin third sdk platform:Twitter Login error:method does not exist");
    Zel::SDKLogin::RefreshAccessToken(Platform::Apple, into, false);
    EXPECT_EQ(got.back().second,
              "SDKLogin third sdk platform:Apple RefreshAccessToken error:method does not exist");

    // An adapter keeping the base operation never answers.
    got.clear();
    Zel::SDKLogin::RefreshAccessToken(Platform::VK, into, false);
    EXPECT_TRUE(got.empty());

    // A scripted adapter's answer passes unchanged; Init always runs without debug mode.
    FakeAdapter& line = FakeAdapter::For(Platform::Line);
    line.scripts["Init"] = {{ResultCode::Cancel, "no", std::string("d")}};
    std::string data;
    Zel::SDKLogin::Init(
        Platform::Line,
        [&](ResultCode code, const std::string& msg, const std::any& d) {
            got.emplace_back(code, msg);
            data = Zel::DataText(d);
        },
        "a0", "a1");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, ResultCode::Cancel);
    EXPECT_EQ(data, "d");
    EXPECT_EQ(line.lastArg0, "a0");
}

TEST(LoginModel, AccountAnswerMembers) {
    auto model = Zel::Model::AccountLoginModel::FromJson(
        R"({"jwt":"j","account_id":77,"account_id_str":"77","expire_at":1700000000,"acc_create_at":"12",)"
        R"("allowed_scopes":["auth","pay"],"is_bind_phone_number":true,"ext_info":null,"unknown":1})");
    EXPECT_EQ(model.Jwt, "j");
    EXPECT_EQ(model.AccountId, 77);
    EXPECT_EQ(model.ExpireAt, 1700000000);
    EXPECT_EQ(model.AccCreateAt, 12);
    EXPECT_EQ(model.AllowedScopes, (std::vector<std::string>{"auth", "pay"}));
    EXPECT_TRUE(model.IsBindPhoneNumber);
    EXPECT_EQ(model.ExtInfo, "");
    EXPECT_FALSE(model.AntiAddictionInfo) << "no play-time object, no record";

    model = Zel::Model::AccountLoginModel::FromJson(
        R"({"anti_addiction_info":{"status":0,"is_adult":false,"play_left_seconds":3600,"is_play_allow_time":true}})");
    ASSERT_TRUE(model.AntiAddictionInfo);
    EXPECT_EQ(model.AntiAddictionInfo->PlayLeftSeconds, 3600);
    EXPECT_TRUE(model.AntiAddictionInfo->IsPlayAllowTime);

    for (const char* bad : {"[1]", "not json", R"({"account_id":"x"})", R"({"allowed_scopes":"auth"})",
                            R"({"anti_addiction_info":5})"})
        EXPECT_ANY_THROW(Zel::Model::AccountLoginModel::FromJson(bad)) << bad;
}

// The 200 ms window per platform, shared by a plain login and a switch of that platform;
// refused calls do not move it.
TEST_F(LoginChannel, InitAndLoginThrottle) {
    ZelTest::ManualClock clock(Engine::DateTime::UtcNow());
    auto param = [](Platform p) {
        auto result = std::make_shared<Zel::SDKAuthInitparameter>();
        result->Platform = p;
        return result;
    };
    struct Step {
        double atMs;
        bool switchAccount;
        Platform platform;
        bool accepted;
    };
    // An accepted call goes on (to "None init?" or, once the SDK is up, to the adapter's
    // refusal); a refused one answers at once that a request is in progress.
    FakeAdapter::For(Platform::Android).scripts["Init"] = {{ResultCode::Error, "init refused"}};
    FakeAdapter::For(Platform::Facebook).scripts["Init"] = {{ResultCode::Error, "init refused"}};
    const std::string busy = "current api request is in progress";
    const Step steps[] = {{0, false, Platform::Android, true},    {150, false, Platform::Android, false},
                          {200, false, Platform::Android, false}, {250, false, Platform::Android, true},
                          {350, true, Platform::Android, false},  {350, true, Platform::Facebook, true}};
    double at = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.atMs);
        clock.AdvanceMs(step.atMs - at);
        at = step.atMs;
        AuthAnswers got;
        if (step.switchAccount)
            SDKAuth::SwitchAccountV3(param(step.platform), got.Callback(), true);
        else
            SDKAuth::InitAndLoginV3(param(step.platform), got.Callback(), true);
        ASSERT_EQ(got.all.size(), 1u);
        EXPECT_EQ(got.Last().code, C::AUTH_UNKNOWN_ERROR);
        if (step.accepted)
            EXPECT_NE(got.Last().message, busy);
        else
            EXPECT_EQ(got.Last().message, busy);
    }
    EXPECT_TRUE(SDKAuth::IsSwitchAccount());
}

TEST_F(LoginChannel, AndroidParameterTurnsIntoPhoneOrAnonymous) {
    struct Case {
        const char* type;
        Platform expected;
    };
    for (const Case& c : {Case{"Phone", Platform::Phone}, Case{"Anonymous", Platform::Anonymous},
                          Case{"Email", Platform::Android}}) {
        SCOPED_TRACE(c.type);
        Zel::Utils::GlobalUtil::ClearApiInvokedTimesForTests();
        auto param = std::make_shared<Zel::SDKAuthInitparameter>();
        param->Platform = Platform::Android;
        Zel::ObjectMap args;
        args.InsertOrAssign("login_type", Zel::Object(c.type));
        args.InsertOrAssign("phone_number", Zel::Object("13800000000"));
        args.InsertOrAssign("account", Zel::Object("acc"));
        param->Args = args;
        AuthAnswers got;
        SDKAuth::InitAndLoginV3(param, got.Callback(), true);
        EXPECT_EQ(param->Platform, c.expected);
        if (c.expected == Platform::Phone) {
            EXPECT_EQ(param->Phone, "13800000000");
            EXPECT_EQ(param->Code, "") << "a missing key gives the empty text";
        }
        if (c.expected == Platform::Anonymous) {
            EXPECT_EQ(param->Account, "acc");
        }
    }
}

// Channel answers of the full sign-in that end it before any authorisation.
TEST_F(LoginChannel, ChannelFailuresOfTheSignIn) {
    struct Case {
        Platform platform;
        ResultCode code;
        const char* msg;
        const char* data;
        int expected;
    };
    const Case cases[] = {
        {Platform::Facebook, ResultCode::Cancel, "bye", "", 5},
        {Platform::Facebook, ResultCode::Error, "user canceled", "", 5},
        {Platform::Facebook, ResultCode::Error, "User canceled", "", 8},
        {Platform::Facebook, ResultCode::Error, "x", R"({"error_code":5006})", 5006},
        {Platform::Facebook, ResultCode::Error, "x", R"({"error_code":"5005"})", 5005},
        {Platform::Line, ResultCode::Error, "x", R"({"error_code":4000})", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(Zel::Login::PlatformName(c.platform)) + " " + c.msg + " " + c.data);
        FakeAdapter& fake = FakeAdapter::For(c.platform);
        fake.Reset();
        fake.scripts["Login"] = {{c.code, c.msg, std::string(c.data)}};
        AuthAnswers got;
        impl.LoginV3(c.platform, got.Callback(), std::any(), true);
        ASSERT_EQ(got.all.size(), 1u);
        EXPECT_EQ(got.Code(), c.expected);
        EXPECT_EQ(got.Last().message, c.msg);
        EXPECT_EQ(got.Last().data, c.data);
    }
}

// The server error of a failed authorisation, read from the facade's account record.
TEST_F(LoginChannel, ServerErrorMapping) {
    struct Case {
        std::optional<int> error;
        Platform platform;
        int expected;
        bool signsOut;
    };
    const Case cases[] = {
        {5006, Platform::Phone, 109, true},         {6014, Platform::Email, 110, true},
        {5005, Platform::OneClickLogin, 113, true}, {9011, Platform::Line, 9011, false},
        {9006, Platform::Phone, 9006, false},       {4000, Platform::VK, 1, true},
        {4000, Platform::GooglePlusV3, 1, true},    {4000, Platform::Line, 1, false},
        {5006, Platform::Line, 1, false},           {std::nullopt, Platform::Phone, 1, false},
    };
    FakeAdapter& witness = FakeAdapter::For(Platform::Line);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.error.value_or(-1)) + " " + Zel::Login::PlatformName(c.platform));
        witness.Reset();
        if (c.error)
            SDKAuth::SetAuthAccountInfo("{\"error_code\":" + std::to_string(*c.error) +
                                        ",\"error_msg\":\"e\"}");
        else
            SDKAuth::SetAuthResultInfo(nullptr);
        AuthAnswers got;
        impl.RespondsLoginError(c.platform, "m", "d", got.Callback());
        ASSERT_EQ(got.all.size(), 1u) << "exactly one answer";
        EXPECT_EQ(got.Code(), c.expected);
        EXPECT_EQ(got.Last().message, "m");
        EXPECT_EQ(witness.Count("Logout"), c.signsOut ? 1 : 0);
    }
}

// Refusals of the refresh-token authorisation lead to the channel's silent refresh.
TEST_F(LoginChannel, RefreshRefusalsGoToTheChannel) {
    auto& manager = Zel::V3SDKManager::Instance();
    struct Case {
        const char* what;
        std::function<void()> arrange;
        Platform platform;
        const char* refusal;
    };
    const Case cases[] = {
        {"no refresh token", [] {}, Platform::Facebook, "RefreshToken is null"},
        {"switched off",
         [&] {
             manager.SetRefreshToken("r-1");
             manager.SetLastLoginPalform("Facebook");
             Zel::SDKAuthParameterTool::SetValueWhenFirstLoad("disable_zel_refresh_token", "TRUE");
         },
         Platform::Facebook, "Not need ZelRefreshToken,zelcfg's key `disable_zel_refresh_token` is true"},
        {"another platform",
         [&] {
             manager.SetRefreshToken("r-1");
             manager.SetLastLoginPalform("Facebook");
         },
         Platform::GooglePlusV3,
         "Auth ZelRefreshToken failed, last login platform not same with current platform GooglePlusV3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZelTest::LoginScope::Reset();
        c.arrange();
        std::optional<std::string> refusal;
        impl.ZelRefreshToken(c.platform, [&](bool ok, const std::string& message, const std::any&) {
            EXPECT_FALSE(ok);
            refusal = message;
        });
        EXPECT_EQ(refusal, c.refusal);
        FakeAdapter& fake = FakeAdapter::For(c.platform);
        fake.Reset();
        fake.scripts["RefreshAccessToken"] = {{ResultCode::Error, "user canceled"},
                                              {ResultCode::Error, "gone"}};
        AuthAnswers got;
        impl.RefreshTokenV3(c.platform, got.Callback(), std::any());
        impl.RefreshTokenV3(c.platform, got.Callback(), std::any());
        ASSERT_EQ(got.all.size(), 2u);
        EXPECT_EQ(got.all[0].code, C::AUTH_USER_CANCEL);
        EXPECT_EQ(got.all[1].code, C::AUTH_THIRD_CHANNEL_LOGIN_ERROR);
        EXPECT_EQ(fake.Count("RefreshAccessToken"), 2);
    }

    // During an account switch nothing is asked at all.
    auto param = std::make_shared<Zel::SDKAuthInitparameter>();
    param->Platform = Platform::Line;
    SDKAuth::SwitchAccountV3(param, {}, false);
    FakeAdapter& line = FakeAdapter::For(Platform::Line);
    line.Reset();
    AuthAnswers got;
    impl.RefreshTokenV3(Platform::Line, got.Callback(), std::any());
    ASSERT_EQ(got.all.size(), 1u);
    EXPECT_EQ(got.Code(), 1);
    EXPECT_EQ(got.Last().message, "Not need RefreshAccessToken when SwitchAccount");
    EXPECT_TRUE(line.calls.empty());
}

TEST_F(LoginChannel, BanStateAndErrorCodeMatch) {
    struct Case {
        const char* json;
        int64_t expected;
    };
    for (const Case& c :
         {Case{R"({"forbid_type":"0","forbid_until":1900000000})", 1900000000},
          Case{R"({"forbid_type":"1","forbid_until":5})", -1},
          Case{R"({"forbid_type":"2","forbid_until":5})", 0}, Case{R"({"forbid_type":"1"})", 0}}) {
        SDKAuth::SetAuthAccountInfo(std::string(c.json));
        EXPECT_EQ(SDKAuth::GetCurrentAccountBannedTime(), c.expected) << c.json;
    }
    SDKAuth::SetAuthResultInfo(nullptr);
    EXPECT_EQ(SDKAuth::GetCurrentAccountBannedTime(), 0);

    EXPECT_TRUE(
        SDKAuthImplement::IsErrorCodeMatched(R"({"error_code":5006})", {C::AUTH_PHONE_LOGIN_CODE_NOT_MATCH}));
    EXPECT_TRUE(SDKAuthImplement::IsErrorCodeMatched(R"({"error_code":"5006"})",
                                                     {C::AUTH_PHONE_LOGIN_CODE_NOT_MATCH}));
    EXPECT_FALSE(SDKAuthImplement::IsErrorCodeMatched(R"({"error_code":"5005"})",
                                                      {C::AUTH_PHONE_LOGIN_CODE_NOT_MATCH}));
    EXPECT_FALSE(SDKAuthImplement::IsErrorCodeMatched(R"({"error_code":5006})", {}));
    EXPECT_FALSE(SDKAuthImplement::IsErrorCodeMatched("[5006]", {C::AUTH_PHONE_LOGIN_CODE_NOT_MATCH}));
}

TEST_F(LoginChannel, InitStoresTheParameterAndTheExtension) {
    FakeAdapter& android = FakeAdapter::For(Platform::Android);
    FakeAdapter& facebook = FakeAdapter::For(Platform::Facebook);
    FakeAdapter& line = FakeAdapter::For(Platform::Line);
    android.scripts["Init"] = {{ResultCode::OK, "ready"}};
    facebook.scripts["Init"] = {{ResultCode::Error, "no"}};
    line.scripts["Init"] = {{ResultCode::OK, ""}};

    auto androidParam = std::make_shared<Zel::SDKAuthInitparameter>();
    androidParam->Platform = Platform::Android;
    androidParam->Udid = "u-1";
    Zel::ObjectMap args;
    args.InsertOrAssign("k", Zel::Object("v"));
    androidParam->Args = args;
    AuthAnswers got;
    impl.InitV3(androidParam, got.Callback());
    ASSERT_EQ(got.all.size(), 1u);
    EXPECT_EQ(got.Code(), 0);
    EXPECT_EQ(got.Last().message, "ready");
    EXPECT_EQ(Zel::DataText(impl.Extension), R"({"k":"v"})");
    EXPECT_EQ(impl.CurrentPlatform, Platform::Android);
    EXPECT_TRUE(androidParam->InitSuccess);
    EXPECT_EQ(impl.GetSDKAuthInitialedParameter(Platform::Unknown), androidParam);
    EXPECT_EQ(impl.GetPlatformInitParameter(Platform::Unknown), nullptr);

    auto fb = std::make_shared<Zel::SDKAuthInitparameter>();
    fb->Platform = Platform::Facebook;
    fb->Permissions = "email";
    impl.InitV3(fb, got.Callback());
    EXPECT_EQ(got.Code(), 1) << "an adapter failure is an unknown error";
    EXPECT_EQ(Zel::DataText(impl.Extension), "email");
    EXPECT_EQ(impl.GetPlatformInitParameter(Platform::Facebook), fb) << "kept even when the init failed";
    EXPECT_EQ(impl.CurrentPlatform, Platform::Android);

    auto lineParam = std::make_shared<Zel::SDKAuthInitparameter>();
    lineParam->Platform = Platform::Line;
    impl.InitV3(lineParam, got.Callback());
    EXPECT_EQ(Zel::DataText(impl.Extension), "");

    // A phone login with neither a number nor a saved password stops before the adapter.
    auto phone = std::make_shared<Zel::SDKAuthInitparameter>();
    phone->Platform = Platform::Phone;
    FakeAdapter& phoneAdapter = FakeAdapter::For(Platform::Phone);
    phoneAdapter.Reset();
    impl.InitV3(phone, got.Callback());
    EXPECT_EQ(got.Code(), 111);
    EXPECT_EQ(got.Last().message, "Init Platform:Phone.phone is empty and none saved phone");
    EXPECT_TRUE(phoneAdapter.calls.empty());

    // The facade's own InitV3 checks its arguments first.
    SDKAuth::InitV3(Platform::Anonymous, got.Callback(), "", "", std::any(), "", "pw", "");
    EXPECT_EQ(got.Last().message, "Missing parameter : udid");
    SDKAuth::InitV3(Platform::Anonymous, got.Callback(), "", "", std::any(), "", "pw", "udid");
    EXPECT_EQ(got.Code(), 2);
    EXPECT_EQ(got.Last().message, "Missing parameter : user");
}

// The WeChat adapter is reached by name: an answer that is no flag is logged and read as
// false, as a failed call is.
TEST_F(LoginChannel, WechatInstalledByTheLateBoundCall) {
    static std::any answer;
    Zel::Utils::ReflectionUtils::Instance().RegisterMethod(
        "Zel.WechatLoginProxy", "IsWechatAppInstalled",
        [](void*, const std::vector<std::any>&) { return answer; });
    login.Vacate(Platform::OpenWeixin);
    answer = true;
    EXPECT_FALSE(impl.IsWechatAppInstalled()) << "no WeChat adapter registered";
    FakeAdapter::For(Platform::OpenWeixin);
    EXPECT_TRUE(impl.IsWechatAppInstalled());
    Engine::LogCapture console;
    answer = std::string("yes");
    EXPECT_FALSE(impl.IsWechatAppInstalled());
    EXPECT_TRUE(console.Contains("Exception check IsWechatAppInstalled.e="));
    answer = std::any();
    EXPECT_FALSE(impl.IsWechatAppInstalled()) << "no result";
}

}  // namespace
