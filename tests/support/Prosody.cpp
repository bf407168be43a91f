/*
 * Writes the Lua configuration of a private prosody, registers its users and runs it on a loopback
 * port. Start writes the configuration before it registers anyone, because prosodyctl reads the
 * same file. The accounts lie in a data folder that does not depend on the port, so a failed
 * launch is tried again on another port without registering twice. Start and Restart share Launch,
 * which judges success by prosody's own log.
 */
#include "support/Prosody.hpp"

#include <unistd.h>

#include <sstream>
#include <thread>

namespace QvnTest {
namespace {

// Quotes and backslashes get a backslash in front, so a\b is written as "a\\b". Line breaks pass
// unchanged, so `text` has to be a single line.
std::string LuaString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

std::string ProsodyServer::Binary() {
    const std::string bin = FindProgram("prosody");
    return bin.empty() || FindProgram("prosodyctl").empty() ? std::string() : bin;
}

// Reads m_dir, m_port and m_config, so they must be set before, and it has to run again after a
// port change. The empty port lists keep prosody's other services from binding default ports,
// which would clash between servers running at once.
bool ProsodyServer::WriteConfig() {
    const auto d = [&](const char* rel) { return LuaString((m_dir / rel).string()); };
    std::ostringstream c;
    c << "-- throw-away chat server of one test\n"
      // Tests run as root in CI; without this prosody refuses to start (and does not exit).
      << "run_as_root = true\n"
      << "pidfile = " << d("prosody.pid") << "\n"
      << "data_path = " << d("data")
      << "\n"
      // The chat back end's modules (the demo's too), then the tests' own.
      << "plugin_paths = { " << LuaString((SourceDir() / "apps/prosody").string()) << "; "
      << LuaString((SourceDir() / "tests/peers/prosody").string()) << " }\n"
      << "log = { { levels = { min = \"debug\" }, to = \"file\", filename = " << d("prosody.log") << " } }\n"
      << "interfaces = { \"127.0.0.1\" }\nlocal_interfaces = { \"127.0.0.1\" }\n"
      << "c2s_ports = { " << m_port << " }\n"
      << "c2s_direct_tls_ports = {}\ns2s_ports = {}\ns2s_direct_tls_ports = {}\n"
      << "http_ports = {}\nhttps_ports = {}\n"
      << "modules_enabled = { \"roster\"; \"saslauth\"; \"tls\"; \"disco\"; \"ping\"; \"posix\";";
    for (const auto& m : m_config.modules) c << " " << LuaString(m) << ";";
    // In prosody a setting belongs to the VirtualHost or Component line above it, so the global
    // ones come first and hostLines and mucLines each stand in their own section.
    c << " }\n"
      << "modules_disabled = { \"s2s\" }\n"
      << "c2s_require_encryption = true\nallow_unencrypted_plain_auth = false\n"
      << "authentication = \"internal_hashed\"\nstorage = \"internal\"\n"
      << "ssl = { key = " << d("certs/server.key") << "; certificate = " << d("certs/server.crt") << "; }\n"
      << "VirtualHost " << LuaString(m_config.domain) << "\n"
      << m_config.hostLines << "\n"
      << "Component " << LuaString(MucDomain()) << " \"muc\"\n"
      << "    restrict_room_creation = false\n"
      // A new room is usable at once: the client enters rooms without configuring them.
      << "    muc_room_locking = false\n"
      << "    muc_room_default_persistent = true\n"
      << m_config.mucLines << "\n";
    WriteFile(ConfigFile(), c.str());
    return true;
}

bool ProsodyServer::Register(const std::string& user, const std::string& password, std::string* error) {
    ChildProcess ctl;
    if (!ctl.Start({FindProgram("prosodyctl"), "--config", ConfigFile().string(), "register", user,
                    m_config.domain, password},
                   m_dir / "prosodyctl.out", m_dir / "prosodyctl.err")) {
        if (error) *error = "cannot start prosodyctl";
        return false;
    }
    // A timeout gives INT_MIN and so counts as a failed registration as well.
    if (ctl.Wait(std::chrono::seconds(30)) != 0) {
        if (error) *error = "prosodyctl register failed: " + ReadFile(m_dir / "prosodyctl.err");
        return false;
    }
    return true;
}

bool ProsodyServer::Start(const ProsodyConfig& config, const std::filesystem::path& dir, std::string* error) {
    if (Binary().empty()) {
        if (error) *error = "prosody not installed";
        return false;
    }
    m_config = config;
    m_dir = std::filesystem::absolute(dir);
    std::filesystem::create_directories(m_dir / "data");
    // Create also writes a localhost certificate as server.crt. The second call replaces it and
    // its key with a pair for the chat names, for example zelchat and muc.zelchat, which the
    // configuration then uses.
    if (!m_ca.Create(m_dir / "certs", error) ||
        !m_ca.AddServerCert(m_dir / "certs", "server", m_config.domain,
                            "DNS:" + m_config.domain + ",DNS:" + MucDomain(), error))
        return false;
    m_port = FreeTcpPort();
    WriteConfig();
    for (const auto& [user, password] : m_config.users)
        if (!Register(user, password, error)) return false;
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (Launch(error)) return true;
        // Most likely another program took the port between the choice and the bind.
        m_port = FreeTcpPort();
        WriteConfig();
    }
    return false;
}

// Leaves the configuration as it is, which keeps port and data. Unlike Start it makes a single
// attempt, so it fails if the port was taken meanwhile.
bool ProsodyServer::Restart(std::string* error) {
    Stop();
    return Launch(error);
}

bool ProsodyServer::Launch(std::string* error) {
    // The readiness test searches the whole log, so a listener line from an earlier run would pass
    // for this one.
    std::filesystem::remove(LogFile());
    if (!m_proc.Start({Binary(), "--config", ConfigFile().string(), "-F"}, m_dir / "stdout.log",
                      m_dir / "stderr.log")) {
        if (error) *error = "cannot start prosody";
        return false;
    }
    // prosody keeps running when it cannot bind its port (another program then answers a
    // probe): ready means its own log names the listener.
    const std::string listening = "on [127.0.0.1]:" + std::to_string(m_port);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < until) {
        const std::string log = ReadLog();
        if (log.find("Failed to open server port") != std::string::npos) break;
        if (log.find("Activated service 'c2s' " + listening) != std::string::npos &&
            WaitForTcp(m_port, std::chrono::seconds(5)))
            return true;
        // An ended process logs nothing more, so there is no point in waiting out the 15 seconds.
        if (!m_proc.Running()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (error) *error = "prosody did not start: " + ReadFile(m_dir / "stderr.log") + ReadLog();
    m_proc.Stop();
    return false;
}

void ProsodyServer::Stop() { m_proc.Stop(); }

}  // namespace QvnTest
