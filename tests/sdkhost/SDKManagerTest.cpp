// The SDK module host: registration, start order and context, the per-frame update and its
// action queue, events and release order.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "sdkhost/SDK/SDKManager.hpp"

namespace {

using SDK::SDKAction;
using SDK::SDKManager;

// Shared by all modules and by the actions, which capture nothing and so need a global. It has no
// lock: the worker thread below only queues actions, and the pushes happen on the main thread.
std::vector<std::string> g_calls;

struct Context : SDK::ISDKContext {
    bool Debug() const override { return false; }
};

// Records each hook as a verb and the module's name, so one list shows the order across modules.
// It listens for context changes and pauses but not for focus, which the last test relies on.
class Module : public SDK::SDKBase, public SDK::ISDKContextChanged, public SDK::IApplicationPause {
public:
    Module(std::string name, int order = 0) : m_name(std::move(name)), m_order(order) {}
    int Order() const override { return m_order; }
    std::string Name() const override { return m_name; }
    void Init(SDK::ISDKContext*) override { g_calls.push_back("init " + m_name); }
    void Update() override { g_calls.push_back("update " + m_name); }
    void Release() override { g_calls.push_back("release " + m_name); }
    void OnContextChanged(SDK::ISDKContext*) override { g_calls.push_back("context " + m_name); }
    void OnApplicationPause(bool pause) override {
        g_calls.push_back(std::string(pause ? "pause " : "resume ") + m_name);
    }

private:
    std::string m_name;
    int m_order;
};

// A module without any event interface.
class Plain : public SDK::SDKBase {
public:
    std::string Name() const override { return "Plain"; }
};

struct SDKManagerTest : ::testing::Test {
    Engine::Loop loop;
    void SetUp() override {
        SDKManager::ResetForTests();
        // Cleared after the reset, so that any hook calls made by the reset itself do not count
        // towards the test.
        g_calls.clear();
    }
    void TearDown() override { SDKManager::ResetForTests(); }
};

TEST_F(SDKManagerTest, RegistrationLookupsAndStartOrder) {
    EXPECT_EQ(SDKManager::Get<Module>(), nullptr) << "nothing registered yet";
    EXPECT_FALSE(SDKManager::Unregister(std::make_shared<Plain>()));
    Engine::LogCapture log;
    auto a = std::make_shared<Module>("A");
    EXPECT_TRUE(SDKManager::Register(a));
    EXPECT_FALSE(SDKManager::Register(a));
    EXPECT_TRUE(log.Contains("SDK instance: [A] already registered"));
    // B is a second Module and is accepted, so sharing a class does not make a duplicate;
    // registering A again did.
    EXPECT_TRUE(SDKManager::Register(std::make_shared<Module>("B")));
    SDKManager::Register<Plain>();
    EXPECT_TRUE(SDKManager::Register(std::make_shared<Module>("C")));
    EXPECT_TRUE(SDKManager::Register(std::make_shared<Module>("First", -1)));
    // First has order -1 but was registered last, and it does not win yet: sorting happens at
    // Init. The same lookup at the end of the test returns First.
    EXPECT_EQ(SDKManager::Get<Module>(), a.get()) << "the first in list order";

    Context context;
    // The context calls follow registration order, with First last, while the init calls follow
    // the sorted order, with First leading. Plain is started too but records nothing.
    SDKManager::Init(&context);
    // Listeners hear of the new context before any module starts; equal orders keep the
    // registration order.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"context A", "context B", "context C", "context First",
                                                 "init First", "init A", "init B", "init C"}));
    EXPECT_TRUE(log.Contains("[SDKManager] Initialize SDK: First"));
    EXPECT_TRUE(log.Contains("Register SDK: [Plain]"));
    // Four of the five modules: Plain implements no event interface and is left out.
    EXPECT_EQ(SDKManager::GetByEvent<SDK::IApplicationPause>().size(), 4u);

    g_calls.clear();
    SDKManager::SetContext(&context);
    EXPECT_TRUE(g_calls.empty()) << "the same context tells nobody";

    Engine::SceneObject* root = SDKManager::RootObject();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Name(), "SDKRoot");
    SDKManager::Init(&context);
    EXPECT_EQ(SDKManager::RootObject(), root) << "a second start keeps one root";

    g_calls.clear();
    SDKManager::Release();
    // The exact reverse of the start order First, A, B, C, so a module is released before those
    // started ahead of it.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"release C", "release B", "release A", "release First"}));
    EXPECT_EQ(SDKManager::Get<Module>()->Name(), "First") << "released modules stay registered";
}

TEST_F(SDKManagerTest, ModuleThatFailsToStartStopsTheStart) {
    struct Failing : Module {
        Failing() : Module("Bad") {}
        void Init(SDK::ISDKContext*) override { throw std::runtime_error("no"); }
    };
    SDKManager::Register(std::make_shared<Module>("A"));
    SDKManager::Register(std::make_shared<Failing>());
    SDKManager::Register(std::make_shared<Module>("C"));
    Context context;
    EXPECT_THROW(SDKManager::Init(&context), std::runtime_error);
    // Bad throws before recording anything and C is never reached. A was started and has not been
    // released, as "release A" would otherwise be the last entry.
    EXPECT_EQ(g_calls.back(), "init A");
}

TEST_F(SDKManagerTest, FramesUpdateModulesThenRunHandedOverActions) {
    SDKManager::Register(std::make_shared<Module>("A"));
    Context context;
    SDKManager::Init(&context);
    g_calls.clear();

    std::thread worker([] {
        SDKManager::RunOnMainThread(SDKAction(
            [](const std::any& data) {
                // any_cast needs the exact stored type, which is why the payload below is built as
                // a std::string and not left as a literal.
                g_calls.push_back("action " + std::any_cast<std::string>(data) +
                                  (Engine::Loop::IsMainThread() ? " on main" : " elsewhere"));
                // Queued by a running action: runs in the same drain.
                SDK::SDKBase::RunOnMainThread(
                    SDKAction([](const std::any&) { g_calls.push_back("chained"); }, {}));
            },
            std::string("from worker")));
        // An action without a function must be skipped by the drain without stopping it: it is
        // queued ahead of "chained", which still runs.
        SDKManager::RunOnMainThread(SDKAction(nullptr, {}));  // nothing to run
    });
    // Joining before the step guarantees that both of the worker's actions are in the queue when
    // the frame drains it.
    worker.join();
    loop.Step(1.0 / 30);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"update A", "action from worker on main", "chained"}));

    // An action that throws leaves the drain; the rest run in the next frame.
    g_calls.clear();
    SDKManager::RunOnMainThread(SDKAction([](const std::any&) { throw std::runtime_error("boom"); }, {}));
    SDKManager::RunOnMainThread(SDKAction([](const std::any&) { g_calls.push_back("later"); }, {}));
    // Modules are updated before the drain, so "update A" is recorded although the call throws.
    EXPECT_THROW(SDKManager::Update(), std::runtime_error);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"update A"}));
    // The throwing action was removed before it ran; otherwise it would throw again here and
    // "later" would never be reached.
    SDKManager::Update();
    EXPECT_EQ(g_calls.back(), "later");

    g_calls.clear();
    SDKManager::OnApplicationPause(true);
    SDKManager::OnApplicationFocus(true);  // nobody listens
    EXPECT_EQ(g_calls, (std::vector<std::string>{"pause A"}));
}

}  // namespace
