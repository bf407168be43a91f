/*
 * Files waits for answers and runs them when an answer arrives. AddWait finds or creates the proxy
 * for the request's type name and registers it with the message manager, whose handler call ends
 * in Invoke. WatchEnds ties a filed wait to its token and time-out, and a restart or
 * UnregisterWait cancels what is left. The proxy map has no lock, so removals triggered on other
 * threads are posted to the main thread.
 */
#include "core/Runtime/Net/MsgProcessing.hpp"

#include <unordered_map>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Backtrace.hpp"
#include "engine/Loop.hpp"

namespace Qvn {

namespace {

// Proxies are keyed by the request type's full name. Ids count up from 1 across all proxies, which
// leaves 0 free to mean that nothing was filed.
struct State {
    std::unordered_map<std::string, std::shared_ptr<MsgDispatcherProxy>> proxies;
    uint64_t lastId = 0;
    bool hooked = false;
};

State& S() {
    // Never deleted, so the state outlives static destruction.
    static auto* s = new State();
    return *s;
}

std::shared_ptr<MsgDispatcherProxy> Find(const std::string& key) {
    auto& p = S().proxies;
    auto it = p.find(key);
    return it == p.end() ? nullptr : it->second;
}

void DropAll() {
    // The map is emptied before any cancel runs, so a wait filed from a cancel callback gets a new
    // proxy and does not disturb this loop.
    auto proxies = std::move(S().proxies);
    S().proxies.clear();
    for (auto& [key, proxy] : proxies) proxy->CancelAll();
}

}  // namespace

// ---- MsgDispatcherProxy --------------------------------------------------------------------

void MsgDispatcherProxy::Invoke(const MessagePtr& msg) {
    // Taking the list out first means that a wait filed by a callback stays for the next answer.
    std::vector<Waiter> noted = std::move(dispatchAction);
    dispatchAction.clear();
    attached = false;
    // An answer handed on from inside a callback runs a nested Invoke.
    auto* outerRunning = m_Running;
    const size_t outerIndex = m_RunIndex;
    m_Running = &noted;
    m_RunIndex = 0;
    try {
        while (m_RunIndex < noted.size()) {
            auto callback = std::move(noted[m_RunIndex].callback);
            // Advanced before the call, so a failing wait counts as run: if the second of three
            // throws, the index is 2 and only the third is kept.
            ++m_RunIndex;
            if (callback) callback(msg);
        }
    } catch (...) {
        // Only the waits that have not run yet stay, ahead of those added meanwhile.
        std::vector<Waiter> keep(
            std::make_move_iterator(noted.begin() + static_cast<std::ptrdiff_t>(m_RunIndex)),
            std::make_move_iterator(noted.end()));
        for (auto& w : dispatchAction) keep.push_back(std::move(w));
        dispatchAction = std::move(keep);
        // m_Running points at the local list, so it must be reset before that list goes.
        m_Running = outerRunning;
        m_RunIndex = outerIndex;
        throw;
    }
    m_Running = outerRunning;
    m_RunIndex = outerIndex;
    // What is left in dispatchAction was added while the callbacks ran.
}

bool MsgDispatcherProxy::Remove(uint64_t id) {
    for (auto it = dispatchAction.begin(); it != dispatchAction.end(); ++it) {
        if (it->id == id) {
            dispatchAction.erase(it);
            return true;
        }
    }
    if (m_Running) {
        // Starts at the next wait to run; erasing there shortens the list, whose size Invoke's
        // loop rereads on each turn.
        for (size_t i = m_RunIndex; i < m_Running->size(); ++i) {
            if ((*m_Running)[i].id == id) {
                m_Running->erase(m_Running->begin() + static_cast<std::ptrdiff_t>(i));
                return true;
            }
        }
    }
    return false;
}

void MsgDispatcherProxy::CancelAll() {
    std::vector<Waiter> waits = std::move(dispatchAction);
    dispatchAction.clear();
    if (m_Running) {
        for (size_t i = m_RunIndex; i < m_Running->size(); ++i) waits.push_back(std::move((*m_Running)[i]));
        // Ends Invoke's loop once the current callback returns.
        m_Running->resize(m_RunIndex);
    }
    for (auto& w : waits)
        if (w.cancel) w.cancel();
}

// ---- MsgProcessing -------------------------------------------------------------------------

uint64_t MsgProcessing::AddWait(const google::protobuf::Message& req, const std::string& ackName,
                                std::function<void(const MessagePtr&)> callback, std::function<void()> cancel,
                                const std::type_info& owner) {
    if (!callback) {
        D::Error("Null message receive callback");
        return 0;
    }
    auto& s = S();
    if (!s.hooked) {
        s.hooked = true;
        // The registry the proxies stood in is gone: their waits can never be served.
        MessageMgr::Restarted().Add([] { DropAll(); });
    }
    const std::string& key = req.GetDescriptor()->full_name();
    auto proxy = Find(key);
    if (!proxy) {
        proxy = std::make_shared<MsgDispatcherProxy>();
        s.proxies[key] = proxy;
        proxy->listener = &req;
        // The handler's copy of the pointer keeps the proxy alive while registered; the proxy's
        // address is the listener key that UnregisterWait passes later.
        MessageMgr::RegisterMsg(
            ackName, proxy.get(), [proxy](const MessagePtr& m) { proxy->Invoke(m); }, "MsgDispatcherProxy");
    }
    if (proxy->ackMsgName.empty()) {
        proxy->ackMsgName = ackName;
    } else if (proxy->ackMsgName != ackName) {
        throw std::logic_error("[MessageMgr] 不允许一个req消息监听多个ack");
    }
    // The address is only compared here. Another request object of the same type is logged, but
    // its wait is still filed.
    if (proxy->listener != &req) {
        proxy->listener = &req;
        D::Error("[MessageMgr] req消息请保持唯一，不能重复new");
    }
    proxy->attached = true;
    const uint64_t id = ++s.lastId;
    proxy->dispatchAction.push_back(MsgDispatcherProxy::Waiter{id, std::move(callback), std::move(cancel)});
    if (owner != typeid(void)) proxy->target = Engine::TypeName(owner);
    return id;
}

void MsgProcessing::WatchEnds(const std::shared_ptr<WaitEnds>& ends, const google::protobuf::Message& req,
                              uint64_t id, const Engine::CancellationToken& token, int timeoutMs,
                              std::function<void()> onCancel, std::function<void()> onTimeout) {
    // Ended waits leave their proxy; the proxies live on the main thread.
    auto forget = [key = req.GetDescriptor()->full_name(), id] {
        auto run = [key, id] {
            if (auto proxy = Find(key)) proxy->Remove(id);
        };
        if (Engine::Loop::IsMainThread())
            run();
        else
            Engine::Loop::Post(run);
    };
    if (token.CanBeCanceled()) {
        ends->Keep(token.Register([onCancel, forget] {
            onCancel();
            forget();
        }));
    }
    if (timeoutMs >= 0) {
        ends->Keep(ends->timeout.Token().Register([onTimeout, forget] {
            onTimeout();
            forget();
        }));
        // Started after the registration, so the callback is in place when the time runs out; 0
        // also arms it.
        ends->timeout.CancelAfter(timeoutMs, Engine::DelayType::Realtime);
    }
}

void MsgProcessing::UnregisterWait(const google::protobuf::Message& req) {
    const std::string& key = req.GetDescriptor()->full_name();
    auto proxy = Find(key);
    if (!proxy) return;
    // Removed from the map before the cancels run, so a wait filed by one of them starts a new
    // proxy. The local pointer keeps this one alive until the end.
    S().proxies.erase(key);
    MessageMgr::UnregisterMsg(proxy->ackMsgName, proxy.get());
    proxy->CancelAll();
}

bool MsgProcessing::IsWaiting(const google::protobuf::Message& req) {
    // Stays true after the answer was handed on, because Invoke leaves the proxy in the map;
    // WaitCount tells whether waits remain.
    return Find(req.GetDescriptor()->full_name()) != nullptr;
}

size_t MsgProcessing::WaitCount(const google::protobuf::Message& req) {
    auto proxy = Find(req.GetDescriptor()->full_name());
    return proxy ? proxy->WaitCount() : 0;
}

}  // namespace Qvn
