#pragma once
// A plain-HTTP loopback peer for the file-service clients: it takes one request at a time,
// reads the body at the pace it is told (or stops reading it), and answers a fixed body.
// Its small receive buffer makes the sender's progress follow the reading.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

namespace ZelTest {

class AnswerPeer {
public:
    struct Pace {
        size_t chunkBytes = 1 << 16;  // read per step
        int pauseMs = 0;              // between steps
        bool stall = false;           // read the head, then nothing more and never answer
    };

    AnswerPeer() = default;
    AnswerPeer(const AnswerPeer&) = delete;
    AnswerPeer& operator=(const AnswerPeer&) = delete;
    ~AnswerPeer() {
        m_stop = true;
        if (m_listen >= 0) ::shutdown(m_listen, SHUT_RDWR);
        if (m_thread.joinable()) m_thread.join();
        if (m_listen >= 0) ::close(m_listen);
    }

    // False when no loopback port can be had.
    bool Start(std::string answer) { return Start(std::move(answer), Pace()); }
    bool Start(std::string answer, Pace pace) {
        m_answer = std::move(answer);
        m_pace = pace;
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        if (m_listen < 0) return false;
        const int small = 8192;
        ::setsockopt(m_listen, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(m_listen, 8) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
            return false;
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { Serve(); });
        return true;
    }
    int Port() const { return m_port; }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    // A name-service answer whose one service `name` is this peer, under `path`.
    nlohmann::json NameAnswer(const std::string& name, const std::string& path) const {
        nlohmann::json endpoint = nlohmann::json::object();
        for (const char* suffix : {"", "2", "3"}) {
            endpoint[std::string("host") + suffix] = "127.0.0.1";
            endpoint[std::string("https_port") + suffix] = std::to_string(m_port);
            endpoint[std::string("port") + suffix] = std::to_string(m_port);
            endpoint[std::string("path") + suffix] = path;
            endpoint[std::string("schema") + suffix] = "http";
        }
        return {{"servers", {{name, endpoint}}}};
    }
    // Requests whose whole body was read, and the body length of the last one.
    int Served() const { return m_served; }
    size_t LastBodyBytes() const { return m_lastBody; }
    std::string LastHead() const {
        std::lock_guard lock(m_mutex);
        return m_lastHead;
    }

private:
    // Waits up to 100 ms for the socket to be readable; false when stopping.
    bool Wait(int fd) {
        pollfd p{fd, POLLIN, 0};
        while (!m_stop)
            if (::poll(&p, 1, 100) > 0) return true;
        return false;
    }
    void Serve() {
        while (!m_stop) {
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0) return;
            Handle(fd);
            ::close(fd);
        }
    }
    void Handle(int fd) {
        std::string head;
        char buffer[65536];
        while (head.find("\r\n\r\n") == std::string::npos) {
            if (!Wait(fd)) return;
            const ssize_t n = ::recv(fd, buffer, 1, 0);
            if (n <= 0) return;
            head.append(buffer, size_t(n));
        }
        {
            std::lock_guard lock(m_mutex);
            m_lastHead = head;
        }
        std::string lower = head;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        size_t length = 0;
        if (const size_t at = lower.find("\r\ncontent-length:"); at != std::string::npos)
            length = std::stoull(lower.substr(at + 17));
        if (lower.find("\r\nexpect: 100-continue") != std::string::npos) {
            const std::string go = "HTTP/1.1 100 Continue\r\n\r\n";
            ::send(fd, go.data(), go.size(), MSG_NOSIGNAL);
        }
        if (m_pace.stall) {
            while (Wait(fd) && !m_stop) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return;
        }
        size_t read = 0;
        while (read < length) {
            if (!Wait(fd)) return;
            const ssize_t n =
                ::recv(fd, buffer, std::min({sizeof buffer, m_pace.chunkBytes, length - read}), 0);
            if (n <= 0) return;
            read += size_t(n);
            if (m_pace.pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(m_pace.pauseMs));
        }
        m_lastBody = read;
        ++m_served;
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                   std::to_string(m_answer.size()) + "\r\nConnection: close\r\n\r\n" +
                                   m_answer;
        ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    }

    std::string m_answer;
    Pace m_pace;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_served{0};
    std::atomic<size_t> m_lastBody{0};
    mutable std::mutex m_mutex;
    std::string m_lastHead;
    std::thread m_thread;
};

}  // namespace ZelTest
