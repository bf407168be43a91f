#pragma once
// A live engine loop with a scene object whose component drives the frame update
// registry (and the main-thread queue) as the app shell does: ThreadMgr first, then the
// registry's Update, and its LateUpdate in the late phase.

#include <gtest/gtest.h>

#include <memory>

#include "common/Runtime/Timer/FrameUpdateRegistry.hpp"
#include "common/Runtime/Timer/ThreadMgr.hpp"
#include "engine/Component.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Time.hpp"

namespace QvnFoundationTest {

class ShellDriver : public Engine::Component {
public:
    bool driveRegistry = true;
    bool driveThreads = false;

protected:
    void Update() override {
        if (driveThreads) Qvn::ThreadMgr::FixedUpdate();
        if (driveRegistry) Qvn::FrameUpdateRegistry::Update(Engine::Time::DeltaTime());
    }
    void LateUpdate() override {
        if (driveRegistry) Qvn::FrameUpdateRegistry::LateUpdate(Engine::Time::DeltaTime());
    }
};

class LoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_Loop = std::make_unique<Engine::Loop>();
        m_DriverObject = Engine::SceneObject::Create("ShellDriver");
        m_Driver = m_DriverObject->AddComponent<ShellDriver>();
    }
    void TearDown() override {
        m_Driver = nullptr;
        m_DriverObject.reset();
        m_Loop.reset();
    }
    // Runs `frames` frames of dt seconds each.
    void Frames(int frames, double dt) {
        for (int i = 0; i < frames; ++i) m_Loop->Step(dt);
    }

    std::unique_ptr<Engine::Loop> m_Loop;
    std::shared_ptr<Engine::SceneObject> m_DriverObject;
    ShellDriver* m_Driver = nullptr;
};

}  // namespace QvnFoundationTest
