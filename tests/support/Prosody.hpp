#pragma once
// prosody as the chat server peer: one private instance per test (or suite) with its own
// config, data folder, log and test CA in its folder, on a loopback port chosen at run
// time. Clients must use STARTTLS (required) and trust the test CA. Users are registered
// with prosodyctl; the multi-user chat component serves "muc.<domain>". Extra modules
// load from apps/prosody (the chat back end's) and tests/peers/prosody. Stopped by its pid.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/Nginx.hpp"
#include "support/TestSupport.hpp"

namespace QvnTest {

struct ProsodyConfig {
    std::string domain = "zelchat";
    // Users as (local part, password), registered before the start.
    std::vector<std::pair<std::string, std::string>> users;
    // Extra modules of the virtual host (found in apps/prosody, tests/peers/prosody or
    // prosody's own).
    std::vector<std::string> modules;
    // Extra lines inside the virtual host's section.
    std::string hostLines;
    // Extra lines inside the multi-user chat component's section.
    std::string mucLines;
};

class ProsodyServer {
public:
    ProsodyServer() = default;
    ~ProsodyServer() { Stop(); }
    ProsodyServer(const ProsodyServer&) = delete;
    ProsodyServer& operator=(const ProsodyServer&) = delete;

    // "" when prosody (or prosodyctl) is not installed.
    static std::string Binary();
    // Makes the test CA and the server certificate (domain and muc.<domain>), writes the
    // config, registers the users and starts prosody; false with a message when it does
    // not come up. A port another program holds is detected and a new one tried.
    bool Start(const ProsodyConfig& config, const std::filesystem::path& dir, std::string* error = nullptr);
    // Starts again on the same port with the same data (after Stop).
    bool Restart(std::string* error = nullptr);
    void Stop();
    bool Running() { return m_proc.Running(); }
    bool Register(const std::string& user, const std::string& password, std::string* error = nullptr);

    int Port() const { return m_port; }
    const std::string& Domain() const { return m_config.domain; }
    std::string MucDomain() const { return "muc." + m_config.domain; }
    std::filesystem::path CaFile() const { return m_ca.caCert; }
    std::filesystem::path LogFile() const { return m_dir / "prosody.log"; }
    std::string ReadLog() const { return ReadFile(LogFile()); }

private:
    bool WriteConfig();
    bool Launch(std::string* error);
    std::filesystem::path ConfigFile() const { return m_dir / "prosody.cfg.lua"; }

    ProsodyConfig m_config;
    ChildProcess m_proc;
    TestCa m_ca;
    std::filesystem::path m_dir;
    int m_port = 0;
};

}  // namespace QvnTest
