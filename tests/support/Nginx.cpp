/*
 * Issues throw-away certificates through the openssl command line and runs a private nginx from a
 * configuration written at start. TestCa makes the authority first and signs each server
 * certificate with it. The server picks ports, writes the configuration, lets nginx check it, then
 * launches nginx and probes each listener, beginning again with new ports when a launch fails.
 * Failures come back as false, with a message if the caller passed a string for it.
 */
#include "support/Nginx.hpp"

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace QvnTest {
namespace {

// `argv` needs at least two entries, since the failure message names the program and its
// subcommand. Each run truncates the same two output files, so the message quotes the failed step
// alone. A timeout is a failure too: Wait then gives INT_MIN, not 0.
bool RunQuiet(const std::vector<std::string>& argv, const std::filesystem::path& dir, std::string* error) {
    ChildProcess p;
    if (!p.Start(argv, dir / "openssl.out", dir / "openssl.err")) {
        if (error) *error = "cannot start " + argv[0];
        return false;
    }
    int rc = p.Wait(std::chrono::seconds(60));
    if (rc != 0) {
        if (error) *error = argv[0] + " " + argv[1] + " failed: " + ReadFile(dir / "openssl.err");
        return false;
    }
    return true;
}

// Works in two steps: a new key with a signing request, then the CA's signature on that request.
// The second reads the first one's files, so && skips it when the first failed.
bool MakeServerCert(const std::string& openssl, const std::filesystem::path& dir, const TestCa& ca,
                    const std::string& stem, const std::string& host, const std::string& san,
                    std::string* error) {
    auto key = dir / (stem + ".key"), csr = dir / (stem + ".csr"), crt = dir / (stem + ".crt");
    auto ext = dir / (stem + ".ext");
    // openssl x509 -req does not copy extensions from the request by default, so the names a
    // client checks are supplied through this file at signing.
    WriteFile(ext, "basicConstraints=CA:FALSE\nsubjectAltName=" + san + "\nextendedKeyUsage=serverAuth\n");
    return RunQuiet({openssl, "req", "-newkey", "rsa:2048", "-nodes", "-keyout", key.string(), "-out",
                     csr.string(), "-subj", "/CN=" + host},
                    dir, error) &&
           RunQuiet({openssl, "x509", "-req", "-in", csr.string(), "-CA", ca.caCert.string(), "-CAkey",
                     ca.caKey.string(), "-CAcreateserial", "-out", crt.string(), "-days", "2", "-sha256",
                     "-extfile", ext.string()},
                    dir, error);
}

}  // namespace

bool TestCa::Create(const std::filesystem::path& dir, std::string* error) {
    std::string openssl = FindProgram("openssl");
    if (openssl.empty()) {
        if (error) *error = "openssl not installed";
        return false;
    }
    std::filesystem::create_directories(dir);
    // Set before openssl runs because MakeServerCert reads both paths through *this. The server
    // paths further down are set only once their files were made.
    caKey = dir / "ca.key";
    caCert = dir / "ca.crt";
    if (!RunQuiet({openssl, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", caKey.string(),
                   "-out", caCert.string(), "-days", "2", "-subj", "/CN=qvn test CA", "-addext",
                   "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
                  dir, error))
        return false;
    // A wildcard stands for one label: *.zel.test covers a.zel.test but not a.beta.zel.test, hence
    // the second wildcard.
    if (!MakeServerCert(openssl, dir, *this, "server", "localhost",
                        "DNS:localhost,IP:127.0.0.1,DNS:*.zel.test,DNS:*.beta.zel.test", error))
        return false;
    serverCert = dir / "server.crt";
    serverKey = dir / "server.key";
    if (!MakeServerCert(openssl, dir, *this, "wrong", "wrong.invalid", "DNS:wrong.invalid", error))
        return false;
    wrongNameCert = dir / "wrong.crt";
    wrongNameKey = dir / "wrong.key";
    return true;
}

// Signs with the caCert and caKey of an earlier Create. A certificate of the same `stem` in `dir`
// is replaced.
bool TestCa::AddServerCert(const std::filesystem::path& dir, const std::string& stem, const std::string& host,
                           const std::string& san, std::string* error) const {
    std::string openssl = FindProgram("openssl");
    if (openssl.empty()) {
        if (error) *error = "openssl not installed";
        return false;
    }
    std::filesystem::create_directories(dir);
    return MakeServerCert(openssl, dir, *this, stem, host, san, error);
}

std::string NginxServer::Binary() { return FindProgram("nginx"); }

bool NginxServer::Start(const NginxConfig& config, const std::filesystem::path& dir, std::string* error) {
    std::string bin = Binary();
    if (bin.empty()) {
        if (error) *error = "nginx not installed";
        return false;
    }
    m_dir = dir;
    std::filesystem::create_directories(dir);
    // A port is only probably free when chosen, so each round draws new ones. A listener not asked
    // for has port 0.
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = FreeTcpPort();
        m_tlsPort = config.tls ? FreeTcpPort() : 0;
        m_wrongPort = config.wrongNameTls ? FreeTcpPort() : 0;
        std::ostringstream c;
        // A master run by root would otherwise switch its workers to an unprivileged account,
        // which may be unable to read the test's folders.
        if (geteuid() == 0) c << "user root;\n";
        // With daemon off the launched process stays nginx's master, so m_proc can stop it and
        // KillWorkers can find the workers by its pid.
        c << "daemon off;\nmaster_process on;\nworker_processes 2;\n"
          << "pid " << (dir / "nginx.pid").string() << ";\n"
          << "error_log " << (dir / "error.log").string() << " info;\n"
          << "events { worker_connections 256; }\n"
          << "http {\n"
          << "  access_log " << (dir / "access.log").string() << " combined_range;\n"
          << "  client_body_temp_path " << (dir / "client_temp").string() << ";\n"
          << "  proxy_temp_path " << (dir / "proxy_temp").string() << ";\n"
          << "  fastcgi_temp_path " << (dir / "fastcgi_temp").string() << ";\n"
          << "  uwsgi_temp_path " << (dir / "uwsgi_temp").string() << ";\n"
          << "  scgi_temp_path " << (dir / "scgi_temp").string() << ";\n"
          << "  types { text/plain txt; application/octet-stream bin; }\n"
          << "  default_type application/octet-stream;\n"
          << "  sendfile on;\n  keepalive_timeout 30;\n"
          << config.httpExtra << "\n";
        // Each server gets the same root and locations, so a path is served alike over HTTP and
        // TLS.
        auto server = [&](const std::string& listen, const std::string& tlsLines) {
            c << "  server {\n    listen " << listen << ";\n    server_name localhost;\n"
              << tlsLines << "    root " << config.root.string() << ";\n"
              << config.locations << "\n  }\n";
        };
        server("127.0.0.1:" + std::to_string(m_port), "");
        if (config.tls)
            server("127.0.0.1:" + std::to_string(m_tlsPort) + (config.http2 ? " ssl http2" : " ssl"),
                   "    ssl_certificate " + config.cert.string() + ";\n    ssl_certificate_key " +
                       config.key.string() + ";\n");
        if (config.wrongNameTls)
            server("127.0.0.1:" + std::to_string(m_wrongPort) + " ssl",
                   "    ssl_certificate " + config.wrongCert.string() + ";\n    ssl_certificate_key " +
                       config.wrongKey.string() + ";\n");
        c << "}\n";
        // The offset 7 is the length of the http line with its line break. The format thus lands
        // ahead of access_log, which can name only a format already defined.
        std::string text = c.str();
        // Log the bytes sent and the Range asked for, so tests can read both.
        text.replace(text.find("http {\n") + 7, 0,
                     "  log_format combined_range '$remote_addr \"$request\" $status $body_bytes_sent "
                     "\"$http_range\" \"$http_if_range\" $request_length $connection';\n");
        WriteFile(dir / "nginx.conf", text);
        // A configuration nginx refuses fails at once with nginx's own words, instead of
        // a listener that happens to answer on the chosen port passing for a started server.
        {
            ChildProcess check;
            const bool ran =
                check.Start({bin, "-t", "-q", "-p", dir.string(), "-c", (dir / "nginx.conf").string()},
                            dir / "check.out", dir / "check.err");
            if (!ran || check.Wait(std::chrono::seconds(30)) != 0) {
                if (error) *error = "nginx refused its configuration: " + ReadFile(dir / "check.err");
                return false;
            }
        }
        if (!m_proc.Start({bin, "-p", dir.string(), "-c", (dir / "nginx.conf").string()}, dir / "stdout.log",
                          dir / "stderr.log"))
            continue;
        bool up = WaitForTcp(m_port, std::chrono::seconds(10)) &&
                  (!config.tls || WaitForTcp(m_tlsPort, std::chrono::seconds(10))) &&
                  (!config.wrongNameTls || WaitForTcp(m_wrongPort, std::chrono::seconds(10)));
        // Another test's server may hold a chosen port: the wait then reaches that one while
        // nginx retries its bind, which nginx logs at once.
        const bool portTaken =
            ReadFile(dir / "error.log").find("Address already in use") != std::string::npos;
        if (up && !portTaken && m_proc.Running()) return true;
        m_proc.Stop();
        // nginx appends to its error log, so an "Address already in use" from this round would
        // fail the next one even on free ports.
        std::filesystem::remove(dir / "error.log");
    }
    if (error) *error = "nginx did not start: " + ReadFile(dir / "stderr.log") + ReadFile(dir / "error.log");
    return false;
}

void NginxServer::Stop() { m_proc.Stop(); }

bool NginxServer::KillWorkers() {
    if (!m_proc.Running()) return false;
    // Workers are the master's children; pkill -P keeps this free of /proc parsing.
    ChildProcess p;
    // pkill exits with 0 only when it matched at least one process, so the result is false when
    // the master had no worker to kill.
    p.Start({"pkill", "-KILL", "-P", std::to_string(m_proc.Pid())});
    return p.Wait(std::chrono::seconds(5)) == 0;
}

}  // namespace QvnTest
