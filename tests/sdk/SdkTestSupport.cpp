#include "SdkTestSupport.hpp"

#include <chrono>

#include "engine/Timer.hpp"
#include "sdk/core/SdkSettings.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/Utils/LogCache.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/Utils/SdkClock.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "sdk/login/SdkUserTable.hpp"
#include "sdk/manager/SdkAssembly.hpp"

namespace ZelTest {

using Zel::Utils::SdkClock;

// The source holds the state, not the clock: a worker that took the source just before the
// clock went away still reads live memory.
ManualClock::ManualClock(Engine::DateTime start) : m_state(std::make_shared<State>()) {
    m_state->now = start;
    SdkClock::SetSourceForTests([state = m_state] {
        std::lock_guard lock(state->mutex);
        return state->now;
    });
}
ManualClock::~ManualClock() { SdkClock::SetSourceForTests({}); }
void ManualClock::Set(Engine::DateTime now) {
    std::lock_guard lock(m_state->mutex);
    m_state->now = now;
}
void ManualClock::AdvanceMs(double ms) {
    std::lock_guard lock(m_state->mutex);
    m_state->now = m_state->now.AddMilliseconds(ms);
}
Engine::DateTime ManualClock::Now() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->now;
}

void StepClockTo(Engine::Loop& loop, int64_t ms) {
    const int64_t now = Engine::Timer::NowMs();
    if (ms > now) loop.Step(static_cast<double>(ms - now) / 1000.0);
}

namespace {
void ResetSdk() {
    Zel::Utils::LogCache::ResetInstanceForTests();
    // Quietly: the switch notices would only clutter the test output.
    Zel::Utils::LogUtil::SetInternalLogEnable(false);
    Zel::Utils::LogUtil::SetCollectLogEnable(false);
    Zel::Utils::GlobalUtil::ClearApiInvokedTimesForTests();
    Zel::SdkSettings::ResetForTests();
    // The table keeps the data folder of its first use; each test has its own.
    Zel::SdkUserTable::ResetForTests();
    // No app information from an earlier test's start: a test starts the SDK itself.
    Zel::V3SDKManager::Instance().ResetInitForTests();
    // What the host's start-up installs before the SDK starts: the floors above the core and
    // the bridges' doors.
    Zel::SdkAssembly::Install();
}
}  // namespace

SdkScope::SdkScope() : m_saved(Engine::Application::Current()) {
    std::filesystem::create_directories(Package());
    Engine::ApplicationSettings s = m_saved;
    s.persistentDataPath = Data().string();
    s.streamingAssetsPath = Package().string();
    s.temporaryCachePath = (m_dir.Path() / "temp").string();
    s.platform = "android";
    if (auto error = Engine::Application::Apply(s)) ADD_FAILURE() << *error;
    ResetSdk();
}

SdkScope::~SdkScope() {
    ResetSdk();
    Engine::Application::Apply(m_saved);
}

bool HavePython() { return !QvnTest::PythonPath().empty(); }

std::string RunPython(const std::string& script, const std::string& input) {
    const std::string python = QvnTest::PythonPath();
    if (python.empty()) {
        ADD_FAILURE() << "python3 not found";
        return {};
    }
    QvnTest::TempDir dir("zelpy");
    const auto scriptPath = dir / "script.py";
    const auto inputPath = dir / "input";
    const auto outputPath = dir / "output";
    // The script reads its input from the file named by sys.argv[1].
    QvnTest::WriteFile(scriptPath, script);
    QvnTest::WriteFile(inputPath, input);
    QvnTest::ChildProcess child;
    if (!child.Start({python, scriptPath.string(), inputPath.string()}, outputPath, dir / "stderr")) {
        ADD_FAILURE() << "cannot start python";
        return {};
    }
    const int status = child.Wait(std::chrono::seconds(60));
    if (status != 0) {
        ADD_FAILURE() << "python failed (" << status << "): " << QvnTest::ReadFile(dir / "stderr");
        return {};
    }
    return QvnTest::ReadFile(outputPath);
}

}  // namespace ZelTest
