#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/Browser/LoopbackListener.hpp"
#include "engine/Loop.hpp"

using Engine::Browser::ListenerContext;
using Engine::Browser::ListenerException;
using Engine::Browser::LoopbackListener;

namespace {

// A plain TCP client on 127.0.0.1; -1 when the connection was refused.
int Connect(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        ::close(fd);
        return -1;
    }
    timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    return fd;
}

// Sends the text and reads until the server closes.
std::string Exchange(int port, const std::string& text) {
    int fd = Connect(port);
    if (fd < 0) return "refused";
    ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[4096];
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof(buffer), 0)) > 0) answer.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    return answer;
}

std::string Get(const std::string& target, const std::string& body = {}) {
    std::string method = body.empty() ? "GET" : "POST";
    return method + " " + target +
           " HTTP/1.1\r\nHost: localhost\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body;
}

}  // namespace

TEST(LoopbackListener, QueuesRequestsInArrivalOrderAndAnswersEachOnce) {
    LoopbackListener listener;
    listener.Start(0);
    ASSERT_GT(listener.Port(), 0);
    const int port = listener.Port();

    // Two requests arrive while nobody asks; each answer closes its connection.
    std::vector<std::thread> clients;
    std::vector<std::string> answers(2);
    clients.emplace_back([&] { answers[0] = Exchange(port, Get("/first?a=1")); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    clients.emplace_back([&] { answers[1] = Exchange(port, Get("/second", "x=%41")); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    std::mutex mutex;
    std::condition_variable cv;
    std::vector<Engine::Browser::ListenerRequest> seen;
    std::function<void(std::shared_ptr<ListenerContext>)> serve =
        [&](std::shared_ptr<ListenerContext> context) {
            context->Response().contentType = "text/plain";
            context->Response().body = "for " + context->Request().path;
            context->Response().headers.emplace_back("X-Seen", "1");
            context->Close();
            context->Close();  // a second close sends nothing more
            std::lock_guard lock(mutex);
            seen.push_back(context->Request());
            if (seen.size() < 2) listener.GetContext(serve);
            cv.notify_all();
        };
    listener.GetContext(serve);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return seen.size() == 2; }));
    }
    for (auto& t : clients) t.join();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].path, "/first");
    EXPECT_EQ(seen[0].query, "a=1");
    EXPECT_EQ(seen[0].url, "http://localhost:" + std::to_string(port) + "/first?a=1");
    EXPECT_FALSE(seen[0].hasBody);
    EXPECT_EQ(seen[1].method, "POST");
    EXPECT_EQ(seen[1].body, "x=%41");
    EXPECT_EQ(seen[1].Header("content-length"), "5");
    EXPECT_EQ(answers[0].rfind("HTTP/1.1 200", 0), 0u) << answers[0];
    EXPECT_NE(answers[0].find("Connection: close"), std::string::npos);
    EXPECT_NE(answers[0].find("X-Seen: 1"), std::string::npos);
    EXPECT_EQ(answers[1].substr(answers[1].size() - 11), "for /second");
}

TEST(LoopbackListener, StopEndsOpenConnectionsAndRefusesNewOnes) {
    LoopbackListener listener;
    listener.Start(0);
    const int port = listener.Port();

    // One client says nothing; one request is handed out and never answered; one waits queued.
    int silent = Connect(port);
    ASSERT_GE(silent, 0);
    std::shared_ptr<ListenerContext> held;
    std::mutex mutex;
    std::condition_variable cv;
    listener.GetContext([&](std::shared_ptr<ListenerContext> context) {
        std::lock_guard lock(mutex);
        held = std::move(context);
        cv.notify_all();
    });
    std::thread heldClient([&] { Exchange(port, Get("/held")); });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return held != nullptr; }));
    }
    std::thread queuedClient([&] { Exchange(port, Get("/queued")); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    auto started = std::chrono::steady_clock::now();
    listener.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_FALSE(listener.IsListening());
    heldClient.join();
    queuedClient.join();
    held->Close();  // after Stop: nothing to send, no fault
    held.reset();
    char c;
    EXPECT_LE(::recv(silent, &c, 1, 0), 0) << "the silent connection was closed";
    ::close(silent);
    EXPECT_EQ(Exchange(port, Get("/late")), "refused");

    // The port binds again at once; a port another listener holds does not.
    LoopbackListener again;
    again.Start(port);
    LoopbackListener other;
    EXPECT_THROW(other.Start(port), ListenerException);
    EXPECT_THROW(again.Start(0), std::logic_error);
}

TEST(LoopbackListener, RequestsBeyondTheCapsNeverReachACaller) {
    LoopbackListener listener;
    listener.Start(0);
    bool called = false;
    listener.GetContext([&](std::shared_ptr<ListenerContext>) { called = true; });
    std::string huge = "GET / HTTP/1.1\r\nHost: localhost\r\nX-Big: " + std::string(20000, 'a') + "\r\n\r\n";
    Exchange(listener.Port(), huge);
    Exchange(listener.Port(), "NOT HTTP AT ALL\r\n\r\n");
    Exchange(listener.Port(), "POST / HTTP/1.1\r\nHost: l\r\nContent-Length: 2000000\r\n\r\nabc");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    listener.Stop();
    EXPECT_FALSE(called);
}

TEST(LoopbackListener, GetContextAsyncResumesOnTheLoopAndCancels) {
    Engine::Loop loop;
    LoopbackListener listener;
    listener.Start(0);
    Engine::CancellationTokenSource source;
    auto waiting = listener.GetContextAsync(source.Token());
    source.Cancel();
    ASSERT_TRUE(loop.RunUntil([&] { return waiting.IsCompleted(); }, 5));
    EXPECT_TRUE(waiting.IsCanceled());

    auto task = listener.GetContextAsync();
    std::string answer;
    std::thread client([&] { answer = Exchange(listener.Port(), Get("/x")); });
    ASSERT_TRUE(loop.RunUntil([&] { return task.IsCompleted(); }, 10));
    auto context = task.Result();
    EXPECT_TRUE(Engine::Loop::IsMainThread());
    EXPECT_EQ(context->Request().path, "/x");
    context->Response().status = 404;
    context->Close();
    client.join();
    EXPECT_EQ(answer.rfind("HTTP/1.1 404", 0), 0u) << answer;
}
