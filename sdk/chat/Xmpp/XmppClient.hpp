#pragma once
// The XMPP client connection of the chat transport, over libstrophe. libstrophe is not
// thread-safe, so one process-wide loop thread owns its context and every connection:
// the public operations below may be called from any thread and only queue work there.
// Completions and received stanzas are reported on the loop thread; callers hand them
// on to the main thread themselves.
//
// The stream is always encrypted and verified: STARTTLS is mandatory (no fall-back to a
// plaintext stream that would carry the password) and the server certificate must chain
// to the system store or the configured CA file and name the account's domain.
//
// Traffic passes one log hook in both directions (see XmppRoom.hpp's ConnectionHandler).
// Received top-level elements larger than kMaxStanzaBytes or nested deeper than
// kMaxStanzaDepth are dropped with an error line before they reach the sink.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace Zel::Chat {

class XmppClient : public std::enable_shared_from_this<XmppClient> {
public:
    static constexpr size_t kMaxStanzaBytes = 1 << 20;
    static constexpr int kMaxStanzaDepth = 32;

    struct Settings {
        std::string userName;  // the part of the account before "@"
        std::string domain;    // the part after "@"
        std::string password;
        std::string host;
        int port = 0;
        int timeoutSeconds = 0;  // default time-out of the client's operations (<= 0: 30 s)
        std::string caFile;      // "" = the system store only
    };
    // ok: the stream is bound; otherwise `error` says why (never holds the password).
    using ConnectDone = std::function<void(bool ok, const std::string& error)>;
    // One received top-level element: its name and XML text (loop thread).
    using StanzaSink = std::function<void(const std::string& name, const std::string& xml)>;
    // One chunk of traffic: direction "SEND" or "RECV" and its text (loop thread).
    using TrafficHook = std::function<void(const char* direction, const std::string& text)>;

    static std::shared_ptr<XmppClient> Create(Settings settings);
    ~XmppClient();
    XmppClient(const XmppClient&) = delete;
    XmppClient& operator=(const XmppClient&) = delete;

    const Settings& GetSettings() const { return m_settings; }
    std::string BareAddress() const { return m_settings.userName + "@" + m_settings.domain; }

    void SetStanzaSink(StanzaSink sink);
    // The one traffic log of every connection (process-wide).
    static void SetTrafficHook(TrafficHook hook);
    // Fired on the loop thread when an established stream ends (closed or cut).
    void SetOnStreamEnd(std::function<void()> onEnd);

    // Connects (TCP, stream, STARTTLS, SASL, resource binding). A live stream is closed
    // first. `done` runs once, within the time-out.
    void Connect(ConnectDone done);
    // Closes the stream with its footer; the socket is reset after `timeoutMs`.
    void Disconnect(int timeoutMs = 2000);
    // Sends one stanza given as XML text. `done(true)` once it was handed to a live stream,
    // `done(false)` when there was none (the text is dropped then).
    void Send(std::string xml, std::function<void(bool handed)> done = {});
    // Sends an iq and runs `answer` with the XML text of the reply of the same id; with
    // "" when the stream ends or the time-out passes first.
    void SendIq(std::string xml, const std::string& id, std::function<void(const std::string& reply)> answer);

    bool IsConnected() const { return m_connected.load(); }
    // Waits until work queued before the call has run on the loop thread (tests).
    void Sync();

    // Runs `job` on the loop thread (any thread).
    static void Post(std::function<void()> job);

private:
    struct Impl;
    explicit XmppClient(Settings settings);

    Settings m_settings;
    std::atomic<bool> m_connected{false};
    std::shared_ptr<Impl> m_impl;  // used on the loop thread only
    std::mutex m_hookMutex;
    StanzaSink m_sink;
    std::function<void()> m_onEnd;
    friend struct XmppLoop;
};

}  // namespace Zel::Chat
