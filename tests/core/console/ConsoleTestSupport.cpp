/*
 * Backs the log console tests with a shared key, a polling wait, a recording client and a look at
 * this process's listening sockets. The transport calls the client's handler methods, which change
 * its state under m_lock and then notify m_cv; the test thread waits on the same condition.
 * Connect has to come first, since it creates the transport client that Close uses. The socket
 * list is made by matching the inodes of the process's own descriptors against the kernel's TCP
 * tables.
 */
#include "ConsoleTestSupport.hpp"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "network/Crypto/RsaPem.hpp"

namespace ConsoleTest {

const KeyPair& TestKey() {
    // Made on first use, and the language guarantees one initialisation even with several threads.
    // The braces follow the field order: ToXML(false) becomes pairXml, which the server gets, and
    // ToXML(true) pubXml, which peers connect with.
    static const KeyPair key = [] {
        Qvn::Crypto::RSA rsa(1024);
        return KeyPair{rsa.ToXML(false), rsa.ToXML(true)};
    }();
    return key;
}

bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the clock, so one that holds already succeeds even with a
    // zero timeout, and one that comes true during the last sleep still counts.
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::shared_ptr<ConsolePeer> ConsolePeer::Connect(const std::string& ip, int port,
                                                  const std::string& pubXml) {
    auto peer = std::make_shared<ConsolePeer>();
    peer->m_client = Net::Tcp::Client::TCPClient::Create(peer);
    peer->m_client->Connect(ip, port, pubXml, 10);
    // Declared after peer, so on a failed connect the lock is released before the peer and its
    // mutex are destroyed. A result that arrives before the wait starts is not lost, because the
    // wait tests the flags first.
    std::unique_lock lock(peer->m_lock);
    if (!peer->m_cv.wait_for(lock, std::chrono::seconds(15),
                             [&] { return peer->m_connected || peer->m_failed; }) ||
        !peer->m_connected)
        return nullptr;
    return peer;
}

ConsolePeer::~ConsolePeer() {
    if (m_client) m_client->Close();
}

void ConsolePeer::HandleInitialize(std::shared_ptr<Net::Common::IConnection> conn) {
    std::lock_guard lock(m_lock);
    m_conn = std::move(conn);
}

void ConsolePeer::HandleConnected(bool v) {
    {
        std::lock_guard lock(m_lock);
        (v ? m_connected : m_failed) = true;
    }
    m_cv.notify_all();
}

void ConsolePeer::Handle(Net::Common::PooledStreamPtr msg) {
    std::string text(reinterpret_cast<const char*>(msg->GetBuffer()), msg->Length());
    // The text has been copied by now; once released, the buffer may be filled with another
    // message.
    Net::Common::MemoryStreamPool::Release(msg);
    {
        std::lock_guard lock(m_lock);
        m_lines.push_back(std::move(text));
    }
    m_cv.notify_all();
}

void ConsolePeer::HandleClose() {
    {
        std::lock_guard lock(m_lock);
        m_closed = true;
        // A close before the connection was made counts as a failure and ends the wait in Connect
        // early. After a successful connect it leaves m_failed false.
        m_failed = !m_connected;
        m_conn.reset();
    }
    m_cv.notify_all();
}

std::vector<std::string> ConsolePeer::Lines() const {
    std::lock_guard lock(m_lock);
    return m_lines;
}

std::vector<std::string> ConsolePeer::LinesWith(const std::string& fragment) const {
    std::vector<std::string> out;
    for (auto& l : Lines())
        if (l.find(fragment) != std::string::npos) out.push_back(l);
    return out;
}

bool ConsolePeer::WaitForLinesWith(const std::string& fragment, size_t n, std::chrono::milliseconds timeout) {
    // Counts all lines recorded so far, including those from before this call, so a line that came
    // early is not missed.
    std::unique_lock lock(m_lock);
    return m_cv.wait_for(lock, timeout, [&] {
        return static_cast<size_t>(std::count_if(m_lines.begin(), m_lines.end(), [&](const std::string& l) {
                   return l.find(fragment) != std::string::npos;
               })) >= n;
    });
}

bool ConsolePeer::WaitClosed(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_lock);
    return m_cv.wait_for(lock, timeout, [&] { return m_closed; });
}

void ConsolePeer::Send(const std::string& text) {
    std::shared_ptr<Net::Common::IConnection> conn;
    {
        std::lock_guard lock(m_lock);
        conn = m_conn;
    }
    // Sent without holding m_lock: a failing send can report the close on this same thread, and
    // HandleClose takes the lock, which is not recursive.
    if (conn) conn->Send(reinterpret_cast<const uint8_t*>(text.data()), 0, static_cast<int>(text.size()));
}

void ConsolePeer::Close() { m_client->Close(); }

namespace {

std::set<std::string> OwnSocketInodes() {
    std::set<std::string> inodes;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return inodes;
    while (dirent* e = readdir(dir)) {
        char target[256];
        const std::string path = std::string("/proc/self/fd/") + e->d_name;
        ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
        // Skips entries that are not links, such as "." and "..". readlink adds no terminator, so
        // the string below is built from the returned length.
        if (n <= 0) continue;
        std::string t(target, static_cast<size_t>(n));
        // For "socket:[4711]", 13 characters long, the prefix takes 8 and substr(8, 4) gives
        // "4711".
        if (t.rfind("socket:[", 0) == 0) inodes.insert(t.substr(8, t.size() - 9));
    }
    closedir(dir);
    return inodes;
}

// "0100007F:1F90" (IPv4, little-endian words) to "127.0.0.1:8080"; IPv6 kept as hex.
std::string DecodeAddress(const std::string& field, bool v6) {
    auto colon = field.find(':');
    const std::string addr = field.substr(0, colon);
    const int port = std::stoi(field.substr(colon + 1), nullptr, 16);
    if (v6) return "[" + addr + "]:" + std::to_string(port);
    const unsigned long a = std::stoul(addr, nullptr, 16);
    char text[32];
    // For 0100007F the lowest byte is 7F = 127, so reading from the low end gives 127.0.0.1. The
    // port needs no swapping: 1F90 is 8080.
    std::snprintf(text, sizeof text, "%lu.%lu.%lu.%lu:%d", a & 0xFF, (a >> 8) & 0xFF, (a >> 16) & 0xFF,
                  (a >> 24) & 0xFF, port);
    return text;
}

}  // namespace

std::vector<std::string> ListeningSockets() {
    const auto inodes = OwnSocketInodes();
    std::vector<std::string> out;
    for (const auto& [file, v6] : {std::pair{"/proc/net/tcp", false}, std::pair{"/proc/net/tcp6", true}}) {
        std::ifstream in(file);
        std::string line;
        std::getline(in, line);  // header
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string sl, local, remote, state, queues, timer, retr, uid, timeout, inode;
            fields >> sl >> local >> remote >> state >> queues >> timer >> retr >> uid >> timeout >> inode;
            // State 0A is a listening socket. The tables also list sockets of other processes, so
            // the inode must be one of ours.
            if (state == "0A" && inodes.count(inode)) out.push_back(DecodeAddress(local, v6));
        }
    }
    // The kernel's table is read in pieces while other sockets change, so an entry can be
    // listed twice.
    std::sort(out.begin(), out.end());
    // unique drops only neighbouring duplicates, so it relies on the sort. Two own sockets on the
    // same address also become one entry.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace ConsoleTest
