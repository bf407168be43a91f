#pragma once
// Request and answer waits on top of the message manager: one dispatcher proxy per
// request type, registered as the handler of its answer type, passes each answer to the
// waits filed at that moment. A wait is a callback or an awaitable task; awaitable waits
// end with a cancellation on their token, on UnregisterWait or on MessageMgr::Restart,
// and with MsgWaitTimeoutException after their time-out. Main thread only.

#include <google/protobuf/message.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/Runtime/Net/MessageMgr.hpp"
#include "engine/Cancellation.hpp"
#include "engine/Task.hpp"

namespace Qvn {

class MsgWaitTimeoutException : public std::runtime_error {
public:
    explicit MsgWaitTimeoutException(const std::string& message) : std::runtime_error(message) {}
};

class MsgDispatcherProxy {
public:
    struct Waiter {
        uint64_t id = 0;
        std::function<void(const MessagePtr&)> callback;
        // Ends an awaitable wait with a cancellation; empty for callback waits.
        std::function<void()> cancel;
    };

    std::string ackMsgName;
    const void* listener = nullptr;
    std::string target;
    std::vector<Waiter> dispatchAction;
    bool attached = false;

    // Runs the waits filed before this answer, each once. When one fails, the failure
    // goes on to the message manager and only the waits not yet run stay filed (with
    // those added meanwhile).
    void Invoke(const MessagePtr& msg);
    // Removes a wait that has not run yet; false when it is gone.
    bool Remove(uint64_t id);
    size_t WaitCount() const {
        return dispatchAction.size() + (m_Running ? m_Running->size() - m_RunIndex : 0);
    }
    // Ends every awaitable wait with a cancellation and drops every wait.
    void CancelAll();

private:
    std::vector<Waiter>* m_Running = nullptr;  // the waits of the answer being handed on
    size_t m_RunIndex = 0;                     // the next of them to run
};

class MsgProcessing {
public:
    // Files callback for the next answer of type T to requests of req's type. A missing
    // callback is refused (error logged); a second answer type for one request type
    // throws std::logic_error "[MessageMgr] 不允许一个req消息监听多个ack".
    template <class T>
    static void Wait(const google::protobuf::Message& req,
                     std::function<void(const std::shared_ptr<T>&)> onMessageReceived) {
        if (!onMessageReceived) {
            AddWait(req, MessageMgr::GetMsgName<T>(), nullptr, nullptr, onMessageReceived.target_type());
            return;
        }
        const std::type_info& type = onMessageReceived.target_type();
        AddWait(req, MessageMgr::GetMsgName<T>(), Typed<T>(std::move(onMessageReceived)), nullptr, type);
    }

    // The awaitable form: resolved with the answer; canceled by the token, UnregisterWait
    // or MessageMgr::Restart; faulted with MsgWaitTimeoutException after timeoutMs of real
    // time (needs a running loop; negative: no time-out).
    template <class T>
    static Engine::Task<std::shared_ptr<T>> Wait(const google::protobuf::Message& req,
                                                 Engine::CancellationToken token = {}, int timeoutMs = -1) {
        Engine::TaskCompletionSource<std::shared_ptr<T>> tcs;
        auto ends = std::make_shared<WaitEnds>();
        auto onAnswer = [tcs, ends](const MessagePtr& m) mutable {
            ends->Dispose();
            if (auto typed = std::dynamic_pointer_cast<T>(m))
                tcs.TrySetResult(typed);
            else
                tcs.TrySetException(std::make_exception_ptr(std::bad_cast()));
        };
        auto onCancel = [tcs, ends]() mutable {
            ends->Dispose();
            tcs.TrySetCanceled();
        };
        auto onTimeout = [tcs, ends]() mutable {
            ends->Dispose();
            tcs.TrySetException(std::make_exception_ptr(MsgWaitTimeoutException(
                "[MessageMgr] wait for " + MessageMgr::GetMsgName<T>() + " timed out")));
        };
        try {
            const uint64_t id = AddWait(req, MessageMgr::GetMsgName<T>(), onAnswer, onCancel, typeid(void));
            if (id != 0) WatchEnds(ends, req, id, token, timeoutMs, onCancel, onTimeout);
        } catch (...) {
            tcs.TrySetException(std::current_exception());
        }
        return tcs.Task();
    }

    // Drops the proxy of req's type; its waits are never called, its awaitable waits end
    // with a cancellation.
    static void UnregisterWait(const google::protobuf::Message& req);
    static bool IsWaiting(const google::protobuf::Message& req);
    // Waits filed for req's type (0 without a proxy).
    static size_t WaitCount(const google::protobuf::Message& req);

private:
    // The registrations that end an awaitable wait early; disposed once it ended. A
    // token may be cancelled on another thread while the wait is being filed.
    struct WaitEnds {
        Engine::CancellationTokenSource timeout;
        void Keep(Engine::CancellationRegistration reg) {
            {
                std::lock_guard lock(m_lock);
                if (!m_disposed) {
                    m_regs.push_back(std::move(reg));
                    return;
                }
            }
            reg.Dispose();
        }
        // Outside the lock: disposing waits for a callback running elsewhere, which may
        // itself be disposing.
        void Dispose() {
            std::vector<Engine::CancellationRegistration> regs;
            {
                std::lock_guard lock(m_lock);
                m_disposed = true;
                regs.swap(m_regs);
            }
            for (auto& r : regs) r.Dispose();
        }

    private:
        std::mutex m_lock;
        bool m_disposed = false;
        std::vector<Engine::CancellationRegistration> m_regs;
    };

    template <class T>
    static std::function<void(const MessagePtr&)> Typed(std::function<void(const std::shared_ptr<T>&)> cb) {
        return [cb = std::move(cb)](const MessagePtr& m) {
            auto typed = std::dynamic_pointer_cast<T>(m);
            if (!typed) throw std::bad_cast();
            cb(typed);
        };
    }

    // Returns the new wait's id, 0 when nothing was added.
    static uint64_t AddWait(const google::protobuf::Message& req, const std::string& ackName,
                            std::function<void(const MessagePtr&)> callback, std::function<void()> cancel,
                            const std::type_info& owner);
    static void WatchEnds(const std::shared_ptr<WaitEnds>& ends, const google::protobuf::Message& req,
                          uint64_t id, const Engine::CancellationToken& token, int timeoutMs,
                          std::function<void()> onCancel, std::function<void()> onTimeout);
};

}  // namespace Qvn
