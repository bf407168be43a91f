#pragma once
// Helpers shared by every test suite: private temporary folders, child processes for
// real peers (nginx, prosody, python), and loopback ports.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace QvnTest {

// A fresh folder under the system temporary folder, removed with its contents.
class TempDir {
public:
    explicit TempDir(const std::string& tag = "qvn");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path operator/(const std::string& rel) const { return m_path / rel; }
    // Called with the folder just before it is removed (a test's checks of what was left).
    static inline std::function<void(const std::filesystem::path&)> BeforeRemove;

private:
    std::filesystem::path m_path;
};

// A child process started with argv (no shell). Killed (SIGTERM, then SIGKILL) and
// reaped on destruction. stdout and stderr go to files when given.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Start(const std::vector<std::string>& argv, const std::filesystem::path& stdoutFile = {},
               const std::filesystem::path& stderrFile = {}, const std::filesystem::path& workDir = {});
    int Pid() const { return m_pid; }
    bool Running();
    // Sends a signal; returns false when not running.
    bool Signal(int sig);
    // Waits for exit up to the timeout; returns the exit status (or -signal), or
    // nullopt-like INT_MIN on timeout.
    int Wait(std::chrono::milliseconds timeout);
    void Stop();

private:
    int m_pid = -1;
    int m_status = 0;
    bool m_reaped = false;
};

// A TCP port on 127.0.0.1 that was free a moment ago.
int FreeTcpPort();
// Polls until something accepts on 127.0.0.1:port or the timeout passes.
bool WaitForTcp(int port, std::chrono::milliseconds timeout);
// The port a peer started with "--port 0" bound, from the line "READY <port>" it writes to
// its output file; 0 when none came within the timeout. (A port chosen beforehand can be
// taken by another test's server before the peer binds it.)
int WaitForReadyPort(const std::filesystem::path& outFile, std::chrono::milliseconds timeout);
// Full path of a program on PATH or in the usual system folders, or "".
std::string FindProgram(const std::string& name);
// The interpreter that has the Debian python packages the peers import.
std::string PythonPath();
std::filesystem::path SourceDir();
std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& data);

}  // namespace QvnTest
