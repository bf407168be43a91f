/*
 * Checks when the main-thread assertion fires by calling one asserting function from the test's
 * thread and from a worker, before, during and after the life of a loop. The first test swaps in a
 * handler that records violations; the death test keeps the default one and expects the process to
 * end with the function's name in its message.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/Loop.hpp"
#include "engine/MainThread.hpp"

namespace {

void MainThreadOnlyEntry() { QVN_ASSERT_MAIN_THREAD(); }

// Records the failed checks instead of aborting, while it lives.
struct RecordedViolations {
    // The handler captures this, so the destructor has to take it out before functions goes away.
    RecordedViolations() {
        Engine::SetMainThreadViolationHandlerForTests(
            [this](const char* function, const char*, int) { functions.emplace_back(function); });
    }
    ~RecordedViolations() { Engine::SetMainThreadViolationHandlerForTests({}); }
    std::vector<std::string> functions;
};

// Joins before returning, so what the worker recorded is complete when the test reads it.
void RunOnWorker(void (*f)()) { std::thread(f).join(); }

}  // namespace

TEST(MainThreadCheck, FiresOnlyForAWorkerWhileALoopLives) {
    RecordedViolations seen;
    RunOnWorker(MainThreadOnlyEntry);  // no loop: tools and tests drive facades directly
    {
        Engine::Loop loop;
        MainThreadOnlyEntry();
        RunOnWorker(MainThreadOnlyEntry);
    }
    RunOnWorker(MainThreadOnlyEntry);
#ifdef NDEBUG
    EXPECT_TRUE(seen.functions.empty()) << "release builds compile the check out";
#else
    // Of three worker calls and one main-thread call, just the worker call inside the loop's scope
    // is recorded.
    EXPECT_EQ(seen.functions, std::vector<std::string>{"MainThreadOnlyEntry"});
#endif
}

#ifndef NDEBUG
TEST(MainThreadCheckDeathTest, AbortsWithTheFunctionsNameByDefault) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Engine::Loop loop;
            RunOnWorker(MainThreadOnlyEntry);
        },
        "Main-thread-only call from another thread: MainThreadOnlyEntry");
}
#endif
