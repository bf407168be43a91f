#pragma once
// nginx set up as the content-delivery network of the download tests, with the locations
// those tests need, and a reader of its access log.
//
//   /<path>            plain files: Content-Length, strong ETag, Range (206, 416)
//   /norange/<path>    the same files with Range ignored (max_ranges 0: always 200)
//   /slow/<path>       the same files at 4 MB/s (long enough to pause or cut mid-body)
//   /crawl/<path>      the same files at 200 bytes/s (stall tests)
//   /chunked/<path>    the same files without Content-Length (chunked)
//   /redir/<path>      302 to /<path>
//   /status/404, /status/500, /status/403   those answers, with a body

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/Nginx.hpp"

namespace QvnTest {

struct AccessLine {
    std::string method, path;
    int status = 0;
    uint64_t bytes = 0;  // body bytes sent
    std::string range, ifRange;
    std::string connection;  // nginx's connection serial number
};

class Cdn {
public:
    // Starts nginx under `dir` serving `dir`/www; with tls also the TLS and wrong-name
    // servers with a fresh test CA. False with a message when nginx (or openssl) fails.
    bool Start(const std::filesystem::path& dir, bool tls = false, std::string* error = nullptr);
    void Stop() { m_nginx.Stop(); }

    NginxServer& Nginx() { return m_nginx; }
    const TestCa& Ca() const { return m_ca; }
    const std::filesystem::path& Root() const { return m_root; }
    std::string Url(const std::string& path) const { return m_nginx.BaseUrl() + "/" + path; }

    // Writes `size` pseudo-random bytes (from `seed`) at Root()/rel; returns them.
    std::string WriteRandom(const std::string& rel, size_t size, uint32_t seed = 1);
    // The requests logged so far (optionally only those whose path contains `fragment`),
    // since the last ForgetLog.
    std::vector<AccessLine> Log(const std::string& fragment = {}) const;
    // Log answers only the requests logged from now on: a server shared by the cases of a
    // suite starts each case with an empty log, whatever ran before.
    void ForgetLog();
    // Log(fragment) once it holds at least `count` lines, or as it is at the deadline. nginx
    // writes a request's line after the answer's last byte went out, so a client holding the
    // whole answer can be ahead of the line.
    std::vector<AccessLine> AwaitLog(const std::string& fragment, size_t count,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

private:
    NginxServer m_nginx;
    TestCa m_ca;
    std::filesystem::path m_root;
    size_t m_logStart = 0;
};

std::string RandomBytes(size_t size, uint32_t seed);

}  // namespace QvnTest
