/*
 * Runs every XMPP connection of the process on one background thread that owns the libstrophe
 * context. The public methods of a client post jobs to that thread, and the jobs work on the
 * client's Impl, which holds the connection, the connect in flight and the iqs awaiting answers.
 * Received stanzas and events enter through libstrophe handlers and leave through callbacks, which
 * therefore run on the loop thread. Jobs run in the order they were posted, so a Send posted after
 * a Connect cannot overtake it, though it fails unless the stream is bound by then.
 */
#include "sdk/chat/Xmpp/XmppClient.hpp"

#include <pthread.h>
#include <signal.h>
#include <strophe.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <thread>
#include <vector>

#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel::Chat {

namespace {

using Clock = std::chrono::steady_clock;

void LogLibrary(xmpp_log_level_t level, const char* area, const char* msg);

// Never destroyed: the loop thread may still log while the process exits.
std::mutex& TrafficMutex() {
    static auto* mutex = new std::mutex();
    return *mutex;
}
// One hook serves all clients. TrafficMutex must be held for any access to the returned reference.
XmppClient::TrafficHook& Traffic() {
    static auto* hook = new XmppClient::TrafficHook();
    return *hook;
}

// Traffic is recognised before any level filter, because LogLibrary drops the low levels at which
// libstrophe reports it. "RECV: <a/>" reaches the hook as ("RECV", "<a/>").
void StropheLog(void*, xmpp_log_level_t level, const char* area, const char* msg) {
    if (!msg) return;
    // Every chunk of traffic is logged by libstrophe as "SENT: ..." or "RECV: ...".
    const bool sent = std::strncmp(msg, "SENT: ", 6) == 0;
    const bool recv = std::strncmp(msg, "RECV: ", 6) == 0;
    if (sent || recv) {
        // The hook is copied under the lock and called after its release, so a hook may itself
        // call SetTrafficHook without deadlock.
        XmppClient::TrafficHook hook;
        {
            std::lock_guard lock(TrafficMutex());
            hook = Traffic();
        }
        if (hook) hook(sent ? "SEND" : "RECV", std::string(msg + 6));
        return;
    }
    LogLibrary(level, area, msg);
}

void LogLibrary(xmpp_log_level_t level, const char* area, const char* msg) {
    if (level < XMPP_LEVEL_WARN) return;
    auto* log = Zel::Utils::LogUtil::I();
    if (!log) return;
    const std::string line = std::string("xmpp ") + (area ? area : "") + ": " + msg;
    if (level >= XMPP_LEVEL_ERROR)
        log->LogError(line);
    else
        log->LogWarning(line);
}

void LogError(const std::string& line) {
    if (auto* log = Zel::Utils::LogUtil::I()) log->LogError(line);
}

// Depth of an element tree, counted without recursion so that a deep tree cannot
// exhaust the stack; stops counting past `limit`.
int Depth(xmpp_stanza_t* root, int limit) {
    struct Frame {
        xmpp_stanza_t* node;
        int depth;
    };
    // Each child is pushed one deeper than its parent, so the first node found past the limit
    // stands at exactly limit + 1, which is then returned. With a limit of 3, a chain of 1000
    // nested elements returns 4 after four pops.
    std::vector<Frame> stack{{root, 1}};
    int deepest = 0;
    while (!stack.empty()) {
        const Frame f = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, f.depth);
        if (deepest > limit) return deepest;
        for (xmpp_stanza_t* c = xmpp_stanza_get_children(f.node); c; c = xmpp_stanza_get_next(c))
            if (xmpp_stanza_is_tag(c)) stack.push_back({c, f.depth + 1});
    }
    return deepest;
}

}  // namespace

// ---- the loop thread ----

struct XmppLoop {
    static XmppLoop& I() {
        // Never destroyed: connections may still be closing when the process exits, and
        // libstrophe's context must outlive them.
        static XmppLoop* loop = new XmppLoop();
        return *loop;
    }

    // Callable from any thread, the loop thread included. The job does not run inside this call,
    // even when a running job posts it.
    void Post(std::function<void()> job) {
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
    }
    bool OnLoop() const { return std::this_thread::get_id() == m_thread.get_id(); }
    xmpp_ctx_t* Ctx() const { return m_ctx; }

    // Closing connections whose owner is gone: released once disconnected.
    std::vector<std::shared_ptr<XmppClient::Impl>> retiring;
    // Every live Impl is ticked for its time-outs.
    std::vector<std::weak_ptr<XmppClient::Impl>> live;

private:
    // The promise is a local captured by reference, so the constructor must wait for it before
    // returning. The wait also guarantees that the context exists before anyone can call Ctx().
    XmppLoop() {
        std::promise<void> ready;
        auto started = ready.get_future();
        m_thread = std::thread([this, &ready] {
            // A write to a socket the server closed must fail with EPIPE on this thread,
            // not end the process with SIGPIPE.
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
            xmpp_initialize();
            m_log.handler = &StropheLog;
            m_log.userdata = nullptr;
            m_ctx = xmpp_ctx_new(nullptr, &m_log);
            ready.set_value();
            Run();
        });
        m_thread.detach();
        started.wait();
    }
    void Run();

    xmpp_log_t m_log{};
    xmpp_ctx_t* m_ctx = nullptr;
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_jobs;
    std::thread m_thread;
};

// Touched only on the loop thread, which is why its fields have no lock. libstrophe holds raw
// pointers to it as handler data, so it must outlive its open connection; the retiring list sees
// to that once the client is gone.
struct XmppClient::Impl : std::enable_shared_from_this<XmppClient::Impl> {
    struct PendingIq {
        std::string id;
        Clock::time_point deadline;
        std::function<void(const std::string&)> answer;
        // Weak, because the Impl owns this entry through its map and a strong pointer would form a
        // cycle.
        std::weak_ptr<Impl> impl;
    };

    // Weak, since the client owns the Impl. It no longer locks once the client is destroyed, and
    // late stanzas are then dropped.
    std::weak_ptr<XmppClient> owner;
    XmppClient::Settings settings;
    xmpp_conn_t* conn = nullptr;
    // True from the CONNECT event until the stream ends; Send and SendIq refuse to write while it
    // is false.
    bool bound = false;
    // The connect in flight: reported once, by the first of bound, failure or time-out.
    XmppClient::ConnectDone connectDone;
    Clock::time_point connectDeadline;
    // A connect asked for while the previous stream was still closing.
    XmppClient::ConnectDone deferredConnect;
    std::map<std::string, std::shared_ptr<PendingIq>> iqs;

    ~Impl() {
        if (conn) xmpp_conn_release(conn);
    }

    // Applies both to a connect and to each iq. Zero or a negative setting means 30 seconds.
    std::chrono::milliseconds Timeout() const {
        return std::chrono::seconds(settings.timeoutSeconds > 0 ? settings.timeoutSeconds : 30);
    }

    // Created on first use and then reused for later connects, so the settings are applied once.
    xmpp_conn_t* Conn() {
        if (conn) return conn;
        conn = xmpp_conn_new(XmppLoop::I().Ctx());
        // Never a plaintext stream, never an unverified certificate.
        xmpp_conn_set_flags(conn, XMPP_CONN_FLAG_MANDATORY_TLS);
        const std::string jid = settings.userName + "@" + settings.domain;
        xmpp_conn_set_jid(conn, jid.c_str());
        xmpp_conn_set_pass(conn, settings.password.c_str());
        if (!settings.caFile.empty()) xmpp_conn_set_cafile(conn, settings.caFile.c_str());
        // No namespace, name or type filter is given, so this handler receives stanzas of every
        // kind, including iq answers that OnIq also takes.
        xmpp_handler_add(conn, &Impl::OnStanza, nullptr, nullptr, nullptr, this);
        return conn;
    }

    void Finish(bool ok, const std::string& error) {
        // The callback is taken out before it is called, so a second Finish for the same connect,
        // such as the one from OnConn after a time-out, does nothing.
        auto done = std::move(connectDone);
        connectDone = nullptr;
        if (done) done(ok, error);
    }

    void StartConnect(XmppClient::ConnectDone done) {
        if (connectDone) Finish(false, "superseded by a new connect");
        xmpp_conn_t* c = Conn();
        if (!xmpp_conn_is_disconnected(c)) {
            // Close the old stream first; the connect follows its end.
            if (deferredConnect) deferredConnect(false, "superseded by a new connect");
            // The deadline is not set yet: it starts when OnConn has seen the old stream end and
            // StartConnect runs again, so closing time does not count against the new connect.
            deferredConnect = std::move(done);
            xmpp_disconnect(c);
            return;
        }
        connectDone = std::move(done);
        connectDeadline = Clock::now() + Timeout();
        bound = false;
        // An empty host passes null, which makes libstrophe find the server from the domain of the
        // jid.
        const int rc = xmpp_connect_client(c, settings.host.empty() ? nullptr : settings.host.c_str(),
                                           static_cast<unsigned short>(settings.port), &Impl::OnConn, this);
        if (rc != XMPP_EOK) Finish(false, "cannot start the connection (" + std::to_string(rc) + ")");
    }

    void Tick() {
        const auto now = Clock::now();
        if (connectDone && now >= connectDeadline) {
            // The time-out is reported before the disconnect, so the caller gets "time-out" and
            // not the "stream closed" text of the event that follows.
            Finish(false, "time-out");
            if (conn && !xmpp_conn_is_disconnected(conn)) xmpp_disconnect(conn);
        }
        for (auto it = iqs.begin(); it != iqs.end();) {
            if (now < it->second->deadline) {
                ++it;
                continue;
            }
            auto pending = it->second;
            it = iqs.erase(it);
            // The library's handler holds a raw pointer to the pending entry. It is deleted while
            // the local copy still keeps that entry alive, and only then is the waiter told with
            // an empty text.
            if (conn) xmpp_id_handler_delete(conn, &Impl::OnIq, pending->id.c_str());
            if (pending->answer) pending->answer("");
        }
    }

    void FailIqs() {
        // The map is emptied before any callback runs, so the entries being failed can no longer
        // be found by OnIq or Tick.
        auto all = std::move(iqs);
        iqs.clear();
        for (auto& [id, pending] : all) {
            if (conn) xmpp_id_handler_delete(conn, &Impl::OnIq, id.c_str());
            if (pending->answer) pending->answer("");
        }
    }

    static std::string Text(xmpp_stanza_t* stanza) {
        char* buf = nullptr;
        size_t len = 0;
        if (xmpp_stanza_to_text(stanza, &buf, &len) != XMPP_EOK || !buf) return {};
        std::string text(buf, len);
        // The buffer comes from the context's allocator and must go back through xmpp_free, after
        // the copy is made.
        xmpp_free(XmppLoop::I().Ctx(), buf);
        return text;
    }

    static void OnConn(xmpp_conn_t* c, xmpp_conn_event_t status, int error, xmpp_stream_error_t* streamError,
                       void* userdata) {
        auto* self = static_cast<Impl*>(userdata);
        auto client = self->owner.lock();
        if (status == XMPP_CONN_CONNECT) {
            self->bound = true;
            // Set before Finish, so the connect callback already sees the client as connected.
            if (client) client->m_connected = true;
            self->Finish(true, "");
            return;
        }
        const bool wasBound = self->bound;
        self->bound = false;
        if (client) client->m_connected = false;
        // Answers cannot arrive on an ended stream, so waiters get an empty text now instead of
        // sitting out their time-out.
        self->FailIqs();
        // Builds the reason in parts: a stream error text "bye" with error 104 gives "stream
        // closed: bye (error 104)".
        std::string why = "stream closed";
        if (streamError && streamError->text) why += std::string(": ") + streamError->text;
        if (error) why += " (error " + std::to_string(error) + ")";
        // TLS refusals and SASL failures also end here, before any CONNECT.
        if (!wasBound) self->Finish(false, why);
        if (self->deferredConnect) {
            auto next = std::move(self->deferredConnect);
            self->deferredConnect = nullptr;
            // Not from inside libstrophe's own handler: on the next turn of the loop.
            XmppLoop::I().Post([impl = self->shared_from_this(), next = std::move(next)]() mutable {
                impl->StartConnect(std::move(next));
            });
            return;
        }
        // Only the loss of a bound stream with no connect waiting is announced; a failed connect
        // was already reported through its own callback.
        if (wasBound && client) {
            std::function<void()> onEnd;
            {
                std::lock_guard lock(client->m_hookMutex);
                onEnd = client->m_onEnd;
            }
            if (onEnd) onEnd();
        }
        (void)c;
    }

    static int OnStanza(xmpp_conn_t*, xmpp_stanza_t* stanza, void* userdata) {
        auto* self = static_cast<Impl*>(userdata);
        auto client = self->owner.lock();
        if (!client) return 1;
        const char* name = xmpp_stanza_get_name(stanza);
        // Depth is checked before the conversion to text, because that conversion walks the whole
        // tree. Returning 1 keeps the handler registered for the next stanza, also after a drop.
        if (Depth(stanza, kMaxStanzaDepth) > kMaxStanzaDepth) {
            LogError("xmpp: dropped a received element nested deeper than " +
                     std::to_string(kMaxStanzaDepth));
            return 1;
        }
        std::string text = Text(stanza);
        if (text.size() > kMaxStanzaBytes) {
            LogError("xmpp: dropped a received element of " + std::to_string(text.size()) + " bytes");
            return 1;
        }
        StanzaSink sink;
        {
            std::lock_guard lock(client->m_hookMutex);
            sink = client->m_sink;
        }
        if (sink) sink(name ? name : "", text);
        return 1;
    }

    static int OnIq(xmpp_conn_t*, xmpp_stanza_t* stanza, void* userdata) {
        auto* pending = static_cast<PendingIq*>(userdata);
        auto impl = pending->impl.lock();
        // Returning 0 removes the handler from libstrophe.
        if (!impl) return 0;
        auto it = impl->iqs.find(pending->id);
        if (it == impl->iqs.end()) return 0;
        auto keep = it->second;  // the handler's user data lives until it returns
        impl->iqs.erase(it);
        if (keep->answer) keep->answer(Text(stanza));
        return 0;  // one answer only
    }
};

void XmppLoop::Run() {
    for (;;) {
        std::deque<std::function<void()>> jobs;
        {
            std::lock_guard lock(m_mutex);
            // Taking the whole queue at once lets jobs run without the lock. A job that calls Post
            // would otherwise deadlock, and its new job now waits for the next turn.
            jobs.swap(m_jobs);
        }
        for (auto& job : jobs) {
            try {
                job();
            } catch (const std::exception& e) {
                LogError(std::string("xmpp loop job failed: ") + e.what());
            } catch (...) {
                LogError("xmpp loop job failed");
            }
        }
        for (auto it = live.begin(); it != live.end();) {
            if (auto impl = it->lock()) {
                impl->Tick();
                ++it;
            } else {
                it = live.erase(it);
            }
        }
        // A retiring connection may be freed only after its disconnect has finished, as libstrophe
        // still calls back into the Impl until then. Erasing the last reference releases the
        // connection.
        for (auto it = retiring.begin(); it != retiring.end();) {
            auto& impl = *it;
            if (!impl->conn || xmpp_conn_is_disconnected(impl->conn))
                it = retiring.erase(it);
            else
                ++it;
        }
        // Short waits: queued jobs start within a few milliseconds.
        xmpp_run_once(m_ctx, 5);
    }
}

// ---- the client ----

std::shared_ptr<XmppClient> XmppClient::Create(Settings settings) {
    auto client = std::shared_ptr<XmppClient>(new XmppClient(std::move(settings)));
    // Set here and not in the constructor, since a weak pointer needs the finished shared_ptr. It
    // precedes the Post, so the loop thread never sees an Impl without its owner field set.
    client->m_impl->owner = client;
    auto impl = client->m_impl;
    Post([impl] { XmppLoop::I().live.push_back(impl); });
    return client;
}

XmppClient::XmppClient(Settings settings)
    : m_settings(std::move(settings)), m_impl(std::make_shared<Impl>()) {
    m_impl->settings = m_settings;
}

XmppClient::~XmppClient() {
    // The connection closes on the loop thread and is released once it has.
    Post([impl = m_impl] {
        // Connect callbacks are dropped uncalled, while iq waiters still get an empty answer.
        // Clearing the deferred connect also keeps OnConn from opening a new stream for a client
        // that is gone.
        impl->connectDone = nullptr;
        impl->deferredConnect = nullptr;
        impl->FailIqs();
        if (impl->conn && !xmpp_conn_is_disconnected(impl->conn)) {
            xmpp_disconnect(impl->conn);
            XmppLoop::I().retiring.push_back(impl);
        }
    });
}

void XmppClient::Post(std::function<void()> job) { XmppLoop::I().Post(std::move(job)); }

void XmppClient::SetStanzaSink(StanzaSink sink) {
    std::lock_guard lock(m_hookMutex);
    m_sink = std::move(sink);
}

void XmppClient::SetTrafficHook(TrafficHook hook) {
    std::lock_guard lock(TrafficMutex());
    Traffic() = std::move(hook);
}

void XmppClient::SetOnStreamEnd(std::function<void()> onEnd) {
    std::lock_guard lock(m_hookMutex);
    m_onEnd = std::move(onEnd);
}

void XmppClient::Connect(ConnectDone done) {
    Post([impl = m_impl, done = std::move(done)]() mutable { impl->StartConnect(std::move(done)); });
}

void XmppClient::Disconnect(int timeoutMs) {
    Post([impl = m_impl, timeoutMs] {
        // Reported before closing, so the caller hears "disconnected". The connected flag changes
        // later, when OnConn sees the stream end.
        if (impl->connectDone) impl->Finish(false, "disconnected");
        if (!impl->conn || xmpp_conn_is_disconnected(impl->conn)) return;
        (void)timeoutMs;  // libstrophe resets a closing stream after its own 2 s
        xmpp_disconnect(impl->conn);
    });
}

void XmppClient::Send(std::string xml, std::function<void(bool)> done) {
    Post([impl = m_impl, xml = std::move(xml), done = std::move(done)] {
        const bool live = impl->conn && impl->bound;
        if (live) xmpp_send_raw(impl->conn, xml.data(), xml.size());
        // True means the text was handed to libstrophe on a bound stream, not that the server
        // received it.
        if (done) done(live);
    });
}

// The id must equal the one inside the xml, which is not checked. The answer is called once, with
// the stanza text, or with an empty text when unbound, timed out, replaced or cut off.
void XmppClient::SendIq(std::string xml, const std::string& id,
                        std::function<void(const std::string&)> answer) {
    Post([impl = m_impl, xml = std::move(xml), id, answer = std::move(answer)]() mutable {
        if (!impl->conn || !impl->bound) {
            if (answer) answer("");
            return;
        }
        auto pending = std::make_shared<Impl::PendingIq>();
        pending->id = id;
        pending->deadline = Clock::now() + impl->Timeout();
        pending->answer = std::move(answer);
        pending->impl = impl;
        // One waiter per id: a second iq with an id still pending ends the first with an empty
        // answer. The old handler goes first, since it points at the entry about to be erased.
        if (auto old = impl->iqs.find(id); old != impl->iqs.end()) {
            xmpp_id_handler_delete(impl->conn, &Impl::OnIq, id.c_str());
            auto previous = old->second;
            impl->iqs.erase(old);
            if (previous->answer) previous->answer("");
        }
        impl->iqs[id] = pending;
        // Registered before the send, so the answer cannot arrive without a handler. The map entry
        // keeps the raw pointer valid.
        xmpp_id_handler_add(impl->conn, &Impl::OnIq, id.c_str(), pending.get());
        xmpp_send_raw(impl->conn, xml.data(), xml.size());
    });
}

void XmppClient::Sync() {
    if (XmppLoop::I().OnLoop()) return;
    std::promise<void> done;
    auto f = done.get_future();
    // Jobs run in order, so this one completes after those posted earlier. It does not wait for
    // server answers. The captured promise stays alive because the caller blocks until it is set.
    Post([&done] { done.set_value(); });
    f.wait();
}

}  // namespace Zel::Chat
