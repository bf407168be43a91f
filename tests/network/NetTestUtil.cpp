#include "NetTestUtil.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>

#include "engine/Text/Hex.hpp"
#include "support/TestSupport.hpp"

extern char** environ;

namespace NetTest {

RunResult RunProgram(const std::vector<std::string>& argv, const std::string& input, int timeoutMs) {
    RunResult r;
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) return r;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (rc != 0) {
        close(in[1]);
        close(out[0]);
        close(err[0]);
        return r;
    }
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    size_t written = 0;
    if (input.empty()) {
        close(in[1]);
        in[1] = -1;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool outOpen = true, errOpen = true;
    while (outOpen || errOpen) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p[3];
        int n = 0;
        if (outOpen) p[n++] = {out[0], POLLIN, 0};
        if (errOpen) p[n++] = {err[0], POLLIN, 0};
        if (in[1] >= 0) p[n++] = {in[1], POLLOUT, 0};
        poll(p, n, static_cast<int>(left.count()));
        for (int i = 0; i < n; ++i) {
            if (!p[i].revents) continue;
            if (p[i].fd == in[1]) {
                ssize_t w = write(in[1], input.data() + written, input.size() - written);
                if (w > 0) written += static_cast<size_t>(w);
                if (w < 0 || written == input.size()) {
                    close(in[1]);
                    in[1] = -1;
                }
                continue;
            }
            char buf[65536];
            ssize_t got = read(p[i].fd, buf, sizeof buf);
            std::string& dst = p[i].fd == out[0] ? r.out : r.err;
            if (got > 0)
                dst.append(buf, static_cast<size_t>(got));
            else
                (p[i].fd == out[0] ? outOpen : errOpen) = false;
        }
    }
    if (in[1] >= 0) close(in[1]);
    close(out[0]);
    close(err[0]);
    int status = 0;
    if (outOpen || errOpen) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return r;
    }
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string Hex(const uint8_t* data, size_t len) { return Engine::Hex::Encode(data, len); }
std::string Hex(const std::vector<uint8_t>& bytes) { return Hex(bytes.data(), bytes.size()); }

std::vector<uint8_t> Unhex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        if (isspace(static_cast<unsigned char>(hex[i]))) {
            --i;
            continue;
        }
        out.push_back(static_cast<uint8_t>(Engine::Hex::Value(hex[i]) * 16 + Engine::Hex::Value(hex[i + 1])));
    }
    return out;
}

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
}

std::filesystem::path PeerScript() { return QvnTest::SourceDir() / "tests/peers/transport_peer.py"; }
bool HavePython() { return !QvnTest::PythonPath().empty(); }
bool HaveOpenssl() { return !QvnTest::FindProgram("openssl").empty(); }

bool MakeTestKey(const std::filesystem::path& dir, TestKey& key, int bits) {
    key.pem = dir / "key.pem";
    key.pubPem = dir / "pub.pem";
    if (RunProgram({"openssl", "genrsa", "-out", key.pem.string(), std::to_string(bits)}).status != 0)
        return false;
    if (RunProgram({"openssl", "rsa", "-in", key.pem.string(), "-pubout", "-out", key.pubPem.string()})
            .status != 0)
        return false;
    auto pair =
        RunProgram({QvnTest::PythonPath(), PeerScript().string(), "xmlkey", "--key", key.pem.string()});
    auto pub = RunProgram(
        {QvnTest::PythonPath(), PeerScript().string(), "xmlkey", "--key", key.pem.string(), "--public"});
    if (pair.status != 0 || pub.status != 0) return false;
    key.xmlPair = pair.out;
    key.xmlPublic = pub.out;
    while (!key.xmlPair.empty() && isspace(static_cast<unsigned char>(key.xmlPair.back())))
        key.xmlPair.pop_back();
    while (!key.xmlPublic.empty() && isspace(static_cast<unsigned char>(key.xmlPublic.back())))
        key.xmlPublic.pop_back();
    return true;
}

}  // namespace NetTest
