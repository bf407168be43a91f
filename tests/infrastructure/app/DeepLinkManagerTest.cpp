// Launch and re-activation links: the argument table, the debug switch and logging they
// drive, the broadcast; the application facts handed to the SDK layer and the name-server
// address they resolve from the project's names settings.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Application.hpp"
#include "engine/Browser/SystemBrowser.hpp"
#include "engine/Bundle/BuiltinResources.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/Prefs.hpp"
#include "infrastructure/App/AppInfoProvider.hpp"
#include "infrastructure/App/AppInfos.hpp"
#include "infrastructure/App/DeepLinkManager.hpp"
#include "infrastructure/Boot/GameBoot.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdkhost/Settings/NamesSettings.hpp"
#include "support/TestSupport.hpp"

namespace {

using Qvn::AppInfos;
using Qvn::DeepLinkManager;
using Env = Zel::Names::Env;

// Everything under test here is static and shared by the whole process, so the fixture gives each
// test a temporary data path, empty preferences and reset tables, then undoes all of it. The two
// listeners collect what a test later compares: broadcast links in m_links, log messages in
// m_lines.
class DeepLinkTest : public ::testing::Test {
protected:
    // The temporary data path is applied before the preferences are reloaded and cleared. TearDown
    // clears them again before it puts the saved settings back, so both deletions run while the
    // test's own path is in force.
    void SetUp() override {
        auto app = m_saved;
        app.persistentDataPath = (m_dir.Path() / "data").string();
        app.identifier = "com.qvn.j4client";
        app.platform = "android";
        ASSERT_FALSE(Engine::Application::Apply(app).has_value());
        Engine::Prefs::Reload();
        Engine::Prefs::DeleteAll();
        AppInfos::ResetForTests();
        DeepLinkManager::ResetForTests();
        // The callback captures this, so the handle is kept and TearDown removes the subscription
        // before the fixture is destroyed. The same holds for the log listener.
        m_broadcast = DeepLinkManager::OnDeepLinkActivatedBroadcast().Add(
            [this](const std::string& url) { m_links.push_back(url); });
        m_log = Engine::Log::AddThreadedListener(
            [this](const Engine::LogEntry& entry) { m_lines.push_back(entry.message); });
    }
    void TearDown() override {
        Engine::Log::RemoveListener(m_log);
        DeepLinkManager::OnDeepLinkActivatedBroadcast().Remove(m_broadcast);
        DeepLinkManager::ResetForTests();
        AppInfos::ResetForTests();
        // A debug link turns these process-wide switches on, and no reset above is relied on to
        // turn them off. Left on, they would spoil the expectations of a later test that starts
        // with logging off.
        Qvn::D::SetEnable(false);
        Zel::Utils::LogUtil::SetInternalLogEnable(false);
        // Unregistering comes before Reload, so that the reload no longer finds an asset
        // registered by Install. NoSettingsAssetResolvesNothing depends on that.
        Engine::BuiltinResources::Unregister("NamesSettings");
        Qvn::NamesSettings::Reload();
        Engine::Prefs::DeleteAll();
        Engine::Application::Apply(m_saved);
        Engine::Prefs::Reload();
    }
    // Matches a substring, so a caller can leave out the variable tail of a message.
    bool Logged(const std::string& text) const {
        for (const auto& line : m_lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    QvnTest::TempDir m_dir{"deeplink"};
    // Read while the fixture is constructed, before SetUp applies the test's settings, so it holds
    // the values TearDown has to restore.
    Engine::ApplicationSettings m_saved = Engine::Application::Current();
    Engine::EventHandle m_broadcast = 0;
    int m_log = 0;
    std::vector<std::string> m_links;
    std::vector<std::string> m_lines;
};

TEST_F(DeepLinkTest, LaterLinksAddArgumentsAndOverwriteEqualKeys) {
    // The piece between the first and the second "?" is the query. It is cut at "&" and each part
    // at "=", so "pair=k=v" yields key "pair" with value "k".
    DeepLinkManager::Init("qvn://open?a=1&b=2&raw=%20x&pair=k=v?ignored=1");
    EXPECT_EQ(DeepLinkManager::GetString("a"), "1");
    EXPECT_EQ(DeepLinkManager::GetString("b"), "2");
    EXPECT_EQ(DeepLinkManager::GetString("raw"), "%20x");   // not decoded
    EXPECT_EQ(DeepLinkManager::GetString("pair"), "k");     // text after a second "=" dropped
    EXPECT_FALSE(DeepLinkManager::ContainsKey("ignored"));  // text after a second "?" dropped

    DeepLinkManager::OnDeepLinkActivated("qvn://open?a=3");
    EXPECT_EQ(DeepLinkManager::GetString("a"), "3");
    EXPECT_EQ(DeepLinkManager::GetString("b"), "2");

    // No query: nothing stored, still broadcast.
    DeepLinkManager::OnDeepLinkActivated("qvn://plain");
    // Subscribers get the complete URL, including the pieces the parse dropped, and the link
    // passed to Init is broadcast like the later ones.
    EXPECT_EQ(m_links, (std::vector<std::string>{"qvn://open?a=1&b=2&raw=%20x&pair=k=v?ignored=1",
                                                 "qvn://open?a=3", "qvn://plain"}));
    // A missing key reads as an empty string, so GetString alone cannot tell it from a key stored
    // without text; ContainsKey can.
    EXPECT_EQ(DeepLinkManager::GetString("missing"), "");
}

// Parts are stored one by one from the left: a=1 is already in the table when "flag" fails, and
// b=2 is never reached. The failure is logged, not thrown, and the link is still broadcast once.
TEST_F(DeepLinkTest, PartWithoutValueStopsTheParseAndIsLogged) {
    DeepLinkManager::Init("qvn://open?a=1&flag&b=2");
    EXPECT_EQ(DeepLinkManager::GetString("a"), "1");
    EXPECT_FALSE(DeepLinkManager::ContainsKey("flag"));
    EXPECT_FALSE(DeepLinkManager::ContainsKey("b"));
    EXPECT_TRUE(Logged("Failed to parse deep link url: qvn://open?a=1&flag&b=2, error: "));
    EXPECT_EQ(m_links.size(), 1u);
}

TEST_F(DeepLinkTest, TryGetAndBoolReading) {
    std::string value = "stale";
    // A miss also clears the output, so a caller does not go on with its previous value.
    EXPECT_FALSE(DeepLinkManager::TryGet("a", value, false));  // before Init
    EXPECT_EQ(value, "");

    DeepLinkManager::Init("qvn://x?a=TRUE&b=False&c=1&d=yes&e=");
    EXPECT_TRUE(DeepLinkManager::GetBool("a"));
    // Only the word "true", in any of the tested casings, reads as true. "1", "yes", an empty
    // value and an absent key are all false.
    for (const char* key : {"b", "c", "d", "e", "absent"}) EXPECT_FALSE(DeepLinkManager::GetBool(key)) << key;
    // "e=" has an empty value and is stored, unlike a part with no "=" at all, which ends the
    // parse.
    EXPECT_TRUE(DeepLinkManager::ContainsKey("e"));

    // The last argument decides whether a hit is removed: true consumes "c", while false below
    // leaves "d" in the table.
    EXPECT_TRUE(DeepLinkManager::TryGet("c", value, true));
    EXPECT_EQ(value, "1");
    EXPECT_FALSE(DeepLinkManager::ContainsKey("c"));
    EXPECT_TRUE(DeepLinkManager::TryGet("d", value, false));
    EXPECT_TRUE(DeepLinkManager::ContainsKey("d"));
}

TEST_F(DeepLinkTest, DebugLinkSwitchesDebugAndLoggingOnForGood) {
    struct Row {
        const char* value;
        bool debug;
    };
    // Only IsDebug is put back between rows; the two log switches carry over. The rows that expect
    // them off therefore come first, since an earlier "true" row could leave them on.
    for (const Row& row : {Row{"1", false}, Row{"yes", false}, Row{"TRUE", true}, Row{"true", true}}) {
        AppInfos::IsDebug = false;
        DeepLinkManager::Init(std::string("qvn://x?vorlundtest=") + row.value);
        EXPECT_EQ(AppInfos::IsDebug, row.debug) << row.value;
        EXPECT_EQ(Qvn::D::IsEnabled(), row.debug) << row.value;
        EXPECT_EQ(Zel::Utils::LogUtil::GetInternalLogEnable(), row.debug) << row.value;
    }
    // A later link saying false leaves debug mode on.
    DeepLinkManager::OnDeepLinkActivated("qvn://x?vorlundtest=false");
    EXPECT_TRUE(AppInfos::IsDebug);

    // Logging also needs the "EnableLog" preference.
    Qvn::GameBoot::SetEnableLog(false);
    // Both log switches were on after the last row, so the checks below require them to have been
    // turned off, not merely left alone, while debug mode itself stays on.
    DeepLinkManager::OnDeepLinkActivated("qvn://x?vorlundtest=true");
    EXPECT_TRUE(AppInfos::IsDebug);
    EXPECT_FALSE(Qvn::D::IsEnabled());
    EXPECT_FALSE(Zel::Utils::LogUtil::GetInternalLogEnable());
}

TEST_F(DeepLinkTest, PlatformLinksReachTheTableOnceEach) {
    Engine::Loop loop;
    // Nothing is subscribed yet when this link arrives. Init with an empty URL has to pick it up
    // afterwards as the launch link.
    Engine::Browser::ActivateDeepLink("qvn://launch?from=store");
    loop.Step(0.01);
    m_links.clear();

    // No URL given: the link the application was launched with.
    DeepLinkManager::Init("");
    DeepLinkManager::Init("");  // a second Init keeps a single subscription
    EXPECT_EQ(DeepLinkManager::GetString("from"), "store");

    m_links.clear();
    Engine::Browser::ActivateDeepLink("qvn://again?x=9");
    loop.Step(0.01);
    EXPECT_EQ(DeepLinkManager::GetString("x"), "9");
    EXPECT_EQ(m_links, (std::vector<std::string>{"qvn://again?x=9"}));

    // After a reset the platform event no longer reaches the table.
    DeepLinkManager::ResetForTests();
    Engine::Browser::ActivateDeepLink("qvn://late?y=1");
    loop.Step(0.01);
    EXPECT_FALSE(DeepLinkManager::ContainsKey("y"));
}

TEST_F(DeepLinkTest, WindowsPlayerReadsItsCommandLineNotTheGivenUrl) {
    auto app = Engine::Application::Current();
    app.platform = "windows";
    ASSERT_FALSE(Engine::Application::Apply(app).has_value());
    DeepLinkManager::Init("qvn://x?given=1");
    EXPECT_FALSE(DeepLinkManager::ContainsKey("given"));
    // The command line depends on how the test binary was started, so the test only asks for one
    // non-empty broadcast that differs from the URL handed in.
    ASSERT_EQ(m_links.size(), 1u);
    EXPECT_NE(m_links[0], "qvn://x?given=1");
    EXPECT_FALSE(m_links[0].empty());
}

// Adds a names settings asset to the link fixture. Tests choose whether to call Install, so the
// case without an asset runs in the same surroundings.
class AppInfoProviderTest : public DeepLinkTest {
protected:
    static Qvn::GameNamesAddress Game(const std::string& id, std::vector<Qvn::NamesAddress> addresses) {
        return {id, std::move(addresses)};
    }
    void Install() {
        auto settings = std::make_shared<Qvn::NamesSettings>();
        // "j9" stands first so that "j4" must be found by id and not by position. The repeated
        // gold address and the second "j4" entry show which match wins.
        settings->NamesAddresses = {
            Game("j9", {{Env::gold, "j9-gold"}}),
            Game("j4", {{Env::beta, "j4-beta"}, {Env::gold, "j4-gold"}, {Env::gold, "j4-gold-2"}}),
            Game("j4", {{Env::dev, "second-entry-dev"}}),
        };
        settings->DomesticNamesAddresses = {Game("j4", {{Env::gold, "cn-j4-gold"}})};
        // The factory holds a shared pointer, so the settings outlive Install. Reload follows the
        // registration so that lookups see this asset.
        Engine::BuiltinResources::Register("NamesSettings", [settings] { return settings; });
        Qvn::NamesSettings::Reload();
    }
};

TEST_F(AppInfoProviderTest, NamesAddressIsTheFirstMatchOfTheEditionsList) {
    Install();
    using P = Qvn::AppInfoProvider;
    // The identifier com.qvn.j4client gives game id "j4". Its first entry lists beta, gold, gold,
    // and the first gold address wins, so "j4-gold-2" is never returned.
    EXPECT_EQ(P::GetNamesAddress(Env::gold, false), "j4-gold");
    EXPECT_EQ(P::GetNamesAddress(Env::beta, false), "j4-beta");
    EXPECT_EQ(P::GetNamesAddress(Env::gold, true), "cn-j4-gold");
    EXPECT_FALSE(Logged("Failed to resolve names address"));

    // Only the first entry of the game is searched.
    EXPECT_EQ(P::GetNamesAddress(Env::dev, false), "");
    EXPECT_TRUE(Logged("Failed to resolve names address, env: dev, domestic: False"));
    // The domestic list has only gold for "j4". The lookup does not fall back to the other list,
    // although "j4-beta" is there.
    EXPECT_EQ(P::GetNamesAddress(Env::beta, true), "");
    EXPECT_TRUE(Logged("Failed to resolve names address, env: beta, domestic: True"));

    // A game id without entry.
    auto app = Engine::Application::Current();
    app.identifier = "com.qvn.j9client";
    ASSERT_FALSE(Engine::Application::Apply(app).has_value());
    EXPECT_EQ(P::GetNamesAddress(Env::gold, false), "j9-gold");
    // Earlier misses are dropped so that the message checked below can only come from this lookup.
    m_lines.clear();
    EXPECT_EQ(P::GetNamesAddress(Env::beta, false), "");
    EXPECT_TRUE(Logged("Failed to resolve names address, env: beta, domestic: False"));
}

TEST_F(AppInfoProviderTest, NoSettingsAssetResolvesNothing) {
    EXPECT_EQ(Qvn::AppInfoProvider::GetNamesAddress(Env::gold, false), "");
    EXPECT_TRUE(Logged("Failed to resolve names address, env: gold, domestic: False"));
}

TEST_F(AppInfoProviderTest, AnswersFollowTheApplicationFacts) {
    struct Row {
        const char* text;
        Env env;
    };
    // Matching is case-sensitive, and any text not recognised, "Gold" and the empty string among
    // them, falls back to dev.
    for (const Row& row : {Row{"gold", Env::gold}, Row{"beta", Env::beta}, Row{"dev", Env::dev},
                           Row{"Gold", Env::dev}, Row{"", Env::dev}})
        EXPECT_EQ(Qvn::AppInfoProvider::ParseEnv(row.text), row.env) << row.text;

    Install();
    Qvn::AppInfoProvider provider;
    // Release builds talk to gold.
    EXPECT_EQ(provider.Env(), Env::gold);
    EXPECT_EQ(provider.NameAddress(), AppInfos::IsDomesticEdition ? "cn-j4-gold" : "j4-gold");
    EXPECT_EQ(provider.BundleID(), "com.qvn.j4client");
    EXPECT_EQ(provider.GameID(), "j4");
    EXPECT_EQ(provider.ChannelIdentifier(), AppInfos::ChannelIdentifier());
    EXPECT_FALSE(provider.Debug());
    DeepLinkManager::Init("qvn://x?vorlundtest=true");
    // The same provider object changes its answer after the link, so Debug is read at each call
    // and not fixed at construction.
    EXPECT_TRUE(provider.Debug());
    // Once debug mode is on, the environment follows the text in AppInfos::Env() instead of being
    // gold.
    EXPECT_EQ(provider.Env(), Qvn::AppInfoProvider::ParseEnv(AppInfos::Env()));
}

}  // namespace
