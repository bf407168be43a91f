#pragma once
// nginx as a content-delivery peer: one private instance per test (or suite), with a
// generated config, pid, logs and temp folders inside its own directory, on free
// loopback ports.

#include <filesystem>
#include <string>

#include "support/TestSupport.hpp"

namespace QvnTest {

// A test CA and a server certificate for "localhost" / 127.0.0.1 and the wildcard test
// domains "*.zel.test" and "*.beta.zel.test", made with the
// openssl command line. `otherName` makes a second certificate for a host name that
// does not match, for refusal tests.
struct TestCa {
    std::filesystem::path caCert, caKey, serverCert, serverKey, wrongNameCert, wrongNameKey;
    // Returns false (with a message in *error) when openssl is missing or fails.
    bool Create(const std::filesystem::path& dir, std::string* error = nullptr);
    // One more server certificate signed by this CA (after Create), as <stem>.crt and
    // <stem>.key in `dir`; `san` in openssl form ("DNS:a,DNS:b").
    bool AddServerCert(const std::filesystem::path& dir, const std::string& stem, const std::string& host,
                       const std::string& san, std::string* error = nullptr) const;
};

struct NginxConfig {
    std::filesystem::path root;  // document root of the default server
    std::string locations;       // extra directives inside the server block(s)
    std::string httpExtra;       // extra directives in the http block
    bool tls = false;            // also listen with TLS on TlsPort()
    bool http2 = false;          // offer HTTP/2 (ALPN) on the TLS servers
    std::filesystem::path cert, key;
    // A second TLS server whose certificate names another host (name-mismatch tests).
    bool wrongNameTls = false;
    std::filesystem::path wrongCert, wrongKey;
};

class NginxServer {
public:
    NginxServer() = default;
    ~NginxServer() { Stop(); }
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    static std::string Binary();  // "" when nginx is not installed
    // Starts nginx in the foreground; false with a message when it does not come up.
    bool Start(const NginxConfig& config, const std::filesystem::path& dir, std::string* error = nullptr);
    void Stop();
    // Kills the worker processes (the master restarts them), cutting live transfers.
    bool KillWorkers();

    int Port() const { return m_port; }
    int TlsPort() const { return m_tlsPort; }
    int WrongNameTlsPort() const { return m_wrongPort; }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    std::string TlsBaseUrl() const { return "https://localhost:" + std::to_string(m_tlsPort); }
    std::filesystem::path AccessLog() const { return m_dir / "access.log"; }
    std::filesystem::path ErrorLog() const { return m_dir / "error.log"; }
    std::string ReadAccessLog() const { return ReadFile(AccessLog()); }

private:
    ChildProcess m_proc;
    std::filesystem::path m_dir;
    int m_port = 0, m_tlsPort = 0, m_wrongPort = 0;
};

}  // namespace QvnTest
