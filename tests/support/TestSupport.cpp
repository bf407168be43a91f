/*
 * Gives tests their own temporary folders, child processes with timeouts, port probes and small
 * file helpers. Signal, Wait and Stop all go through Running, the one place that collects a
 * child's exit status. When a signal ended the child, Running also removes the temporary folders
 * that carry its pid. The names TempDir makes and the pattern RemoveTempDirsOf looks for must
 * therefore change together.
 */
#include "support/TestSupport.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace QvnTest {

TempDir::TempDir(const std::string& tag) {
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (int i = 0; i < 100; ++i) {
        auto p = base / (tag + "-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
        std::error_code ec;
        // True only for a folder made by this call, so a name already in use leads to a new number
        // instead of a shared folder.
        if (std::filesystem::create_directory(p, ec)) {
            m_path = p;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    // The hook gets the path while the folder still exists.
    if (BeforeRemove) BeforeRemove(m_path);
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

ChildProcess::~ChildProcess() { Stop(); }

// True means only that the fork worked: a program that cannot be executed shows up later as exit
// code 127, an unusable `workDir` as 126. Stop an earlier child first, since its pid is
// overwritten here.
bool ChildProcess::Start(const std::vector<std::string>& argv, const std::filesystem::path& stdoutFile,
                         const std::filesystem::path& stderrFile, const std::filesystem::path& workDir) {
    if (argv.empty()) return false;
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t parent = getpid();
    int pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // A peer must not outlive a test that crashed before its fixture could stop it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The death signal covers only a parent that dies after prctl; this catches one that died
        // between fork and prctl.
        if (getppid() != parent) _exit(125);
        // A group of its own lets Stop reach the child's children, such as nginx's workers,
        // without signalling the test itself.
        setpgid(0, 0);
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);
        if (!stdoutFile.empty()) {
            int fd = open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) dup2(fd, 1);
        }
        if (!stderrFile.empty()) {
            int fd = open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) dup2(fd, 2);
        }
        if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(126);
        execvp(args[0], args.data());
        _exit(127);
    }
    m_pid = pid;
    m_reaped = false;
    return true;
}

namespace {

// The temporary folders a killed process made (TempDir names them "<tag>-<pid>-<number>"):
// its destructors never ran, and nothing else would remove them.
void RemoveTempDirsOf(pid_t pid) {
    const std::string mark = "-" + std::to_string(pid) + "-";
    std::error_code ec;
    const auto base = std::filesystem::temp_directory_path(ec);
    if (ec) return;
    for (std::filesystem::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // For pid 4321, cdn-4321-987 has the mark at 3 and only digits from 9 on, so it matches;
        // cdn-4321-98x does not.
        const size_t at = name.rfind(mark);
        if (at == std::string::npos || at == 0 || at + mark.size() == name.size()) continue;
        if (name.find_first_not_of("0123456789", at + mark.size()) != std::string::npos) continue;
        std::error_code ignored;
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            std::filesystem::remove_all(it->path(), ignored);
    }
}

}  // namespace

bool ChildProcess::Running() {
    if (m_pid <= 0 || m_reaped) return false;
    int st = 0;
    int r = waitpid(m_pid, &st, WNOHANG);
    if (r == m_pid) {
        // Remembered because the system may reuse a pid once it is collected. Exit code 3 is kept
        // as 3, death by signal 9 as -9.
        m_reaped = true;
        m_status = WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st);
        if (WIFSIGNALED(st)) RemoveTempDirsOf(m_pid);
        return false;
    }
    return true;
}

bool ChildProcess::Signal(int sig) {
    if (!Running()) return false;
    return kill(m_pid, sig) == 0;
}

// INT_MIN means a timeout or no child, and cannot be mistaken for an exit code or a negated signal
// number. A timeout leaves the child running.
int ChildProcess::Wait(std::chrono::milliseconds timeout) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (Running()) {
        if (std::chrono::steady_clock::now() >= until) return INT_MIN;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return m_pid > 0 ? m_status : INT_MIN;
}

void ChildProcess::Stop() {
    if (m_pid <= 0) return;
    if (Running()) {
        // The group does not exist until the child has reached setpgid; before that only the
        // second call finds it.
        kill(-m_pid, SIGTERM);
        kill(m_pid, SIGTERM);
        if (Wait(std::chrono::seconds(5)) == INT_MIN) {
            kill(-m_pid, SIGKILL);
            kill(m_pid, SIGKILL);
            Wait(std::chrono::seconds(5));
        }
    }
    // Wait gives INT_MIN from here on, so read the exit status before Stop.
    m_pid = -1;
}

int WaitForReadyPort(const std::filesystem::path& outFile, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const std::string out = ReadFile(outFile);
        const size_t at = out.find("READY ");
        // The line break shows that the number is complete; without it 80 could be read while 8080
        // is being written.
        if (at != std::string::npos && out.find('\n', at) != std::string::npos)
            return std::atoi(out.c_str() + at + 6);
        if (std::chrono::steady_clock::now() >= until) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Port 0 lets the kernel choose. The socket is closed before the return, so another program can
// still take the port and callers should be ready to try again. Gives -1 when the bind fails.
int FreeTcpPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

// Success shows that something accepts connections on the port, not that it is the process just
// launched.
bool WaitForTcp(int port, std::chrono::milliseconds timeout) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        close(fd);
        if (ok) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::string FindProgram(const std::string& name) {
    std::vector<std::string> dirs;
    if (const char* path = std::getenv("PATH")) {
        std::stringstream ss(path);
        std::string d;
        while (std::getline(ss, d, ':')) dirs.push_back(d);
    }
    // Searched after PATH, which for ordinary users often lacks the sbin folders.
    for (const char* d : {"/usr/sbin", "/usr/bin", "/sbin", "/bin", "/usr/local/bin"}) dirs.emplace_back(d);
    for (auto& d : dirs) {
        auto p = std::filesystem::path(d) / name;
        if (access(p.c_str(), X_OK) == 0) return p.string();
    }
    return {};
}

std::string PythonPath() { return QVN_PYTHON; }
std::filesystem::path SourceDir() { return QVN_SOURCE_DIR; }

// A missing file reads as empty, so callers can poll a log that does not exist yet.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The stream closes on return, so a process started next can read the text. The folder must exist,
// and a failed write is not reported.
void WriteFile(const std::filesystem::path& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

}  // namespace QvnTest
