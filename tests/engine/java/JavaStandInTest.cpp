// The Java-bridge stand-in's objects, values, proxies, journal and Java threads.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "apps/DemoPhone/JavaFakes.hpp"
#include "engine/Java/JavaBridge.hpp"

using Engine::JavaBridge;
using Engine::JavaClass;
using Engine::JavaClassRef;
using Engine::JavaException;
using Engine::JavaObject;
using Engine::JavaProxy;
using Engine::JavaRef;
using Engine::JavaThreads;
using Engine::JavaValue;

namespace {

struct JavaStandIn : ::testing::Test {
    void SetUp() override {
        JavaBridge::Clear();
        baseline = JavaBridge::LiveHandles();
        JavaThreads::SetStepModeForTests(false);
    }
    void TearDown() override {
        JavaThreads::SetStepModeForTests(false);
        JavaThreads::WaitIdle();
        JavaBridge::Clear();
        EXPECT_EQ(JavaBridge::LiveHandles(), baseline);
    }
    int baseline = 0;
};

TEST_F(JavaStandIn, ObjectsWithConstructorsInstanceMethodsAndFields) {
    auto cls = JavaBridge::Register("com.kvo.Account");
    // The class's own callbacks hold it by raw pointer: a shared one would keep it for ever.
    cls->SetConstructor([owner = cls.get()](const JavaRef& self, const std::vector<JavaValue>& args) {
        if (args.size() != 2) throw JavaException("java.lang.NoSuchMethodError", "<init>");
        owner->SetField(self, "name", args[0]);
        owner->SetField(self, "level", args[1]);
    });
    cls->SetInstanceMethod("describe",
                           [](const JavaRef& self, const std::vector<JavaValue>& args) -> JavaValue {
                               return std::to_string(self.id) + ":" + std::get<std::string>(args.at(0));
                           });
    cls->SetInstanceResult("balance", int64_t{1} << 40);
    cls->SetInstanceResult("ratio", 0.25);
    cls->SetInstanceResult("tags", std::vector<std::string>{"a", "b"});
    cls->SetResult("kind", JavaClassRef{"com.kvo.Account"});

    JavaObject account = JavaObject::New("com.kvo.Account", "ann", int32_t{7});
    ASSERT_FALSE(account.IsNull());
    EXPECT_EQ(account.Get<std::string>("name"), "ann");
    EXPECT_EQ(account.Get<int32_t>("level"), 7);
    EXPECT_EQ(account.Call<std::string>("describe", "x"), std::to_string(account.Ref().id) + ":x");
    EXPECT_EQ(account.Call<int64_t>("balance"), int64_t{1} << 40);
    EXPECT_DOUBLE_EQ(account.Call<double>("ratio"), 0.25);
    EXPECT_EQ(account.Call<std::vector<std::string>>("tags"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(account.CallStatic<JavaValue>("kind"), JavaValue(JavaClassRef{"com.kvo.Account"}));

    struct Failure {
        std::function<void()> fn;
        const char* what;
    };
    const Failure failures[] = {
        {[] { JavaObject::New("com.kvo.Account", "only one"); }, "java.lang.NoSuchMethodError: <init>"},
        {[] { JavaObject::New("com.kvo.Missing"); }, "java.lang.ClassNotFoundException: com.kvo.Missing"},
        {[&] { account.Call("nothing"); }, "java.lang.NoSuchMethodError: com.kvo.Account.nothing"},
        {[&] { account.Get<int32_t>("name"); },
         "java.lang.NoSuchMethodError: name gives \"ann\", not an int"},
        {[&] { account.Get<int32_t>("absent"); }, "java.lang.NoSuchFieldError: com.kvo.Account.absent"},
        {[] { JavaObject().Call("describe"); }, "java.lang.NullPointerException: call of describe"},
    };
    for (const auto& f : failures) {
        try {
            f.fn();
            ADD_FAILURE() << "no exception, expected " << f.what;
        } catch (const JavaException& e) {
            EXPECT_STREQ(e.what(), f.what);
        }
    }
    const auto calls = cls->Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].method, "<init>");
    EXPECT_EQ(calls[2].self, account.Ref().id) << "instance calls name their object";
}

TEST_F(JavaStandIn, JournalHidesSecretArguments) {
    auto sdk = JavaBridge::Register("com.kvozel.ZelSdk");
    sdk->SetResult("initWithGameId", std::monostate{});
    sdk->SetSecretArguments("initWithGameId", {1});
    JavaClass cls("com.kvozel.ZelSdk");
    auto proxy = std::make_shared<JavaProxy>("com.kvozel.listener.ILoginListener");
    cls.CallStatic("initWithGameId", "k5", "character-token-secret", int64_t{9}, 1.5f, proxy);
    const auto journal = JavaBridge::Journal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0], (Engine::JavaJournalEntry{
                              "com.kvozel.ZelSdk",
                              "initWithGameId",
                              {"\"k5\"", "***", "9L", "1.5f", "proxy com.kvozel.listener.ILoginListener"}}));
    // The fake itself still sees the real value.
    EXPECT_EQ(std::get<std::string>(sdk->Calls()[0].args[1]), "character-token-secret");
}

TEST_F(JavaStandIn, ProxiesAnswerByMethodName) {
    auto proxy = std::make_shared<JavaProxy>("com.kvo.sdk.core.OnSDKFinish");
    proxy->On("onSdkFinish", [](const std::vector<JavaValue>& args) -> JavaValue {
        return std::get<int32_t>(args.at(0)) + 1;
    });
    EXPECT_EQ(proxy->Invoke("onSdkFinish", {int32_t{41}}), JavaValue(int32_t{42}));
    EXPECT_THROW(proxy->Invoke("other", {}), JavaException);
    bool ran = false;
    Engine::JavaRunnable runnable([&] { ran = true; });
    runnable.Invoke("run", {});
    EXPECT_TRUE(ran);
    EXPECT_EQ(runnable.Interface(), "java.lang.Runnable");
}

TEST_F(JavaStandIn, JavaThreadsRunPostedWorkInOrderAndStepOnRequest) {
    std::vector<int> order;
    std::mutex mutex;
    std::atomic<int> onJava{0};
    auto post = [&](int n) {
        JavaThreads::Post([&, n] {
            if (JavaThreads::IsJavaThread()) ++onJava;
            std::lock_guard lock(mutex);
            order.push_back(n);
        });
    };
    post(1);
    post(2);
    ASSERT_TRUE(JavaThreads::WaitIdle());
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(onJava.load(), 2);
    EXPECT_FALSE(JavaThreads::IsJavaThread());

    JavaThreads::SetStepModeForTests(true);
    post(3);
    post(4);
    post(5);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(order.size(), 2u) << "nothing runs before a step";
    }
    EXPECT_EQ(JavaThreads::Pending(), 3u);
    EXPECT_EQ(JavaThreads::Step(1), 1u);
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    }
    EXPECT_EQ(JavaThreads::Step(), 2u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(onJava.load(), 5);

    JavaThreads::SetStepModeForTests(false);
    JavaThreads::SetInlineForTests(true);
    post(6);
    JavaThreads::SetInlineForTests(false);
    EXPECT_EQ(order.back(), 6) << "inline mode runs on the posting thread";
}

// A library's own thread runs its work in place; in step mode it waits for Step like the rest.
TEST_F(JavaStandIn, WorkOnTheCallingThreadRunsInPlaceUnlessStepped) {
    std::atomic<int> ran{0};
    std::thread::id where;
    std::thread library([&] {
        JavaThreads::RunOnCallingThread([&] {
            where = std::this_thread::get_id();
            ++ran;
        });
        EXPECT_EQ(ran.load(), 1) << "done before the call returns";
        EXPECT_EQ(where, std::this_thread::get_id());
    });
    library.join();

    JavaThreads::SetStepModeForTests(true);
    std::atomic<bool> onJava{false};
    std::thread stepped([&] {
        JavaThreads::RunOnCallingThread([&] {
            onJava = JavaThreads::IsJavaThread();
            ++ran;
        });
    });
    stepped.join();
    EXPECT_EQ(ran.load(), 1) << "held until a step";
    EXPECT_EQ(JavaThreads::Step(), 1u);
    EXPECT_EQ(ran.load(), 2);
    EXPECT_TRUE(onJava);
}

TEST_F(JavaStandIn, FakeActivityAndPreferences) {
    const auto refs = DemoPhone::JavaFakes::InstallPlayer();
    JavaClass player(JavaBridge::PlayerClassName);
    JavaObject activity = player.GetStatic<JavaObject>(JavaBridge::CurrentActivityField);
    EXPECT_EQ(activity.Ref(), refs.activity);
    JavaObject prefs = activity.Call<JavaObject>("getPreferences", int32_t{0});
    JavaObject editor = prefs.Call<JavaObject>("edit");
    editor.Call<JavaObject>("putString", "lang", "de");
    EXPECT_TRUE(editor.Call<bool>("commit"));
    EXPECT_EQ(prefs.Call<std::string>("getString", "lang", "en"), "de");
    EXPECT_EQ(prefs.Call<std::string>("getString", "other", "en"), "en");
    EXPECT_EQ(activity.Call<JavaObject>("getApplication").Ref(), refs.application);
    EXPECT_EQ(DemoPhone::JavaFakes::SharedPreferences().at("lang"), "de");
}

}  // namespace
