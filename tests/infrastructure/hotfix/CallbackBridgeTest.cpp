// The callback bridge on a scene object: the factory knows no class, a target gets every
// callback, and the string-keyed values.
#include <gtest/gtest.h>

#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "infrastructure/HotFix/CallbackBridge.hpp"

namespace {

using HotFix::CallbackBridge;

struct RecordingTarget : HotFix::ICallbackTarget {
    std::vector<std::string> calls;
    std::shared_ptr<HotFix::CallbackBridgeData> m_data;
    std::shared_ptr<HotFix::CallbackBridgeData> data() const override { return m_data; }
    void set_data(std::shared_ptr<HotFix::CallbackBridgeData> value) override { m_data = std::move(value); }
    void Awake() override { calls.push_back("Awake"); }
    void Start() override { calls.push_back("Start"); }
    void Update() override { calls.push_back("Update"); }
    void FixedUpdate() override { calls.push_back("FixedUpdate"); }
    void LateUpdate() override { calls.push_back("LateUpdate"); }
    void OnEnable() override { calls.push_back("OnEnable"); }
    void OnDisable() override { calls.push_back("OnDisable"); }
    void OnDestroy() override { calls.push_back("OnDestroy"); }
};

class CallbackBridgeTest : public ::testing::Test {
protected:
    // A bridge on an object that wakes only after targetClass is set, as a scene loads it.
    CallbackBridge* Bridge(const std::string& targetClass) {
        m_object = Engine::SceneObject::Create("Bridge");
        m_object->SetActive(false);
        auto* bridge = m_object->AddComponent<CallbackBridge>();
        bridge->targetClass = targetClass;
        m_object->SetActive(true);
        return bridge;
    }
    Engine::Loop m_loop;
    std::shared_ptr<Engine::SceneObject> m_object;
};

TEST_F(CallbackBridgeTest, AnUnknownTargetClassIsLoggedAndForwardsNothing) {
    Engine::LogCapture log;
    auto* bridge = Bridge("Game.Doors");
    m_loop.Step(0.02);
    EXPECT_EQ(bridge->target, nullptr);
    EXPECT_TRUE(log.Contains("no implementation found for the class name Game.Doors"));
    EXPECT_TRUE(log.Contains("instantiating the target of Game.Doors failed"));

    log.Clear();
    Bridge("");
    m_loop.Step(0.02);
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(CallbackBridgeTest, ATargetReceivesEveryCallback) {
    auto* bridge = Bridge("");
    auto target = std::make_shared<RecordingTarget>();
    bridge->target = target;
    m_loop.Step(0.02);
    bridge->FixedUpdate();
    m_object->SetActive(false);
    m_object->SetActive(true);
    Engine::Destroy(m_object.get());  // at the end of the frame
    m_loop.Step(0.02);
    EXPECT_EQ(target->calls,
              (std::vector<std::string>{"Start", "Update", "LateUpdate", "FixedUpdate", "OnDisable",
                                        "OnEnable", "Update", "LateUpdate", "OnDisable", "OnDestroy"}));
}

TEST_F(CallbackBridgeTest, ValuesAreKeptByName) {
    auto* bridge = Bridge("");
    EXPECT_FALSE(bridge->HasValue("hp"));
    int32_t hp = 7;
    EXPECT_FALSE(bridge->TryGetValue("hp", hp));
    EXPECT_EQ(hp, 0);
    EXPECT_EQ(bridge->GetValue<std::string>("name"), "");

    bridge->SetValue<int32_t>("hp", 3);
    bridge->SetValue<int32_t>("hp", 4);
    bridge->SetValue<std::string>("name", "door");
    EXPECT_TRUE(bridge->HasValue("hp"));
    EXPECT_TRUE(bridge->TryGetValue("hp", hp));
    EXPECT_EQ(hp, 4);
    EXPECT_EQ(bridge->GetValue<std::string>("name"), "door");
    EXPECT_EQ(bridge->data->size(), 2u);
    // A value of another type reads as the default.
    EXPECT_EQ(bridge->GetValue<float>("hp"), 0.0f);
}

}  // namespace
