#pragma once
// The local back end as a test peer: started per test (or suite) with its own data folder,
// seed, ports file and test CA; stopped by its pid. Later suites reuse it.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/Nginx.hpp"
#include "support/TestSupport.hpp"

namespace QvnTest {

struct BackendOptions {
    nlohmann::json seed;  // written to the folder and passed with --seed when not null
    bool tls = true;      // HTTPS ports with a certificate of the test CA
    bool testRoutes = true;
    std::vector<std::string> extraArgs;
    std::string binary;  // another build of qvn-backend (a benchmark's other side), "" the built one
};

struct HttpResult {
    long status = 0;  // 0 when no answer arrived
    std::string body;
    std::string error;  // transport failure, "" otherwise
    nlohmann::json Json() const { return nlohmann::json::parse(body, nullptr, false); }
};

class BackendProcess {
public:
    BackendProcess() = default;
    ~BackendProcess() { Stop(); }
    BackendProcess(const BackendProcess&) = delete;
    BackendProcess& operator=(const BackendProcess&) = delete;

    static std::string Binary();  // the built qvn-backend
    // Starts it in `dir` (data, ports file, CA and logs inside); waits for the ports file.
    bool Start(const std::filesystem::path& dir, const BackendOptions& options, std::string* error = nullptr);
    // Stops and starts again on the same data folder, without the seed.
    bool Restart(std::string* error = nullptr);
    void Stop();
    // Sends SIGTERM and waits: the exit status (or -signal; INT_MIN if it did not end in 10 s).
    int Terminate();
    int Pid() const { return m_proc.Pid(); }

    int HttpPort(size_t index = 0) const { return m_http.at(index); }
    int HttpsPort(size_t index = 0) const { return m_https.at(index); }
    int AdminPort() const { return m_admin; }
    const std::string& AdminToken() const { return m_token; }
    std::string HttpUrl(size_t index = 0) const {
        return "http://127.0.0.1:" + std::to_string(HttpPort(index));
    }
    std::string HttpsUrl(size_t index = 0) const {
        return "https://localhost:" + std::to_string(HttpsPort(index));
    }
    std::filesystem::path PortsFile() const { return m_dir / "ports.json"; }
    std::filesystem::path StateFile() const { return m_dir / "data" / "backend.sqlite"; }
    std::filesystem::path Folder() const { return m_dir; }
    const TestCa& Ca() const { return m_ca; }
    std::string Stderr() const { return ReadFile(m_dir / "backend.err"); }

    // An admin API call (JSON body or none).
    HttpResult Admin(const std::string& method, const std::string& path,
                     const nlohmann::json& body = nullptr) const;
    nlohmann::json RequestLog(const std::string& pathSuffix = "") const;
    // Arms a fault knob; returns its id or -1.
    int64_t AddKnob(const nlohmann::json& knob) const;

private:
    bool Launch(bool withSeed, std::string* error);

    ChildProcess m_proc;
    std::filesystem::path m_dir;
    BackendOptions m_options;
    TestCa m_ca;
    std::vector<int> m_http, m_https;
    int m_admin = 0;
    std::string m_token;
};

// One HTTP call through libcurl; `caFile` is trusted for HTTPS.
HttpResult HttpCall(const std::string& method, const std::string& url, const std::string& body = {},
                    const std::vector<std::string>& headers = {}, const std::filesystem::path& caFile = {});

// Runs a python script of tests/peers with the Debian interpreter; answers its exit status and
// puts stdout and stderr into *output.
int RunPythonPeer(const std::vector<std::string>& args, std::string* output,
                  std::chrono::seconds timeout = std::chrono::seconds(120));

// A character of a new account of `game` and its character token, as a client holds them after
// its sign-in (admin API for the account and character, then the gateway's character
// authorisation over HTTPS). Empty members when a step failed.
struct SignedInCharacter {
    std::string accountId, accountToken, characterId, characterToken;
};
SignedInCharacter SignInCharacter(const BackendProcess& backend, const std::string& game,
                                  const std::string& user);

// A seed with one game "demo" (client key "demo-client-key", collector key "demo-collector-key").
nlohmann::json DemoSeed();

}  // namespace QvnTest
