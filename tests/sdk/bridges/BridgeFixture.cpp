/*
 * Puts the process-wide bridge state back to its start around each test, so that scripts,
 * callbacks and kept instances of one test cannot answer in the next. SetUp clears the Java side
 * before it counts handles; TearDown drains Java threads, then the main-thread queue, resets the
 * bridges and compares that count. PumpUntil alternates both drains for callbacks that hop between
 * threads.
 */
#include "BridgeFixture.hpp"

#include "sdk/channel/GlobalSDK.hpp"
#include "sdk/channel/ZelSdk.hpp"
#include "sdk/core/Aics/SDKAicsManager.hpp"
#include "sdk/core/Consent/ADPermissionsUtil.hpp"
#include "sdk/core/Diagnose/SDKDiagnose.hpp"
#include "sdk/core/Names/Names.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/login/SDKAuth.hpp"
#include "sdk/login/SDKAuthParameterTool.hpp"
#include "sdk/pay/SDKPayV3.hpp"
#include "tests/sdk/SecretRegistry.hpp"

namespace ZelTest {
namespace {
void ResetBridges() {
    Zel::ZelSdk::ResetForTests();
    Zel::GlobalSDK::Instance().ResetForTests();
    Zel::SDK::AICS::SDKAicsManager::Instance().ResetForTests();
    Zel::SDK::AICS::AicsConstant::AicsParamConfig.reset();
    sdkzel::Runtime::Diagnose::SDKDiagnose::Instance().ResetForTests();
    Zel::Utils::ADPermissionsUtil::Instance().ResetForTests();
    Zel::SDKPayV3Proxy::ClearProxiesForTests();
    Zel::SDKAuth::SetCertificationHandlerForTests({});
    Zel::SDKPayV3::SetVerifyHandlerForTests({});
    Zel::SDKAuthParameterTool::ResetForTests();
    Zel::Names::SharedInstance().ResetForTests();
}
}  // namespace

void BridgeTest::SetUp() {
    Engine::JavaBridge::Clear();
    Engine::JavaThreads::SetStepModeForTests(false);
    Engine::JavaThreads::SetInlineForTests(false);
    ResetBridges();
    baseline = Engine::JavaBridge::LiveHandles();
    DemoPhone::JavaFakes::InstallPlayer();
    Zel::Utils::LogUtil::SetInternalLogEnable(true);
}

void BridgeTest::TearDown() {
    // Java threads finish first because their callbacks may queue main-thread work, which Pump
    // then runs before the resets drop what it needs.
    Engine::JavaThreads::WaitIdle();
    Pump();
    Secrets::CheckSdkState();
    ResetBridges();
    EXPECT_EQ(Engine::JavaBridge::LiveHandles(), baseline) << "a Java handle was not released";
    Engine::JavaBridge::Clear();
}

void BridgeTest::Pump() {
    // An exception from a queued action stops here, so TearDown still reaches its resets and the
    // handle check.
    try {
        Zel::Chat::Utils::ZelThreadMgr::FixedUpdate();
    } catch (...) {
    }
}

bool BridgeTest::PumpUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // A condition that already holds returns true without pumping; unlike in Pump, a queued
    // action's exception reaches the test.
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        Engine::JavaThreads::WaitIdle(std::chrono::milliseconds(100));
        Zel::Chat::Utils::ZelThreadMgr::FixedUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace ZelTest
