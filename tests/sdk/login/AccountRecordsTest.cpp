// The account and character records: parsing of server answers, phone names and the
// diagnostic texts that go to uploaded logs.

#include <gtest/gtest.h>

#include "../SdkTestSupport.hpp"
#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "engine/Log.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/login/AccountInfo.hpp"
#include "sdk/login/AuthAccountInfo.hpp"
#include "sdk/login/CharacterStruct.hpp"
#include "sdk/login/SDKAuthInitparameter.hpp"

namespace {

using Zel::AuthAccountInfo;
using Zel::CharacterStruct;
using Zel::Login::Platform;

struct AccountRecords : testing::Test {
    void SetUp() override { Zel::Utils::LogUtil::SetInternalLogEnable(true); }
    ZelTest::SdkScope scope;
    Engine::LogCapture console;
};

// A record whose every parsed field holds a marker value.
AuthAccountInfo Marked() {
    AuthAccountInfo info;
    info.account_id = 77;
    info.allowed_scopes = Zel::ObjectList{Zel::Object("old")};
    info.expire_at = 88;
    info.forbid_type = "old";
    info.forbid_until = 99;
    info.error_code = 5;
    info.error_msg = "old msg";
    return info;
}

TEST_F(AccountRecords, FullAnswer) {
    AuthAccountInfo info;
    info.SetAuthAccountInfo(
        R"({"jwt":"tok","account_id_str":"42","account_id":"42","account_name":"phone:123","account_email":"a@b",)"
        R"("acc_create_at":1700,"phone_password":null,"allowed_scopes":["auth","pay"],"expire_at":1900000000,)"
        R"("ext_info":"x","forbid_type":"none","forbid_until":"12","error_code":"0","error_msg":"ok",)"
        R"("is_bind_phone_number":"TRUE"})");
    EXPECT_EQ(info.jwt, "tok");
    EXPECT_EQ(info.account_id, 42);
    EXPECT_EQ(info.acc_create_at, "1700");
    EXPECT_EQ(info.phone_password, "");
    ASSERT_TRUE(info.allowed_scopes);
    EXPECT_EQ(info.allowed_scopes->size(), 2u);
    EXPECT_EQ(info.expire_at, 1900000000);
    EXPECT_EQ(info.forbid_type, "none");
    EXPECT_EQ(info.forbid_until, 12);
    EXPECT_EQ(info.error_code, 0);
    EXPECT_EQ(info.error_msg, "ok");
    EXPECT_TRUE(info.IsBindPhone);

    const std::string text = info.ToString();
    EXPECT_EQ(text.find("tok"), std::string::npos) << "the account token stays out of the text";
    EXPECT_NE(text.find("jwt = "), std::string::npos);
    EXPECT_NE(text.find("account_id = 42\n"), std::string::npos);
    EXPECT_NE(text.find("expire_at = 1900000000\n"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
}

TEST_F(AccountRecords, PartialAndFailedAnswers) {
    {
        AuthAccountInfo info = Marked();
        info.SetAuthAccountInfo(R"({"jwt":"t"})");
        EXPECT_EQ(info.error_code, -1) << "a missing error code reads as -1";
        EXPECT_EQ(info.error_msg, "old msg") << "a missing message keeps the old one";
        EXPECT_EQ(info.forbid_type, "");
        EXPECT_EQ(info.forbid_until, 0);
        EXPECT_EQ(info.account_id, 77);
    }
    {
        // A conversion failure ends the parse: only the texts and the flag before it change.
        AuthAccountInfo info = Marked();
        info.SetAuthAccountInfo(
            R"({"jwt":"t","account_name":"n","is_bind_phone_number":true,"account_id":"abc",)"
            R"("expire_at":5,"error_code":"1","error_msg":"new"})");
        EXPECT_EQ(info.jwt, "t");
        EXPECT_EQ(info.account_name, "n");
        EXPECT_TRUE(info.IsBindPhone);
        EXPECT_EQ(info.account_id, 77);
        ASSERT_TRUE(info.allowed_scopes);
        EXPECT_EQ(info.expire_at, 88);
        EXPECT_EQ(info.forbid_until, 99);
        EXPECT_EQ(info.error_code, 5);
        EXPECT_EQ(info.error_msg, "old msg");
        EXPECT_GE(console.Count(Engine::LogType::Error), 1u);
    }
    {
        AuthAccountInfo info = Marked();
        info.SetAuthAccountInfo(R"({"allowed_scopes":{"a":1},"account_id":3.5})");
        EXPECT_FALSE(info.allowed_scopes) << "scopes that are no list read as absent";
        EXPECT_EQ(info.account_id, 4);
    }
    struct Case {
        std::optional<std::string> content;
        const char* line;
    };
    const Case cases[] = {
        {std::nullopt, "Auth content is null while set auth account info."},
        {std::string(""), "Auth content is null while set auth account info."},
        {std::string("[1,2]"), "SetAuth2Info is null"},
        {std::string(R"({"jwt":)"), "Exception set auth account info."},
    };
    for (const auto& c : cases) {
        AuthAccountInfo info = Marked();
        info.jwt = "kept";
        console.Clear();
        info.SetAuthAccountInfo(c.content);
        EXPECT_TRUE(console.Contains(c.line)) << c.content.value_or("(absent)");
        EXPECT_EQ(info.jwt, "kept");
        EXPECT_EQ(info.account_id, 77);
    }
}

TEST_F(AccountRecords, PhoneNumbers) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"phone:13800000000", "13800000000"},
        {"mail:phone:1", std::nullopt},
        {"phone:12phone:34", "1234"},
        {"Phone:1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [name, number] : cases) {
        AuthAccountInfo info;
        info.account_name = name;
        EXPECT_EQ(info.GetAccountPhoneNumber(), number) << name;
    }
}

TEST_F(AccountRecords, CharacterElements) {
    const std::string full =
        R"({"character_id":"c1","forbidden":"Success","icon":"i","icon_frame":"f","last_login":123,"level":12,)"
        R"("meta_info":"m","nickname":"n","power":"9","server_id":"s1","title":"t","vip_level":3,"login_count":"7"})";
    CharacterStruct c;
    ASSERT_TRUE(c.SaveData(Qvn::TMiniJSON::Deserialize(full)));
    EXPECT_EQ(c.CharacterId, "c1");
    EXPECT_TRUE(c.Forbidden);
    EXPECT_EQ(c.Level, "12") << "numbers are kept as decimal text";
    EXPECT_EQ(c.LastLogin, "123");
    EXPECT_EQ(c.VipLevel, "3");
    EXPECT_EQ(c.LoginCount, 7);
    EXPECT_FALSE(c.ServerName);

    auto with = [&](const std::string& from, const std::string& to) {
        std::string text = full;
        text.replace(text.find(from), from.size(), to);
        return Qvn::TMiniJSON::Deserialize(text);
    };
    struct Case {
        const char* what;
        Zel::Object element;
        bool saved;
        bool forbidden;
        int32_t count;
    };
    const Case cases[] = {
        {"forbidden as a JSON flag", with(R"("forbidden":"Success")", R"("forbidden":true)"), true, false, 7},
        {"null count", with(R"("login_count":"7")", R"("login_count":null)"), true, true, 0},
        {"count no number", with(R"("login_count":"7")", R"("login_count":"x")"), false, true, 0},
        {"null text", with(R"("title":"t")", R"("title":null)"), false, true, 0},
    };
    for (const auto& k : cases) {
        CharacterStruct one;
        EXPECT_EQ(one.SaveData(k.element), k.saved) << k.what;
        EXPECT_EQ(one.Forbidden, k.forbidden) << k.what;
        if (k.saved) {
            EXPECT_EQ(one.LoginCount, k.count) << k.what;
        }
    }

    console.Clear();
    CharacterStruct lacking;
    EXPECT_FALSE(lacking.SaveData(with(R"("power":"9",)", "")));
    EXPECT_EQ(lacking.CharacterId, "c1") << "fields read before the failure keep their values";
    EXPECT_EQ(lacking.NickName, "n");
    EXPECT_TRUE(console.Contains("Exception save character info: "));

    const std::pair<Zel::Object, const char*> refused[] = {
        {Zel::Object(), "Character originalData is null while save character info."},
        {Zel::Object(""), "Character originalData is null while save character info."},
        {Zel::Object("text"), "originalData to dic is null."},
        {Qvn::TMiniJSON::Deserialize("[1]"), "originalData to dic is null."},
    };
    for (const auto& [value, line] : refused) {
        console.Clear();
        CharacterStruct none;
        EXPECT_FALSE(none.SaveData(value));
        EXPECT_TRUE(console.Contains(line)) << line;
    }
}

TEST_F(AccountRecords, InitParameterText) {
    Zel::SDKAuthInitparameter param;
    EXPECT_EQ(
        param.ToString(),
        "Platform: Default, ClientInfo: , Account: , Password: ***, Udid: , AppId: , AppKey: , "
        "IsoCountryCode: , Permissions: , Phone: , Code: ***, MailAddress: , BoundSns: , RedirectURL: , "
        "UniversalLink: ,RevokeOldRefreshTokens: False");
    param.Platform = Platform::Phone;
    param.Account = "acc";
    param.Password = "pw-secret";
    param.Code = "code-secret";
    param.Phone = "138";
    param.ClientInfo = Zel::ObjectMap{};
    (*param.ClientInfo)["k"] = Zel::Object("client-value");
    param.RevokeOldRefreshTokens = true;
    const std::string text = param.ToString();
    EXPECT_TRUE(text.starts_with("Platform: Phone, ClientInfo: ")) << text;
    EXPECT_NE(text.find("Account: acc, Password: ***, Udid: "), std::string::npos) << text;
    EXPECT_NE(text.find("Phone: 138, Code: ***, "), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(",RevokeOldRefreshTokens: True")) << text;
    for (const char* hidden : {"pw-secret", "code-secret", "client-value"})
        EXPECT_EQ(text.find(hidden), std::string::npos) << hidden;
}

TEST_F(AccountRecords, Defaults) {
    const Zel::ChannelAccount account;
    EXPECT_EQ(account.UserType, Platform::Unknown);
    const Zel::SDKAuthInitparameter param;
    EXPECT_EQ(param.Phone, "");
    EXPECT_FALSE(param.MailAddress);
    const AuthAccountInfo info;
    EXPECT_EQ(info.error_code, 0);
    ASSERT_TRUE(info.allowed_scopes);
    EXPECT_TRUE(info.allowed_scopes->empty());
    // The lookup's provider names, matched without regard to letter case.
    EXPECT_EQ(Zel::Utils::CommonUtil::GetPlatformFromType("FACEBOOK"), Platform::Facebook);
    EXPECT_EQ(Zel::Utils::CommonUtil::GetPlatformFromType("myspace"), Platform::Unknown);
}

}  // namespace
