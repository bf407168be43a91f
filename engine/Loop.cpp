/*
 * Keeps the single loop of the process and paces its frames; the work of a frame is done by the
 * World inside Impl. Run picks each frame's delta, calls World::Frame and, unless fast, sleeps
 * until the next is due. RunUntil is built on Run(1), while Step bypasses the pacing.
 */
#include "engine/Loop.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "engine/Log.hpp"
#include "engine/MainThreadQueue.hpp"
#include "engine/World.hpp"

namespace Engine {

struct Loop::Impl {
    explicit Impl(Options options) : world(std::move(options)) {}
    detail::World world;
};

namespace {
Loop* g_loop = nullptr;  // main thread

// NaN fails both comparisons and is refused too. Returning the rate lets the setter check and
// assign in one expression, with the old rate kept on a throw.
double CheckedRate(double fps) {
    if (!Loop::IsValidFrameRate(fps)) {
        char text[96];
        std::snprintf(text, sizeof text,
                      "Loop: the target frame rate must be %g to %g frames per second, not %g",
                      Loop::kMinFrameRate, Loop::kMaxFrameRate, fps);
        throw std::invalid_argument(text);
    }
    return fps;
}
}  // namespace

Loop::Loop() : Loop(Options{}) {}

Loop::Loop(Options options) {
    CheckedRate(options.targetFrameRate);
    if (g_loop) throw std::logic_error("Only one Engine::Loop may exist at a time");
    m_impl = std::make_unique<Impl>(std::move(options));
    // Set only once Impl is built, so a constructor that throws leaves no loop registered.
    g_loop = this;
    Log::SetMainThread();
}

Loop::~Loop() {
    // Runs while m_impl and g_loop are still set, so callbacks sent during the shutdown can still
    // use the loop.
    m_impl->world.Shutdown();
    m_impl.reset();
    g_loop = nullptr;
}

Loop* Loop::Current() { return detail::OnMainThread() ? g_loop : nullptr; }

void Loop::Post(std::function<void()> action) {
    if (!action) return;
    if (MainThreadQueue::Post(MainThreadQueue::Lane::Loop, std::move(action))) return;
    Log::Warning("Loop::Post without a running loop: action dropped");
}

bool Loop::IsMainThread() { return detail::OnMainThread(); }

void Loop::Step(double unscaledDeltaSeconds) { m_impl->world.Frame(unscaledDeltaSeconds); }

std::int64_t Loop::Run(std::int64_t frames) {
    auto& w = m_impl->world;
    using Clock = std::chrono::steady_clock;
    std::int64_t ran = 0;
    auto next = Clock::now();
    std::int64_t lastNs = detail::RealNs();
    while (ran < frames && !w.quitRequested) {
        const double interval = 1.0 / w.options.targetFrameRate;
        double dt = interval;
        // The first frame of a call has no earlier one to measure from and takes the nominal
        // interval, as RunUntil's frames do. Later ones are measured: a 2 s stall becomes 1/3 s
        // under the default cap.
        if (!w.options.fast && ran > 0) {
            const std::int64_t now = detail::RealNs();
            dt = std::min(static_cast<double>(now - lastNs) / 1e9, w.options.maximumDeltaTime);
            lastNs = now;
        } else {
            lastNs = detail::RealNs();
        }
        w.Frame(dt);
        ++ran;
        if (w.options.fast) continue;
        // At 50 frames per second the interval is 20 ms: a frame of 12 ms sleeps 8, one of 30
        // leaves `next` 10 behind for the following frame to make up, one of 45 is 25 behind and
        // restarts the schedule.
        next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(interval));
        const auto now = Clock::now();
        if (next > now) {
            std::this_thread::sleep_until(next);
        } else if (now - next > std::chrono::duration<double>(interval)) {
            next = now;  // far behind: do not try to catch up
        }
    }
    return ran;
}

bool Loop::RunUntil(const std::function<bool()>& done, double timeoutSeconds) {
    auto& w = m_impl->world;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(std::max(0.0, timeoutSeconds)));
    if (done()) return true;
    while (!w.quitRequested) {
        Run(1);
        if (done()) return true;
        // Tested after done(), so a zero or negative timeout still allows one frame.
        if (std::chrono::steady_clock::now() >= deadline) return false;
    }
    return done();
}

void Loop::Quit() {
    auto& w = m_impl->world;
    w.quitRequested = true;
    // Between frames no later frame is certain to come, so the message goes out now.
    if (w.phase == Phase::Idle) w.SendQuit();
}

bool Loop::IsQuitting() const { return m_impl->world.quitRequested; }

void Loop::SetPaused(bool paused) { m_impl->world.SendPause(paused); }
bool Loop::IsPaused() const { return m_impl->world.paused; }
void Loop::SetFocused(bool focused) { m_impl->world.SendFocus(focused); }
bool Loop::IsFocused() const { return m_impl->world.focused; }

void Loop::SetTargetFrameRate(double framesPerSecond) {
    m_impl->world.options.targetFrameRate = CheckedRate(framesPerSecond);
}
double Loop::TargetFrameRate() const { return m_impl->world.options.targetFrameRate; }
void Loop::SetFast(bool fast) { m_impl->world.options.fast = fast; }

Loop::Phase Loop::CurrentPhase() const { return m_impl->world.phase; }

}  // namespace Engine
