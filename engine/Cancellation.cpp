/*
 * Sources and tokens point at one shared CancelState, whose mutex settles the race between
 * registering a callback and cancelling. Register stores a callback under an id; Cancel sets the
 * flag, takes the stored list and runs it with the mutex released. The registration handed back
 * holds the state weakly and uses the id to take its callback out again. Time-outs are entries in
 * the world's timer list, carrying the generation that FireCancelTimer checks before it cancels.
 */
#include "engine/Cancellation.hpp"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/World.hpp"

namespace Engine {
namespace detail {

struct CancelState {
    std::mutex mutex;
    std::atomic<bool> canceled{false};
    struct Entry {
        std::uint64_t id;
        std::function<void()> callback;
    };
    std::vector<Entry> callbacks;  // guarded by mutex
    // Starts at 1 because 0 stands for "no registration" in m_id and "nothing running" in
    // runningId.
    std::uint64_t nextId = 1;      // guarded by mutex
    std::uint64_t runningId = 0;   // the callback being run, guarded by mutex
    std::thread::id runningThread;
    std::atomic<std::uint64_t> timerGeneration{0};
    // Registrations on the parents of a linked source.
    std::vector<CancellationRegistration> links;

    void Cancel() {
        std::vector<Entry> taken;
        {
            std::lock_guard lock(mutex);
            // The flag changes under the mutex that Register holds while testing it, so a callback
            // is either in the list taken here or run by Register itself. A second Cancel returns
            // at this point.
            if (canceled.exchange(true)) return;
            taken.swap(callbacks);
        }
        for (auto& e : taken) {
            {
                std::lock_guard lock(mutex);
                runningId = e.id;
                runningThread = std::this_thread::get_id();
            }
            // An exception ends its own callback; the rest of the list still runs.
            try {
                e.callback();
            } catch (...) {
                LogCaught("Cancellation callback", std::current_exception());
            }
            std::lock_guard lock(mutex);
            runningId = 0;
        }
    }
};

void FireCancelTimer(const std::weak_ptr<CancelState>& state, std::uint64_t generation) {
    if (auto s = state.lock(); s && s->timerGeneration.load() == generation) s->Cancel();
}

}  // namespace detail

CancellationRegistration::CancellationRegistration(CancellationRegistration&& other) noexcept
    : m_state(std::move(other.m_state)), m_id(std::exchange(other.m_id, 0)) {}

CancellationRegistration& CancellationRegistration::operator=(CancellationRegistration&& other) noexcept {
    if (this != &other) {
        // Unregisters the callback held so far; once its id is overwritten, nothing could remove
        // it.
        Dispose();
        m_state = std::move(other.m_state);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

CancellationRegistration::~CancellationRegistration() { Dispose(); }

void CancellationRegistration::Dispose() {
    auto s = m_state.lock();
    m_state.reset();
    if (!s || m_id == 0) return;
    const auto id = std::exchange(m_id, 0);
    // The mutex is released between rounds because Cancel needs it to clear runningId.
    for (;;) {
        {
            std::lock_guard lock(s->mutex);
            std::erase_if(s->callbacks, [id](const auto& e) { return e.id == id; });
            // Wait out a callback running on another thread; from inside it, return.
            if (s->runningId != id || s->runningThread == std::this_thread::get_id()) return;
        }
        std::this_thread::yield();
    }
}

bool CancellationToken::StateCanceled() const { return m_state->canceled.load(); }

void CancellationToken::ThrowIfStateCanceled() const {
    if (m_state->canceled.load()) throw OperationCanceledException();
}

CancellationRegistration CancellationToken::Register(std::function<void()> callback) const {
    if (!m_state || !callback) return {};
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->canceled.load()) {
            const auto id = m_state->nextId++;
            m_state->callbacks.push_back({id, std::move(callback)});
            return CancellationRegistration(m_state, id);
        }
    }
    // Runs after the lock is released, since the callback may use this token and the mutex is not
    // recursive. An exception here reaches the caller of Register, whereas Cancel logs it.
    callback();
    return {};
}

CancellationTokenSource::CancellationTokenSource() : m_state(std::make_shared<detail::CancelState>()) {}

CancellationTokenSource CancellationTokenSource::CreateLinkedTokenSource(
    std::initializer_list<CancellationToken> parents) {
    CancellationTokenSource source;
    std::weak_ptr<detail::CancelState> weak = source.m_state;
    for (const auto& parent : parents) {
        // Register must come before the lock below: with a parent already cancelled it runs this
        // lambda at once, and Cancel takes the same mutex.
        auto reg = parent.Register([weak] {
            if (auto s = weak.lock()) s->Cancel();
        });
        std::lock_guard lock(source.m_state->mutex);
        source.m_state->links.push_back(std::move(reg));
    }
    return source;
}

bool CancellationTokenSource::IsCancellationRequested() const { return m_state->canceled.load(); }

void CancellationTokenSource::Cancel() { m_state->Cancel(); }

void CancellationTokenSource::CancelAfter(int milliseconds, DelayType type) {
    // Raised before the negative test, which is how a negative delay drops an earlier time-out:
    // after CancelAfter(5000) and CancelAfter(-1) the generation is 2, and the entry holding 1 no
    // longer matches.
    const auto generation = m_state->timerGeneration.fetch_add(1) + 1;
    if (milliseconds < 0 || m_state->canceled.load()) return;
    std::weak_ptr<detail::CancelState> weak = m_state;
    // Widened before multiplying: 5000 ms is 5,000,000,000 ns, too large for a 32-bit int.
    const auto delayNs = static_cast<std::int64_t>(milliseconds) * 1'000'000;
    // The clock is read when this runs, so a call from another thread counts its delay from the
    // moment the loop handles the post.
    auto arm = [weak, generation, delayNs, type] {
        auto* world = detail::World::Get();
        if (!world) {
            Log::Warning("CancelAfter without a running loop: the time-out will not fire");
            return;
        }
        world->cancelTimers.push_back({weak, generation, detail::World::NowNs(type) + delayNs, type});
    };
    if (Loop::IsMainThread()) {
        arm();
    } else {
        Loop::Post(std::move(arm));
    }
}

}  // namespace Engine
