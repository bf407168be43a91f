/*
 * Runs a local nginx over a folder of generated files and reads back what it was asked for. Start
 * has to succeed first, as it sets the folder and the server the other methods use. WriteRandom
 * then adds files, and the access log is parsed into one entry per request. ForgetLog moves the
 * starting point for later reads, and AwaitLog polls until enough entries have appeared.
 */
#include "support/Cdn.hpp"

#include <cstring>
#include <random>
#include <sstream>
#include <thread>

namespace QvnTest {

// The same size and seed give the same bytes on a given machine. Whole 4-byte draws come first,
// then one draw per leftover byte: size 10 takes two full draws and two single bytes.
std::string RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 gen(seed);
    std::string out(size, '\0');
    size_t i = 0;
    for (; i + 4 <= size; i += 4) {
        uint32_t v = gen();
        std::memcpy(&out[i], &v, 4);
    }
    for (; i < size; ++i) out[i] = static_cast<char>(gen());
    return out;
}

bool Cdn::Start(const std::filesystem::path& dir, bool tls, std::string* error) {
    m_root = dir / "www";
    std::filesystem::create_directories(m_root);
    NginxConfig cfg;
    cfg.root = m_root;
    std::string r = m_root.string() + "/";
    // Each alias serves the same files under another behaviour, so one written file can be fetched
    // normally, without ranges, slowly or chunked. The substitution matches nothing useful but
    // makes nginx drop the Content-Length. Compression is off so that the sent sizes match the
    // files.
    cfg.locations =
        "    gzip off;\n"
        "    location /norange/ { alias " +
        r +
        "; max_ranges 0; }\n"
        "    location /slow/ { alias " +
        r +
        "; limit_rate 4m; }\n"
        "    location /crawl/ { alias " +
        r +
        "; limit_rate 200; }\n"
        "    location /chunked/ { alias " +
        r +
        "; sub_filter_types *; sub_filter 'qvn-none' 'x'; }\n"
        "    location /redir/ { rewrite ^/redir/(.*)$ /$1 redirect; }\n"
        "    location = /status/404 { return 404 'not here'; }\n"
        "    location = /status/500 { return 500 'broken'; }\n"
        "    location = /status/403 { return 403 'forbidden'; }\n";
    if (tls) {
        if (!m_ca.Create(dir / "ca", error)) return false;
        cfg.tls = true;
        cfg.cert = m_ca.serverCert;
        cfg.key = m_ca.serverKey;
        cfg.wrongNameTls = true;
        cfg.wrongCert = m_ca.wrongNameCert;
        cfg.wrongKey = m_ca.wrongNameKey;
    }
    return m_nginx.Start(cfg, dir / "nginx", error);
}

std::string Cdn::WriteRandom(const std::string& rel, size_t size, uint32_t seed) {
    std::string data = RandomBytes(size, seed);
    std::filesystem::create_directories((m_root / rel).parent_path());
    WriteFile(m_root / rel, data);
    return data;
}

// The log file is left intact and just its current length is remembered. A request still running
// at this point is logged when it ends, so it counts as new.
void Cdn::ForgetLog() { m_logStart = m_nginx.ReadAccessLog().size(); }

std::vector<AccessLine> Cdn::Log(const std::string& fragment) const {
    std::vector<AccessLine> out;
    const std::string all = m_nginx.ReadAccessLog();
    // substr throws when the start lies beyond the end, so a shorter log reads as empty.
    std::istringstream in(all.size() > m_logStart ? all.substr(m_logStart) : std::string());
    std::string line;
    // $remote_addr "$request" $status $body_bytes_sent "$http_range" "$http_if_range" $request_length
    // $connection
    while (std::getline(in, line)) {
        AccessLine a;
        size_t q1 = line.find('"'), q2 = line.find('"', q1 + 1);
        if (q1 == std::string::npos || q2 == std::string::npos) continue;
        std::istringstream req(line.substr(q1 + 1, q2 - q1 - 1));
        req >> a.method >> a.path;
        std::istringstream rest(line.substr(q2 + 1));
        rest >> a.status >> a.bytes;
        // Each call moves q2 to the closing quote it found, so the fields must be taken in log
        // order. A dash stands for an absent header and becomes empty.
        auto quoted = [&](std::string& value) {
            size_t b = line.find('"', q2 + 1), e = line.find('"', b + 1);
            if (b == std::string::npos || e == std::string::npos) return;
            value = line.substr(b + 1, e - b - 1);
            if (value == "-") value.clear();
            // nginx writes a double quote inside a logged value as \x22.
            for (size_t at; (at = value.find("\\x22")) != std::string::npos;) value.replace(at, 4, "\"");
            q2 = e;
        };
        quoted(a.range);
        quoted(a.ifRange);
        std::istringstream tail(line.substr(q2 + 1));
        std::string length;
        tail >> length >> a.connection;
        if (fragment.empty() || a.path.find(fragment) != std::string::npos) out.push_back(std::move(a));
    }
    return out;
}

std::vector<AccessLine> Cdn::AwaitLog(const std::string& fragment, size_t count,
                                      std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto lines = Log(fragment);
        // The log is read before the deadline is checked, so even a zero timeout reads once. On
        // expiry the result may hold fewer than count entries.
        if (lines.size() >= count || std::chrono::steady_clock::now() >= deadline) return lines;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace QvnTest
