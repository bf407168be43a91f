#pragma once
// Base of the locked collections: one re-entrant lock per instance. Every operation of a
// subclass holds it; BeginLock/EndLock hold it across several operations (an
// enumeration, a test-then-act), and the holder may still call the locked operations.

#include <mutex>

namespace Qvn::Utils {

class TSCollection {
public:
    TSCollection() = default;
    TSCollection(const TSCollection&) = delete;
    TSCollection& operator=(const TSCollection&) = delete;
    virtual ~TSCollection() = default;

    // Waits while another thread holds the lock. Each BeginLock needs its EndLock.
    void BeginLock() { m_lock.lock(); }
    void EndLock() { m_lock.unlock(); }

protected:
    std::recursive_mutex& Lock() const { return m_lock; }

private:
    mutable std::recursive_mutex m_lock;
};

}  // namespace Qvn::Utils
