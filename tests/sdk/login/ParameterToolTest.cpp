// The login configuration table: keys, loading from the global-channel library, the
// game's changes and the library's own custom parameters.

#include <gtest/gtest.h>

#include "../bridges/BridgeFixture.hpp"
#include "apps/DemoPhone/ChannelFakes.hpp"
#include "engine/Prefs.hpp"
#include "sdk/channel/GlobalSDK.hpp"
#include "sdk/login/SDKAuthParameterTool.hpp"

namespace {

using DemoPhone::ChannelFakes::GlobalScript;
using DemoPhone::ChannelFakes::InstallGlobalSDK;
using Zel::AuthParameterKey;
using Zel::AuthParameterKeyExtensions;
using Zel::SDKAuthParameterTool;

// The parameter table is static, so a value set by one test would still be there in the next. It
// is therefore cleared on both sides of each test, inside the base fixture's own set-up and
// tear-down.
struct ParameterTool : ZelTest::BridgeTest {
    void SetUp() override {
        BridgeTest::SetUp();
        SDKAuthParameterTool::ResetForTests();
    }
    void TearDown() override {
        SDKAuthParameterTool::ResetForTests();
        BridgeTest::TearDown();
    }
    // The fake library has to be in place before the load, because the configuration comes from
    // its script. The table is not cleared here: values set before the call are still in it, which
    // lets a test see what a load replaces and what it leaves.
    void Load(const std::optional<std::string>& config) {
        GlobalScript script;
        script.xmlConfig = config;
        InstallGlobalSDK(script);
        Zel::GlobalSDK::Instance().ResetForTests();
        SDKAuthParameterTool::LoadZelConfig();
    }
};

TEST(ParameterKeys, TextKeys) {
    // The text can't be worked out from the member name: PayProvider and VKClientSecret keep their
    // spelling, while UrlScheme and FacebookClientSecret turn into snake case. The last two rows
    // cast numbers that have no text of their own, and these come out as decimal digits.
    const std::pair<AuthParameterKey, const char*> cases[] = {
        {AuthParameterKey::SupportPlatform, "support_platform"},
        {AuthParameterKey::CheckAntiAddiction, "CheckAntiAddiction"},
        {AuthParameterKey::GooglePlayGamesClientId, "google_play_games_client_id"},
        {AuthParameterKey::UserDefinedLanguage, "UserDefinedLanguage"},
        {AuthParameterKey::PayProvider, "PayProvider"},
        {AuthParameterKey::VKClientSecret, "VKClientSecret"},
        {AuthParameterKey::FacebookClientSecret, "facebook_client_secret"},
        {AuthParameterKey::UrlScheme, "url_scheme"},
        {static_cast<AuthParameterKey>(29), "29"},
        {static_cast<AuthParameterKey>(-1), "-1"},
    };
    for (const auto& [key, text] : cases)
        EXPECT_EQ(AuthParameterKeyExtensions::ToParameterString(key), text) << static_cast<int>(key);
}

TEST_F(ParameterTool, LoadStoresTextFormsInOrderAndReplaces) {
    SDKAuthParameterTool::SetValue(AuthParameterKey::PreferPlatform, "Phone");
    SDKAuthParameterTool::SetValue(AuthParameterKey::UrlScheme, "kept");
    // Values that are not strings are stored as text: true becomes "True" with a capital letter,
    // false becomes "False" and the number 12 becomes "12". Members such as n and off are stored
    // under their own names and read with GetValueWithKey.
    Load(R"({"check_real_name":true,"prefer_platform":"Email","n":12,"PayProvider":"gplay","off":false})");
    EXPECT_TRUE(console.Contains("LoadZelConfig success."));
    EXPECT_EQ(SDKAuthParameterTool::GetValue(AuthParameterKey::CheckRealName), "True");
    EXPECT_EQ(SDKAuthParameterTool::GetValueWithKey("off"), "False");
    EXPECT_EQ(SDKAuthParameterTool::GetValueWithKey("n"), "12");
    EXPECT_EQ(SDKAuthParameterTool::GetValue(AuthParameterKey::PreferPlatform), "Email")
        << "the configuration replaces what the game set before the load";
    EXPECT_EQ(SDKAuthParameterTool::GetValue(AuthParameterKey::UrlScheme), "kept");
    EXPECT_EQ(SDKAuthParameterTool::GetValue(AuthParameterKey::PayProvider), "gplay");
    // A key that was never set reads as an empty string. That differs from a key set to an absent
    // value, which GetValue hands back as absent.
    EXPECT_EQ(SDKAuthParameterTool::GetValue(AuthParameterKey::GoogleClientId), "") << "missing key";
}

TEST_F(ParameterTool, FailedLoadsTable) {
    struct Case {
        const char* what;
        std::optional<std::string> config;
        const char* line;
    };
    // The first four rows share one message. The object that breaks off after its first key gives
    // the parse error instead, so the log tells the two kinds of failure apart.
    const Case cases[] = {
        {"an array", std::string("[1]"), "LoadZelConfig failed.config json is: "},
        {"no JSON", std::string("secret-text"), "LoadZelConfig failed.config json is: "},
        {"empty", std::string(""), "LoadZelConfig failed.config json is: "},
        {"no library object", std::nullopt, "LoadZelConfig failed.config json is: "},
        {"cut short", std::string(R"({"a":)"),
         "LoadZelConfig failed,IOS Channel Login config xml parse error."},
    };
    for (const auto& c : cases) {
        // The order matters: the reset drops what the previous case left, x is the entry a failed
        // load must not touch, and the console is emptied so that a line from an earlier case
        // can't satisfy the checks below.
        SDKAuthParameterTool::ResetForTests();
        SDKAuthParameterTool::SetValueWhenFirstLoad("x", "1");
        console.Clear();
        Load(c.config);
        EXPECT_TRUE(console.Contains(c.line)) << c.what;
        EXPECT_FALSE(console.Contains("LoadZelConfig success.")) << c.what;
        // The log must not repeat the configuration's text. An empty configuration is left out by
        // the size test, since an empty string is found in any text.
        if (c.config) {
            EXPECT_FALSE(c.config->size() > 1 && console.Contains(*c.config)) << c.what;
        }
        EXPECT_EQ(SDKAuthParameterTool::GetValueWithKey("x"), "1") << c.what;
    }
}

TEST_F(ParameterTool, NullMemberKeepsEarlierMembers) {
    // Members are stored one by one in document order, with no roll-back. Here a and b are already
    // in the table when the null at c ends the load with the parse error, so d is never reached
    // and reads as empty.
    Load(R"({"a":"1","b":2,"c":null,"d":"4"})");
    EXPECT_TRUE(console.Contains("LoadZelConfig failed,IOS Channel Login config xml parse error."));
    EXPECT_EQ(SDKAuthParameterTool::GetValueWithKey("a"), "1");
    EXPECT_EQ(SDKAuthParameterTool::GetValueWithKey("b"), "2");
    EXPECT_EQ(SDKAuthParameterTool::GetValueWithKey("d"), "");
}

TEST_F(ParameterTool, LookupsAndAbsentValues) {
    // A blank key reads as empty even after a value was given for it, so the lookup does not
    // simply return what was set.
    SDKAuthParameterTool::SetValueWhenFirstLoad("   ", "blank");
    SDKAuthParameterTool::SetValueWhenFirstLoad("gone", std::nullopt);
    EXPECT_EQ(SDKAuthParameterTool::GetValueWithKey("   "), "");
    EXPECT_EQ(SDKAuthParameterTool::GetValueWithKey(std::nullopt), "");
    EXPECT_EQ(SDKAuthParameterTool::GetValueWithKey("gone"), "");
    SDKAuthParameterTool::SetValue(AuthParameterKey::LineChannelId, std::nullopt);
    EXPECT_EQ(SDKAuthParameterTool::GetValue(AuthParameterKey::LineChannelId), std::nullopt)
        << "an absent value reads back absent";
    // The enum key is looked up by its exact text, "PayProvider". The snake-case entry is a decoy
    // that would win if the key followed the pattern of support_platform.
    SDKAuthParameterTool::SetValueWhenFirstLoad("pay_provider", "wrong");
    SDKAuthParameterTool::SetValueWhenFirstLoad("PayProvider", "right");
    EXPECT_EQ(SDKAuthParameterTool::GetValue(AuthParameterKey::PayProvider), "right");
}

TEST_F(ParameterTool, SetValueLogsAndMasksSecrets) {
    SDKAuthParameterTool::SetValue(AuthParameterKey::TwitterClientId, "tw-id");
    EXPECT_TRUE(console.Contains("SDKAuth parameter tool set value.TwitterClientId=tw-id"));
    for (auto key : {AuthParameterKey::TwitterClientSecret, AuthParameterKey::VKClientSecret,
                     AuthParameterKey::GoogleClientSecret, AuthParameterKey::FacebookClientSecret}) {
        // The shared prefix "sec-" lets one search after the loop cover all four secrets. The
        // table must still return the real value, so masking may touch the log line only.
        SDKAuthParameterTool::SetValue(key, "sec-" + std::to_string(static_cast<int>(key)));
        EXPECT_EQ(SDKAuthParameterTool::GetValue(key), "sec-" + std::to_string(static_cast<int>(key)));
        EXPECT_TRUE(console.Contains("SDKAuth parameter tool set value." +
                                     AuthParameterKeyExtensions::MemberName(key) + "="));
    }
    EXPECT_FALSE(console.Contains("sec-")) << "no secret reaches the log";
}

TEST_F(ParameterTool, UiLanguageReachesThePreference) {
    InstallGlobalSDK();
    SDKAuthParameterTool::SetValue(AuthParameterKey::UserDefinedLanguage, "de");
    EXPECT_EQ(Engine::Prefs::GetString(Zel::GlobalSDK::LABEL_ANDROID_GLOBAL_LANGUAGE), "de");
    // Setting an empty language removes the preference altogether instead of storing an empty one,
    // while the table itself keeps the empty string.
    SDKAuthParameterTool::SetValue(AuthParameterKey::UserDefinedLanguage, "");
    EXPECT_EQ(SDKAuthParameterTool::GetValue(AuthParameterKey::UserDefinedLanguage), "");
    EXPECT_FALSE(Engine::Prefs::HasKey(Zel::GlobalSDK::LABEL_ANDROID_GLOBAL_LANGUAGE));
}

TEST_F(ParameterTool, CustomParamsAskTheLibraryOnly) {
    struct Case {
        std::optional<std::string> answer;  // nothing: the library has no object
        bool expected;
    };
    // Letter case does not matter, but "true" is the one word accepted: "1" counts as false, as do
    // an empty answer and a library without an object.
    const Case cases[] = {{"TRUE", true}, {"true", true}, {"1", false}, {"", false}, {std::nullopt, false}};
    for (const auto& c : cases) {
        GlobalScript script;
        script.present = c.answer.has_value();
        if (c.answer) script.customParams["AutoBinding"] = *c.answer;
        InstallGlobalSDK(script);
        Zel::GlobalSDK::Instance().ResetForTests();
        // This entry would make each case true if the table were consulted. The last three cases
        // expect false, which shows that the answer comes from the library.
        SDKAuthParameterTool::SetValueWhenFirstLoad("AutoBinding", "true");
        EXPECT_EQ(SDKAuthParameterTool::GetCustomParamsBool(AuthParameterKey::AutoBinding), c.expected)
            << c.answer.value_or("(none)");
    }
    GlobalScript failing;
    failing.customParamsThrow = true;
    InstallGlobalSDK(failing);
    Zel::GlobalSDK::Instance().ResetForTests();
    // An exception in the library stops here: the caller gets an empty string, and the key is
    // named in the log.
    EXPECT_EQ(SDKAuthParameterTool::GetCustomParams("k"), "");
    EXPECT_TRUE(console.Contains("Exception get custom params.key=k e="));
}

}  // namespace
