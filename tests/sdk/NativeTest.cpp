// The SDK's layer over the Java bridge, against fakes in the bridge stand-in.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "SdkTestSupport.hpp"
#include "apps/DemoPhone/JavaFakes.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "sdk/core/Native/AndroidObject.hpp"
#include "sdk/core/Native/ForegroundChangeTool.hpp"
#include "sdk/core/Native/NativeCallbacks.hpp"
#include "sdk/core/Threading/ZelFrameHook.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace {

using Engine::JavaBridge;
using Engine::JavaClass;
using Engine::JavaObject;
using Engine::JavaThreads;
using Engine::JavaValue;
using sdkzel::Runtime::Native::AndroidObject;
using Zel::Utils::CommonUtil;
using Zel::Utils::LogUtil;

// Runs the SDK's Java layer against fake Java classes: safe calls, callback proxies, foreground
// events, activity and list helpers, and the Play services check. Every test starts from a cleared
// bridge with one fake class, whose methods either answer or throw. Posted Java work runs on a
// separate thread, so a test waits for that thread to go idle before it reads what a callback
// wrote. At the end the count of live Java handles must be back at its starting value, plus those
// a test declares as kept.
struct Native : testing::Test {
    void SetUp() override {
        JavaBridge::Clear();
        // Taken after the clear and not assumed to be zero, since handles kept for the process by
        // earlier tests still count.
        baseline = JavaBridge::LiveHandles();
        // With step and inline mode off, posted work runs on the Java thread by itself, which the
        // thread checks below depend on.
        JavaThreads::SetStepModeForTests(false);
        JavaThreads::SetInlineForTests(false);
        LogUtil::SetInternalLogEnable(true);
        fake = JavaBridge::Register("com.kvo.Fake");
        fake->SetInstanceResult("name", std::string("fake"));
        // Name and boom are instance methods, count and explode static ones; each pair has one
        // that answers and one that throws.
        fake->SetInstanceFailure("boom", "java.lang.IllegalStateException", "not ready");
        fake->SetResult("count", int32_t{3});
        fake->SetFailure("explode", "java.lang.RuntimeException", "bad");
    }
    void TearDown() override {
        // Work still queued can hold proxies and handles, so it has to finish before the bridge is
        // cleared and the handles are counted.
        JavaThreads::WaitIdle();
        JavaBridge::Clear();
        EXPECT_EQ(JavaBridge::LiveHandles(), baseline + kept) << "a Java handle was not released";
    }
    int baseline = 0;
    int kept = 0;  // handles a test leaves on purpose
    ZelTest::SdkScope scope;
    std::shared_ptr<Engine::JavaNativeClass> fake;
};

TEST_F(Native, SafeCallDefaults) {
    Engine::LogCapture console;
    AndroidObject object("com.kvo.Fake");
    JavaClass cls("com.kvo.Fake");
    JavaObject none;

    // No handle: nothing is called, nothing logged.
    EXPECT_FALSE(AndroidObject::CallSafe(&none, "name"));
    // A plain nullptr carries no type; the cast says whether an object or a class is meant.
    EXPECT_FALSE(AndroidObject::CallSafe(static_cast<JavaObject*>(nullptr), "name"));
    EXPECT_FALSE(AndroidObject::CallStaticSafe(static_cast<JavaClass*>(nullptr), "count"));
    EXPECT_EQ(AndroidObject::CallSafeWithDef<std::string>(&none, "name", "d"), "d");
    EXPECT_EQ(AndroidObject::CallStaticSafeWithDef<int32_t>(static_cast<JavaClass*>(nullptr), "count", 7), 7);
    // The method exists on the fake, so a count of zero shows that the null check came before any
    // call.
    EXPECT_EQ(fake->CallCount("name"), 0u);
    EXPECT_EQ(console.Entries().size(), 0u);

    // Present methods answer.
    EXPECT_TRUE(AndroidObject::CallSafe(&object, "name"));
    EXPECT_TRUE(AndroidObject::CallStaticSafe(&cls, "count"));
    EXPECT_EQ(AndroidObject::CallSafeWithDef<std::string>(&object, "name", "d"), "fake");
    EXPECT_EQ(AndroidObject::CallStaticSafeWithDef<int32_t>(&cls, "count", 7), 3);

    // Every call returns its answer as text, so that bool, integer and string results fit one
    // table. An empty line means that nothing may be logged.
    struct Row {
        std::function<std::string()> call;
        std::string answer, line;
    };
    // A failing call returns false or the given default and logs one line with the exception, the
    // method name and, in the forms with a default, that default. A bool default is written as
    // True, with a capital letter.
    const Row rows[] = {
        {[&] { return AndroidObject::CallSafe(&object, "missing") ? "true" : "false"; }, "false",
         "[sdkzel]: Exception call android object void method.e=java.lang.NoSuchMethodError: "
         "com.kvo.Fake.missing "
         "methodName=missing"},
        {[&] { return AndroidObject::CallSafe(&object, "boom", 1) ? "true" : "false"; }, "false",
         "[sdkzel]: Exception call android object void method.e=java.lang.IllegalStateException: not ready "
         "methodName=boom"},
        {[&] { return AndroidObject::CallStaticSafe(&cls, "explode") ? "true" : "false"; }, "false",
         "[sdkzel]: Exception call android static void method.e=java.lang.RuntimeException: bad "
         "methodName=explode"},
        {[&] { return AndroidObject::CallSafeWithDef<std::string>(&object, "missing", "fallback"); },
         "fallback",
         "[sdkzel]: Exception call android object method.e=java.lang.NoSuchMethodError: com.kvo.Fake.missing "
         "methodName=missing def=fallback"},
        {[&] { return AndroidObject::CallSafeWithDef<bool>(&object, "boom", true) ? "true" : "false"; },
         "true",
         "[sdkzel]: Exception call android object method.e=java.lang.IllegalStateException: not ready "
         "methodName=boom def=True"},
        {[&] { return std::to_string(AndroidObject::CallStaticSafeWithDef<int32_t>(&cls, "explode", -1)); },
         "-1",
         "[sdkzel]: Exception call android static method.e=java.lang.RuntimeException: bad "
         "methodName=explode "
         "def=-1"},
        {[&] {
             // The fake holds a 32-bit 3 and the caller asks for 64 bits: the value is widened,
             // and the default of 5 is not used.
             return std::to_string(AndroidObject::CallStaticSafeWithDef<int64_t>(&cls, "count", int64_t{5}));
         },
         "3", ""},
        {[&] { return AndroidObject::CallSafeWithDef<std::string>(&object, "name", "x", "extra"); }, "fake",
         ""},
    };
    for (const Row& row : rows) {
        // Each row must see only its own line, because the count below is exact.
        console.Clear();
        EXPECT_EQ(row.call(), row.answer) << row.line;
        if (row.line.empty()) {
            EXPECT_EQ(console.Entries().size(), 0u);
        } else {
            // Stops the test when there is no entry, since the next line indexes the first one.
            ASSERT_EQ(console.Entries().size(), 1u) << row.line;
            EXPECT_EQ(console.Entries()[0].message, row.line);
        }
    }

    // The instance forms let a failure through.
    EXPECT_THROW(object.CallSafe<std::string>("boom"), Engine::JavaException);
    EXPECT_EQ(object.CallSafe<std::string>("name"), "fake");
    EXPECT_EQ(object.CallStaticSafe<int32_t>("count"), 3);
    // Logger off: nothing is written.
    LogUtil::SetInternalLogEnable(false);
    console.Clear();
    // The logger switch affects the message only; the failure is still turned into false.
    EXPECT_FALSE(AndroidObject::CallSafe(&object, "missing"));
    EXPECT_FALSE(console.Contains("Exception call"));
}

TEST_F(Native, ProxiesForwardOnTheJavaThread) {
    struct Seen {
        bool success = false;
        int code = 0;
        std::string message, data;
        bool onJavaThread = false;
    };
    Seen seen;
    std::vector<std::string> order;
    // Overrides the hook that subclasses get beside the callback, to show that both run and in
    // which order.
    struct StoreListener : Zel::OnAndroidNativeSDKFinish {
        using OnAndroidNativeSDKFinish::OnAndroidNativeSDKFinish;
        std::vector<std::string>* order = nullptr;
        void OnNativeSdkFinish(int32_t code, const std::string&, const std::string& data) override {
            order->push_back("hook " + std::to_string(code) + " " + data);
        }
    };
    auto listener =
        std::make_shared<StoreListener>([&](bool ok, int code, const std::string& msg, std::string data) {
            seen = {ok, code, msg, data, JavaThreads::IsJavaThread()};
            order.push_back("callback");
        });
    // Set after construction, because the inherited constructors take no such argument; the hook
    // dereferences it, so it must be set before the request.
    listener->order = &order;

    // A fake Java library answering through whatever listener it is given.
    fake->SetMethod("request", [](const std::vector<JavaValue>& args) -> JavaValue {
        // The arguments come in the order of the call: first the listener, then the name of the
        // method to invoke on it.
        auto proxy = std::get<std::shared_ptr<Engine::JavaProxy>>(args.at(0));
        const std::string method = std::get<std::string>(args.at(1));
        // The answer is posted, so it arrives after the call has returned. The proxy is captured
        // by value, which keeps the listener alive until then.
        JavaThreads::Post([proxy, method] {
            // The change listener takes a single text; the other methods take a code, a message
            // and a data value.
            if (method == "onSdkChanged") {
                proxy->Invoke(method, {std::string("changed")});
            } else {
                // The empty value plays a Java null, which must reach the callback as an empty
                // text.
                proxy->Invoke(method, {int32_t{2001}, std::string("failed"), JavaValue()});
            }
        });
        return std::monostate{};
    });
    JavaClass cls("com.kvo.Fake");
    cls.CallStatic("request", listener, "onSdkFinish");
    // Seen and order are plain locals written on the Java thread; reading them before it is idle
    // would be a data race.
    ASSERT_TRUE(JavaThreads::WaitIdle());
    EXPECT_TRUE(seen.success) << "Java reports failure in the code only";
    EXPECT_EQ(seen.code, 2001);
    EXPECT_EQ(seen.message, "failed");
    EXPECT_EQ(seen.data, "");
    EXPECT_TRUE(seen.onJavaThread);
    // The hook comes first. Its text ends in a blank because the data after the code is empty.
    EXPECT_EQ(order, (std::vector<std::string>{"hook 2001 ", "callback"}));

    int calls = 0;
    // SetCallback hands back the same shared pointer, so calls can be chained.
    auto plain = std::make_shared<Zel::AndroidNativeCallback>();
    EXPECT_EQ(plain->SetCallback([&](bool, int code, const std::string&, std::string) { calls += code; }),
              plain);
    // The factor of ten tells the two callbacks apart in the sum: 2001 from plain and 20010 from
    // this one make 22011, and a missing or doubled call gives another total.
    auto sdk = std::make_shared<Zel::AndroidNativeSDKCallback>(
        [&](bool, int code, const std::string&, std::string) { calls += code * 10; });
    std::string changed;
    auto change = std::make_shared<Zel::OnAndroidNativeChange>([&](std::string data) { changed = data; });
    // Built without a callback: the answer must pass through it without a crash.
    auto silent = std::make_shared<Zel::AndroidNativeSDKCallback>();
    cls.CallStatic("request", plain, "OnAndroidNativeCallback");
    cls.CallStatic("request", sdk, "onSdkFinish");
    cls.CallStatic("request", change, "onSdkChanged");
    cls.CallStatic("request", silent, "onSdkFinish");
    ASSERT_TRUE(JavaThreads::WaitIdle());
    EXPECT_EQ(calls, 2001 + 20010);
    EXPECT_EQ(changed, "changed");
    // The Java interface name that the proxy stands for; the Java side knows the listener by this
    // text.
    EXPECT_EQ(plain->Interface(), "com.kvo.sdk.core.OnAndroidNativeCallback");
    EXPECT_EQ(change->Interface(), "com.kvo.sdk.core.OnSDKChange");
}

TEST_F(Native, ForegroundChangesBecomeEventsOnTheMainThread) {
    DemoPhone::JavaFakes::InstallActivityLifecycle();
    Engine::Loop loop;
    ASSERT_NE(Zel::ZelFrameHook::CheckInstance(), nullptr);
    std::vector<std::pair<int, bool>> events;  // event, fired on the main thread
    int tag = 0;
    auto& bus = Zel::V3SDKManager::Instance();
    // One tag serves both events, since a listener is kept per event type.
    for (auto type :
         {Zel::V3EventType::OnApplicationEnterForeground, Zel::V3EventType::OnApplicationEnterBackground}) {
        bus.RegisterEvent(
            type,
            [&, type](const Zel::EventArgs& args) {
                EXPECT_TRUE(args.empty());
                // Notes the thread as well as the event, so the final comparison checks both at
                // once.
                events.emplace_back(static_cast<int>(type), Engine::Loop::IsMainThread());
            },
            &tag);
    }
    // Read before BootstrapInit, which registers. If an earlier test has already registered, the
    // handle is part of the baseline and nothing is added; otherwise one more stays behind.
    kept = sdkzel::Runtime::Native::ForegroundChangeTool::IsRegistered() ? 0 : 1;  // kept for the process
    sdkzel::Runtime::Native::ForegroundChangeTool::BootstrapInit();
    ASSERT_TRUE(sdkzel::Runtime::Native::ForegroundChangeTool::IsRegistered());
    Engine::LogCapture console;
    ASSERT_TRUE(DemoPhone::JavaFakes::ReportForeground(true));
    ASSERT_TRUE(DemoPhone::JavaFakes::ReportForeground(false));
    ASSERT_TRUE(JavaThreads::WaitIdle());
    // The Java thread is idle by now and has logged both changes, so the events are waiting for a
    // frame and are not merely late.
    EXPECT_TRUE(events.empty()) << "nothing fires on the Java thread";
    EXPECT_TRUE(console.Contains("进入--------前台"));
    EXPECT_TRUE(console.Contains("进入--------后台"));
    // One step delivers everything that is queued, in the order reported.
    loop.Step(0.016);
    // 10 is the foreground event and 11 the background one.
    EXPECT_EQ(events, (std::vector<std::pair<int, bool>>{{10, true}, {11, true}}));
    // Only this test's listener: the chat heartbeat listens to these events for the process.
    bus.UnregisterEvent(static_cast<Zel::EventListener>(&tag));
}

TEST_F(Native, ActivityArrayListAndPlayServices) {
    // The returned references are compared with what the helpers find, so the test checks identity
    // and not just that something came back.
    const auto refs = DemoPhone::JavaFakes::InstallPlayer();
    DemoPhone::JavaFakes::InstallArrayList();
    {
        JavaObject activity = CommonUtil::AndroidMainActivity();
        EXPECT_EQ(activity.Ref(), refs.activity);
        EXPECT_EQ(CommonUtil::GetAndroidCurrentActivity().Ref(), refs.activity);
        // The gap in the middle becomes an empty string instead of being dropped, so the positions
        // in the Java list stay the same.
        const std::vector<std::optional<std::string>> items{"a", std::nullopt, "c"};
        JavaObject list = CommonUtil::ConvertList2AndroidArrayList(&items);
        ASSERT_FALSE(list.IsNull());
        EXPECT_EQ(DemoPhone::JavaFakes::ArrayListItems(list.Ref()),
                  (std::vector<JavaValue>{std::string("a"), std::string(""), std::string("c")}));
        // No list gives a null object, not an empty Java list.
        EXPECT_TRUE(CommonUtil::ConvertList2AndroidArrayList(nullptr).IsNull());
    }
    {
        Engine::LogCapture console;
        // With the class gone the lookup throws inside the helper, which logs it and returns a
        // null object.
        JavaBridge::Unregister(JavaBridge::PlayerClassName);
        EXPECT_TRUE(CommonUtil::GetAndroidCurrentActivity().IsNull());
        EXPECT_TRUE(console.Contains(std::string("Exception get android current activity."
                                                 "java.lang.ClassNotFoundException: ") +
                                     JavaBridge::PlayerClassName));
        JavaBridge::Unregister(DemoPhone::JavaFakes::ArrayListClass);
        const std::vector<std::optional<std::string>> items{"a"};
        EXPECT_TRUE(CommonUtil::ConvertList2AndroidArrayList(&items).IsNull());
        EXPECT_TRUE(console.Contains("Exception convert list to android ArrayList.e="));
    }
    // The player class was removed above and has to be back before the activity can be fetched.
    DemoPhone::JavaFakes::InstallPlayer();
    JavaObject activity = CommonUtil::AndroidMainActivity();
    struct Case {
        bool check;
        int32_t availability;
        bool resolvable;
        bool installed;
        bool expected;
        const char* line;
        size_t dialogs;
    };
    // Only one row gives false: the check is on, the result code is not 0 and the user can resolve
    // it, so a dialog is shown. An error without a resolution (code 9) and a missing class both
    // count as available. With the check off, the code of 1 does not matter.
    const Case cases[] = {
        {false, 1, true, true, true, "ZEL=>GPay isGooglePlayServicesAvailable...not check, return true", 0},
        {true, 0, false, true, true, "ZEL=>GPay isGooglePlayServicesAvailable...2...true", 0},
        {true, 2, true, true, false, "ZEL=>GPay isGooglePlayServicesAvailable...false resultCode:2", 1},
        {true, 9, false, true, true, "ZEL=>GPay isGooglePlayServicesAvailable... 1...true", 0},
        {true, 0, false, false, true,
         "ZEL=>GPay isGooglePlayServicesAvailable ex:java.lang.ClassNotFoundException", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A process-wide switch, set for each row and put to false after the loop.
        Zel::Utils::GlobalUtil::sGooglePlayServiceCheck = c.check;
        if (c.installed) {
            // Installing anew also starts with no dialogs shown: the row after the one with a
            // dialog expects 0 again.
            DemoPhone::JavaFakes::InstallGoogleApiAvailability({c.availability, c.resolvable});
        } else {
            JavaBridge::Unregister(DemoPhone::JavaFakes::GoogleApiAvailabilityClass);
        }
        Engine::LogCapture console;
        EXPECT_EQ(CommonUtil::Instance().isGooglePlayServicesAvailable(activity), c.expected);
        EXPECT_TRUE(console.Contains(std::string("ZEL=>GPay isGooglePlayServicesAvailable check:") +
                                     (c.check ? "True" : "False")));
        EXPECT_TRUE(console.Contains(c.line));
        // Without the class there is no fake to ask about dialogs, so those checks are skipped.
        if (c.installed) {
            EXPECT_EQ(DemoPhone::JavaFakes::ShownDialogs().size(), c.dialogs);
            if (c.dialogs) {
                // The first number is the row's result code, passed on to the dialog.
                EXPECT_EQ(DemoPhone::JavaFakes::ShownDialogs()[0], (std::pair<int32_t, int32_t>{2, 65820}));
            }
        }
    }
    Zel::Utils::GlobalUtil::sGooglePlayServiceCheck = false;
}

}  // namespace
