// qvn-gameserver: a local development game server speaking the client's game frames over the
// transport's server side. It answers each message in echo mode, plays a script, or answers the
// demo game's message set, and prints one line per connection, message and close.
#include <curl/curl.h>
#include <signal.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "apps/ToolSupport/ToolFiles.hpp"
#include "apps/qvn-gameserver/DemoPlay.hpp"
#include "apps/qvn-gameserver/GameScript.hpp"
#include "apps/qvn-gameserver/KeyGen.hpp"
#include "core/Runtime/Net/QvnPack.hpp"
#include "engine/CommandLine.hpp"
#include "engine/File/AtomicFile.hpp"
#include "engine/Log.hpp"
#include "network/Common/TransportSettings.hpp"
#include "network/Tcp/Server/TCPServer.hpp"

namespace {

using QvnGameServer::ScriptStep;

// One line at a time, flushed, so that a reader of a redirected stdout sees it at once.
void Line(const std::string& text) {
    // Shared by the main thread, the connection callbacks and the runner threads. Text and newline
    // go out in one call under the lock, so two lines cannot mix.
    static std::mutex lock;
    std::lock_guard guard(lock);
    std::fputs((text + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// The length includes the id's four bytes: a 12-byte body with id 7 gives "id=7 length=12", while
// a 3-byte body gives just "length=3".
std::string Describe(const std::vector<uint8_t>& body) {
    std::string out = "length=" + std::to_string(body.size());
    if (body.size() >= 4) {
        uint32_t id = 0;
        std::memcpy(&id, body.data(), 4);
        out = "id=" + std::to_string(id) + " " + out;
    }
    return out;
}

// Waited between a script's last send and its close; the wait ends early if the connection closes
// first.
constexpr auto kCloseLinger = std::chrono::milliseconds(250);

// main fills this before the server starts, and sessions share it as const, so their threads read
// it without a lock. With neither scripted nor demo set, the session echoes.
struct ServerConfig {
    bool compress = false;
    bool scripted = false;
    std::vector<ScriptStep> script;
    std::optional<QvnGameServer::BackendCheck> demo;  // demo mode
};

// Script runners end with their connection; they are joined before the process exits.
class Runners {
public:
    void Add(std::thread t) {
        std::lock_guard guard(m_lock);
        m_threads.push_back(std::move(t));
    }
    // Takes the list under the lock but joins outside it, so Add is not held up by a slow thread.
    // Threads added after the swap are not joined here, and destroying an unjoined std::thread
    // ends the process, so the server has to be stopped before this is called.
    void JoinAll() {
        std::vector<std::thread> threads;
        {
            std::lock_guard guard(m_lock);
            threads.swap(m_threads);
        }
        for (auto& t : threads) t.join();
    }

private:
    std::mutex m_lock;
    std::vector<std::thread> m_threads;
};

Runners& AllRunners() {
    static Runners runners;
    return runners;
}

// One connection's state. m_lock guards m_conn, m_received, m_queue and m_closed, and m_changed is
// notified when a message arrives or the connection closes. Script and demo work runs on a
// separate thread that waits on these, so the transport's callbacks return without waiting for
// delays or the back end. Must be owned by a shared_ptr, since HandleConnected calls
// shared_from_this.
class GameSession final : public Net::Common::IHandlerMessage,
                          public std::enable_shared_from_this<GameSession> {
public:
    GameSession(std::shared_ptr<const ServerConfig> config, int number)
        : m_config(std::move(config)), m_name("connection " + std::to_string(number)) {}

    // The end point is read before conn is moved away. Until m_conn is set, Send drops its frames.
    void HandleInitialize(std::shared_ptr<Net::Common::IConnection> conn) override {
        Line(m_name + " from " + conn->EndPoint().ToString());
        std::lock_guard guard(m_lock);
        m_conn = std::move(conn);
    }
    void HandleConnected(bool connected) override {
        if (!connected) return;
        // The thread holds its own shared_ptr, so the session outlives the transport's use of it
        // until the runner returns.
        auto self = shared_from_this();
        if (m_config->scripted) AllRunners().Add(std::thread([self] { self->RunScript(); }));
        if (m_config->demo) AllRunners().Add(std::thread([self] { self->RunDemo(); }));
    }
    void Handle(Net::Common::PooledStreamPtr msg) override {
        std::vector<uint8_t> body = msg->ToArray();
        // The stream goes back to the pool here, so the bytes are copied out first and msg is not
        // used again.
        Net::Common::MemoryStreamPool::Release(msg);
        if (m_config->demo) {
            // Answered in order on the connection's own thread, which may wait for the back end.
            {
                std::lock_guard guard(m_lock);
                ++m_received;
                m_queue.push_back(std::move(body));
            }
            m_changed.notify_all();
            return;
        }
        {
            std::lock_guard guard(m_lock);
            ++m_received;
        }
        // This wakes a script waiting for the message count before the line below is printed, so
        // the script's "sent" line can appear ahead of this "received" line.
        m_changed.notify_all();
        Line(m_name + ": received " + Describe(body));
        // The echo returns the whole body, id included; flag 1 makes FramePlaintext compress it.
        if (!m_config->scripted) Send(m_config->compress ? 1 : 0, body);
    }
    void HandleDisconnected() override {}
    void HandleClose() override {
        uint64_t received = 0;
        {
            std::lock_guard guard(m_lock);
            // A repeated call does nothing, so a connection gets one "closed" line.
            if (m_closed) return;
            m_closed = true;
            received = m_received;
            m_conn.reset();
        }
        // Wakes the runner thread, whose waits all test m_closed. Without this it could sleep on,
        // and JoinAll would hang at shutdown.
        m_changed.notify_all();
        Line(m_name + " closed (" + std::to_string(received) + " received, " + std::to_string(m_sent.load()) +
             " sent)");
    }

private:
    // Copies the connection pointer under the lock, then compresses and sends without it. The copy
    // keeps the connection alive if HandleClose runs meanwhile, and a callback that takes m_lock
    // during the send cannot deadlock. After the close the frame is silently dropped. The logged
    // length is that of the uncompressed body, without the flag byte.
    void Send(uint8_t flag, const std::vector<uint8_t>& body) {
        std::shared_ptr<Net::Common::IConnection> conn;
        {
            std::lock_guard guard(m_lock);
            conn = m_conn;
        }
        if (!conn) return;
        const std::vector<uint8_t> plain = QvnGameServer::FramePlaintext(flag, body);
        conn->Send(plain.data(), 0, static_cast<int>(plain.size()));
        ++m_sent;
        Line(m_name + ": sent " + Describe(body) + " flag=" + std::to_string(flag));
    }

    // Plays each step in a fixed order, whatever the order of its JSON keys: wait for messages,
    // delay, send, close. A connection that closes during a wait ends the script without the
    // "script done" line.
    void RunScript() {
        for (const ScriptStep& step : m_config->script) {
            {
                std::unique_lock guard(m_lock);
                // Counts messages since the connection began, not since the last step: after a
                // step waiting for 1, a step waiting for 2 needs just one more.
                m_changed.wait(guard, [&] { return m_closed || m_received >= step.waitMessages; });
                if (m_closed) return;
                // wait_for returns the predicate's value, so true means closed and false means the
                // full delay passed. The delay starts once the message count is reached.
                if (step.delayMs > 0 && m_changed.wait_for(guard, std::chrono::milliseconds(step.delayMs),
                                                           [&] { return m_closed; }))
                    return;
            }
            if (step.send) Send(step.flag, step.body);
            if (step.close) {
                // Closing drops frames still queued for sending; give the send thread time to
                // write what the script sent before this step.
                std::shared_ptr<Net::Common::IConnection> conn;
                {
                    std::unique_lock guard(m_lock);
                    if (m_changed.wait_for(guard, kCloseLinger, [&] { return m_closed; })) return;
                    conn = m_conn;
                }
                Line(m_name + ": closing as scripted");
                if (conn) conn->Close();
                // Steps after a closing one are not played.
                return;
            }
        }
        Line(m_name + ": script done");
    }

    void RunDemo() {
        // Lives on this thread's stack, which keeps it to one thread and ends the sign-in with the
        // connection.
        QvnGameServer::DemoPlayer player(*m_config->demo);
        for (;;) {
            std::vector<uint8_t> body;
            {
                std::unique_lock guard(m_lock);
                m_changed.wait(guard, [&] { return m_closed || !m_queue.empty(); });
                // Tested before the queue is used, so bodies still waiting when the connection
                // closes are dropped unanswered.
                if (m_closed) return;
                body = std::move(m_queue.front());
                m_queue.pop_front();
            }
            // Runs before Handle, so the request is logged before a possibly slow back-end call
            // and shows the sign-in as it was when its turn came. The lock is already released, so
            // Handle on the transport's side can keep queuing messages.
            const std::string what = player.Describe(body);
            Line(m_name + ": received " + Describe(body) + (what.empty() ? "" : " " + what));
            auto answer = player.Handle(body);
            if (!answer.note.empty()) Line(m_name + ": " + answer.note);
            if (!answer.body.empty()) Send(0, answer.body);
        }
    }

    std::shared_ptr<const ServerConfig> m_config;
    const std::string m_name;
    std::mutex m_lock;
    std::condition_variable m_changed;
    // Set by HandleInitialize and cleared by HandleClose; null means nothing can be sent.
    std::shared_ptr<Net::Common::IConnection> m_conn;
    uint64_t m_received = 0;
    std::deque<std::vector<uint8_t>> m_queue;  // demo mode: received, not yet answered
    bool m_closed = false;
    // Atomic because Send counts after it has released m_lock.
    std::atomic<uint64_t> m_sent{0};
};

// For failures other than usage mistakes; returns the exit code so that main can write "return
// Fail(...)".
int Fail(const std::string& why) {
    std::fprintf(stderr, "qvn-gameserver: error: %s\n", why.c_str());
    return 1;
}

// A command-line mistake: exit 2, as every tool's parser does.
int UsageFail(const Engine::CommandLine& commandLine, const std::string& why) {
    std::fprintf(stderr, "qvn-gameserver: %s\n%s\n", why.c_str(), commandLine.Usage().c_str());
    return 2;
}

}  // namespace

// Everything that can be wrong in the options, the script or the key settings is checked before
// the port is opened. After that come the signal mask, the server and the wait for a stop signal,
// in that order.
int main(int argc, char** argv) {
    // Taken before the parser below, which does not know this verb and its own options.
    if (argc > 1 && std::strcmp(argv[1], "keygen") == 0) return QvnGameServer::KeygenMain(argc, argv);
    Engine::CommandLine commandLine(
        "qvn-gameserver",
        "A local development game server. The key pair (DefaultRsaKey) and the listen address\n"
        "(ListenAddress, 127.0.0.1 unless set) come from the transport settings file;\n"
        "`qvn-gameserver keygen FILE` writes one with a fresh key pair.");
    commandLine.Option("settings", "FILE", "transport settings file (default: $QVN_TRANSPORT_SETTINGS)")
        .Option("port", "N", "port to listen on; 0 (the default) lets the system choose")
        .Option("port-file", "FILE", "write the chosen port to this file once listening")
        .Flag("compress", "echo mode: answer with flag 1 and a zlib-compressed body instead of flag 0")
        .Option("script", "FILE", "scripted mode: play this JSON list of steps on every connection")
        .Option("backend", "URL",
                "demo mode: answer the demo game's messages, checking each login's character token with "
                "the game-service back end at this base URL (https://host:port)")
        .Option("ca", "FILE", "demo mode: CA file the back end's certificate is checked against")
        .Option("game", "ID", "demo mode: the game the characters belong to (default demo)");
    int exitCode = 0;
    auto args = commandLine.ParseMain(argc, argv, exitCode);
    if (!args) return exitCode;
    std::string error;
    // Stays 0 without --port, and the system then picks a free port.
    int64_t port = 0;
    if (!args->Integer("port", 0, 65535, port, error)) return UsageFail(commandLine, error);
    if (args->Has("script") && args->Has("compress"))
        return UsageFail(commandLine, "--compress is for echo mode; a script gives each frame its flag");

    if (args->Has("backend") && (args->Has("script") || args->Has("compress")))
        return UsageFail(commandLine, "--backend (demo mode) goes with neither --script nor --compress");
    if (!args->Has("backend") && (args->Has("ca") || args->Has("game")))
        return UsageFail(commandLine, "--ca and --game are for demo mode (--backend URL)");

    auto config = std::make_shared<ServerConfig>();
    if (auto backend = args->Value("backend")) {
        if (!backend->starts_with("https://") && !backend->starts_with("http://"))
            return UsageFail(commandLine, "--backend must be an http:// or https:// URL");
        QvnGameServer::BackendCheck check;
        check.url = *backend;
        while (check.url.ends_with('/')) check.url.pop_back();
        check.caFile = args->Value("ca").value_or("");
        check.game = args->Value("game").value_or("demo");
        // Read just to report a missing or unreadable file at startup. The text is thrown away,
        // since libcurl opens the file itself by its path at each login check.
        if (!check.caFile.empty()) {
            std::string ca;
            if (auto readError = QvnTools::ReadInputFile(check.caFile, size_t{1} << 20, ca);
                !readError.empty())
                return Fail(readError);
        }
        config->demo = std::move(check);
        // Done here, before the server's and sessions' threads exist, because global setup is not
        // thread-safe in every libcurl build.
        curl_global_init(CURL_GLOBAL_DEFAULT);
    }
    config->compress = args->Has("compress");
    if (auto scriptPath = args->Value("script")) {
        std::string text;
        if (auto readError = QvnTools::ReadInputFile(*scriptPath, size_t{16} << 20, text); !readError.empty())
            return Fail(readError);
        try {
            config->script = QvnGameServer::ParseScript(text);
        } catch (const QvnGameServer::ScriptError& e) {
            return Fail(*scriptPath + ": " + e.what());
        }
        config->scripted = true;
    }
    if (auto settings = args->Value("settings")) {
        if (auto settingsError = Net::Common::TransportSettings::LoadFile(*settings))
            return Fail(*settings + ": " + *settingsError);
    }
    // Tested after --settings has been loaded, which may be what supplies the key.
    if (Net::Common::TransportSettings::DefaultRsaKey().empty())
        return Fail(
            "no key pair: set DefaultRsaKey in the transport settings file (--settings FILE or "
            "QVN_TRANSPORT_SETTINGS)");

    // Signals are taken by sigwait below; every thread started from here on inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // sigwait needs the signals blocked. Left unblocked, their default action would end the
    // process at once, skipping the orderly stop below.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a socket the peer has closed then returns an error instead of killing the
    // process.
    signal(SIGPIPE, SIG_IGN);

    auto handler = Net::Tcp::Server::TCPServerHandler::Create();
    // Shared by the copies of the lambda, and atomic in case connections arrive on different
    // threads. The increment comes first, so the first session is "connection 1".
    auto numbers = std::make_shared<std::atomic<int>>(0);
    handler->SetHandleConnFunc([config, numbers](const Net::Tcp::Server::TCPServerHandler::MakeConn& make) {
        return make(std::make_shared<GameSession>(config, ++*numbers));
    });
    // Declared outside the try so that the handler can stop a server whose Start failed; it is
    // still null when Create threw.
    std::shared_ptr<Net::Tcp::Server::TCPServer> server;
    try {
        server = Net::Tcp::Server::TCPServer::Create(handler, static_cast<int>(port));
        // The framing is set before Start, so it is in place for the first connection.
        server->SetPack(std::make_shared<Qvn::QvnPack>());
        server->Start();
    } catch (const std::exception& e) {
        if (server) server->Stop();
        return Fail(std::string("cannot listen: ") + e.what());
    }
    // Asked after Start, because with port 0 the real number is known once the socket is bound.
    const auto endPoint = server->EndPoint();
    // The line comes before the port file: whoever waits for the file may already connect,
    // and the file's write syncs its folder, which can take long on a busy disk.
    Line("qvn-gameserver: listening on " + endPoint.ToString() + " port " + std::to_string(endPoint.Port()) +
         (config->demo       ? " (demo, logins checked with " + config->demo->url + ")"
          : config->scripted ? " (scripted, " + std::to_string(config->script.size()) + " steps)"
                             : std::string(" (echo, flag ") + (config->compress ? "1 zlib)" : "0)")));
    if (auto portFile = args->Value("port-file")) {
        std::string writeError = Engine::WriteFileAtomic(*portFile, std::to_string(endPoint.Port()) + "\n");
        if (!writeError.empty()) {
            server->Stop();
            return Fail(writeError);
        }
    }

    int sig = 0;
    // The main thread sleeps here for the server's whole life; sessions run on other threads.
    sigwait(&stopSignals, &sig);
    Line("qvn-gameserver: stopping");
    // Stop comes before JoinAll: the runners of open connections wait until HandleClose sets
    // m_closed, so joining first could block for as long as a client stays connected.
    server->Stop();
    AllRunners().JoinAll();
    return 0;
}
