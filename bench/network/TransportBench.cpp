// The transport over loopback against plain TCP, and the session cipher against raw
// EVP AES-128-CTR. The transport pairs run in rounds of floor and ours; the cipher runs
// chunk by chunk beside EVP, its output compared.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/Log.hpp"
#include "network/Crypto/AesEncryptor.hpp"
#include "network/Crypto/RsaPem.hpp"
#include "network/Tcp/Client/TCPClient.hpp"
#include "network/Tcp/Server/TCPServer.hpp"

namespace {

// Only the presence of the variable counts, so even QVN_BENCH_SMOKE=0 selects the small run. It
// must stay above the counts derived from it, because initialisation within one file follows the
// order of declaration.
const bool kSmoke = std::getenv("QVN_BENCH_SMOKE") != nullptr;
// One bulk run moves 16384 * 4000 = 65,536,000 bytes, or 3,276,800 in a smoke run. Both the floor
// and the transport use this product, so their rates stay comparable.
const size_t kBulkMessage = 16 * 1024;
const int kBulkCount = kSmoke ? 200 : 4000;
const int kEchoCount = kSmoke ? 200 : 5000;
double g_plainBulk = 0, g_plainRtt = 0, g_evp = 0;

// ---- plain TCP references ----

struct Loopback {
    int listener = -1, port = 0;
    // The zeroed address leaves the port at 0, so the kernel picks a free one; getsockname then
    // reads it back for Connect.
    Loopback() {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listener, 4);
        socklen_t l = sizeof a;
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &l);
        port = ntohs(a.sin_port);
    }
    ~Loopback() { close(listener); }
    // Can be called before accept on the same thread, because the kernel completes the handshake
    // into the listen backlog. The caller owns the returned descriptor and closes it.
    int Connect() const {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // Without TCP_NODELAY, Nagle's algorithm could hold back a small message while earlier
        // data is unacknowledged, and the echo would measure that delay.
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return fd;
    }
};

// A socket may take fewer bytes than offered, so the loop advances by what was taken. An error
// ends it early without telling the caller.
void WriteAll(int fd, const uint8_t* p, size_t n) {
    while (n) {
        ssize_t w = write(fd, p, n);
        if (w <= 0) return;
        p += w;
        n -= static_cast<size_t>(w);
    }
}
// False means end of stream or an error before n bytes came. The echo thread relies on this to
// leave its loop.
bool ReadAll(int fd, uint8_t* p, size_t n) {
    while (n) {
        ssize_t r = read(fd, p, n);
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// Connects before the clock starts, so the rate covers the transfer plus starting and joining the
// reader thread. The result is in decimal megabytes per second.
double PlainBulkOnce(const Loopback& lb) {
    std::vector<uint8_t> msg(kBulkMessage, 0x5A);
    int c = lb.Connect();
    int s = accept(lb.listener, nullptr, nullptr);
    auto start = std::chrono::steady_clock::now();
    std::thread reader([&] {
        std::vector<uint8_t> buf(65536);
        // The reader needs its own thread: with nobody draining the socket, the writer would block
        // as soon as the kernel's buffers were full.
        size_t left = kBulkMessage * kBulkCount;
        while (left) {
            ssize_t r = read(s, buf.data(), std::min(left, buf.size()));
            if (r <= 0) break;
            left -= static_cast<size_t>(r);
        }
    });
    for (int i = 0; i < kBulkCount; ++i) WriteAll(c, msg.data(), msg.size());
    // The join marks the arrival of the last byte. Stopping the clock after the final write would
    // leave out data still sitting in socket buffers.
    reader.join();
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    close(c);
    close(s);
    // Example: 65,536,000 bytes in 0.05 s give 1310.72 MB/s.
    return kBulkMessage * kBulkCount / secs / 1e6;
}

void BM_PlainTcpBulk(benchmark::State& state) {
    Loopback lb;
    for (auto _ : state) g_plainBulk = PlainBulkOnce(lb);
    state.counters["MB_per_s"] = g_plainBulk;
}

// Strict ping-pong with one 100-byte message in flight, so the mean time per exchange is the round
// trip in microseconds.
double PlainEchoOnce(const Loopback& lb) {
    int c = lb.Connect();
    int s = accept(lb.listener, nullptr, nullptr);
    int one = 1;
    // Connect sets this option on the client's end only; the accepted socket needs it as well, or
    // the answers could be delayed.
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::thread echo([&] {
        uint8_t buf[100];
        while (ReadAll(s, buf, sizeof buf)) WriteAll(s, buf, sizeof buf);
    });
    uint8_t msg[100] = {1};
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kEchoCount; ++i) {
        WriteAll(c, msg, sizeof msg);
        ReadAll(c, msg, sizeof msg);
    }
    // Example: 5000 exchanges in 100 ms are 100,000 / 5000 = 20 us each.
    double rtt = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
                 kEchoCount;
    // Shutdown makes the echo thread's read return 0, which ends its loop; without it the join
    // would wait forever. The descriptors are closed only after the join, while no thread uses
    // them any more.
    shutdown(c, SHUT_RDWR);
    echo.join();
    close(c);
    close(s);
    return rtt;
}

void BM_PlainTcpEcho(benchmark::State& state) {
    Loopback lb;
    for (auto _ : state) g_plainRtt = PlainEchoOnce(lb);
    state.counters["rtt_us"] = g_plainRtt;
}

// Rounds of floor and ours taken in turn, so that both see the same load; the ratio
// reported is the median of the rounds' ratios.
const int kRounds = kSmoke ? 1 : 5;
// Takes a copy because sorting reorders it. Five values give the third smallest; an even count
// gives the upper of the two middle ones, so 1, 2, 3, 4 yields 3. An empty list gives 0.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// ---- the transport ----

struct Keys {
    // The server is created with pair, and the client connects with pub.
    std::string pair, pub;
    Keys() {
        Qvn::Crypto::RSA rsa(1024);
        pair = rsa.ToXML(false);
        pub = rsa.ToXML(true);
    }
};
// The keys are generated on the first call and then shared by every Session. That call comes from
// the Session constructor, ahead of the timed rounds.
const Keys& TheKeys() {
    static Keys k;
    return k;
}

// Counts what arrives and echoes when asked; wakes a waiter once `expected` bytes arrived.
class Sink : public Net::Common::IHandlerMessage {
public:
    // The state is static because the benchmark hands the server only the handler's type and holds
    // no instance. All connections therefore share it, and each run must set it afresh.
    static inline std::atomic<bool> echo{false};
    static inline std::atomic<size_t> bytes{0};
    static inline std::atomic<size_t> expected{0};  // set before a run
    static inline std::mutex lock;
    static inline std::condition_variable arrived;
    // Sleeps until `expected` bytes arrived, as the plain floor sleeps in its join.
    static void WaitForAll() {
        // The predicate is checked under the lock and Handle notifies under the same lock, so the
        // last message cannot slip in unnoticed between the check and the sleep.
        std::unique_lock l(lock);
        arrived.wait(l, [] { return bytes >= expected; });
    }
    void HandleInitialize(std::shared_ptr<Net::Common::IConnection> c) override { conn = c; }
    void HandleConnected(bool) override {}
    void Handle(Net::Common::PooledStreamPtr msg) override {
        // The echo comes before the Release below, since it reads the message's own buffer.
        if (echo) conn->Send(msg->GetBuffer(), 0, static_cast<int>(msg->Length()));
        // The atomic += yields the new total, so exactly this message's view is tested below, and
        // the count does not depend on how the bytes are split into messages.
        const size_t total = bytes += msg->Length();
        Net::Common::MemoryStreamPool::Release(msg);
        // While expected is 0 no bulk run has set a goal, and without the second test every
        // message would take the lock and notify.
        if (total >= expected && expected > 0) {
            std::lock_guard l(lock);
            arrived.notify_all();
        }
    }
    void HandleDisconnected() override {}
    void HandleClose() override { conn.reset(); }
    std::shared_ptr<Net::Common::IConnection> conn;
};

// Our client's side of the echo. The next message goes out from the handler, on the
// connection's receive thread, as the plain client writes from the thread that read:
// waking a caller's thread for every answer would be a hand-off the plain echo lacks.
class ClientSide : public Net::Common::IHandlerMessage {
public:
    // Takes m because the Session constructor reads conn from another thread.
    void HandleInitialize(std::shared_ptr<Net::Common::IConnection> c) override {
        std::lock_guard l(m);
        conn = c;
    }
    // Wakes the Session constructor, whose predicate looks at conn and not at the flag passed
    // here.
    void HandleConnected(bool) override { cv.notify_all(); }
    void Handle(Net::Common::PooledStreamPtr msg) override {
        Net::Common::MemoryStreamPool::Release(msg);
        // fetch_add returns the old value, hence the + 1. With target 3 the first two answers give
        // 1 and 2 and trigger another send; the third gives 3 and wakes Echo. So Echo sends one
        // message and this handler the other n - 1.
        if (received.fetch_add(1) + 1 < target) {
            Send();
            return;
        }
        // Holding m keeps the notification from falling between Echo's check of the predicate and
        // its sleep.
        std::lock_guard l(m);
        cv.notify_all();
    }
    void HandleDisconnected() override {}
    void HandleClose() override {
        std::lock_guard l(m);
        conn.reset();
    }
    // Copies the pointer under the lock but sends outside it: m is not recursive, and the send
    // should not hold up handlers that need it. After HandleClose the pointer is null and nothing
    // is sent.
    void Send() {
        std::shared_ptr<Net::Common::IConnection> c;
        {
            std::lock_guard l(m);
            c = conn;
        }
        if (c) c->Send(payload);
    }
    // Runs n round trips; false when the answers stop coming.
    bool Echo(int n) {
        // Both counters are set before the first Send, because the answer can reach Handle on
        // another thread at once.
        received = 0;
        target = n;
        Send();
        std::unique_lock l(m);
        // The 60 seconds bound the whole run of n round trips, not a single answer. If all answers
        // are already in, the predicate returns at once.
        return cv.wait_for(l, std::chrono::seconds(60), [&] { return received >= target; });
    }
    std::mutex m;
    std::condition_variable cv;
    std::shared_ptr<Net::Common::IConnection> conn;
    // 100 bytes, the size of the plain echo's message, so both sides carry the same payload.
    std::vector<uint8_t> payload = std::vector<uint8_t>(100, 1);
    std::atomic<int> received{0}, target{0};
};

// Runs server and client in this process. If no connection turns up within 10 seconds conn stays
// null, so a benchmark must test it before use.
struct Session {
    std::shared_ptr<Net::Tcp::Server::TCPServer> server;
    std::shared_ptr<ClientSide> handler = std::make_shared<ClientSide>();
    std::shared_ptr<Net::Tcp::Client::TCPClient> client;
    std::shared_ptr<Net::Common::IConnection> conn;
    Session() {
        Engine::Log::SetConsole(false);
        server = Net::Tcp::Server::TCPServer::Create<Sink>("127.0.0.1", 0, TheKeys().pair);
        server->Start();
        client = Net::Tcp::Client::TCPClient::Create(handler);
        // The server was created with port 0, so the port to connect to is read from its end point
        // after Start.
        client->Connect("127.0.0.1", server->EndPoint().Port(), TheKeys().pub, 10);
        std::unique_lock l(handler->m);
        handler->cv.wait_for(l, std::chrono::seconds(10), [&] { return handler->conn != nullptr; });
        conn = handler->conn;
    }
    ~Session() {
        client->Close();
        server->Stop();
    }
};

double TransportBulkOnce(Session& s) {
    std::vector<uint8_t> msg(kBulkMessage, 0x5A);
    {
        // The reset comes before the first send. With the previous round's total still in bytes,
        // WaitForAll would return immediately.
        std::lock_guard l(Sink::lock);
        Sink::bytes = 0;
        Sink::expected = kBulkMessage * kBulkCount;
    }
    auto start = std::chrono::steady_clock::now();
    // The clock stops when the server's handler has counted the last byte, not when the last Send
    // returns.
    for (int i = 0; i < kBulkCount; ++i) s.conn->Send(msg);
    // A wait that spins would take a core from the transport's threads; the floor sleeps.
    Sink::WaitForAll();
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return kBulkMessage * kBulkCount / secs / 1e6;
}

void BM_TransportBulk(benchmark::State& state) {
    Session s;
    if (!s.conn) {
        state.SkipWithError("no session");
        return;
    }
    // The flag is shared by all sessions; with it on, the server would send the bulk data back and
    // double the work.
    Sink::echo = false;
    Loopback lb;
    std::vector<double> ours, floor, ratio;
    for (auto _ : state) {
        for (int r = 0; r < kRounds; ++r) {
            floor.push_back(PlainBulkOnce(lb));
            ours.push_back(TransportBulkOnce(s));
            // These are rates, so higher is better: 900 MB/s against a floor of 1200 gives 0.75.
            ratio.push_back(ours.back() / floor.back());
        }
    }
    state.counters["MB_per_s"] = Median(ours);
    state.counters["floor_MB_per_s"] = Median(floor);
    state.counters["ratio_vs_plain_tcp"] = Median(ratio);
}

void BM_TransportEcho(benchmark::State& state) {
    Session s;
    if (!s.conn) {
        state.SkipWithError("no session");
        return;
    }
    Sink::echo = true;
    Loopback lb;
    std::vector<double> ours, floor, ratio;
    for (auto _ : state) {
        for (int r = 0; r < kRounds; ++r) {
            floor.push_back(PlainEchoOnce(lb));
            auto start = std::chrono::steady_clock::now();
            if (!s.handler->Echo(kEchoCount)) {
                state.SkipWithError("echo stalled");
                // Leaves the rounds only, which is enough because the benchmark is registered with
                // a single iteration.
                break;
            }
            ours.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
                kEchoCount);
            // These are times, so lower is better: 30 us against a floor of 20 us gives 1.5, the
            // reverse sense of the bulk ratio.
            ratio.push_back(ours.back() / floor.back());
        }
    }
    Sink::echo = false;
    state.counters["rtt_us"] = Median(ours);
    state.counters["floor_rtt_us"] = Median(floor);
    state.counters["ratio_vs_plain_tcp"] = Median(ratio);
}

// ---- the cipher ----

const size_t kCipherBytes = (kSmoke ? 8 : 256) << 20;

void BM_EvpAesCtr(benchmark::State& state) {
    // The 16 bytes of key also serve as the initial counter block, as they do in the session
    // cipher's benchmark.
    std::vector<uint8_t> key(16, 3), buf(16384, 1);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_128_ctr(), nullptr, key.data(), key.data());
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        int out = 0;
        // 256 MiB in chunks of 16 KiB makes 16384 updates, 512 in a smoke run. Each encrypts in
        // place, and the counter runs on from chunk to chunk.
        for (size_t done = 0; done < kCipherBytes; done += buf.size())
            EVP_EncryptUpdate(ctx, buf.data(), &out, buf.data(), static_cast<int>(buf.size()));
        g_evp = kCipherBytes /
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 1e6;
        benchmark::DoNotOptimize(buf.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    state.counters["MB_per_s"] = g_evp;
}

// Chunk by chunk, ours then EVP with the same key and counter, so that both see the same
// load; the two outputs are compared for every chunk.
void BM_SessionCipher(benchmark::State& state) {
    // EVP writes to its own buffer so that buf stays unchanged and both ciphers get the same input
    // for each chunk.
    std::vector<uint8_t> key(16, 3), buf(16384, 1), evpOut(16384);
    // Both ciphers are set up once, outside the loop. Their counters advance together, so each
    // must see every chunk in the same order or the comparison fails from there on.
    Crypto::AesEncryptor enc(key, key);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_128_ctr(), nullptr, key.data(), key.data());
    Net::Common::MemoryStream out;
    double oursSecs = 0, evpSecs = 0;
    bool same = true;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        for (size_t done = 0; done < kCipherBytes; done += buf.size()) {
            const auto t0 = Clock::now();
            // Rewinds so that each chunk overwrites the last one and the comparison can start at
            // the beginning of the buffer.
            out.SetPosition(0);
            enc.Encrypt(buf, 0, static_cast<int>(buf.size()), out);  // as a frame is encoded
            // t1 ends our interval and starts EVP's, so two timings need only three clock reads.
            const auto t1 = Clock::now();
            int written = 0;
            EVP_EncryptUpdate(ctx, evpOut.data(), &written, buf.data(), static_cast<int>(buf.size()));
            const auto t2 = Clock::now();
            oursSecs += std::chrono::duration<double>(t1 - t0).count();
            evpSecs += std::chrono::duration<double>(t2 - t1).count();
            // Runs after t2, so the comparison counts towards neither side. One mismatch keeps
            // same false for the rest of the run.
            same = same && std::memcmp(out.GetBuffer(), evpOut.data(), evpOut.size()) == 0;
        }
    }
    EVP_CIPHER_CTX_free(ctx);
    const double bytes = static_cast<double>(kCipherBytes) * static_cast<double>(state.iterations());
    state.counters["MB_per_s"] = bytes / oursSecs / 1e6;
    state.counters["evp_MB_per_s"] = bytes / evpSecs / 1e6;
    // Both handled the same bytes, so the inverse ratio of times is the ratio of speeds: 0.10 s
    // for EVP and 0.125 s for ours give 0.8.
    state.counters["ratio_vs_evp"] = evpSecs / oursSecs;
    if (!same) state.SkipWithError("the session cipher's bytes are not EVP's");
}

}  // namespace

// One iteration each, since the functions repeat their work internally. Real time is used because
// much of the work happens on other threads, which the calling thread's CPU time would miss.
BENCHMARK(BM_PlainTcpBulk)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransportBulk)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTcpEcho)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransportEcho)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EvpAesCtr)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SessionCipher)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
