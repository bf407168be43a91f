// Phone and mailbox sign-ins: the code check at the local back end, the credential kept in
// the protected store, its reuse after a restart, the log-out, and the adapters' own
// refusals.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "../../BackendPeer.hpp"
#include "../LoginSupport.hpp"
#include "apps/backend/BackendFixture.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "engine/Loop.hpp"
#include "engine/Prefs.hpp"
#include "engine/ProtectedStorage.hpp"
#include "sdk/core/Http/ZelHttpManager.hpp"
#include "sdk/core/Manager/SDKGateway.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/login/Channels/MailboxLoginProxy.hpp"
#include "sdk/login/Channels/PhoneLoginProxy.hpp"
#include "sdk/login/LoginSupport.hpp"

namespace {

using Zel::MailboxLoginProxy;
using Zel::PhoneLoginProxy;
using Zel::SDKAuth;
using Zel::Login::Platform;
using Zel::Login::ResultCode;
using ZelTest::AuthAnswers;
using C = Zel::AuthV3CallbackCode;

struct Answer {
    ResultCode code;
    std::string msg, data;
};

// What differs between the two channels, for the flows they share.
struct Channel {
    Platform platform;
    const char* outboxChannel;  // "sms" or "email"
    const char* to;
    const char* verifyPath;
    const char* passwordMember;
    const char* userKey;
    const char* secretKey;
    int refusedWithoutKept;
    const char* refusedText;
    Zel::Login::Proxy& (*adapter)();
    bool (*saved)();
    void (*requestCode)(const std::string&, SDKAuth::AuthCallBack);
    void (*fill)(Zel::SDKAuthInitparameter&, std::optional<std::string> to, std::optional<std::string> code);
};

const Channel kPhone{
    Platform::Phone,
    "sms",
    "13912345678",
    "/sms/verify/verification/code",
    "phone_password",
    PhoneLoginProxy::PREFS_LAST_Phone_Number,
    PhoneLoginProxy::PREFS_LAST_Phone_Password,
    111,
    "Init Platform:Phone.phone is empty and none saved phone",
    []() -> Zel::Login::Proxy& { return *PhoneLoginProxy::Inst(); },
    &PhoneLoginProxy::CheckPassWordIsSaved,
    &SDKAuth::RequestPhoneCode,
    [](Zel::SDKAuthInitparameter& p, std::optional<std::string> to, std::optional<std::string> code) {
        p.Phone = std::move(to);
        p.Code = std::move(code);
    },
};

const Channel kMailbox{
    Platform::Email,
    "email",
    "player.one+test@example.org",
    "/email/verify/verification/code",
    "email_password",
    MailboxLoginProxy::PREFS_LAST_Mailbox_Address,
    MailboxLoginProxy::PREFS_LAST_Mailbox_PASSWORD,
    112,
    "Init Platform:Email.mail is empty and none saved mail",
    []() -> Zel::Login::Proxy& { return *MailboxLoginProxy::Inst(); },
    &MailboxLoginProxy::IsMailboxPasswordSaved,
    &SDKAuth::GetMailboxCode,
    [](Zel::SDKAuthInitparameter& p, std::optional<std::string> to, std::optional<std::string> code) {
        p.MailAddress = std::move(to);
        p.Code = std::move(code);
    },
};

struct CodeLogin : testing::Test {
    void SetUp() override {
        PhoneLoginProxy::BootstrapInit();
        MailboxLoginProxy::BootstrapInit();
        login.Hold(PhoneLoginProxy::Inst());
        login.Hold(MailboxLoginProxy::Inst());
        if (QvnTest::BackendProcess::Binary().empty()) GTEST_SKIP() << "qvn-backend not built";
        ASSERT_TRUE(ZelTest::StartBackend(backend, login.scope.Root() / "backend"));
        ZelTest::ResetSdkNetwork(backend, 5);
        Zel::SDKGateway::ResetForTests();
        Zel::Utils::CommonUtil::Instance().ResetLogHeartBeatForTests();
        Zel::SDKAppInfo info;
        info.GameId = "demo";
        info.GameVersion = "1.0";
        info.ClientKey = "demo-client-key";
        ASSERT_TRUE(ZelTest::StartSdk(loop, backend, info));
        Zel::UploadLogUtil::Instance().IsEnableBatchLog = true;
    }
    void TearDown() override {
        ZelTest::LoginScope::Reset();
        Zel::Utils::CommonUtil::Instance().ResetLogHeartBeatForTests();
        Engine::JavaBridge::Clear();
        Zel::Network::Http::ZelHttpManager::ResetForTests();
    }
    std::shared_ptr<Zel::SDKAuthInitparameter> Param(const Channel& channel, std::optional<std::string> to,
                                                     std::optional<std::string> code) {
        auto param = std::make_shared<Zel::SDKAuthInitparameter>();
        param->Platform = channel.platform;
        param->Udid = "udid-code";
        channel.fill(*param, std::move(to), std::move(code));
        return param;
    }
    // Stores the record for the platform as the facade would, without running the adapter.
    std::shared_ptr<Zel::SDKAuthInitparameter> Stored(const Channel& channel, std::optional<std::string> to,
                                                      std::optional<std::string> code, bool initSuccess) {
        auto param = Param(channel, std::move(to), std::move(code));
        param->InitSuccess = initSuccess;
        auto& impl = Zel::SDKAuthImplement::Instance();
        if (!impl.mInitializeed) impl.mInitializeed.emplace();
        (*impl.mInitializeed)[channel.platform] = param;
        return param;
    }
    // An account token for the code routes, as a guest sign-in would leave it.
    void HoldAccountToken() {
        const nlohmann::json account =
            backend.Admin("POST", "/admin/accounts", {{"game", "demo"}, {"user", "anonymous:code-device"}})
                .Json();
        ASSERT_TRUE(account.contains("jwt")) << account.dump();
        auto auth = Zel::V3SDKManager::Instance().AuthResultInfo();
        auth->jwt = account["jwt"];
        auth->account_id_str = std::to_string(account["account_id"].get<int64_t>());
    }
    std::string SentCode(const Channel& channel) {
        const auto outbox = backend.Admin("GET", "/admin/outbox").Json();
        std::string sent;
        for (const auto& m : outbox["messages"])
            if (m["channel"] == channel.outboxChannel && m["to"] == channel.to) sent = m["code"];
        return sent;
    }
    void Wait(const AuthAnswers& got, size_t count) {
        ASSERT_TRUE(loop.RunUntil([&] { return got.all.size() >= count; }, 20)) << "no answer";
        loop.Run(3);
        EXPECT_EQ(got.all.size(), count) << "one answer per call";
    }
    Zel::SDKLogin::LoginCallBack Into() {
        return [this](ResultCode code, const std::string& msg, const std::any& data) {
            answers.push_back({code, msg, Zel::DataText(data)});
        };
    }
    void NextCall() { Zel::Utils::GlobalUtil::ClearApiInvokedTimesForTests(); }
    // The SDK's state of a new process; preferences and the protected store stay.
    void Restart() {
        ZelTest::LoginScope::Reset();
        Zel::Http2::ResetThrottleForTests();
    }

    void SignInWithACode(const Channel& channel);

    ZelTest::LoginScope login;
    QvnTest::BackendProcess backend;
    Engine::Loop loop;
    std::vector<Answer> answers;
};

void CodeLogin::SignInWithACode(const Channel& channel) {
    // Nothing kept: an init without the number or address is refused before the adapter.
    EXPECT_FALSE(channel.platform == Platform::Phone ? SDKAuth::CheckLocalPhoneData()
                                                     : SDKAuth::CheckLocalMailboxData());
    AuthAnswers refused;
    SDKAuth::InitV3(Param(channel, "", "123456"), refused.Callback());
    ASSERT_TRUE(refused.Has()) << "answered at once";
    EXPECT_EQ(refused.Code(), channel.refusedWithoutKept);
    EXPECT_EQ(refused.Last().message, channel.refusedText);

    HoldAccountToken();
    AuthAnswers codes;
    channel.requestCode(channel.to, codes.Callback());
    Wait(codes, 1);
    ASSERT_EQ(codes.Code(), 0) << codes.Last().message;
    const std::string code = SentCode(channel);
    ASSERT_EQ(code.size(), 6u);

    // A wrong code: the service's refusal reaches the game, nothing is kept.
    AuthAnswers wrong;
    SDKAuth::InitAndLoginV3(Param(channel, channel.to, code == "000000" ? "111111" : "000000"),
                            wrong.Callback(), false);
    Wait(wrong, 1);
    EXPECT_NE(wrong.Code(), 0);
    EXPECT_NE(wrong.Last().data.find("5006"), std::string::npos) << wrong.Last().data;
    EXPECT_FALSE(channel.saved());
    EXPECT_TRUE(backend.RequestLog("/authorize").empty()) << "no authorisation without a verified code";

    // The right code: the service's password becomes the kept credential, and the account
    // is authorised as "<platform>:<number or address>" with it.
    NextCall();
    AuthAnswers got;
    SDKAuth::InitAndLoginV3(Param(channel, channel.to, code), got.Callback(), false);
    Wait(got, 1);
    ASSERT_EQ(got.Code(), 0) << got.Last().message;
    auto verify = backend.RequestLog(channel.verifyPath);
    ASSERT_EQ(verify.size(), 2u);
    const std::string user =
        Zel::LoginSupport::Lower(Zel::Login::PlatformName(channel.platform)) + ":" + channel.to;
    auto authorize = backend.RequestLog("/authorize");
    ASSERT_EQ(authorize.size(), 1u);
    EXPECT_EQ(authorize[0]["status"], 200);
    ASSERT_TRUE(SDKAuth::AuthResultInfo());
    EXPECT_EQ(SDKAuth::AuthResultInfo()->account_name, user);

    EXPECT_TRUE(channel.saved());
    EXPECT_EQ(Engine::Prefs::GetString(channel.userKey), channel.to);
    EXPECT_EQ(Engine::Prefs::GetString(channel.secretKey), "") << "no credential in the clear";
    const auto kept = Engine::ProtectedStorage::Get(channel.secretKey);
    ASSERT_TRUE(kept);
    const nlohmann::json credential = nlohmann::json::parse(*kept);
    ASSERT_TRUE(credential.is_object() && credential.size() == 1 && credential["password"].is_string())
        << *kept;
    const std::string password = credential["password"];
    EXPECT_EQ(channel.adapter().Token(), *kept);
    EXPECT_EQ(channel.adapter().UserId(), channel.to);
    // Neither the code nor the password reaches a log line or a batch record.
    std::string logged = ZelTest::LoginScope::AllBatchText();
    for (const auto& entry : login.console.Entries()) logged += entry.message + "\n";
    ASSERT_NE(logged.find("Login"), std::string::npos) << "the capture sees the sign-in's lines";
    EXPECT_EQ(logged.find(password), std::string::npos);
    EXPECT_EQ(logged.find("\"" + code + "\""), std::string::npos);
    EXPECT_EQ(logged.find("=" + code), std::string::npos);

    // A new process: an init without number or code runs on the kept credential, and the
    // silent sign-in authorises with it without a new code.
    Restart();
    EXPECT_TRUE(channel.platform == Platform::Phone ? SDKAuth::CheckLocalPhoneData()
                                                    : SDKAuth::CheckLocalMailboxData());
    AuthAnswers again;
    SDKAuth::InitAndLoginV3(Param(channel, "", ""), again.Callback(), false);
    Wait(again, 1);
    ASSERT_EQ(again.Code(), 0) << again.Last().message;
    EXPECT_EQ(backend.RequestLog(channel.verifyPath).size(), 2u) << "no new code check";
    // (The silent path authorises, finds no character and falls back to the sign-in, which
    // reuses the credential too.)
    auto later = backend.RequestLog("/authorize");
    ASSERT_GE(later.size(), 2u);
    for (size_t i = 1; i < later.size(); ++i) {
        EXPECT_EQ(later[i]["status"], 200);
        for (const auto& f : later[i]["fields"]) {
            if (f["name"] == "user") {
                EXPECT_EQ(f["value"], user);
            }
        }
    }
    EXPECT_EQ(SDKAuth::AuthResultInfo()->account_name, user);

    // A refused code keeps the credential in hand and in the store (a new process, so that
    // no refresh token answers first).
    Restart();
    HoldAccountToken();
    AuthAnswers refusedAgain;
    SDKAuth::InitAndLoginV3(Param(channel, channel.to, code == "000000" ? "111111" : "000000"),
                            refusedAgain.Callback(), false);
    Wait(refusedAgain, 1);
    EXPECT_NE(refusedAgain.Code(), 0);
    EXPECT_EQ(backend.RequestLog(channel.verifyPath).size(), 3u);
    EXPECT_TRUE(channel.saved());
    EXPECT_EQ(Engine::ProtectedStorage::Get(channel.secretKey), kept);
    EXPECT_EQ(channel.adapter().Token(), *kept);

    // The log-out forgets the credential.
    AuthAnswers out;
    SDKAuth::LogOutV3(out.Callback());
    loop.Run(3);
    EXPECT_FALSE(channel.saved());
    EXPECT_EQ(Engine::Prefs::GetString(channel.userKey, "?"), "") << "the key holds empty text";
    answers.clear();
    Stored(channel, "", "", true);
    channel.adapter().RefreshAccessToken(Into(), false);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].code, ResultCode::Error);
    EXPECT_EQ(answers[0].msg, channel.platform == Platform::Phone ? "Not Exit Local Phone Login Data"
                                                                  : "Not Exit Local Mailbox Login Data");
}

TEST_F(CodeLogin, PhoneSignInKeepsTheCredentialUntilTheLogOut) { SignInWithACode(kPhone); }
TEST_F(CodeLogin, MailboxSignInKeepsTheCredentialUntilTheLogOut) { SignInWithACode(kMailbox); }

// The adapters' own answers before any request, with and without a kept credential.
TEST_F(CodeLogin, InitAndLoginRefusalsOfThePhoneAdapter) {
    PhoneLoginProxy& phone = *PhoneLoginProxy::Inst();
    struct Case {
        const char* what;
        bool kept;
        std::optional<std::string> number, code;
        ResultCode expected;
        const char* msg;
    };
    const Case cases[] = {
        {"no number", false, "", "123456", ResultCode::Error, "Phone Login init, phone is empty."},
        {"absent number", false, std::nullopt, "123456", ResultCode::Error,
         "Phone Login init, phone is empty."},
        {"no code", false, "139", "", ResultCode::Error, "Phone Login init, code is empty."},
        {"blanks are not empty", false, " ", " ", ResultCode::OK, "Success"},
        {"a returning player", true, "", "", ResultCode::OK, "Success"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        answers.clear();
        if (c.kept)
            phone.SavePhoneAndPassWord("13900000000", "kept-secret");
        else
            phone.Logout(nullptr);
        Stored(kPhone, c.number, c.code, false);
        phone.Init(Into(), "", "", false);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].code, c.expected);
        EXPECT_EQ(answers[0].msg, c.msg);
    }
    // The record is missing altogether.
    Zel::SDKAuthImplement::Instance().mInitializeed->erase(Platform::Phone);
    answers.clear();
    phone.Init(Into(), "", "", false);
    phone.Login(Into(), false, "");
    phone.RefreshAccessToken(Into(), false);
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0].msg, "Phone Login init, config is empty.");
    EXPECT_EQ(answers[1].msg, "Phone login, config is empty.");
    EXPECT_EQ(answers[2].msg, "Phone Login refresh token, config is empty.");

    // Kept credential and an empty record: the login reuses it at once; with a number and
    // a code it must verify, which an uninitialised record refuses.
    answers.clear();
    phone.SavePhoneAndPassWord("13900000000", "kept-secret");
    Stored(kPhone, "", "", false);
    phone.Login(Into(), false, "");
    Stored(kPhone, "13900000000", "123456", false);
    phone.Login(Into(), false, "");
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].code, ResultCode::OK);
    EXPECT_EQ(answers[1].msg, "Phone login,not initialed?");
    EXPECT_TRUE(backend.RequestLog("/sms/verify/verification/code").empty()) << "nothing sent";

    // The refresh refuses a record with both, loads the kept one with a number alone, and
    // only then has a profile to give.
    answers.clear();
    std::shared_ptr<Zel::SDKAuthChannelUserInfo> profile;
    auto profileInto = [&](ResultCode, const std::string&, const std::any& data) {
        profile = std::any_cast<std::shared_ptr<Zel::SDKAuthChannelUserInfo>>(data);
    };
    phone.RefreshAccessToken(Into(), false);
    phone.GetUserInfoWithThirdChannel(profileInto, {});
    EXPECT_FALSE(profile);
    Stored(kPhone, "13900000000", "", false);
    phone.RefreshAccessToken(Into(), false);
    phone.GetUserInfoWithThirdChannel(profileInto, {});
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].msg, "Phone Login refresh token,phone and code param is already set.");
    EXPECT_EQ(answers[1].code, ResultCode::OK);
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->UserId, "13900000000");
    EXPECT_EQ(profile->Token, R"({"password":"kept-secret"})");
    EXPECT_EQ(PhoneLoginProxy::GetLastPhoneNumberSaved("none"), "13900000000");
}

TEST_F(CodeLogin, InitLoginAndRefreshRefusalsOfTheMailboxAdapter) {
    MailboxLoginProxy& mail = *MailboxLoginProxy::Inst();
    struct Case {
        const char* what;
        bool kept;
        std::optional<std::string> address, code;
        ResultCode expected;
        const char* msg;
    };
    const Case cases[] = {
        {"blank address", false, "  ", "123456", ResultCode::Error,
         "Mailbox Login init, mail address is empty."},
        {"no dot after the at sign", false, "a@b", "123456", ResultCode::Error,
         "Mailbox Login init, mail address is inValid."},
        {"blank code", false, "a+tag@b.org", " ", ResultCode::Error, "Mailbox Login init, code is empty."},
        {"tagged address", false, "a+tag@b.org", "123456", ResultCode::OK, "Success"},
        {"kept: the address is not checked", true, "not an address", "", ResultCode::OK, "Success"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        answers.clear();
        if (c.kept)
            mail.SaveMailboxInfo("kept@example.org", "kept-secret");
        else
            mail.Logout(nullptr);
        Stored(kMailbox, c.address, c.code, false);
        mail.Init(Into(), "", "", false);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].code, c.expected);
        EXPECT_EQ(answers[0].msg, c.msg);
    }

    // A blank save keeps nothing and leaves the credential in hand.
    mail.SaveMailboxInfo("kept@example.org", "kept-secret");
    mail.SaveMailboxInfo(" ", "other");
    mail.SaveMailboxInfo("other@example.org", "");
    EXPECT_EQ(mail.UserId(), "kept@example.org");
    EXPECT_EQ(Engine::Prefs::GetString(kMailbox.userKey), "kept@example.org");
    EXPECT_EQ(Engine::ProtectedStorage::Get(kMailbox.secretKey), R"({"password":"kept-secret"})");

    // An address of blanks counts as none: the login reuses the kept credential, the refresh
    // loads it; any address makes the refresh refuse, with absent data.
    answers.clear();
    Stored(kMailbox, "   ", std::nullopt, false);
    mail.Login(Into(), false, "");
    mail.RefreshAccessToken(Into(), false);
    Stored(kMailbox, "kept@example.org", std::nullopt, false);
    std::any refusalData = std::string("unset");
    mail.RefreshAccessToken(
        [&](ResultCode code, const std::string& msg, const std::any& data) {
            answers.push_back({code, msg, ""});
            refusalData = data;
        },
        false);
    Stored(kMailbox, "kept@example.org", "123456", false);
    mail.Login(Into(), false, "");
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(answers[0].code, ResultCode::OK);
    EXPECT_EQ(answers[1].code, ResultCode::OK);
    EXPECT_EQ(answers[2].msg, "email address has already set, please call normal login");
    EXPECT_FALSE(refusalData.has_value());
    EXPECT_EQ(answers[3].msg, "Mailbox login, init failed.");
    EXPECT_TRUE(backend.RequestLog("/email/verify/verification/code").empty()) << "nothing sent";
}

// A clear credential an older build left under the key still counts, and moves into the
// protected store on the first read.
TEST_F(CodeLogin, ClearCredentialsOfAnOlderBuildMoveToTheProtectedStore) {
    for (const Channel* channel : {&kPhone, &kMailbox}) {
        SCOPED_TRACE(channel->secretKey);
        Engine::ProtectedStorage::Delete(channel->secretKey);
        Engine::Prefs::SetString(channel->userKey, channel->to);
        Engine::Prefs::SetString(channel->secretKey, R"({"password":"old-build"})");
        EXPECT_TRUE(channel->saved());
        EXPECT_EQ(Engine::Prefs::GetString(channel->secretKey), "");
        EXPECT_EQ(Engine::ProtectedStorage::Get(channel->secretKey), R"({"password":"old-build"})");
        answers.clear();
        Stored(*channel, "", "", false);
        channel->adapter().RefreshAccessToken(Into(), false);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].code, ResultCode::OK) << answers[0].msg;
        EXPECT_EQ(channel->adapter().Token(), R"({"password":"old-build"})");
    }
}

TEST(MailAddressCheck, WordRunsAroundTheAtSign) {
    struct Case {
        const char* address;
        bool valid;
    };
    const Case cases[] = {
        {"a@b.co", true},
        {"first.last+tag@mail.example-host.com", true},
        {"a_b@c-d.e", true},
        {"\xE5\x90\x8D\xE5\xAD\x97@\xE4\xBE\x8B\xE5\xAD\x90.\xE4\xB8\xAD\xE5\x9B\xBD", true},  // CJK letters
        {"a@b.c\n", true},
        {"a@b.c-d.e", true},
        {"", false},
        {"   ", false},
        {"a@b", false},
        {"a@b-c", false},
        {"a@.b.c", false},
        {".a@b.c", false},
        {"a..b@c.d", false},
        {"a-@b.c", false},
        {"a@b.c.", false},
        {"a@b..c", false},
        {"a@b+c.d", false},
        {"a@b.c\n\n", false},
        {"a b@c.d", false},
        {"a@b@c.d", false},
        {"@b.c", false},
        {"a@b.c ", false},
        {"a\xFF@b.c", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MailboxLoginProxy::IsMailAddressValid(c.address), c.valid) << "\"" << c.address << "\"";
}

}  // namespace
