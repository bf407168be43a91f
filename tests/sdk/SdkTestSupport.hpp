#pragma once
// What the SDK suites share: a private app folder per test, a hand-driven SDK clock,
// switches and caches back at their start values, and a python runner for expected values.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "engine/Application.hpp"
#include "engine/Loop.hpp"
#include "engine/Text/DateTime.hpp"
#include "support/TestSupport.hpp"

namespace ZelTest {

// A clock the test moves by hand; read by the SDK through SdkClock.
class ManualClock {
public:
    explicit ManualClock(Engine::DateTime start);
    ~ManualClock();
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;
    void Set(Engine::DateTime now);
    void AdvanceMs(double ms);
    Engine::DateTime Now() const;

private:
    struct State {
        std::mutex mutex;
        Engine::DateTime now;
    };
    std::shared_ptr<State> m_state;
};

// The SDK's timers run on the engine clock: steps the loop in one frame until that clock
// reads at least `ms` (Engine::Timer::NowMs); nothing when it already does.
void StepClockTo(Engine::Loop& loop, int64_t ms);

// Fresh folders (data, package, temp), SDK switches off, a new log cache on next use, the
// debounce table and settings cleared; everything restored on destruction.
class SdkScope {
public:
    SdkScope();
    ~SdkScope();
    SdkScope(const SdkScope&) = delete;
    SdkScope& operator=(const SdkScope&) = delete;
    std::filesystem::path Data() const { return m_dir.Path() / "data"; }
    std::filesystem::path Package() const { return m_dir.Path() / "package"; }
    std::filesystem::path Root() const { return m_dir.Path(); }

private:
    QvnTest::TempDir m_dir{"zel"};
    Engine::ApplicationSettings m_saved;
};

// Runs a python script under the Debian interpreter; `input` is in the file named by
// sys.argv[1]. Answers its stdout.
// Fails the test (and answers "") when python is missing or the script fails.
std::string RunPython(const std::string& script, const std::string& input = {});
bool HavePython();

}  // namespace ZelTest
