#pragma once
// The loopback upload peer (tests/peers/upload_peer.py), plain or over TLS with a test CA:
// it answers what body came to /echo, bounces to it from /bounce, and answers /hold late.

#include <chrono>
#include <filesystem>
#include <string>

#include "support/Nginx.hpp"
#include "support/TestSupport.hpp"

namespace QvnTest {

class UploadPeer {
public:
    // False with a reason when python (or openssl, for TLS) is missing or the peer does not
    // come up.
    bool Start(const std::filesystem::path& dir, bool tls, std::string* why) {
        if (PythonPath().empty()) return *why = "python3 with the Debian packages is missing", false;
        std::vector<std::string> argv = {PythonPath(), (SourceDir() / "tests/peers/upload_peer.py").string(),
                                         "--port", "0"};
        if (tls) {
            if (!m_ca.Create(dir / "ca", why)) return false;
            argv.insert(argv.end(), {"--cert", m_ca.serverCert.string(), "--key", m_ca.serverKey.string()});
        }
        m_tls = tls;
        if (!m_proc.Start(argv, dir / "peer.out", dir / "peer.err"))
            return *why = "cannot start the upload peer", false;
        m_port = WaitForReadyPort(dir / "peer.out", std::chrono::seconds(10));
        if (m_port == 0) return *why = "upload peer did not listen: " + ReadFile(dir / "peer.err"), false;
        return true;
    }
    std::string Base() const {
        return (m_tls ? "https://localhost:" : "http://127.0.0.1:") + std::to_string(m_port);
    }
    const TestCa& Ca() const { return m_ca; }

private:
    TestCa m_ca;
    ChildProcess m_proc;
    bool m_tls = false;
    int m_port = 0;
};

}  // namespace QvnTest
