#include "engine/MainThreadQueue.hpp"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>

#include "engine/World.hpp"

namespace Engine {
namespace {

constexpr std::size_t kLanes = 4;

// One posted action. Posters link theirs in front of a lane's list without a lock; a drain
// takes the whole list in one go and turns it round (oldest first).
struct Node {
    Node* next;
    MainThreadQueue::Action action;
};

// The list head of a closed lane: posts see it and give up. A function, not a constant, so
// that a queue made during static initialisation sees it too.
inline Node* Closed() { return reinterpret_cast<Node*>(alignof(Node)); }

// A chain of nodes, oldest first.
struct Chain {
    Node* front = nullptr;
    Node* back = nullptr;
    std::size_t size = 0;

    void Append(Chain& other) {
        if (!other.front) return;
        (back ? back->next : front) = other.front;
        back = other.back;
        size += other.size;
        other = {};
    }
    // Destroys the actions oldest first, and their nodes.
    void Destroy() {
        while (Node* n = front) {
            front = n->next;
            delete n;
        }
        back = nullptr;
        size = 0;
    }
};

// A newest-first list as a chain, oldest first.
Chain Reversed(Node* newest) {
    Chain chain;
    chain.back = newest;
    while (newest) {
        Node* older = newest->next;
        newest->next = chain.front;
        chain.front = newest;
        newest = older;
        ++chain.size;
    }
    return chain;
}

// Nodes are kept for reuse, so that posting and draining go to the heap seldom: a drain hands
// what it ran to the spare chain (when that is empty; the rest is freed), and a poster takes
// the whole spare chain when its own runs dry. Exchanges of whole chains only, so no node is
// taken from a list another thread may pop.
constexpr std::size_t kKeptNodes = 1024;
std::atomic<Node*> g_spare{nullptr};

// A thread's own spare nodes, freed when the thread ends; after that its posts take no more.
constinit thread_local Node* t_freeNodes = nullptr;
constinit thread_local bool t_nodesEnded = false;
struct NodeCacheEnd {
    ~NodeCacheEnd() {
        Chain{t_freeNodes}.Destroy();
        t_freeNodes = nullptr;
        t_nodesEnded = true;
    }
};

Node* MakeNode(Node* next, MainThreadQueue::Action&& action) {
    if (!t_freeNodes && !t_nodesEnded && g_spare.load(std::memory_order_relaxed)) {
        thread_local NodeCacheEnd end;
        t_freeNodes = g_spare.exchange(nullptr);
    }
    if (Node* n = t_freeNodes) {
        t_freeNodes = n->next;
        n->next = next;
        n->action = std::move(action);
        return n;
    }
    return new Node{next, std::move(action)};
}

// Nodes whose actions were moved out, for reuse; those past what is kept are freed.
void Recycle(Chain& ran) {
    if (!ran.front) return;
    Node* expected = nullptr;
    if (ran.size <= kKeptNodes && !g_spare.load(std::memory_order_relaxed) &&
        g_spare.compare_exchange_strong(expected, ran.front))
        ran = {};
    else
        ran.Destroy();
}

struct alignas(64) LaneState {
    // What posters touch, on a line of its own: the newest posted action (Closed() when the
    // lane is closed), and how many are linked (counted before they are, so never short of
    // what a drain takes).
    std::atomic<Node*> posted{Closed()};
    std::atomic<std::size_t> postedCount{0};
    // Taken by a drain in one go, oldest first, with the lane's epoch of then. While a drain
    // runs (draining > 0) only the main thread touches it, outside the lock; otherwise only
    // under the lock.
    alignas(64) Chain taken;
    std::uint64_t takenEpoch = 0;
    std::atomic<std::size_t> inHand{0};   // taken.size, readable under the lock at any time
    std::atomic<std::uint64_t> epoch{0};  // bumped by Open and Close: what was taken is dropped
    int draining = 0;                     // drains under way (nested ones included)

    // What the lane holds: posted, and taken but not run nor dropped. Under the lock.
    std::size_t Held() const { return postedCount.load() + (takenEpoch == epoch.load() ? inHand.load() : 0); }
    // Under the lock (which orders it with Open and Close): the posted list, oldest first.
    Chain TakePosted() {
        Node* head = posted.load();
        while (head != nullptr && head != Closed() && !posted.compare_exchange_weak(head, nullptr)) {
        }
        return Unlinked(head);
    }
    // A list taken off `posted` (nullptr or Closed() for none), oldest first, no longer counted.
    Chain Unlinked(Node* head) {
        if (head == nullptr || head == Closed()) return {};
        Chain chain = Reversed(head);
        postedCount.fetch_sub(chain.size);
        return chain;
    }
};

struct Queue {
    std::mutex mutex;
    std::atomic<int> sleepers{0};  // in WaitForWork; a post without any skips the wake-up
    std::array<LaneState, kLanes> lanes;
    std::condition_variable posted;
    Queue() {
        lanes[static_cast<std::size_t>(MainThreadQueue::Lane::SdkFrame)].posted = nullptr;
        lanes[static_cast<std::size_t>(MainThreadQueue::Lane::SdkPump)].posted = nullptr;
    }
    std::size_t Held() const {
        std::size_t n = 0;
        for (const auto& lane : lanes) n += lane.Held();
        return n;
    }
};

// Lives for the process: workers may still post while statics are destroyed at exit.
Queue& Q() {
    static Queue* queue = new Queue();
    return *queue;
}

LaneState& L(Queue& q, MainThreadQueue::Lane lane) { return q.lanes[static_cast<std::size_t>(lane)]; }

// Taken actions dropped, destroyed (oldest first) when it goes, outside the lock.
struct Dropped : Chain {
    Dropped() = default;
    Dropped(const Dropped&) = delete;
    Dropped& operator=(const Dropped&) = delete;
    ~Dropped() { Destroy(); }
};

// Under the lock: the taken actions of an older epoch move to `out`.
void DropStale(LaneState& state, Dropped& out) {
    if (state.takenEpoch == state.epoch.load()) return;
    out.Append(state.taken);
    state.inHand = 0;
    state.takenEpoch = state.epoch.load();
}

// Empties the lane and sets its state; what it held is destroyed outside the lock (a
// destructor may post), what was taken first. A drain under way drops what it took itself,
// after its current action.
void Reset(MainThreadQueue::Lane lane, bool open) {
    Dropped dropped;
    Dropped droppedTaken;
    auto& q = Q();
    std::lock_guard lock(q.mutex);
    auto& state = L(q, lane);
    Chain chain = state.Unlinked(state.posted.exchange(open ? nullptr : Closed()));
    dropped.Append(chain);
    ++state.epoch;
    if (state.draining == 0) DropStale(state, droppedTaken);
}

// The main thread's drain of one lane: actions are taken from the lane in one go under the
// lock and run one at a time from the front of what was taken, which stays in the lane, so a
// nested drain goes on with it and a throw leaves the rest queued.
class Drainer {
public:
    Drainer(LaneState& state, std::mutex& mutex) : m_state(state), m_mutex(mutex) {
        std::lock_guard lock(m_mutex);
        DropStale(m_state, m_dropped);
        ++m_state.draining;
        m_epoch = m_state.epoch.load();
    }
    ~Drainer() {
        {
            Dropped dropped;
            std::lock_guard lock(m_mutex);
            --m_state.draining;
            if (m_state.draining == 0) DropStale(m_state, dropped);
        }
        Recycle(m_ran);
    }
    Drainer(const Drainer&) = delete;
    Drainer& operator=(const Drainer&) = delete;

    std::size_t Held() {
        std::lock_guard lock(m_mutex);
        return m_state.Held();
    }

    // The lane's oldest action, or false when it is empty or was closed or opened since the
    // drain began.
    bool TakeFront(MainThreadQueue::Action& out) {
        if (m_state.epoch.load() != m_epoch) return false;
        if (!m_state.taken.front || m_state.takenEpoch != m_epoch) {
            Dropped dropped;
            std::lock_guard lock(m_mutex);
            if (m_state.epoch.load() != m_epoch) return false;
            DropStale(m_state, dropped);
            if (!m_state.taken.front) {
                Chain chain = m_state.TakePosted();
                if (!chain.front) return false;
                m_state.taken.Append(chain);
                m_state.inHand = m_state.taken.size;
            }
        }
        Node* node = m_state.taken.front;
        m_state.taken.front = node->next;
        if (!node->next) m_state.taken.back = nullptr;
        --m_state.taken.size;
        // Only this thread writes it: a plain store, not a locked decrement per action.
        m_state.inHand.store(m_state.taken.size, std::memory_order_relaxed);
        out = std::move(node->action);
        node->action = nullptr;
        node->next = nullptr;
        Chain one{node, node, 1};
        m_ran.Append(one);
        return true;
    }

private:
    LaneState& m_state;
    std::mutex& m_mutex;
    std::uint64_t m_epoch = 0;
    Dropped m_dropped;  // destroyed after the lock is let go
    Chain m_ran;        // nodes whose actions were taken, kept for reuse
};

}  // namespace

bool MainThreadQueue::Post(Lane lane, Action action) {
    auto& q = Q();
    auto& state = L(q, lane);
    Node* head = state.posted.load(std::memory_order_relaxed);
    if (head == Closed()) return false;
    Node* node = MakeNode(head, std::move(action));
    // Counted before it is linked, so that a drain never takes more than the count holds.
    state.postedCount.fetch_add(1);
    while (!state.posted.compare_exchange_weak(node->next, node)) {
        if (node->next == Closed()) {
            state.postedCount.fetch_sub(1);
            // The action goes with the node here, outside any lock, as a refused post's would.
            delete node;
            return false;
        }
    }
    // A sleeper counts itself before it looks for work, and a post links before it looks for
    // sleepers: one of the two sees the other. The lock makes sure the sleeper is waiting.
    if (q.sleepers.load() > 0) {
        { std::lock_guard lock(q.mutex); }
        q.posted.notify_all();
    }
    return true;
}

void MainThreadQueue::Drain(Lane lane, Pass pass) {
    auto& q = Q();
    Drainer drainer(L(q, lane), q.mutex);
    std::size_t budget = static_cast<std::size_t>(-1);
    if (pass == Pass::Snapshot) budget = drainer.Held();
    Action action;
    for (; budget > 0 && drainer.TakeFront(action); --budget) {
        // The action's captures go before the next one runs, as each would in its own drain.
        Action run = std::move(action);
        if (!run) continue;
        if (pass == Pass::UntilEmpty) {
            run();
            continue;
        }
        try {
            run();
        } catch (...) {
            detail::LogCaught("Posted action", std::current_exception());
        }
    }
}

void MainThreadQueue::Open(Lane lane) { Reset(lane, true); }

void MainThreadQueue::Close(Lane lane) { Reset(lane, false); }

bool MainThreadQueue::IsOpen(Lane lane) {
    auto& q = Q();
    std::lock_guard lock(q.mutex);
    return L(q, lane).posted.load() != Closed();
}

std::size_t MainThreadQueue::Pending(Lane lane) {
    auto& q = Q();
    std::lock_guard lock(q.mutex);
    return L(q, lane).Held();
}

std::size_t MainThreadQueue::Pending() {
    auto& q = Q();
    std::lock_guard lock(q.mutex);
    return q.Held();
}

bool MainThreadQueue::WaitForWork(std::chrono::nanoseconds timeout) {
    auto& q = Q();
    std::unique_lock lock(q.mutex);
    ++q.sleepers;
    const bool any = q.posted.wait_for(lock, timeout, [&q] { return q.Held() > 0; });
    --q.sleepers;
    return any;
}

}  // namespace Engine
