#pragma once
// A push channel: the base class with its registry by push mode, and the channels'
// start-up hook. Every channel's constructor registers the new object; a mode has at most
// one channel.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sdk/services/push/SDKPush.hpp"

namespace Zel::Push {

class Proxy {
public:
    explicit Proxy(SDKPush::Mode mode);
    virtual ~Proxy() = default;
    Proxy(const Proxy&) = delete;
    Proxy& operator=(const Proxy&) = delete;

    SDKPush::Mode mode() const { return m_mode; }

    virtual void Init(SDKPush::InitCallBack cb, const std::optional<std::string>& text1,
                      const std::optional<std::string>& text2, bool debugMode) {}
    virtual void AddTokenReceived(SDKPush::OnTokenReceived handler) {}
    virtual void RemoveTokenReceived(SDKPush::OnTokenReceived handler) {}
    virtual void AddMessageReceived(SDKPush::OnMessageReceived handler) {}
    virtual void RemoveMessageReceived(SDKPush::OnMessageReceived handler) {}
    // Throws when the channel cannot tell (a failed listing).
    virtual std::optional<std::string> GetDeviceType() { return std::string(); }

    // The registered channel of that mode, or nullptr. Channels live for the process.
    static Proxy* P(SDKPush::Mode mode);
    void Register(Proxy* p);

private:
    SDKPush::Mode m_mode;
};

// A multicast list of handlers that the channels share: adding appends, removing takes out
// the last one with the same identity, raising calls a snapshot in order (so a handler may
// change the list). Any thread.
template <class Handler>
class HandlerList {
public:
    void Add(const Handler& h) {
        if (!h) return;
        std::lock_guard lock(m_mutex);
        m_handlers.push_back(h);
    }
    void Remove(const Handler& h) {
        std::lock_guard lock(m_mutex);
        for (auto it = m_handlers.rbegin(); it != m_handlers.rend(); ++it)
            if (*it == h) {
                m_handlers.erase(std::next(it).base());
                return;
            }
    }
    bool Empty() const {
        std::lock_guard lock(m_mutex);
        return m_handlers.empty();
    }
    template <class... A>
    void Raise(const A&... args) const {
        std::vector<Handler> copy;
        {
            std::lock_guard lock(m_mutex);
            copy = m_handlers;
        }
        for (const auto& h : copy) (*h)(args...);
    }
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_handlers.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Handler> m_handlers;
};

using TokenHandlers = HandlerList<SDKPush::OnTokenReceived>;
using MessageHandlers = HandlerList<SDKPush::OnMessageReceived>;

// Makes the three channels of this system (each once); the application runs it before its
// first scene.
void BootstrapInit();

}  // namespace Zel::Push
