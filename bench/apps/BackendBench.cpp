// The local back end under 8 keep-alive clients (each a libcurl handle reusing its connection):
//   - "/batchlocate" answers per second over HTTP and HTTPS, beside nginx serving the same JSON
//     answer as a static file on the same machine in the same run;
//   - sign-ins per second (the SDK's multipart POST "/authorize", HTTPS) against the back end's
//     own "/ping" on the same connections.
//   - both also beside a bare Beast server in this process (a thread per connection reading a
//     request and writing the same answer bytes, kept alive), the floor of the back end's
//     own HTTP layer: "ratio_vs_beast" for "/batchlocate" and "/ping";
//   - "/batchlocate" over HTTP also beside that server committing a request-log row before
//     each answer, as the back end does: "ratio_vs_beast_with_log". The HTTP row's three sides
//     run in turn, round by round, and the spread of the per-round ratios is printed too.
// Prints the ratio of each pair at the end. Skips (prints why) when nginx or openssl is missing.

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sqlite3.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "apps/backend/BackendFixture.hpp"
#include "apps/qvn-backend/Asio.hpp"
#include "support/Nginx.hpp"

namespace {

using namespace QvnTest;

constexpr int kClients = 8;
const std::string kQuery =
    "/zel/name/batchlocate?client_id=demo:1&client_id=demo:1&services=auth2,antiaddiction,chat2,translate,"
    "gateway2,message,fileserver,pay2,mailserver,collector&user=game:mytype";

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

// The bare Beast server: answers every request with `ping` when its target holds "/ping",
// else with `answer`, as JSON, keeping the connection. Given a `logFile`, each request first
// has a row of the back end's request log committed there (SQLite, WAL, synchronous=NORMAL,
// as the back end's state file), its texts the raw target and header lines, which the back
// end's own row (decoded pairs as JSON) is not shorter than: the back end answers only once
// its row is in the file.
class BareBeast {
public:
    BareBeast(std::string answer, std::string ping, const std::filesystem::path& cert,
              const std::filesystem::path& key, const std::filesystem::path& logFile = {})
        : m_answer(std::move(answer)), m_ping(std::move(ping)) {
        if (!logFile.empty()) OpenLog(logFile);
        m_tls.use_certificate_chain_file(cert.string());
        m_tls.use_private_key_file(key.string(), asio::ssl::context::pem);
        m_plainAcceptor.open(asio::ip::tcp::v4());
        m_plainAcceptor.bind({asio::ip::make_address("127.0.0.1"), 0});
        m_plainAcceptor.listen();
        m_tlsAcceptor.open(asio::ip::tcp::v4());
        m_tlsAcceptor.bind({asio::ip::make_address("127.0.0.1"), 0});
        m_tlsAcceptor.listen();
        m_acceptors.emplace_back([this] { Accept(m_plainAcceptor, false); });
        m_acceptors.emplace_back([this] { Accept(m_tlsAcceptor, true); });
    }
    ~BareBeast() {
        m_stopping = true;
        // A blocked accept does not see its socket closed: one connection each wakes them.
        for (auto* acceptor : {&m_plainAcceptor, &m_tlsAcceptor}) {
            asio::ip::tcp::socket knock(m_io);
            boost::system::error_code ec;
            knock.connect(acceptor->local_endpoint(), ec);
        }
        for (auto& t : m_acceptors) t.join();
        {
            // Connections a client left open end their reads here.
            std::lock_guard lock(m_lock);
            for (int fd : m_open) ::shutdown(fd, SHUT_RDWR);
        }
        for (auto& t : m_threads) t.join();
        if (m_insert) sqlite3_finalize(m_insert);
        if (m_log) sqlite3_close(m_log);
    }
    std::string HttpUrl() const {
        return "http://127.0.0.1:" + std::to_string(m_plainAcceptor.local_endpoint().port());
    }
    std::string HttpsUrl() const {
        return "https://localhost:" + std::to_string(m_tlsAcceptor.local_endpoint().port());
    }

private:
    void OpenLog(const std::filesystem::path& file) {
        sqlite3_open_v2(file.c_str(), &m_log, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        sqlite3_exec(m_log,
                     "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                     "CREATE TABLE request_log(id INTEGER PRIMARY KEY, at_ms INTEGER NOT NULL,"
                     " port INTEGER NOT NULL, tls INTEGER NOT NULL, method TEXT NOT NULL, path TEXT NOT NULL,"
                     " game TEXT NOT NULL, query TEXT NOT NULL, headers TEXT NOT NULL, fields TEXT NOT NULL,"
                     " body_kind TEXT NOT NULL, body_sha256 TEXT NOT NULL, body TEXT NOT NULL,"
                     " status INTEGER NOT NULL, fault TEXT NOT NULL, note TEXT NOT NULL)",
                     nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(
            m_log,
            "INSERT INTO request_log(at_ms, port, tls, method, path, game, query, headers, fields,"
            " body_kind, body_sha256, body, status, fault, note)"
            " VALUES(?1,?2,?3,?4,?5,'demo',?6,?7,'[]','none',?8,'',200,'','')",
            -1, &m_insert, nullptr);
    }
    // One row, committed on its own; false when it is not in the file.
    bool LogRow(const http::request<http::string_body>& request, bool tls) {
        std::string headers;
        for (const auto& field : request) {
            headers.append(field.name_string().data(), field.name_string().size());
            headers += ": ";
            headers.append(field.value().data(), field.value().size());
            headers += "\n";
        }
        const std::string target(request.target()), method(request.method_string());
        const std::string path = target.substr(0, target.find('?'));
        static const std::string kEmptySha256(64, 'e');
        std::lock_guard lock(m_logLock);
        sqlite3_bind_int64(m_insert, 1,
                           std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count());
        sqlite3_bind_int(m_insert, 2, 0);
        sqlite3_bind_int(m_insert, 3, tls ? 1 : 0);
        sqlite3_bind_text(m_insert, 4, method.data(), int(method.size()), SQLITE_STATIC);
        sqlite3_bind_text(m_insert, 5, path.data(), int(path.size()), SQLITE_STATIC);
        sqlite3_bind_text(m_insert, 6, target.data(), int(target.size()), SQLITE_STATIC);
        sqlite3_bind_text(m_insert, 7, headers.data(), int(headers.size()), SQLITE_STATIC);
        sqlite3_bind_text(m_insert, 8, kEmptySha256.data(), int(kEmptySha256.size()), SQLITE_STATIC);
        const bool ok = sqlite3_step(m_insert) == SQLITE_DONE;
        sqlite3_reset(m_insert);
        return ok;
    }
    void Accept(asio::ip::tcp::acceptor& acceptor, bool tls) {
        for (;;) {
            boost::system::error_code ec;
            asio::ip::tcp::socket socket(m_io);
            acceptor.accept(socket, ec);
            if (ec || m_stopping) return;
            std::lock_guard lock(m_lock);
            m_open.insert(socket.native_handle());
            m_threads.emplace_back([this, tls, s = std::move(socket)]() mutable {
                ServeConnection(s, tls);
                std::lock_guard done(m_lock);
                m_open.erase(s.native_handle());
            });
        }
    }
    void ServeConnection(asio::ip::tcp::socket& s, bool tls) {
        boost::system::error_code ec;
        s.set_option(asio::ip::tcp::no_delay(true), ec);
        if (!tls) return Serve(s, false);
        beast::ssl_stream<asio::ip::tcp::socket&> stream(s, m_tls);
        stream.handshake(asio::ssl::stream_base::server, ec);
        if (!ec) Serve(stream, true);
    }
    template <class Stream>
    void Serve(Stream& stream, bool tls) {
        beast::flat_buffer buffer;
        for (;;) {
            http::request<http::string_body> request;
            boost::system::error_code ec;
            http::read(stream, buffer, request, ec);
            if (ec) return;
            if (m_insert && !LogRow(request, tls)) return;  // no row, no answer
            http::response<http::string_body> response(http::status::ok, request.version());
            response.set(http::field::content_type, "application/json");
            response.body() = request.target().find("/ping") != beast::string_view::npos ? m_ping : m_answer;
            response.keep_alive(request.keep_alive());
            response.prepare_payload();
            http::write(stream, response, ec);
            if (ec || !request.keep_alive()) return;
        }
    }

    std::string m_answer, m_ping;
    asio::io_context m_io;
    asio::ssl::context m_tls{asio::ssl::context::tls_server};
    asio::ip::tcp::acceptor m_plainAcceptor{m_io}, m_tlsAcceptor{m_io};
    std::atomic<bool> m_stopping{false};
    std::vector<std::thread> m_acceptors;
    std::mutex m_lock;                   // m_threads and m_open
    std::vector<std::thread> m_threads;  // one a connection
    std::set<int> m_open;                // sockets of the connections being served
    sqlite3* m_log = nullptr;            // with a log file only
    sqlite3_stmt* m_insert = nullptr;
    std::mutex m_logLock;  // the connection's one statement, shared by the connection threads
};

struct Peers {
    TempDir dir{"qvn-backend-bench"};
    BackendProcess backend;
    std::unique_ptr<BackendProcess> other;  // QVN_BACKEND_OTHER: another build, a fourth side of the HTTP row
    NginxServer nginx;
    std::unique_ptr<BareBeast> bare;
    std::unique_ptr<BareBeast> bareLogged;  // a log row committed before each answer
    std::string error;
    std::map<std::string, double> rates;
    std::map<std::string, std::string> spreads;  // min / median / max of per-round ratios

    Peers() {
        BackendOptions options;
        options.seed = DemoSeed();
        options.testRoutes = false;
        if (!backend.Start(dir.Path() / "backend", options, &error)) return;
        if (const char* binary = std::getenv("QVN_BACKEND_OTHER"); binary && *binary) {
            options.binary = binary;
            other = std::make_unique<BackendProcess>();
            if (!other->Start(dir.Path() / "other", options, &error)) return;
            // The same answer but for the ports each process hands out.
            const auto mine = HttpCall("GET", backend.HttpUrl() + kQuery),
                       theirs = HttpCall("GET", other->HttpUrl() + kQuery);
            if (theirs.status != 200 || theirs.body.size() != mine.body.size()) {
                error = "the other back end answers otherwise: " + theirs.body;
                return;
            }
        }
        // The same answer as a static file.
        auto answer = HttpCall("GET", backend.HttpUrl() + kQuery);
        if (answer.status != 200) {
            error = "batchlocate failed: " + answer.body;
            return;
        }
        std::filesystem::create_directories(dir.Path() / "www");
        WriteFile(dir.Path() / "www" / "batchlocate.json", answer.body);
        NginxConfig config;
        config.root = dir.Path() / "www";
        config.tls = true;
        config.cert = backend.Ca().serverCert;
        config.key = backend.Ca().serverKey;
        config.httpExtra = "  types { application/json json; }\n";
        if (!nginx.Start(config, dir.Path() / "nginx", &error)) return;
        auto ping = HttpCall("GET", backend.HttpUrl() + "/zel/auth2/ping?client_id=demo:1");
        bare = std::make_unique<BareBeast>(answer.body, ping.body, backend.Ca().serverCert,
                                           backend.Ca().serverKey);
        bareLogged = std::make_unique<BareBeast>(answer.body, ping.body, backend.Ca().serverCert,
                                                 backend.Ca().serverKey, dir.Path() / "beast-log.sqlite");
    }
};

Peers& GetPeers() {
    static Peers peers;
    return peers;
}

// The peers, or null with the benchmark skipped for why they did not start.
Peers* ReadyPeers(benchmark::State& state) {
    Peers& peers = GetPeers();
    if (peers.error.empty()) return &peers;
    state.SkipWithError(peers.error.c_str());
    return nullptr;
}

size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

size_t Collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// Runs kClients threads, each sending `perClient` GETs over one kept-alive connection.
// Answers the number of 200 answers.
int64_t Hammer(const std::string& url, const std::filesystem::path& ca, int perClient) {
    std::atomic<int64_t> ok{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < kClients; ++c) {
        threads.emplace_back([&] {
            CURL* curl = curl_easy_init();
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
            curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
            if (!ca.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
            for (int i = 0; i < perClient; ++i) {
                long status = 0;
                if (curl_easy_perform(curl) == CURLE_OK) {
                    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
                    if (status == 200) ok.fetch_add(1, std::memory_order_relaxed);
                }
            }
            curl_easy_cleanup(curl);
        });
    }
    for (auto& t : threads) t.join();
    return ok.load();
}

enum class Peer { Backend, Nginx, Beast };

// The HTTP row's sides (and another build's, when given) in turn, round by round, each round the same 8 x
// `perClient` GETs: a calm or busy moment of the shared machine falls on all of them alike. Rates are of the
// summed rounds; the spread of the per-round ratios is printed beside them.
struct Rounds {
    double seconds[4] = {0, 0, 0, 0};  // back end, Beast, Beast committing a log row, the other back end
    int64_t answers[4] = {0, 0, 0, 0};
    std::vector<double> ratios, loggedRatios, otherRatios;  // back end / Beast, / logged Beast; other / Beast
};

void Run(benchmark::State& state, const std::string& name, bool tls, Peer peer,
         const std::string& query = kQuery) {
    Peers* ready = ReadyPeers(state);
    if (!ready) return;
    Peers& peers = *ready;
    const bool nginx = peer == Peer::Nginx;
    std::string url = nginx ? (tls ? peers.nginx.TlsBaseUrl() : peers.nginx.BaseUrl()) + "/batchlocate.json"
                      : peer == Peer::Beast
                          ? (tls ? peers.bare->HttpsUrl() : peers.bare->HttpUrl()) + query
                          : (tls ? peers.backend.HttpsUrl() : peers.backend.HttpUrl()) + query;
    const int perClient = std::getenv("QVN_BENCH_SMOKE") ? 20 : 500;
    int64_t answers = 0;
    double seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        answers += Hammer(url, tls ? peers.backend.Ca().caCert : std::filesystem::path(), perClient);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (answers != int64_t(state.iterations()) * kClients * perClient)
        state.SkipWithError("some requests failed");
    state.counters["answers_per_s"] = benchmark::Counter(double(answers), benchmark::Counter::kIsRate);
    if (seconds > 0) peers.rates[name] = double(answers) / seconds;
    // nginx and Beast run first, so the back end's pairs are complete here.
    if (peer != Peer::Backend) return;
    const std::string scheme = tls ? "https" : "http";
    const std::string reference = "nginx " + scheme;
    if (query == kQuery && peers.rates.count(reference) && peers.rates.count(name))
        state.counters["ratio"] = peers.rates[name] / peers.rates[reference];
    const std::string floor = (query == kQuery ? "beast " : "beast ping ") + scheme;
    if (peers.rates.count(floor) && peers.rates.count(name)) {
        state.counters["floor_answers_per_s"] = peers.rates[floor];
        state.counters["ratio_vs_beast"] = peers.rates[name] / peers.rates[floor];
    }
}

std::string MinMedianMax(std::vector<double> values) {
    if (values.empty()) return "-";
    std::sort(values.begin(), values.end());
    char text[64];
    std::snprintf(text, sizeof text, "%.2f / %.2f / %.2f", values.front(), values[values.size() / 2],
                  values.back());
    return text;
}

void BM_BackendHttp(benchmark::State& state) {
    Peers* ready = ReadyPeers(state);
    if (!ready) return;
    Peers& peers = *ready;
    const bool smoke = std::getenv("QVN_BENCH_SMOKE") != nullptr;
    const int perClient = smoke ? 20 : 500, rounds = smoke ? 1 : 9;
    std::vector<std::string> urls = {peers.backend.HttpUrl() + kQuery, peers.bare->HttpUrl() + kQuery,
                                     peers.bareLogged->HttpUrl() + kQuery};
    if (peers.other) urls.push_back(peers.other->HttpUrl() + kQuery);
    const int sides = int(urls.size());
    Rounds total;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            double rate[4];
            // The side that goes first turns with the round.
            for (int turn = 0; turn < sides; ++turn) {
                const int side = (round + turn) % sides;
                auto start = std::chrono::steady_clock::now();
                const int64_t ok = Hammer(urls[side], {}, perClient);
                const double seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                total.answers[side] += ok;
                total.seconds[side] += seconds;
                rate[side] = double(ok) / seconds;
            }
            total.ratios.push_back(rate[0] / rate[1]);
            total.loggedRatios.push_back(rate[0] / rate[2]);
            if (peers.other) total.otherRatios.push_back(rate[3] / rate[1]);
        }
    }
    const int64_t expected = int64_t(state.iterations()) * rounds * kClients * perClient;
    for (int side = 0; side < sides; ++side)
        if (total.answers[side] != expected) state.SkipWithError("some requests failed");
    if (peers.other) {
        const double other = double(total.answers[3]) / total.seconds[3];
        state.counters["other_ratio_vs_beast"] = other / (double(total.answers[1]) / total.seconds[1]);
        std::printf(
            "http: the other back end (QVN_BACKEND_OTHER) %.0f answers/s, ratio to bare Beast %.2f "
            "(rounds: %s), this one / the other %.2f\n",
            other, state.counters["other_ratio_vs_beast"].value, MinMedianMax(total.otherRatios).c_str(),
            (double(total.answers[0]) / total.seconds[0]) / other);
    }
    const double backend = double(total.answers[0]) / total.seconds[0];
    peers.rates["backend http"] = backend;
    peers.rates["beast http"] = double(total.answers[1]) / total.seconds[1];
    peers.rates["beast+log http"] = double(total.answers[2]) / total.seconds[2];
    peers.spreads["http"] = MinMedianMax(total.ratios);
    peers.spreads["http with log"] = MinMedianMax(total.loggedRatios);
    state.counters["answers_per_s"] = backend;
    state.counters["floor_answers_per_s"] = peers.rates["beast http"];
    state.counters["ratio_vs_beast"] = backend / peers.rates["beast http"];
    state.counters["ratio_vs_beast_with_log"] = backend / peers.rates["beast+log http"];
    if (peers.rates.count("nginx http")) state.counters["ratio"] = backend / peers.rates["nginx http"];
}

// One multipart sign-in form as the SDK sends it.
std::string SignInForm(std::string* contentType) {
    const std::string boundary = "ZEL_HTTPMultiPartForm_5EB63BBB";
    const std::pair<const char*, const char*> fields[] = {
        {"user", "facebook:80417"},    {"password", "fb-token-secret"},
        {"scope", "auth,pay,message"}, {"device_id", "dev-1"},
        {"udid", "a@bench"},           {"iso_country_code", "CN"},
        {"bundle_id", "com.zel.demo"}, {"revoke_old_refresh_tokens", "false"},
        {"client_id", "demo:1"}};
    std::string body;
    for (const auto& [name, value] : fields)
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name +
                "\"\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                std::to_string(std::strlen(value)) + "\r\n\r\n" + value + "\r\n";
    body += "--" + boundary + "--\r\n";
    *contentType = "Content-Type: multipart/form-data; boundary=" + boundary;
    return body;
}

// Each of the 8 clients sends `perClient` pings, then (after all clients finished their pings)
// `perClient` sign-ins on the same kept-alive connection. Both rates go into the counters.
void BM_SignInVsPingHttps(benchmark::State& state) {
    Peers* ready = ReadyPeers(state);
    if (!ready) return;
    Peers& peers = *ready;
    const int perClient = std::getenv("QVN_BENCH_SMOKE") ? 10 : 200;
    const std::string ping = peers.backend.HttpsUrl() + "/zel/auth2/ping?client_id=demo:1";
    const std::string signIn =
        peers.backend.HttpsUrl() +
        "/zel/auth2/authorize?client_id=demo:1&zelReqId=0f8fad5b-d9cb-469f-a165-70867728950e";
    std::string contentType;
    const std::string form = SignInForm(&contentType);
    const std::string ca = peers.backend.Ca().caCert.string();
    double pingSeconds = 0, signInSeconds = 0;
    int64_t pings = 0, signIns = 0;
    for (auto _ : state) {
        std::atomic<int64_t> pingOk{0}, signInOk{0};
        std::atomic<bool> signInRefused{false};
        std::barrier sync(kClients + 1);
        std::vector<std::thread> threads;
        for (int c = 0; c < kClients; ++c) {
            threads.emplace_back([&] {
                CURL* curl = curl_easy_init();
                curl_slist* headers = curl_slist_append(nullptr, contentType.c_str());
                for (const char* h : {"udid: a@bench", "Bundle-Id: com.zel.demo", "Device-Id: dev-1",
                                      "User-Agent: ZELNetwork/4.11.14-7-g1ae1b8ea (Android)"})
                    headers = curl_slist_append(headers, h);
                curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
                curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
                curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
                auto run = [&](std::atomic<int64_t>& ok) {
                    for (int i = 0; i < perClient; ++i) {
                        long status = 0;
                        if (curl_easy_perform(curl) == CURLE_OK) {
                            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
                            if (status == 200) ok.fetch_add(1, std::memory_order_relaxed);
                        }
                    }
                };
                // The answer of one sign-in proves the form passes every check of the route.
                curl_easy_setopt(curl, CURLOPT_URL, signIn.c_str());
                curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
                curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form.data());
                curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(form.size()));
                std::string answer;
                curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
                curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
                if (curl_easy_perform(curl) != CURLE_OK || answer.find("\"jwt\"") == std::string::npos)
                    signInRefused.store(true);
                curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
                curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
                curl_easy_setopt(curl, CURLOPT_URL, ping.c_str());
                sync.arrive_and_wait();
                run(pingOk);
                sync.arrive_and_wait();
                curl_easy_setopt(curl, CURLOPT_URL, signIn.c_str());
                curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
                curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form.data());
                curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(form.size()));
                sync.arrive_and_wait();
                run(signInOk);
                sync.arrive_and_wait();
                curl_slist_free_all(headers);
                curl_easy_cleanup(curl);
            });
        }
        sync.arrive_and_wait();
        auto t0 = std::chrono::steady_clock::now();
        sync.arrive_and_wait();
        auto t1 = std::chrono::steady_clock::now();
        sync.arrive_and_wait();
        auto t2 = std::chrono::steady_clock::now();
        sync.arrive_and_wait();
        auto t3 = std::chrono::steady_clock::now();
        for (auto& t : threads) t.join();
        pingSeconds += std::chrono::duration<double>(t1 - t0).count();
        signInSeconds += std::chrono::duration<double>(t3 - t2).count();
        if (signInRefused.load()) state.SkipWithError("the back end refused the sign-in form");
        pings += pingOk.load();
        signIns += signInOk.load();
    }
    const int64_t expected = int64_t(state.iterations()) * kClients * perClient;
    if (pings != expected || signIns != expected) state.SkipWithError("some requests failed");
    if (pingSeconds > 0 && signInSeconds > 0) {
        state.counters["pings_per_s"] = double(pings) / pingSeconds;
        state.counters["signins_per_s"] = double(signIns) / signInSeconds;
        peers.rates["ping https"] = double(pings) / pingSeconds;
        peers.rates["signin https"] = double(signIns) / signInSeconds;
        state.counters["ratio"] = peers.rates["signin https"] / peers.rates["ping https"];
    }
}

const std::string kPing = "/zel/auth2/ping?client_id=demo:1";

void BM_NginxHttp(benchmark::State& s) { Run(s, "nginx http", false, Peer::Nginx); }
void BM_BackendHttps(benchmark::State& s) { Run(s, "backend https", true, Peer::Backend); }
void BM_NginxHttps(benchmark::State& s) { Run(s, "nginx https", true, Peer::Nginx); }
void BM_BeastHttps(benchmark::State& s) { Run(s, "beast https", true, Peer::Beast); }
void BM_BeastPingHttps(benchmark::State& s) { Run(s, "beast ping https", true, Peer::Beast, kPing); }
void BM_BackendPingHttps(benchmark::State& s) { Run(s, "backend ping https", true, Peer::Backend, kPing); }

BENCHMARK(BM_NginxHttp)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackendHttp)->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NginxHttps)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BeastHttps)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackendHttps)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BeastPingHttps)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackendPingHttps)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SignInVsPingHttps)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    auto& rates = GetPeers().rates;
    for (const char* scheme : {"http", "https"}) {
        std::string b = std::string("backend ") + scheme, n = std::string("nginx ") + scheme;
        if (rates.count(b) && rates.count(n))
            std::printf("%s: back end %.0f answers/s, nginx static file %.0f answers/s, ratio %.2f\n", scheme,
                        rates[b], rates[n], rates[b] / rates[n]);
    }
    for (const char* what : {"http", "https", "ping https"}) {
        std::string b = std::string("backend ") + what, f = std::string("beast ") + what;
        if (rates.count(b) && rates.count(f))
            std::printf("%s: back end %.0f answers/s, bare Beast %.0f answers/s, ratio %.2f%s\n", what,
                        rates[b], rates[f], rates[b] / rates[f],
                        GetPeers().spreads.count(what)
                            ? (" (rounds: " + GetPeers().spreads[what] + ")").c_str()
                            : "");
    }
    if (rates.count("backend http") && rates.count("beast+log http"))
        std::printf(
            "http: back end %.0f answers/s, bare Beast committing a log row before each answer %.0f "
            "answers/s, ratio %.2f (rounds: %s)\n",
            rates["backend http"], rates["beast+log http"], rates["backend http"] / rates["beast+log http"],
            GetPeers().spreads["http with log"].c_str());
    if (rates.count("signin https") && rates.count("ping https"))
        std::printf(
            "sign-ins (multipart POST /authorize, 8 clients, HTTPS) %.0f/s, /ping on the same connections "
            "%.0f/s, ratio %.2f\n",
            rates["signin https"], rates["ping https"], rates["signin https"] / rates["ping https"]);
    benchmark::Shutdown();
    return 0;
}
