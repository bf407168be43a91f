/*
 * Drives OnDemandRendingMgr through simulated frames and checks how it lowers and restores the
 * drawing rate. A test usually picks a quality level, calls Init, scripts touches or the mouse
 * button, then runs Frames, where the loop step comes before the manager's Update. Results are
 * mostly read back from the shared Engine::RenderSettings, so they show what was really written
 * there. Manager, input and settings are process-wide state, so the fixtures reset them around
 * each test. A replaced global operator new, absent under the sanitizers, lets one test check that
 * Update does not allocate.
 */
#include <atomic>
#include <cstdlib>
#include <new>

#include "QualityFixture.hpp"
#include "core/Runtime/Device/OnDemandRendingMgr.hpp"
#include "engine/Input.hpp"
#include "engine/Loop.hpp"
#include "engine/UI/Renderer.hpp"

// Counts allocations while a test asks (the sanitizers keep their own allocator).
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define QVN_COUNTING_ALLOCATOR 1
// The replacements pair malloc with free; g++ cannot see that through its inlining.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
// Off by default, so outside a measured stretch the replaced operator new adds just one relaxed
// load. Relaxed order is enough because the flag and the counter publish no other data between
// threads.
std::atomic<bool> g_Counting{false};
std::atomic<long> g_Allocations{0};
}  // namespace
void* operator new(std::size_t size) {
    if (g_Counting.load(std::memory_order_relaxed)) g_Allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would be taken for exhausted memory here, so a zero-byte
    // request asks for one byte.
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
// Forwards to the scalar form, so an array allocation is counted once.
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
// The sized forms are replaced too, so a delete compiled with a size also ends in free and matches
// the malloc above.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif

using Qvn::EDemandRendingStyle;
using Qvn::OnDemandRendingMgr;
using Style = EDemandRendingStyle;

namespace {

class OnDemandRenderingTest : public QvnTest::QualityFixture {
protected:
    // The base SetUp must come first, since Device builds on the fakes and settings it installs.
    // Device comes last and restarts the quality class on this hardware, for which medium is the
    // starting level.
    void SetUp() override {
        QualityFixture::SetUp();
        OnDemandRendingMgr::ResetForTests();
        Engine::Input::Reset();
        m_Loop = std::make_unique<Engine::Loop>();
        Device(8, 2000, 4000, "Unknown", 2048);
    }
    void TearDown() override {
        OnDemandRendingMgr::ResetForTests();
        Engine::Input::Reset();
        m_Loop.reset();
        QualityFixture::TearDown();
    }
    // Frames of 1/60 s, each running the manager's update.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            m_Loop->Step(1.0 / 60);
            OnDemandRendingMgr::Update();
        }
    }
    static int Interval() { return Engine::RenderSettings::RenderFrameInterval(); }
    std::unique_ptr<Engine::Loop> m_Loop;
};

}  // namespace

// The expected values fit rate / 30 rounded half to even, with 1 as the lowest result: 45 / 30 =
// 1.5 and 75 / 30 = 2.5 both give 2, 105 / 30 = 3.5 gives 4, and 15 / 30 = 0.5 gives 1, not 0.
TEST_F(OnDemandRenderingTest, ReducedIntervalFollowsTheTargetRate) {
    const std::pair<int, int> rows[] = {{60, 2}, {30, 1}, {45, 2}, {75, 2}, {90, 3}, {15, 1}, {105, 4}};
    for (auto [rate, want] : rows) {
        Engine::RenderSettings::SetTargetFrameRate(rate);
        Qvn::OnDemandRending impl;
        EXPECT_EQ(impl.CalculateOptimizedFrame(), want) << rate;
    }
}

TEST_F(OnDemandRenderingTest, TouchRestoresTheFullRateUntilTwoQuietSeconds) {
    Qvn::GameQuality::SetQuality(Qvn::RenderQuality::VeryHighQuality);  // 60 fps
    OnDemandRendingMgr::Init();
    EXPECT_EQ(Interval(), 2);  // at once
    Engine::Input::SetTouchCount(1);
    Frames(1);
    EXPECT_EQ(Interval(), 1);
    EXPECT_FLOAT_EQ(OnDemandRendingMgr::TimeLeft(), 2.0f);
    Engine::Input::SetTouchCount(0);
    // 119 frames are about 1.98 s, just short of the two seconds; two more make 121, about 2.02 s.
    // Checking on either side of 120 keeps rounding in the summed frame times from deciding the
    // result.
    Frames(119);
    EXPECT_EQ(Interval(), 1);
    Frames(2);
    EXPECT_EQ(Interval(), 2);

    // The scripted pointer's held button counts as a touch too.
    Engine::Input::SetMouseButton(0, true);
    Frames(1);
    EXPECT_EQ(Interval(), 1);
    Engine::Input::SetMouseButton(0, false);

    // Drawn frames: over 120 idle frames at interval 2, half are drawn.
    Frames(130);
    int drawn = 0;
    for (int i = 0; i < 120; ++i) {
        m_Loop->Step(1.0 / 60);
        OnDemandRendingMgr::Update();
        drawn += Engine::RenderSettings::WillRenderThisFrame();
    }
    EXPECT_EQ(drawn, 60);
}

TEST_F(OnDemandRenderingTest, AtThirtyTheCountdownNeverRuns) {
    Qvn::GameQuality::Init();  // medium: 30 fps
    OnDemandRendingMgr::Init();
    EXPECT_EQ(Interval(), 1);
    // Ten frames would take about 0.17 s off a running countdown, so a value still at 1.0 shows
    // that it stands still.
    Frames(10);
    EXPECT_FLOAT_EQ(OnDemandRendingMgr::TimeLeft(), 1.0f);
    // A quality change to 60 recomputes the reduced interval.
    Qvn::GameQuality::SetQuality(Qvn::RenderQuality::VeryHighQuality);
    // No frame runs between the quality change and this check, so the new interval comes from the
    // manager's reaction to the change, not from Update.
    EXPECT_EQ(Interval(), 2);
    OnDemandRendingMgr::DeInit();
    Qvn::GameQuality::SetQuality(Qvn::RenderQuality::LowQuality);
    EXPECT_EQ(Interval(), 2);  // no longer listening
}

TEST_F(OnDemandRenderingTest, StylesAndTheExclusiveLock) {
    Qvn::GameQuality::SetQuality(Qvn::RenderQuality::VeryHighQuality);
    OnDemandRendingMgr::Init();
    OnDemandRendingMgr::Execute(Style::TimeLeft, 5);
    EXPECT_EQ(Interval(), 2);
    Engine::Input::SetTouchCount(1);  // ignored while the time runs
    // 299 frames are about 4.98 s of the five. Two more pass the end and the style falls back to
    // CheckInput; the touch is still held, so the frame after that restores interval 1.
    Frames(299);
    EXPECT_EQ(OnDemandRendingMgr::RenderStyle(), Style::TimeLeft);
    EXPECT_EQ(Interval(), 2);
    Frames(2);
    EXPECT_EQ(OnDemandRendingMgr::RenderStyle(), Style::CheckInput);
    Frames(1);
    EXPECT_EQ(Interval(), 1);

    OnDemandRendingMgr::Execute(Style::Always, 0);
    EXPECT_EQ(Interval(), 2);
    Frames(5);
    EXPECT_EQ(Interval(), 2);  // touches do not restore it
    Engine::Input::SetTouchCount(0);

    OnDemandRendingMgr::Close();
    EXPECT_EQ(Interval(), 1);
    EXPECT_EQ(OnDemandRendingMgr::RenderStyle(), Style::None);

    OnDemandRendingMgr::DefaultStyle();
    OnDemandRendingMgr::EnableExclusive("battle");
    // Close has no effect while the lock is held, and the quality change leaves the style alone as
    // well. After DisableExclusive the same call ends in Style::None.
    OnDemandRendingMgr::Close();
    Qvn::GameQuality::SetQuality(Qvn::RenderQuality::HighQuality);
    EXPECT_EQ(OnDemandRendingMgr::RenderStyle(), Style::CheckInput);
    EXPECT_EQ(OnDemandRendingMgr::ExclusiveName(), "battle");
    Engine::Input::SetTouchCount(1);
    Frames(1);
    EXPECT_EQ(Interval(), 1);  // Update still runs under the lock
    OnDemandRendingMgr::DisableExclusive();
    OnDemandRendingMgr::Close();
    EXPECT_EQ(OnDemandRendingMgr::RenderStyle(), Style::None);
}

TEST_F(OnDemandRenderingTest, BeforeInitOnlyTheStyleIsRecorded) {
    OnDemandRendingMgr::Execute(Style::CheckInput, 3);
    EXPECT_EQ(OnDemandRendingMgr::RenderStyle(), Style::CheckInput);
    // The interval is put there by hand, so a write by Update or SetRenderInterval would show. The
    // three frames must not shorten the recorded three seconds either.
    Engine::RenderSettings::SetRenderFrameInterval(5);
    Frames(3);
    OnDemandRendingMgr::SetRenderInterval();
    EXPECT_EQ(Interval(), 5);
    EXPECT_FLOAT_EQ(OnDemandRendingMgr::TimeLeft(), 3.0f);
}

TEST_F(OnDemandRenderingTest, TargetFrameRateImplementation) {
    Qvn::GameQuality::SetQuality(Qvn::RenderQuality::VeryHighQuality);
    // The mode is chosen before Init, which then lowers the target rate itself from 60 to 30. A
    // touch or Close brings back 60.
    OnDemandRendingMgr::g_mode = Qvn::Mode::TargetFrameRate;
    OnDemandRendingMgr::Init();
    EXPECT_EQ(Engine::RenderSettings::TargetFrameRate(), 30);
    Engine::Input::SetTouchCount(2);
    Frames(1);
    EXPECT_EQ(Engine::RenderSettings::TargetFrameRate(), 60);  // the rate GameQuality set
    EXPECT_EQ(Interval(), 1);
    Engine::Input::SetTouchCount(0);
    Frames(121);
    EXPECT_EQ(Engine::RenderSettings::TargetFrameRate(), 30);
    OnDemandRendingMgr::Close();
    EXPECT_EQ(Engine::RenderSettings::TargetFrameRate(), 60);
}

#ifdef QVN_COUNTING_ALLOCATOR
TEST_F(OnDemandRenderingTest, UpdateAllocatesNothing) {
    Qvn::GameQuality::SetQuality(Qvn::RenderQuality::VeryHighQuality);
    OnDemandRendingMgr::Init();
    Frames(5);
    for (int touches : {1, 0, 1, 0}) {
        Engine::Input::SetTouchCount(touches);
        g_Allocations = 0;
        g_Counting = true;
        // Update is called without stepping the loop, so allocations of the engine's own frame are
        // not counted. Counting also stops before EXPECT_EQ, which may allocate.
        for (int i = 0; i < 200; ++i) OnDemandRendingMgr::Update();
        g_Counting = false;
        EXPECT_EQ(g_Allocations.load(), 0) << touches;
        // About 2.17 s pass between rounds, so after a round without touches the countdown has run
        // out and the next touch starts from the reduced state.
        Frames(130);
    }
}
#endif

TEST_F(OnDemandRenderingTest, TheScreenIsDrawnOnlyOnFramesTheIntervalKeeps) {
    Qvn::GameQuality::SetQuality(Qvn::RenderQuality::VeryHighQuality);
    OnDemandRendingMgr::Init();
    ASSERT_EQ(Interval(), 2);
    Frames(1);
    // One draw happens before the baseline is read, so the first drawing of the screen is not part
    // of the difference.
    Engine::UIRenderer::ScreenImage();
    const long long before = Engine::UIRenderer::ScreenDrawCount();
    int willRender = 0;
    for (int i = 0; i < 120; ++i) {
        Frames(1);
        willRender += Engine::RenderSettings::WillRenderThisFrame();
        // The image is requested on each of the 120 frames, yet the draw count rises by 60: on a
        // frame the interval skips, the request causes no new drawing.
        Engine::UIRenderer::ScreenImage();
    }
    EXPECT_EQ(willRender, 60);
    EXPECT_EQ(Engine::UIRenderer::ScreenDrawCount() - before, 60);
}
