/*
 * Passes actions from any pushing thread to the draining one; Drain takes the whole queue batch by
 * batch and returns once it finds it empty.
 */
#include "sdk/core/Threading/MainThreadQueue.hpp"

namespace Zel {

void MainThreadQueue::Push(Action action) {
    std::lock_guard lock(m_mutex);
    m_actions.push_back(std::move(action));
}

size_t MainThreadQueue::Size() const {
    std::lock_guard lock(m_mutex);
    return m_actions.size();
}

void MainThreadQueue::Drain() {
    for (;;) {
        std::deque<Action> batch;
        {
            std::lock_guard lock(m_mutex);
            if (m_actions.empty()) return;
            batch.swap(m_actions);
        }
        while (!batch.empty()) {
            // Taken out before it runs, so an action that throws is not requeued: if A of A, B, C
            // throws, B and C go back.
            Action action = std::move(batch.front());
            batch.pop_front();
            if (!action) continue;
            try {
                action();
            } catch (...) {
                std::lock_guard lock(m_mutex);
                // The unrun ones first, then whatever was queued meanwhile.
                for (auto it = batch.rbegin(); it != batch.rend(); ++it) m_actions.push_front(std::move(*it));
                throw;
            }
        }
    }
}

}  // namespace Zel
