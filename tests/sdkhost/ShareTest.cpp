// Link sharing: which module a target app reaches, the send intent and its one-share-at-a-time
// rule with the return to the game and the 10-second count-down, the social network's dialog,
// and which devices get the modules at all.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/DemoPhone/JavaFakes.hpp"
#include "apps/DemoPhone/SystemFakes.hpp"
#include "common/Runtime/Debug/D.hpp"
#include "common/Runtime/Timer/FrameUpdateRegistry.hpp"
#include "common/Runtime/Timer/TimerManager.hpp"
#include "engine/Analytics/ShareDialog.hpp"
#include "engine/Analytics/VendorSdks.hpp"
#include "engine/Application.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SystemInfo.hpp"
#include "sdkhost/Analytics/VendorPlatform.hpp"
#include "sdkhost/SDK/SDKHandler.hpp"
#include "sdkhost/SDK/SDKManager.hpp"
#include "sdkhost/SDK/StatisticsModule.hpp"
#include "sdkhost/Share/FacebookShare.hpp"
#include "sdkhost/Share/ISDKShareByLink.hpp"
#include "sdkhost/Share/SDKShare.hpp"
#include "sdkhost/Share/WhatsAppShare.hpp"
#include "sdkhost/Statistics/KinesisAnalytics.hpp"
#include "sdkhost/Statistics/KinesisConfig.hpp"
#include "sdkhost/Statistics/SDKStatistics.hpp"
#include "sdkhost/TestProvider.hpp"
#include "support/TestSupport.hpp"
#include "support/phone/ShareFakes.hpp"

namespace {

using Engine::Vendor::ShareDialog;
using Engine::Vendor::ShareResult;
using Qvn::SDKShare;
using TestPhone::ShareFakes::StartedIntents;
using Platform = SDKShare::Platform;
using Code = SDKShare::ResultCode;

// Sets up a phone made of fakes: the Java bridge, the installed packages, the loop and the timers.
// The modules are not started here, so a test can change the platform or the packages first and
// then call StartModules().
struct ShareTest : ::testing::Test {
    QvnTest::TempDir dir{"share"};
    Engine::ApplicationSettings saved = Engine::Application::Current();
    std::unique_ptr<Engine::Loop> loop;
    QvnStatsTest::TestProvider provider;  // an ARM phone
    std::vector<Code> results;
    int handles = 0;

    void SetUp() override {
        auto settings = saved;
        settings.persistentDataPath = dir.Path().string();
        ASSERT_FALSE(Engine::Application::Apply(settings));
        // The platform is set before a module can start, because the modules behave differently in
        // the desktop editors.
        SetPlatform(Qvn::VendorPlatform::kAndroid);
        Engine::JavaBridge::Clear();
        DemoPhone::JavaFakes::InstallPlayer();
        DemoPhone::JavaFakes::InstallArrayList();
        DemoPhone::SystemFakes::Install();
        TestPhone::ShareFakes::Install({"com.android.chrome", "com.whatsapp"});
        // The baseline is taken after the fakes are installed, so handles they hold themselves are
        // not counted as leaks.
        handles = Engine::JavaBridge::LiveHandles();
        loop = std::make_unique<Engine::Loop>();
        Qvn::TimerManager::Init();
        Qvn::D::SetEnable(true);
        // The modules, their managers and the vendor fakes keep static state, so a test clears it
        // at the start as well and does not rely on the one before it.
        Reset();
    }
    void TearDown() override {
        // Compared before any clean-up: a handle that only Reset() or Clear() would let go must
        // still show up here as a leak.
        EXPECT_EQ(Engine::JavaBridge::LiveHandles(), handles) << "a Java handle was not released";
        Reset();
        Qvn::D::SetEnable(false);
        // The rest is taken down in the reverse order of SetUp(): the timers go before the loop,
        // and the loop before the Java fakes.
        Qvn::TimerManager::DeInit();
        loop.reset();
        Engine::JavaBridge::Clear();
        Engine::SystemInfo::Reset();
        Engine::Application::Apply(saved);
    }
    static void Reset() {
        Qvn::SDKHandler::ResetForTests();
        Qvn::StatisticsModule::SetStatistics(nullptr);
        Qvn::SDKStatistics::ResetForTests();
        Qvn::KinesisAnalytics::ResetForTests();
        QvnConfig::KinesisSettings::ResetForTests();
        SDK::SDKManager::ResetForTests();
        Qvn::FacebookShare::ResetForTests();
        Qvn::WhatsAppShare::ResetForTests();
        Engine::Vendor::SocialSdk::Reset();
        ShareDialog::Reset();
    }
    static void SetPlatform(int platform) {
        // The current facts are copied, changed in one field and written back, so the other facts
        // keep their values.
        auto facts = Engine::SystemInfo::Get();
        facts.platform = platform;
        Engine::SystemInfo::Set(facts);
    }
    // Both modules registered and started, as the SDK facade does on this device.
    void StartModules() {
        // Registration has to come before Init(), which starts what is registered;
        // WithoutModulesAShareIsIgnored shows the result when nothing is.
        SDK::SDKManager::Register<Qvn::WhatsAppShare>();
        SDK::SDKManager::Register<Qvn::FacebookShare>();
        SDK::SDKManager::Init(&provider);
        Frames(1, 0.1);  // the social SDK reports its start on the next frame
    }
    SDKShare::Callback Record() {
        // The callback holds a pointer to the fixture and adds to one list, so the results of
        // several shares appear in the order they were answered.
        return [this](Code code) { results.push_back(code); };
    }
    // Frames as the app shell runs them: the loop, then the frame registry's two phases.
    void Frames(int count, float dt) {
        // The time that passes is count times dt: nine frames of 1.0f are nine seconds for the
        // count-down.
        for (int i = 0; i < count; ++i) {
            loop->Step(dt);
            Qvn::FrameUpdateRegistry::Update(dt);
            Qvn::FrameUpdateRegistry::LateUpdate(dt);
        }
    }
    static void Resume() {
        // Both halves are needed: leaving alone is no answer, and it is the return that ends a
        // WhatsApp share.
        SDK::SDKManager::OnApplicationPause(true);
        SDK::SDKManager::OnApplicationPause(false);
    }
    static size_t Dialogs() {
        size_t n = 0;
        // The fake's log may hold other operations too, so only the ShareLink entries are counted;
        // each match adds 1 to the sum.
        for (const auto& call : ShareDialog::Calls()) n += call.op == "ShareLink";
        return n;
    }
};

TEST_F(ShareTest, EachTargetReachesItsModule) {
    StartModules();
    const struct {
        Platform platform;
        bool whatsApp;
    } cases[] = {{Platform::Facebook, false}, {Platform::GooglePlay, false}, {Platform::WeiXin, false},
                 {Platform::QQ, false},       {Platform::WeiBo, false},      {Platform::WhatsApp, true}};
    for (const auto& c : cases) {
        // Both logs grow over the cases, so each case compares with the counts taken just before
        // its share.
        const size_t intents = StartedIntents().size(), dialogs = Dialogs();
        SDKShare::ShareLinkUrl(c.platform, "t", "d", "https://example.invalid/p", 7, Record());
        EXPECT_EQ(StartedIntents().size(), intents + (c.whatsApp ? 1 : 0)) << static_cast<int>(c.platform);
        EXPECT_EQ(Dialogs(), dialogs + (c.whatsApp ? 0 : 1)) << static_cast<int>(c.platform);
        // End the share so the next case can start one.
        if (c.whatsApp)
            Resume();
        else
            EXPECT_TRUE(ShareDialog::Answer({"post-1", false, ""}));
    }
    // One Success for each of the six cases: no callback was lost and none ran twice, whichever
    // module took the share.
    EXPECT_EQ(results, std::vector<Code>(6, Code::Success));
}

TEST_F(ShareTest, WithoutModulesAShareIsIgnored) {
    // Init() runs with nothing registered, so Get() has no module to return. The share is then
    // dropped without calling back, and the caller gets no error code.
    SDK::SDKManager::Init(&provider);
    for (auto platform : {Platform::WhatsApp, Platform::QQ}) {
        EXPECT_EQ(SDKShare::Get(platform), nullptr);
        SDKShare::ShareLinkUrl(platform, "t", "d", "https://example.invalid/", 0, Record());
    }
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(StartedIntents().empty());
    EXPECT_TRUE(ShareDialog::Calls().empty());
}

TEST_F(ShareTest, OnlyArmDevicesAndChromeOSGetTheShareModules) {
    const struct {
        // The modules are there unless the device is x86 without ChromeOS, so of the four
        // combinations only {true, false} goes without.
        bool x86, chromeOS, shares;
    } cases[] = {{false, false, true}, {true, true, true}, {true, false, false}, {false, true, true}};
    for (const auto& c : cases) {
        Reset();
        // Set after Reset() and before Init(), so that Init() calls this empty function and starts
        // nothing real.
        Qvn::SDKHandler::SetZelStarterForTests([](const Zel::SDKAppInfo&, auto) {});
        QvnStatsTest::TestProvider facts;
        facts.x86 = c.x86;
        facts.chromeOS = c.chromeOS;
        Qvn::SDKHandler::Init(&facts);
        std::vector<std::string> modules;
        // Asking for the base type matches every registered module. The names are compared as a
        // list, so the order of registration is checked as well.
        for (auto* module : SDK::SDKManager::GetByEvent<SDK::SDKBase>()) modules.push_back(module->Name());
        const std::vector<std::string> expected =
            c.shares ? std::vector<std::string>{"SDKStatistics", "WhatsAppShare", "FacebookShare",
                                                "FirebaseCrashlytics"}
                     : std::vector<std::string>{"SDKStatistics", "FirebaseCrashlytics"};
        EXPECT_EQ(modules, expected) << "x86 " << c.x86 << " chromeOS " << c.chromeOS;
        // One target is asked for from each of the two modules, since WeiBo goes to the dialog
        // module.
        EXPECT_EQ(SDKShare::Get(Platform::WhatsApp) != nullptr, c.shares);
        EXPECT_EQ(SDKShare::Get(Platform::WeiBo) != nullptr, c.shares);
    }
}

TEST_F(ShareTest, WhatsAppSendsOneIntentAndTakesTheReturnAsSuccess) {
    StartModules();
    SDKShare::ShareLinkUrl(Platform::WhatsApp, "Join me", "A city to build", "https://example.invalid/i?c=7",
                           0, Record());
    // One entry in the list means the installed packages were asked for once during this share.
    EXPECT_EQ(TestPhone::ShareFakes::PackageListQueries(), std::vector<int32_t>{1});
    auto intents = StartedIntents();
    ASSERT_EQ(intents.size(), 1u);
    EXPECT_EQ(intents[0].chooserTitle, "Join me");
    // The started intent is the chooser, and the real send intent is wrapped inside it as its
    // target. The title therefore appears twice, as the chooser's heading and as the subject.
    ASSERT_EQ(intents[0].target.size(), 1u);
    const auto& send = intents[0].target[0];
    EXPECT_EQ(send.action, TestPhone::ShareFakes::ActionSend);
    EXPECT_EQ(send.type, "text/plain");
    EXPECT_EQ(send.package, "com.whatsapp");
    EXPECT_EQ(send.extras,
              (std::map<std::string, std::string>{
                  {TestPhone::ShareFakes::ExtraSubject, "Join me"},
                  {TestPhone::ShareFakes::ExtraText, "A city to build\n\nhttps://example.invalid/i?c=7"}}));

    // A second share before the return is ignored without a callback.
    Frames(5, 1.0f);
    // Five seconds have passed, which is inside the ten-second limit, so the first share still
    // blocks this one.
    SDKShare::ShareLinkUrl(Platform::WhatsApp, "again", "d", "https://example.invalid/", 0, Record());
    EXPECT_EQ(StartedIntents().size(), 1u);
    EXPECT_TRUE(results.empty());

    SDK::SDKManager::OnApplicationPause(true);
    EXPECT_TRUE(results.empty()) << "leaving the game is no answer";
    SDK::SDKManager::OnApplicationPause(false);
    EXPECT_EQ(results, std::vector<Code>{Code::Success});
    EXPECT_FALSE(Qvn::WhatsAppShare::IsSharing());
    // The callback was used up by the first return; leaving and coming back again must not report
    // a second success.
    Resume();
    EXPECT_EQ(results.size(), 1u) << "one answer per share";

    // The count-down of the finished share was destroyed: it does not cut the next one short.
    SDKShare::ShareLinkUrl(Platform::WhatsApp, "t", "d", "https://example.invalid/", 0, Record());
    // The first share's count-down had already run five seconds. If it were still alive it would
    // reach ten during these eight, while the new one stands at only eight, so the mark must still
    // be set.
    Frames(8, 1.0f);
    EXPECT_TRUE(Qvn::WhatsAppShare::IsSharing());
}

TEST_F(ShareTest, AWhatsAppShareThatNeverReturnsIsForgottenAfterTenSeconds) {
    StartModules();
    SDKShare::ShareLinkUrl(Platform::WhatsApp, "t", "d", "https://example.invalid/", 0, Record());
    // Nine seconds are just short of the limit and the next three go past it, to twelve. The exact
    // frame on which the count-down ends is left open.
    Frames(9, 1.0f);
    EXPECT_TRUE(Qvn::WhatsAppShare::IsSharing());
    Frames(3, 1.0f);
    EXPECT_FALSE(Qvn::WhatsAppShare::IsSharing());
    Resume();
    EXPECT_TRUE(results.empty()) << "the count-down clears the mark silently";

    // A new share replaces the count-down: the old one does not end the new share early.
    SDKShare::ShareLinkUrl(Platform::WhatsApp, "t", "d", "https://example.invalid/", 0, Record());
    // Four seconds into the second share the third is ignored, so the two intents belong to the
    // first and second shares.
    Frames(4, 1.0f);
    SDKShare::ShareLinkUrl(Platform::WhatsApp, "t", "d", "https://example.invalid/", 0, Record());
    EXPECT_EQ(StartedIntents().size(), 2u);
    Resume();
    // A single Success: the first share was forgotten and the third never started, so only the
    // second is answered.
    EXPECT_EQ(results, std::vector<Code>{Code::Success});
}

TEST_F(ShareTest, WithoutTheAppOrWithAFailingIntentNoShareStaysUnderWay) {
    StartModules();
    TestPhone::ShareFakes::SetInstalledPackages({"com.android.chrome"});
    Engine::LogCapture log;
    // The callback starts the next share at once: it must find no share under way.
    int nested = 0;
    // The first share reports AppNotInstall, and its callback starts another, which reports the
    // same. If the mark were still set while the callback runs, the inner share would be ignored
    // and only one result would arrive. The inner share uses Record(), which starts nothing
    // further.
    SDKShare::ShareLinkUrl(Platform::WhatsApp, "t", "d", "https://example.invalid/", 0, [&](Code code) {
        results.push_back(code);
        if (nested++ == 0)
            SDKShare::ShareLinkUrl(Platform::WhatsApp, "t", "d", "https://example.invalid/", 0, Record());
    });
    EXPECT_EQ(results, (std::vector<Code>{Code::AppNotInstall, Code::AppNotInstall}));
    EXPECT_TRUE(log.Contains("WhatsApp应用程序没有安装！"));
    EXPECT_TRUE(StartedIntents().empty());
    Resume();
    EXPECT_EQ(results.size(), 2u);

    // The app is there but the chooser cannot be started: the failure reaches the caller, no
    // share stays under way, and the return to the game reports nothing.
    results.clear();
    // The app must be installed again; otherwise the share would end with AppNotInstall and never
    // reach startActivity.
    TestPhone::ShareFakes::SetInstalledPackages({"com.whatsapp"});
    Engine::JavaBridge::Find(DemoPhone::JavaFakes::ActivityClass)
        ->SetInstanceFailure("startActivity", "android.content.ActivityNotFoundException", "no chooser");
    // The Java exception arrives at the caller as a C++ one, so the mark has to be cleared on the
    // way out. The handle count in TearDown() also covers this path: handles taken before the
    // failure must have been released.
    EXPECT_THROW(
        SDKShare::ShareLinkUrl(Platform::WhatsApp, "t", "d", "https://example.invalid/", 0, Record()),
        std::exception);
    EXPECT_FALSE(Qvn::WhatsAppShare::IsSharing());
    Resume();
    EXPECT_TRUE(results.empty());
}

TEST_F(ShareTest, FacebookReportsSuccessForEveryAnswerAndRefusesARelativeLink) {
    // Capturing starts before StartModules(), because the lines looked for below are logged while
    // the module starts.
    Engine::LogCapture log;
    // Before the module starts a share is dropped.
    Qvn::FacebookShare early;
    // This object was never registered or started. If it had called back, the result would still
    // be in the list at the first emptiness check in the loop below.
    early.ShareLinkUrl("t", "d", "https://example.invalid/", 0, Record());
    EXPECT_TRUE(ShareDialog::Calls().empty());

    StartModules();
    for (const char* line : {"FB Init complete", "FB.AppId=100000000000001", "FB.GraphApiVersion=v18.0",
                             "FacebookShare init success!"})
        EXPECT_TRUE(log.Contains(line)) << line;

    // The three answers are one with the flag set, one with an error text and one with a post id.
    // The caller gets Success for each and cannot tell them apart; the post id appears only in the
    // log.
    const ShareResult answers[] = {{"", true, ""}, {"", false, "network"}, {"1234_5678", false, ""}};
    for (const auto& answer : answers) {
        SDKShare::ShareLinkUrl(Platform::Facebook, "Title", "Desc", "https://example.invalid/p", 0, Record());
        // The second share is dropped without a callback, which is why one answer later leaves one
        // result and not two.
        SDKShare::ShareLinkUrl(Platform::Facebook, "Title", "Desc", "https://example.invalid/q", 0, Record());
        EXPECT_EQ(Dialogs(), 1u) << "one dialog at a time";
        EXPECT_TRUE(results.empty());
        ASSERT_TRUE(ShareDialog::Answer(answer));
        EXPECT_EQ(results, std::vector<Code>{Code::Success});
        results.clear();
        // Clears the fake's call log, so that the next round can again expect exactly one dialog.
        ShareDialog::Reset();
    }
    EXPECT_TRUE(log.Contains("FB.ShareLineUrl result postId=[]"));
    EXPECT_TRUE(log.Contains("FB.ShareLineUrl result postId=[1234_5678]"));

    for (const char* bad : {"", "example.invalid/p", "/relative", "http://", "1http://x", "https:// x\n"}) {
        EXPECT_THROW(SDKShare::ShareLinkUrl(Platform::QQ, "t", "d", bad, 0, Record()), std::invalid_argument)
            << bad;
        // If the exception left the mark set, every later share would be ignored, including the
        // valid one below.
        EXPECT_FALSE(Qvn::FacebookShare::IsSharing()) << bad;
    }
    EXPECT_TRUE(ShareDialog::Calls().empty());
    // The rule asks for an absolute link, not for a web address, so a scheme other than http is
    // accepted.
    SDKShare::ShareLinkUrl(Platform::QQ, "t", "d", "fb://page/1", 0, Record());
    EXPECT_TRUE(ShareDialog::IsOpen());
    const auto calls = ShareDialog::Calls();
    ASSERT_EQ(calls.size(), 1u);
    // The dialog receives the link first, although ShareLinkUrl() takes the title first.
    EXPECT_EQ(calls[0].args, "fb://page/1|t|d");
}

TEST_F(ShareTest, InTheDesktopEditorsNeitherModuleShares) {
    // This has to come before StartModules(), since both modules decide while starting whether
    // they can share on this platform.
    SetPlatform(Qvn::VendorPlatform::kWindowsEditor);
    StartModules();
    EXPECT_FALSE(Qvn::FacebookShare::Initialized());
    EXPECT_FALSE(Qvn::WhatsAppShare::Available());
    SDKShare::ShareLinkUrl(Platform::WhatsApp, "t", "d", "https://example.invalid/", 0, Record());
    SDKShare::ShareLinkUrl(Platform::Facebook, "t", "d", "https://example.invalid/", 0, Record());
    EXPECT_TRUE(StartedIntents().empty());
    EXPECT_TRUE(ShareDialog::Calls().empty());
    // The social SDK was not even started, so in the editors the module stays idle from the
    // beginning and does not merely refuse the share.
    EXPECT_TRUE(Engine::Vendor::SocialSdk::Calls().empty());
    EXPECT_TRUE(results.empty());
}

}  // namespace
