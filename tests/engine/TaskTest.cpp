// Awaitable tasks: resumption on the loop, waits, thread hops, cancellation, faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/Task.hpp"
#include "engine/ThreadPool.hpp"
#include "engine/Time.hpp"

namespace {

using Engine::CancellationToken;
using Engine::CancellationTokenSource;
using Engine::DelayType;
using Engine::Loop;
using Engine::Task;
using Engine::TaskCompletionSource;
using Engine::TaskStatus;

// Adds one to an outside counter when it is destroyed. Held as a local of a coroutine, it shows
// that the coroutine's frame was really torn down. The counter has to outlive the frame.
struct Destroyed {
    int* count;
    ~Destroyed() { ++*count; }
};

// Gives each test a loop of its own with two separate clocks: the argument of Step moves frame
// time, while the real clock is the plain field realNow and stands still until a test assigns it.
struct TaskFixture : ::testing::Test {
    // Before the loop: frames torn down with the loop may touch these.
    std::vector<std::string> marks;
    int frameDestroyed = 0;
    double realNow = 0;
    // The options come from a lambda called on the spot, because the clock has to be in place when
    // the loop is constructed. The clock reads realNow through this, so that field must be
    // declared above the loop to be initialised first.
    Loop loop{[this] {
        Loop::Options o;
        o.realClock = [this] { return realNow; };
        return o;
    }()};

    // Steps frames until `task` completes, at most `frames`.
    template <class T>
    bool StepUntilDone(const Task<T>& task, int frames = 100) {
        // Completion is tested before each step, so a task that is already done costs no frame.
        // With the default limit, a stuck task gives false after 100 frames of 10 ms, which is 1 s
        // of frame time.
        for (int i = 0; i < frames && !task.IsCompleted(); ++i) loop.Step(0.01);
        return task.IsCompleted();
    }
    // Real-time frames until `task` completes (for worker threads), bounded.
    template <class T>
    bool RunUntilDone(const Task<T>& task) {
        // Callers assert this before they read Result, since Result on a pending task throws
        // instead of waiting.
        return loop.RunUntil([&] { return task.IsCompleted(); }, 10.0);
    }
};

// There is no co_await in the body, so it runs through to co_return inside the call: the mark and
// the value are both there before the caller has the task.
Task<int> Immediate(std::vector<std::string>& marks) {
    marks.push_back("ran");
    co_return 5;
}

TEST_F(TaskFixture, TaskRunsInsideTheCallUpToItsFirstSuspension) {
    auto t = Immediate(marks);
    EXPECT_EQ(marks, std::vector<std::string>{"ran"});
    ASSERT_TRUE(t.IsCompletedSuccessfully());
    EXPECT_EQ(t.Result(), 5);
}

// Each mark carries the frame count at the moment it is made, so the list shows in which frame
// each part ran and not just the order of the parts.
Task<void> Frames(std::vector<std::string>& marks) {
    marks.push_back("f" + std::to_string(Engine::Time::FrameCount()));
    co_await Engine::NextFrame();
    marks.push_back("f" + std::to_string(Engine::Time::FrameCount()));
    co_await Engine::NextFrame();
    marks.push_back("f" + std::to_string(Engine::Time::FrameCount()));
}

TEST_F(TaskFixture, NextFrameResumesOnceAFrameInTheTaskPhase) {
    // Brings the frame count to 1 before the task starts. The call itself then marks f1, and the
    // two later steps resume it in frames 2 and 3. A wait that resumed twice within one frame
    // would repeat a number.
    loop.Step(0.01);
    auto t = Frames(marks);
    loop.Step(0.01);
    EXPECT_EQ(loop.CurrentPhase(), Loop::Phase::Idle);
    loop.Step(0.01);
    EXPECT_TRUE(t.IsCompleted());
    EXPECT_EQ(marks, (std::vector<std::string>{"f1", "f2", "f3"}));
}

Task<void> Numbered(int n, std::vector<int>& order) {
    for (int frame = 0; frame < 3; ++frame) {
        // From the second turn on, this wait is made while the loop is resuming the waits of the
        // current frame. It has to land in the next frame's turn, or one step would push the same
        // number more than once.
        co_await Engine::NextFrame();
        order.push_back(n);
    }
}

TEST_F(TaskFixture, ManyNextFrameWaitsResumeInTheOrderTheyWereMade) {
    // Enough waits in one frame that their list grows while they are made.
    constexpr int kTasks = 300;
    std::vector<int> order, expected;
    std::vector<Task<void>> tasks;
    for (int n = 0; n < kTasks; ++n) tasks.push_back(Numbered(n, order));
    for (int frame = 0; frame < 3; ++frame) {
        loop.Step(0.01);
        // The whole history is compared, not just the last frame: expected grows by 0 to 299 each
        // time and ends at 900 entries. A wait resumed early, late or out of turn breaks the
        // equality in the frame where it happens.
        for (int n = 0; n < kTasks; ++n) expected.push_back(n);
        EXPECT_EQ(order, expected) << "frame " << frame;
    }
    for (auto& t : tasks) EXPECT_TRUE(t.IsCompletedSuccessfully());
}

// Takes its tasks by value, so the handles live in the coroutine frame and the caller's
// temporaries may go while it is suspended.
Task<int> Add(Task<int> a, Task<int> b) { co_return co_await a + co_await b; }

TEST_F(TaskFixture, AwaitingACompletedTaskGoesOnAtOnceAndAPendingOneOnTheLoop) {
    TaskCompletionSource<int> late;
    // Only the wait on the late source can suspend, because the 2 is ready from the start.
    auto sum = Add(Engine::FromResult(2), late.Task());
    EXPECT_FALSE(sum.IsCompleted());
    late.TrySetResult(3);
    EXPECT_FALSE(sum.IsCompleted());  // never resumed inline in the completing call
    // The first result wins: the second attempt reports false and leaves the 3 in place, so the
    // sum is 2 + 3 = 5 and not 6.
    EXPECT_FALSE(late.TrySetResult(4));
    loop.Step(0.01);
    ASSERT_TRUE(sum.IsCompleted());
    EXPECT_EQ(sum.Result(), 5);
}

Task<std::string> Delays(DelayType type) {
    co_await Engine::Delay(500, type);
    co_return "done";
}

TEST_F(TaskFixture, DelayCountsTheChosenClock) {
    // At half speed a step of 0.1 s counts as 0.05 s of game time. The 500 ms delay therefore
    // needs ten steps on the scaled clock and five on the unscaled one.
    Engine::Time::SetTimeScale(0.5f);
    auto scaled = Delays(DelayType::DeltaTime);
    auto unscaled = Delays(DelayType::UnscaledDeltaTime);
    auto real = Delays(DelayType::Realtime);
    for (int i = 0; i < 5; ++i) loop.Step(0.1);  // 0.5 s unscaled, 0.25 s game time
    EXPECT_FALSE(scaled.IsCompleted());
    EXPECT_TRUE(unscaled.IsCompleted());
    // Stepping does not touch the real clock, which still reads 0, so this delay has not begun to
    // run down.
    EXPECT_FALSE(real.IsCompleted());
    for (int i = 0; i < 5; ++i) loop.Step(0.1);
    EXPECT_TRUE(scaled.IsCompleted());
    EXPECT_FALSE(real.IsCompleted());
    // The real clock jumps by the full 0.5 s, but the task finds out only when the next step looks
    // at it.
    realNow = 0.5;
    loop.Step(0.1);
    EXPECT_EQ(real.Result(), "done");
    // A delay of zero is complete on return and costs no frame.
    EXPECT_TRUE(Engine::Delay(0).IsCompleted());
}

TEST_F(TaskFixture, WaitUntilChecksOncePerFrameAndFaultsWithItsPredicate) {
    int value = 0, checks = 0;
    auto t = Engine::WaitUntil([&] {
        ++checks;
        return value == 3;
    });
    // One check is made inside the call and one in each step, so the two steps below bring the
    // count to 3.
    EXPECT_EQ(checks, 1);  // checked at once
    loop.Step(0.01);
    loop.Step(0.01);
    EXPECT_EQ(checks, 3);
    // Changing the value completes nothing by itself; the check in the next step has to see it.
    value = 3;
    loop.Step(0.01);
    EXPECT_TRUE(t.IsCompletedSuccessfully());
    EXPECT_TRUE(Engine::WaitUntil([] { return true; }).IsCompleted());

    // Keeps the first check, made inside the call to WaitUntil, from throwing. The exception then
    // arises in a check run by the loop and has to end up in the task rather than escape from
    // Step.
    bool armed = false;
    auto bad = Engine::WaitUntil([&]() -> bool {
        if (armed) throw std::runtime_error("predicate broke");
        return false;
    });
    armed = true;
    ASSERT_TRUE(StepUntilDone(bad));
    EXPECT_TRUE(bad.IsFaulted());
    EXPECT_THROW(bad.Result(), std::runtime_error);
}

// Returns its findings as a bool instead of asserting, so the test judges them on its own thread.
// The main thread's id comes in as an argument because it cannot be read on the worker.
Task<bool> HopToWorkerAndBack(std::thread::id main) {
    co_await Engine::SwitchToThreadPool();
    // Taken between the two hops and kept in the coroutine frame, so the value survives the move
    // back. Both halves must hold: another thread than the main one, and one that the default pool
    // knows as its own.
    const bool onWorker =
        std::this_thread::get_id() != main && Engine::ThreadPool::Default()->IsWorkerThread();
    co_await Engine::SwitchToMainThread();
    co_return onWorker&& std::this_thread::get_id() == main&& Loop::IsMainThread();
}

TEST_F(TaskFixture, SwitchToThreadPoolAndBackResumesOnTheMainThread) {
    auto t = HopToWorkerAndBack(std::this_thread::get_id());
    ASSERT_TRUE(RunUntilDone(t));
    EXPECT_TRUE(t.Result());
}

// A next-frame wait made on a worker, where no loop's list is at hand, still resumes in a
// frame's task phase on the main thread.
Task<bool> NextFrameFromWorker(const Loop& loop, std::thread::id main) {
    co_await Engine::SwitchToThreadPool();
    co_await Engine::NextFrame();
    // The thread alone would not be enough: a resumption on the main thread from some other phase
    // of the frame gives false here.
    co_return std::this_thread::get_id() == main&& loop.CurrentPhase() == Loop::Phase::Tasks;
}

TEST_F(TaskFixture, NextFrameMadeOnAWorkerResumesInTheTaskPhase) {
    auto t = NextFrameFromWorker(loop, std::this_thread::get_id());
    ASSERT_TRUE(RunUntilDone(t));
    EXPECT_TRUE(t.Result());
}

Task<int> AwaitFromWorker(Task<int> inner, std::thread::id main) {
    co_await Engine::SwitchToThreadPool();
    const int v = co_await inner;  // awaited on a worker: still goes on on the loop
    // A resumption on the wrong thread becomes a fault of this task, which the test meets when it
    // reads Result, directly or through WhenAll.
    if (std::this_thread::get_id() != main) throw std::logic_error("not on the main thread");
    co_return v;
}

TEST_F(TaskFixture, CompletionFromAnotherThreadResumesOnTheLoop) {
    TaskCompletionSource<int> tcs;
    auto t = AwaitFromWorker(tcs.Task(), std::this_thread::get_id());
    // The lambda holds a copy of the source, and the result set through the copy reaches the task
    // taken from tcs. The sleep makes it likely that the wait is already pending on the worker
    // when the result arrives from this third thread.
    std::thread setter([tcs]() mutable {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        tcs.TrySetResult(11);
    });
    ASSERT_TRUE(RunUntilDone(t));
    setter.join();
    EXPECT_EQ(t.Result(), 11);
}

TEST_F(TaskFixture, ManyWorkersCompletingSourcesAllResumeOnTheLoop) {
    constexpr int kCount = 64;
    std::vector<TaskCompletionSource<int>> sources(kCount);
    std::vector<Task<int>> waiters;
    const auto main = std::this_thread::get_id();
    for (auto& s : sources) waiters.push_back(AwaitFromWorker(s.Task(), main));
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            // Thread i takes every fourth source from i on, so thread 1 sets 1, 5, 9 up to 61 and
            // no source is set twice. A result may come before or after its waiter has reached the
            // await, and both orders must work.
            for (int k = i; k < kCount; k += 4) sources[k].TrySetResult(k);
        });
    auto all = Engine::WhenAll(waiters);
    ASSERT_TRUE(RunUntilDone(all));
    for (auto& t : threads) t.join();
    const auto values = all.Result();
    // The values stand in the order of the input tasks, not of completion. Source k was given k,
    // so this holds whichever thread finished first.
    for (int k = 0; k < kCount; ++k) EXPECT_EQ(values[k], k);
}

Task<void> Cancellable(CancellationToken token, std::vector<std::string>& marks) {
    try {
        // Ten seconds is far more than the tests using this ever step through, so only the token
        // can end the wait.
        co_await Engine::Delay(10'000, token);
        marks.push_back("elapsed");
    } catch (const Engine::OperationCanceledException&) {
        marks.push_back("canceled");
        // The exception has to leave the body for the task to end as canceled; swallowed here, it
        // would let the task complete successfully.
        throw;
    }
}

TEST_F(TaskFixture, CancellationEndsWaitsWithOperationCanceled) {
    CancellationTokenSource cts;
    auto t = Cancellable(cts.Token(), marks);
    loop.Step(0.01);
    cts.Cancel();
    // A repeated Cancel must add nothing: the marks checked below hold a single entry.
    cts.Cancel();
    loop.Step(0.01);
    ASSERT_TRUE(t.IsCompleted());
    EXPECT_TRUE(t.IsCanceled());
    // Canceled and faulted are separate end states, although Result throws for both.
    EXPECT_FALSE(t.IsFaulted());
    EXPECT_THROW(t.Result(), Engine::OperationCanceledException);
    EXPECT_EQ(marks, std::vector<std::string>{"canceled"});

    // Every wait honours its token; an already cancelled token ends it at once.
    CancellationTokenSource gone;
    gone.Cancel();
    EXPECT_TRUE(Engine::Delay(100, gone.Token()).IsCanceled());
    EXPECT_TRUE(Engine::WaitUntil([] { return false; }, gone.Token()).IsCanceled());
    // The token is a parameter and not a capture. The closure is a temporary that is gone after
    // this statement, while parameters are kept in the coroutine frame for as long as it is
    // suspended.
    auto nextFrame = [](CancellationToken ct) -> Task<void> { co_await Engine::NextFrame(ct); }(gone.Token());
    ASSERT_TRUE(StepUntilDone(nextFrame));
    EXPECT_TRUE(nextFrame.IsCanceled());
}

TEST_F(TaskFixture, CancelAfterAndLinkedSources) {
    CancellationTokenSource parent, other;
    auto linked = CancellationTokenSource::CreateLinkedTokenSource(parent.Token(), other.Token());
    int fired = 0;
    auto reg = linked.Token().Register([&] { ++fired; });
    parent.CancelAfter(300, DelayType::UnscaledDeltaTime);
    parent.CancelAfter(200, DelayType::UnscaledDeltaTime);  // replaces the first time-out
    auto waiting = Cancellable(linked.Token(), marks);
    // Nineteen steps make 190 ms, just short of the 200 ms time-out; the twentieth reaches it.
    // Were the earlier 300 ms still in force, nothing would be cancelled at that point.
    for (int i = 0; i < 19; ++i) loop.Step(0.01);
    EXPECT_FALSE(parent.IsCancellationRequested());
    loop.Step(0.01);  // 200 ms of frame time
    EXPECT_TRUE(parent.IsCancellationRequested());
    EXPECT_TRUE(linked.IsCancellationRequested());
    // Cancellation passes from a parent to the linked source, never sideways into the other
    // parent.
    EXPECT_FALSE(other.IsCancellationRequested());
    EXPECT_EQ(fired, 1);
    ASSERT_TRUE(StepUntilDone(waiting));
    EXPECT_TRUE(waiting.IsCanceled());

    // Registering on a cancelled token runs at once; a disposed registration never runs.
    int late = 0;
    auto now = linked.Token().Register([&] { ++late; });
    EXPECT_EQ(late, 1);
    CancellationTokenSource third;
    auto disposed = third.Token().Register([&] { ++late; });
    // The counter already stands at 1 from the callback above, so finding 1 at the end shows that
    // this callback stayed silent when its source was cancelled.
    disposed.Dispose();
    third.CancelAfter(-1);
    third.Cancel();
    EXPECT_EQ(late, 1);
}

TEST_F(TaskFixture, CancelAfterInRealTimeFromAnotherThread) {
    CancellationTokenSource cts;
    // Joined at once, so the request has been made before the first step, though its time starts
    // to count only when the loop takes it up.
    std::thread([cts]() mutable { cts.CancelAfter(50); }).join();
    realNow = 0.02;
    loop.Step(0.01);  // armed in this frame's action phase at real time 0.02
    realNow = 0.06;
    // The 50 ms count from 0.02, so they are due at 0.07: not yet at 0.06, past at 0.08. Counted
    // from 0, they would already have run out here.
    loop.Step(0.01);
    EXPECT_FALSE(cts.IsCancellationRequested());
    realNow = 0.08;
    loop.Step(0.01);
    EXPECT_TRUE(cts.IsCancellationRequested());
}

// Waits a frame first, so the exception is thrown while the loop resumes the task and not inside
// the call. The text is taken by value to last across that wait.
Task<int> Throws(std::string what) {
    co_await Engine::NextFrame();
    throw std::runtime_error(what);
}

// Awaiting a faulted task throws its exception at the co_await, where an ordinary catch can handle
// it. The length of the message is returned, so "four" gives 4 and shows that type and text both
// arrived.
Task<int> Rethrows(Task<int> inner) {
    try {
        co_return co_await inner;
    } catch (const std::runtime_error& e) {
        co_return static_cast<int>(std::string(e.what()).size());
    }
}

TEST_F(TaskFixture, FaultsTravelAsExceptions) {
    auto caught = Rethrows(Throws("four"));
    ASSERT_TRUE(StepUntilDone(caught));
    EXPECT_EQ(caught.Result(), 4);

    auto faulted = Throws("x");
    ASSERT_TRUE(StepUntilDone(faulted));
    EXPECT_TRUE(faulted.IsFaulted());
    EXPECT_THROW(faulted.Result(), std::runtime_error);

    TaskCompletionSource<int> pending;
    EXPECT_THROW(pending.Task().Result(), std::logic_error);  // never blocks
    // A default-constructed task has no result to give either, and answers in the same way.
    EXPECT_THROW(Task<int>().Result(), std::logic_error);
}

TEST_F(TaskFixture, UnobservedFaultIsLoggedOnceWhenTheTaskGoes) {
    Engine::LogCapture log;
    Throws("nobody looked").Forget();
    loop.Step(0.01);
    // The first step resumes the task and lets it fail with nobody holding it; this one gives a
    // repeated report the chance to show up in the count.
    loop.Step(0.01);
    EXPECT_EQ(log.Count(Engine::LogType::Exception), 1u);
    EXPECT_TRUE(log.Contains("Unobserved task exception"));
    EXPECT_TRUE(log.Contains("nobody looked"));
    EXPECT_FALSE(log.Entries().at(0).stackTrace.empty());

    log.Clear();
    {
        auto seen = Throws("seen");
        ASSERT_TRUE(StepUntilDone(seen));
        // Looking at the exception counts as observing the fault, so nothing is logged when the
        // task goes at the end of the block.
        EXPECT_TRUE(seen.Exception() != nullptr);
    }
    {
        CancellationTokenSource cts;
        cts.Cancel();
        Engine::Delay(10, cts.Token()).Forget();  // cancellations are not faults
    }
    EXPECT_EQ(log.Count(Engine::LogType::Exception), 0u);
}

TEST_F(TaskFixture, WhenAllWaitsForEveryTaskAndReportsTheFirstFault) {
    TaskCompletionSource<int> a, b;
    auto all = Engine::WhenAll(std::vector<Task<int>>{a.Task(), b.Task()});
    // The second task completes first, yet the values below come out as 1, 2, in the order of the
    // input.
    b.TrySetResult(2);
    loop.Step(0.01);
    EXPECT_FALSE(all.IsCompleted());
    a.TrySetResult(1);
    ASSERT_TRUE(StepUntilDone(all));
    EXPECT_EQ(all.Result(), (std::vector<int>{1, 2}));

    TaskCompletionSource<void> c, d, e;
    auto mixed = Engine::WhenAll(std::vector<Task<void>>{c.Task(), d.Task(), e.Task()});
    // The cancellation comes first, both in the list and in time, yet the fault of d outranks it:
    // the combined task ends as faulted and not as canceled.
    c.TrySetCanceled();
    d.TrySetException(std::make_exception_ptr(std::runtime_error("d failed")));
    loop.Step(0.01);
    EXPECT_FALSE(mixed.IsCompleted());  // e still runs
    e.TrySetResult();
    ASSERT_TRUE(StepUntilDone(mixed));
    EXPECT_TRUE(mixed.IsFaulted());
    EXPECT_THROW(mixed.Result(), std::runtime_error);

    // With nothing to wait for, the combined task is complete on return.
    EXPECT_TRUE(Engine::WhenAll(std::vector<Task<void>>{}).IsCompletedSuccessfully());
}

TEST_F(TaskFixture, WhenAnyGivesTheFirstToComplete) {
    TaskCompletionSource<int> a;
    TaskCompletionSource<std::string> b;
    auto any = Engine::WhenAny(a.Task(), b.Task());
    // b is set first and wins with index 1, although a is complete too before the loop runs. Its
    // fault does not pass into the answer; WhenAny only tells which task ended.
    b.TrySetException(std::make_exception_ptr(std::runtime_error("b")));
    a.TrySetResult(1);
    ASSERT_TRUE(StepUntilDone(any));
    EXPECT_EQ(any.Result(), 1u);
    (void)b.Task().Exception();

    // The usual time-out shape: work against a delay.
    TaskCompletionSource<int> never;
    // The vector form needs tasks of one type, so the Task<int> is wrapped in a coroutine giving
    // Task<void>. The delay stands at index 0, so an answer of 0 means that the time ran out.
    auto raced =
        Engine::WhenAny(std::vector<Task<void>>{Engine::Delay(50, DelayType::UnscaledDeltaTime),
                                                [](Task<int> t) -> Task<void> { co_await t; }(never.Task())});
    ASSERT_TRUE(StepUntilDone(raced));
    EXPECT_EQ(raced.Result(), 0u);

    // An empty list can have no winner, so the task faults at once instead of staying pending for
    // good.
    auto empty = Engine::WhenAny(std::vector<Task<int>>{});
    EXPECT_TRUE(empty.IsFaulted());
    EXPECT_THROW(empty.Result(), std::invalid_argument);
}

// The predicate never holds, so this ends only through its token or through the destruction of its
// frame, which the guard counts.
Task<void> Suspended(int* destroyed, CancellationToken token) {
    Destroyed guard{destroyed};
    co_await Engine::WaitUntil([] { return false; }, token);
}

TEST(TaskShutdownTest, DestroyingTheLoopDestroysSuspendedFramesWithoutResumingThem) {
    // The counter and the task handles stand outside the loop's block: the frames write the
    // counter while the loop goes, and the waiter is read after that.
    int destroyed = 0;
    TaskCompletionSource<int> never;
    Task<void> waiter;
    Task<bool> onWorker;
    {
        Loop loop;
        waiter = Suspended(&destroyed, {});
        auto awaitNever = [](Task<int> t, int* d) -> Task<void> {
            Destroyed guard{d};
            co_await t;
        };
        awaitNever(never.Task(), &destroyed).Forget();
        auto nextFrames = [](int* d) -> Task<void> {
            Destroyed guard{d};
            // Never ends by itself, so its frame can go only by being destroyed while suspended.
            for (;;) co_await Engine::NextFrame();
        };
        nextFrames(&destroyed).Forget();
        loop.Step(0.01);
        EXPECT_EQ(destroyed, 0);
    }
    // One each for the predicate wait, the wait on the source and the endless next-frame wait. The
    // 0 checked before the block ends shows that all three were still suspended then.
    EXPECT_EQ(destroyed, 3);
    // The handle outlives the loop, and its task is closed as canceled instead of being left
    // pending with nothing to resume it.
    EXPECT_TRUE(waiter.IsCanceled());
    // Completing a source whose waiter is gone is harmless.
    never.TrySetResult(1);
}

// ---- frame memory

// Keeps `pad` across its suspension, so that its frames have a size no other test's have.
Task<void> Padded(std::vector<std::uintptr_t>& at) {
    std::array<char, 600> pad{};
    at.push_back(reinterpret_cast<std::uintptr_t>(pad.data()));
    co_await Engine::NextFrame();
    // This write after the wait is what makes the array live across it. Without it the array need
    // not be part of the frame, and its address would say nothing about frames.
    pad[0] = 1;
}

TEST_F(TaskFixture, FramesMadeTogetherLieSideBySide) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "frames are heap blocks of their own under AddressSanitizer";
#endif
    std::vector<std::uintptr_t> at;
    std::vector<Task<void>> tasks;
    // All forty tasks are suspended and held at the same time, so no frame is freed and its block
    // reused while the addresses are gathered.
    for (int i = 0; i < 40; ++i) tasks.push_back(Padded(at));
    std::sort(at.begin(), at.end());
    // The pad sits at one offset in every frame, so neighbours are a frame apart: with no
    // task state or other heap block between them, and at most one slab's edge crossed.
    std::map<std::uintptr_t, int> gaps;
    for (std::size_t i = 1; i < at.size(); ++i) ++gaps[at[i] - at[i - 1]];
    auto [gap, count] = *std::max_element(gaps.begin(), gaps.end(),
                                          [](const auto& a, const auto& b) { return a.second < b.second; });
    // Forty addresses give 39 gaps. One of them may span the edge between two slabs, which leaves
    // 38 equal ones.
    EXPECT_GE(count, 38);
    // The pad takes 600 bytes, so less than 128 remain for everything else in a frame. A gap
    // divisible by 16 gives neighbouring frames the same 16-byte alignment.
    EXPECT_LT(gap, 600u + 128u);
    EXPECT_EQ(gap % 16, 0u);
    loop.Step(0.01);
    for (auto& t : tasks) EXPECT_TRUE(t.IsCompletedSuccessfully());
}

Task<void> EndOnWorker() { co_await Engine::SwitchToThreadPool(); }
Task<void> EndOnMainThread() { co_await Engine::SwitchToMainThread(); }

TEST_F(TaskFixture, FrameMemoryFreedOnAnotherThreadIsReused) {
    // Frames made on the loop end on workers; frames made on another thread end on the loop.
    auto round = [&] {
        std::vector<Task<void>> tasks;
        for (int i = 0; i < 2000; ++i) tasks.push_back(EndOnWorker());
        std::vector<Task<void>> fromThread;
        // Joined before the list is read, so fromThread needs no lock. The maker has ended by
        // then, so its frames are finished on the loop after their own thread is gone.
        std::thread([&fromThread] {
            for (int i = 0; i < 2000; ++i) fromThread.push_back(EndOnMainThread());
        }).join();
        tasks.insert(tasks.end(), fromThread.begin(), fromThread.end());
        auto all = Engine::WhenAll(tasks);
        ASSERT_TRUE(RunUntilDone(all));
        all.Result();
    };
    // Two rounds bring the memory to its working size before the slabs are counted. The ten that
    // follow make 4000 such tasks each and may add 4 slabs in all.
    round();
    round();
    const std::size_t slabs = Engine::detail::FrameSlabCount();
    for (int i = 0; i < 10; ++i) round();
    // Without the blocks going back to the threads that take them, every round carves anew.
    EXPECT_LE(Engine::detail::FrameSlabCount(), slabs + 4);
}

TEST_F(TaskFixture, ThreadsThatEndHandTheirFrameMemoryBack) {
    auto burst = [] {
        std::thread([] {
            for (int i = 0; i < 100; ++i) {
                auto t = []() -> Task<int> { co_return 1; }();
                if (t.Result() != 1) std::abort();
            }
        }).join();
    };
    burst();
    // Counted after one thread has come and gone. Fifty more may add a single slab, which could
    // not hold if each ending thread kept its memory.
    const std::size_t slabs = Engine::detail::FrameSlabCount();
    for (int i = 0; i < 50; ++i) burst();
    EXPECT_LE(Engine::detail::FrameSlabCount(), slabs + 1);
}

TEST(ThreadPoolTest, RunsJobsOnItsWorkersAndLogsTheirExceptions) {
    Engine::LogCapture log;
    std::atomic<int> done{0};
    {
        Engine::ThreadPool pool(3, "Test");
        EXPECT_EQ(pool.ThreadCount(), 3u);
        EXPECT_FALSE(pool.IsWorkerThread());
        for (int i = 0; i < 100; ++i) EXPECT_TRUE(pool.Enqueue([&] { ++done; }));
        EXPECT_TRUE(pool.Enqueue([] { throw std::runtime_error("job failed"); }));
        std::atomic<bool> inside{false};
        pool.Enqueue([&] { inside = pool.IsWorkerThread(); });
        // Jobs give nothing to wait on, so the results are polled, at most 500 times with 2 ms
        // between, and the loop stops as soon as both are in.
        for (int i = 0; i < 500 && (done < 100 || !inside); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_TRUE(inside);
        pool.Shutdown();
        // After Shutdown a job is refused with false, so a caller can tell that it will not run.
        EXPECT_FALSE(pool.Enqueue([] {}));
    }
    EXPECT_EQ(done, 100);
    EXPECT_TRUE(log.Contains("job failed"));
}

TEST(ThreadPoolTest, ShutdownDropsQueuedJobsAndWaitsForTheRunningOne) {
    // With a single worker, the first job occupies it and the five that follow have to stay in the
    // queue.
    Engine::ThreadPool pool(1);
    std::atomic<bool> release{false}, started{false};
    std::atomic<int> ran{0};
    pool.Enqueue([&] {
        started = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++ran;
    });
    for (int i = 0; i < 5; ++i) pool.Enqueue([&] { ++ran; });
    while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The wait for started comes first because the blocking job might otherwise still be queued
    // and make this 6.
    EXPECT_EQ(pool.PendingCount(), 5u);
    // Shutdown blocks this thread until the running job ends, so another thread has to release
    // that job. The 20 ms let Shutdown begin first, so the queued jobs are dropped before the
    // worker is free to take them.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        release = true;
    });
    pool.Shutdown();
    releaser.join();
    EXPECT_EQ(ran, 1);
}

}  // namespace
