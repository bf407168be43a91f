// The push channels over the Java-bridge stand-in: the vendor plug-in, Firebase and Huawei,
// with tokens and messages reported by the fake vendor libraries on the Java thread.

#include <gtest/gtest.h>

#include "apps/DemoPhone/JavaFakes.hpp"
#include "apps/DemoPhone/PushFakes.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "engine/Log.hpp"
#include "sdk/core/Native/FirebaseAndroidObject.hpp"
#include "sdk/core/Threading/ThreadManager.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/services/push/PushChannels.hpp"
#include "tests/sdk/SdkTestSupport.hpp"

namespace {

using Zel::SDKPush;
using Mode = SDKPush::Mode;
namespace PushFakes = DemoPhone::PushFakes;

// The three lists run in parallel: index i in each describes the same delivery.
struct Seen {
    std::vector<std::string> tokens;
    std::vector<const Zel::Push::Proxy*> senders;
    std::vector<bool> onJavaThread;
};

// Handlers are shared pointers because a std::function can't be compared. The same pointer has to
// be passed to the add and the remove call.
SDKPush::OnTokenReceived TokenHandler(Seen& seen) {
    return std::make_shared<
        const std::function<void(const Zel::Push::Proxy*, const Zel::PushTokenReceivedEventArgs&)>>(
        [&seen](const Zel::Push::Proxy* sender, const Zel::PushTokenReceivedEventArgs& e) {
            // A token without a value is stored as a marker, which keeps it apart from an empty
            // token.
            seen.tokens.push_back(e.Token.value_or("<none>"));
            seen.senders.push_back(sender);
            seen.onJavaThread.push_back(Engine::JavaThreads::IsJavaThread());
        });
}

// `code` stays empty until the callback has run, so comparing it with a result code also fails
// when no answer came.
struct InitResult {
    std::optional<SDKPush::ResultCode> code;
    std::string msg;
};
SDKPush::InitCallBack Record(InitResult& r) {
    return [&r](SDKPush::ResultCode code, const std::string& msg, const std::string*) {
        r.code = code;
        r.msg = msg;
    };
}

// The proxies are looked up in a registry that outlives a single test, so handlers left on them
// would also see the tokens of later tests. Add and AddMessages therefore remember what they
// register, and TearDown takes it off again.
struct PushChannels : testing::Test {
    void SetUp() override {
        Zel::Utils::LogUtil::SetInternalLogEnable(true);
        // The bridge is cleared before the player class is installed, as the other order would
        // remove that class again.
        Engine::JavaBridge::Clear();
        PushFakes::Reset();
        DemoPhone::JavaFakes::InstallPlayer();
        Zel::Push::BootstrapInit();
    }
    void TearDown() override {
        // Tokens still under way are delivered before their handlers are removed.
        Engine::JavaThreads::WaitIdle();
        Zel::ThreadManager::Update();
        for (auto& h : added) {
            // The list doesn't say which mode a handler was added to, so removal is tried on all
            // three. Removing a handler that a proxy doesn't hold has to do nothing.
            for (Mode m : {Mode::Android, Mode::FCM, Mode::HuaweiHms})
                Zel::Push::Proxy::P(m)->RemoveTokenReceived(h);
        }
        for (auto& h : addedMessages) {
            // The Android mode is left out, because the tests here add message handlers only to
            // Firebase and Huawei. A test that adds one there must extend this list.
            for (Mode m : {Mode::FCM, Mode::HuaweiHms}) Zel::Push::Proxy::P(m)->RemoveMessageReceived(h);
        }
        Engine::JavaBridge::Clear();
        PushFakes::Reset();
    }
    void Add(Mode mode, SDKPush::OnTokenReceived h) {
        added.push_back(h);
        Zel::Push::Proxy::P(mode)->AddTokenReceived(h);
    }
    void AddMessages(Mode mode, SDKPush::OnMessageReceived h) {
        addedMessages.push_back(h);
        Zel::Push::Proxy::P(mode)->AddMessageReceived(h);
    }
    // The Java thread's work done, then the main thread's queue.
    static void Drain() {
        // On a failure this leaves only Drain, without running the queue, and the calling test
        // goes on.
        ASSERT_TRUE(Engine::JavaThreads::WaitIdle());
        Zel::ThreadManager::Update();
    }
    std::vector<SDKPush::OnTokenReceived> added;
    std::vector<SDKPush::OnMessageReceived> addedMessages;
    ZelTest::SdkScope scope;
};

TEST_F(PushChannels, RegistryHoldsTheThreeChannelsAndNoneForApnsOrBaidu) {
    EXPECT_EQ(Zel::Push::Proxy::P(Mode::APNS), nullptr);
    EXPECT_EQ(Zel::Push::Proxy::P(Mode::BaiduSpp), nullptr);
    // Checks the mode as well as the presence, so two channels registered under each other's key
    // would be noticed.
    for (Mode m : {Mode::Android, Mode::FCM, Mode::HuaweiHms}) {
        ASSERT_NE(Zel::Push::Proxy::P(m), nullptr);
        EXPECT_EQ(Zel::Push::Proxy::P(m)->mode(), m);
    }
    Zel::Push::BootstrapInit();  // a second run keeps the same objects
    EXPECT_NE(dynamic_cast<Zel::AndroidPushProxy*>(Zel::Push::Proxy::P(Mode::Android)), nullptr);
}

TEST_F(PushChannels, VendorPluginIsNamedByTheAssetFolderAndTokensReachTheMainThread) {
    // Two folders are listed and the first one names the plug-in, so "other" plays no part below.
    PushFakes::InstallPluginFolder(std::vector<std::string>{"vendorx", "other"});
    PushFakes::InstallVendorPushSdk("vendorx");
    auto* android = Zel::Push::Proxy::P(Mode::Android);
    EXPECT_EQ(android->GetDeviceType(), "vendorx");

    InitResult r;
    android->Init(Record(r), std::nullopt, std::nullopt, false);
    ASSERT_EQ(r.code, SDKPush::ResultCode::OK) << r.msg;
    // The class name is built from the folder name: "vendorx" gives
    // com.zel.plugin.push.vendorx.PushSDK.
    auto sdk = Engine::JavaBridge::Find("com.zel.plugin.push.vendorx.PushSDK");
    // "<init>" counts constructor calls, so this shows that a single Java object was made and
    // initialised once.
    EXPECT_EQ(sdk->CallCount("<init>"), 1u);
    EXPECT_EQ(sdk->CallCount("init"), 1u);
    EXPECT_EQ(Zel::AndroidPushProxy::PluginName(), "vendorx");

    // Before any handler: dropped, nothing queued.
    Seen seen;
    // The report itself succeeds, since the plug-in's listener is set. The token is lost only
    // because no handler is there yet, and it isn't kept for the one added later.
    ASSERT_TRUE(PushFakes::ReportVendorToken("vendorx", "vx", "tok-early", "{}"));
    Drain();
    EXPECT_TRUE(seen.tokens.empty());
    EXPECT_EQ(Zel::ThreadManager::QueuedCount(), 0u);

    Add(Mode::Android, TokenHandler(seen));
    ASSERT_TRUE(PushFakes::ReportVendorToken("vendorx", "vx", "tok-1", "{}"));
    // Waits for the Java thread but leaves the queue alone, so the next check can show that the
    // token has not been handed over yet.
    ASSERT_TRUE(Engine::JavaThreads::WaitIdle());
    EXPECT_TRUE(seen.tokens.empty()) << "handlers run only from the main thread's queue";
    Zel::ThreadManager::Update();
    ASSERT_EQ(seen.tokens, std::vector<std::string>{"tok-1"});
    // This channel names no sender, unlike Firebase, which passes its own proxy.
    EXPECT_EQ(seen.senders[0], nullptr);
    EXPECT_FALSE(seen.onJavaThread[0]);
}

TEST_F(PushChannels, VendorPluginFolderFailures) {
    auto* android = Zel::Push::Proxy::P(Mode::Android);
    PushFakes::InstallPluginFolder(std::vector<std::string>{});
    InitResult empty;
    // The same empty folder list shows up in two ways: Init turns the failure into an Error answer
    // with a text, while a direct GetDeviceType call throws.
    android->Init(Record(empty), std::nullopt, std::nullopt, false);
    EXPECT_EQ(empty.code, SDKPush::ResultCode::Error);
    EXPECT_FALSE(empty.msg.empty());
    EXPECT_THROW(android->GetDeviceType(), std::exception);

    PushFakes::InstallPluginFolder(std::nullopt);
    EXPECT_EQ(android->GetDeviceType(), std::nullopt) << "a listing without an array gives none";

    // A named plug-in whose class is missing: the bridge's failure is the answer.
    PushFakes::InstallPluginFolder(std::vector<std::string>{"gone"});
    InitResult missing;
    android->Init(Record(missing), std::nullopt, std::nullopt, false);
    EXPECT_EQ(missing.code, SDKPush::ResultCode::Error);
    // The message must name the class that was looked for, so that a wrongly named plug-in folder
    // can be found from the answer.
    EXPECT_NE(missing.msg.find("com.zel.plugin.push.gone.PushSDK"), std::string::npos) << missing.msg;
}

TEST_F(PushChannels, FirebaseRefusedDependenciesSetNoListener) {
    PushFakes::InstallFirebase({2001});
    // The Firebase object is shared and keeps its Java side, so it has to be reloaded after each
    // change to the installed class. Otherwise Init would go on using the earlier one.
    Zel::FirebaseAndroidObject::Instance().Reload();
    Engine::LogCapture log;
    InitResult r;
    Zel::Push::Proxy::P(Mode::FCM)->Init(Record(r), std::nullopt, std::nullopt, false);
    // The dependency check answers through the Java thread, so the result can't be read before the
    // drain.
    Drain();
    ASSERT_EQ(r.code, SDKPush::ResultCode::Error);
    EXPECT_EQ(r.msg,
              "Could not resolve all Firebase dependencies.code=2001 errMsg=dependencies checked data=");
    // The report gives false when no listener is set, which shows that Init stopped at the failed
    // check and did not go on to the token set-up.
    EXPECT_FALSE(PushFakes::ReportFirebaseToken("t")) << "no token listener was set";

    // No Java object at all: the 2007 answer, formatted into the same message.
    Engine::JavaBridge::Unregister("com.kvo.push.firebase.FirebasePush");
    Zel::FirebaseAndroidObject::Instance().Reload();
    InitResult none;
    Zel::Push::Proxy::P(Mode::FCM)->Init(Record(none), std::nullopt, std::nullopt, false);
    // Read without a drain: with no Java object there is nothing to wait for, and the answer comes
    // during Init.
    EXPECT_EQ(none.msg,
              "Could not resolve all Firebase dependencies.code=2007 errMsg=Android instance null. data=");
    EXPECT_TRUE(log.Contains("Fail check firebase dependency available while android instance null."));
}

TEST_F(PushChannels, FirebaseTokensAndMessagesArriveOnTheJavaThread) {
    PushFakes::InstallFirebase();
    Zel::FirebaseAndroidObject::Instance().Reload();
    auto* fcm = Zel::Push::Proxy::P(Mode::FCM);
    Seen seen;
    // Added before Init, because Init itself asks for a token and an answer could come at once.
    Add(Mode::FCM, TokenHandler(seen));
    std::vector<std::optional<std::string>> once;
    // Registers a listener for one token only. It is kept apart from the handlers on the proxy and
    // drops out after its first delivery.
    SDKPush::OnReceivedDeviceToken([&once](const std::optional<std::string>& t) { once.push_back(t); });

    InitResult r;
    fcm->Init(Record(r), std::nullopt, std::nullopt, false);
    Drain();
    ASSERT_EQ(r.code, SDKPush::ResultCode::OK) << r.msg;
    auto cls = Engine::JavaBridge::Find("com.kvo.push.firebase.FirebasePush");
    // Exactly one call each: a second listener could deliver the same token twice.
    for (const char* m : {"authInitEnabled", "setTokenUpdateListener", "setMessageReceivedListener",
                          "requestToken", "requestPermission"})
        EXPECT_EQ(cls->CallCount(m), 1u) << m;

    ASSERT_TRUE(PushFakes::ReportFirebaseToken("  "));
    Drain();
    EXPECT_TRUE(seen.tokens.empty()) << "a blank token is ignored";
    // The blank token must not use up the one-shot listener either, or the first real token would
    // miss it.
    EXPECT_TRUE(SDKPush::HasReceivedTokenCallback());

    ASSERT_TRUE(PushFakes::ReportFirebaseToken("fcm-1"));
    ASSERT_TRUE(PushFakes::ReportFirebaseToken("fcm-2"));
    // Only the Java thread is awaited and the queue isn't run, so tokens seen now can't have come
    // through the main thread.
    ASSERT_TRUE(Engine::JavaThreads::WaitIdle());
    EXPECT_EQ(seen.tokens, (std::vector<std::string>{"fcm-1", "fcm-2"}));
    EXPECT_EQ(seen.senders[0], fcm);
    EXPECT_TRUE(seen.onJavaThread[0]);
    EXPECT_EQ(once, (std::vector<std::optional<std::string>>{"fcm-1"})) << "the one-shot listener, once";
    EXPECT_FALSE(SDKPush::HasReceivedTokenCallback());

    std::vector<std::variant<std::monostate, std::string, Zel::ObjectMap>> messages;
    auto handler = std::make_shared<
        const std::function<void(const Zel::Push::Proxy*, const Zel::PushMessageReceivedEventArgs&)>>(
        [&messages](const Zel::Push::Proxy*, const Zel::PushMessageReceivedEventArgs& e) {
            messages.push_back(e.Message);
        });
    AddMessages(Mode::FCM, handler);
    // Only the first text is a JSON object and arrives as a map. The array, the broken text and
    // the empty text still raise an event, but with no content, so four messages are counted.
    for (const char* text : {R"({"title":"hi","n":2})", "[1,2]", "not json", ""})
        ASSERT_TRUE(PushFakes::ReportFirebaseMessage(text));
    ASSERT_TRUE(Engine::JavaThreads::WaitIdle());
    ASSERT_EQ(messages.size(), 4u);
    const auto* map = std::get_if<Zel::ObjectMap>(&messages[0]);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(Zel::TextForm(map->find("title")->second), "hi");
    for (size_t i = 1; i < 4; ++i) EXPECT_TRUE(std::holds_alternative<std::monostate>(messages[i])) << i;
}

TEST_F(PushChannels, HuaweiNeedsAnAppIdAndKeepsTokensAndMessagesApart) {
    PushFakes::InstallHuawei();
    auto* hms = Zel::Push::Proxy::P(Mode::HuaweiHms);
    InitResult noId;
    // An empty id is refused like a missing one, and before the Java side is touched, as the empty
    // call list below shows.
    hms->Init(Record(noId), std::string(), std::nullopt, false);
    EXPECT_EQ(noId.code, SDKPush::ResultCode::Error);
    EXPECT_EQ(noId.msg, "Initial huaweihms failed,app id is null");
    auto cls = Engine::JavaBridge::Find("com.kvo.push.huaweihms.HuaweiHmsPush");
    EXPECT_TRUE(cls->Calls().empty()) << "no Java call without an app id";

    InitResult r;
    hms->Init(Record(r), std::string("hms-app"), std::nullopt, false);
    // Checked straight after Init, without a drain, because this channel answers within the call.
    ASSERT_EQ(r.code, SDKPush::ResultCode::OK) << r.msg;
    Seen seen;
    Add(Mode::HuaweiHms, TokenHandler(seen));
    std::vector<std::string> messages;
    AddMessages(
        Mode::HuaweiHms,
        std::make_shared<
            const std::function<void(const Zel::Push::Proxy*, const Zel::PushMessageReceivedEventArgs&)>>(
            [&messages](const Zel::Push::Proxy* sender, const Zel::PushMessageReceivedEventArgs& e) {
                EXPECT_EQ(sender, nullptr);
                // Huawei hands over the message as plain text, where Firebase gives a parsed map.
                // std::get throws if another kind arrives.
                messages.push_back(std::get<std::string>(e.Message));
            }));
    // Both handlers are in place before the first report, so a message sent down the token path,
    // or a token sent down the message path, would show in the wrong list.
    ASSERT_TRUE(PushFakes::ReportHuaweiMessage("hello"));
    Drain();
    EXPECT_TRUE(seen.tokens.empty()) << "a message is not a token";
    EXPECT_EQ(messages, std::vector<std::string>{"hello"});
    ASSERT_TRUE(PushFakes::ReportHuaweiToken("hms-token"));
    Drain();
    EXPECT_EQ(seen.tokens, std::vector<std::string>{"hms-token"});
}

}  // namespace
