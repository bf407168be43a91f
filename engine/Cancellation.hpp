#pragma once
// Cancellation of awaitable work: a source that cancels, tokens that observe it.
//
// Sources and tokens are cheap shared handles; copies name the same cancellation.
// Cancel() may be called from any thread. Callbacks registered on a token run once, on
// the thread that cancels, outside every lock (at once, on the registering thread, when
// the token is already cancelled). Engine waits (Task.hpp) poll their token once per
// frame in the loop's task phase and then end with OperationCanceledException.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>

namespace Engine {

class OperationCanceledException : public std::runtime_error {
public:
    OperationCanceledException() : std::runtime_error("The operation was canceled.") {}
    explicit OperationCanceledException(const std::string& message) : std::runtime_error(message) {}
};

namespace detail {
struct CancelState;
}

// Unregisters its callback when destroyed or disposed. Move-only.
class CancellationRegistration {
public:
    CancellationRegistration() = default;
    CancellationRegistration(CancellationRegistration&& other) noexcept;
    CancellationRegistration& operator=(CancellationRegistration&& other) noexcept;
    ~CancellationRegistration();
    // After Dispose returns, the callback is not running and will not run (unless it is
    // the caller itself, from inside the callback).
    void Dispose();

private:
    friend class CancellationToken;
    CancellationRegistration(std::weak_ptr<detail::CancelState> state, std::uint64_t id)
        : m_state(std::move(state)), m_id(id) {}
    std::weak_ptr<detail::CancelState> m_state;
    std::uint64_t m_id = 0;
};

class CancellationToken {
public:
    // The token that is never cancelled.
    CancellationToken() = default;
    static CancellationToken None() { return {}; }

    bool IsCancellationRequested() const { return m_state && StateCanceled(); }
    bool CanBeCanceled() const { return static_cast<bool>(m_state); }
    // Throws OperationCanceledException when cancelled.
    void ThrowIfCancellationRequested() const {
        if (m_state) ThrowIfStateCanceled();
    }
    [[nodiscard]] CancellationRegistration Register(std::function<void()> callback) const;

private:
    friend class CancellationTokenSource;
    explicit CancellationToken(std::shared_ptr<detail::CancelState> state) : m_state(std::move(state)) {}
    bool StateCanceled() const;
    void ThrowIfStateCanceled() const;
    std::shared_ptr<detail::CancelState> m_state;
};

// How a delay counts time.
enum class DelayType {
    DeltaTime,          // game time: scaled by Time::TimeScale, advanced per frame
    UnscaledDeltaTime,  // frame time without the scale
    Realtime,           // Time::RealtimeSinceStartup
};

class CancellationTokenSource {
public:
    CancellationTokenSource();
    // Cancelled as soon as any of the parents is (at once when one already is).
    static CancellationTokenSource CreateLinkedTokenSource(std::initializer_list<CancellationToken> parents);
    static CancellationTokenSource CreateLinkedTokenSource(const CancellationToken& a,
                                                           const CancellationToken& b) {
        return CreateLinkedTokenSource({a, b});
    }

    CancellationToken Token() const { return CancellationToken(m_state); }
    bool IsCancellationRequested() const;
    // Idempotent; runs the registered callbacks on this thread.
    void Cancel();
    // Cancels once `milliseconds` have passed, checked by the loop in the task phase of
    // each frame (needs a running loop). A later call replaces the earlier time-out;
    // a negative value removes it.
    void CancelAfter(int milliseconds, DelayType type = DelayType::Realtime);

private:
    std::shared_ptr<detail::CancelState> m_state;
};

}  // namespace Engine
