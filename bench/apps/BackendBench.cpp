// "/batchlocate" answers per second of the local back end from 8 keep-alive clients, over HTTP
// and HTTPS, beside nginx serving the same JSON answer as a static file on the same machine in
// the same run (each client a libcurl handle reusing its connection). Prints the ratio of each
// pair at the end. Skips (prints why) when nginx or openssl is missing.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "apps/backend/BackendFixture.hpp"
#include "support/Nginx.hpp"

namespace {

using namespace QvnTest;

constexpr int kClients = 8;
const std::string kQuery =
    "/zel/name/batchlocate?client_id=demo:1&client_id=demo:1&services=auth2,antiaddiction,chat2,translate,"
    "gateway2,message,fileserver,pay2,mailserver,collector&user=game:mytype";

struct Peers {
    TempDir dir{"qvn-backend-bench"};
    BackendProcess backend;
    NginxServer nginx;
    std::string error;
    std::map<std::string, double> rates;

    Peers() {
        BackendOptions options;
        options.seed = DemoSeed();
        options.testRoutes = false;
        if (!backend.Start(dir.Path() / "backend", options, &error)) return;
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
        nginx.Start(config, dir.Path() / "nginx", &error);
    }
};

Peers& GetPeers() {
    static Peers peers;
    return peers;
}

size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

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

void Run(benchmark::State& state, const std::string& name, bool tls, bool nginx) {
    Peers& peers = GetPeers();
    if (!peers.error.empty()) {
        state.SkipWithError(peers.error.c_str());
        return;
    }
    std::string url = nginx ? (tls ? peers.nginx.TlsBaseUrl() : peers.nginx.BaseUrl()) + "/batchlocate.json"
                            : (tls ? peers.backend.HttpsUrl() : peers.backend.HttpUrl()) + kQuery;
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
}

void BM_BackendHttp(benchmark::State& s) { Run(s, "backend http", false, false); }
void BM_NginxHttp(benchmark::State& s) { Run(s, "nginx http", false, true); }
void BM_BackendHttps(benchmark::State& s) { Run(s, "backend https", true, false); }
void BM_NginxHttps(benchmark::State& s) { Run(s, "nginx https", true, true); }

BENCHMARK(BM_BackendHttp)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NginxHttp)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackendHttps)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NginxHttps)->UseRealTime()->Unit(benchmark::kMillisecond);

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
    benchmark::Shutdown();
    return 0;
}
