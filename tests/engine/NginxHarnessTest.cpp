/*
 * Exercises the nginx and certificate helpers against the real programs, and skips a test when its
 * program is not installed. The first test serves a temporary directory, fetches from it through a
 * bare socket client and then reads the access log. The others check that a broken configuration
 * is reported quickly with nginx's own message, and that the generated server certificate verifies
 * against its CA.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "support/Nginx.hpp"

using namespace QvnTest;

namespace {
std::string HttpGet(int port, const std::string& path) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    // A failed connection gives an empty string, so a caller sees it as a response without the
    // status it looks for.
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return {};
    }
    // HTTP/1.0 without keep-alive makes the server close the connection after its response. That
    // close ends the read loop below, so no Content-Length has to be parsed.
    std::string req = "GET " + path + " HTTP/1.0\r\nHost: localhost\r\n\r\n";
    (void)!write(fd, req.data(), req.size());
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(fd);
    return out;
}
}  // namespace

// The harness itself: later suites lean on it for every download test.
TEST(NginxHarness, ServesFilesAndLogsRequests) {
    if (NginxServer::Binary().empty()) GTEST_SKIP() << "nginx not installed";
    TempDir dir("nginx");
    std::filesystem::create_directories(dir / "www");
    WriteFile(dir / "www/hello.txt", "hello");
    NginxServer nginx;
    std::string err;
    NginxConfig cfg;
    cfg.root = dir / "www";
    cfg.locations = "    location /missing { return 404; }\n";
    ASSERT_TRUE(nginx.Start(cfg, dir / "nginx", &err)) << err;
    std::string resp = HttpGet(nginx.Port(), "/hello.txt");
    EXPECT_NE(resp.find("200 OK"), std::string::npos);
    EXPECT_EQ(resp.substr(resp.size() - 5), "hello");
    EXPECT_NE(HttpGet(nginx.Port(), "/missing").find("404"), std::string::npos);
    nginx.Stop();
    auto log = nginx.ReadAccessLog();
    // After the request line come the status, 200, and the body bytes sent, 5 for "hello".
    EXPECT_NE(log.find("GET /hello.txt HTTP/1.0\" 200 5"), std::string::npos) << log;
}

TEST(NginxHarness, ARefusedConfigurationFailsAtOnceWithNginxsWords) {
    if (NginxServer::Binary().empty()) GTEST_SKIP() << "nginx not installed";
    TempDir dir("nginx");
    NginxServer nginx;
    std::string err;
    NginxConfig cfg;
    cfg.root = dir.Path();
    cfg.locations = "    location / { no_such_directive on; }\n";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(nginx.Start(cfg, dir / "nginx", &err));
    // The bound tells a prompt refusal from a start that goes on waiting for a server that has
    // already quit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_NE(err.find("no_such_directive"), std::string::npos) << err;
}

TEST(NginxHarness, TestCaMakesVerifiableCertificates) {
    if (FindProgram("openssl").empty()) GTEST_SKIP() << "openssl not installed";
    TempDir dir("ca");
    TestCa ca;
    std::string err;
    ASSERT_TRUE(ca.Create(dir.Path(), &err)) << err;
    ChildProcess verify;
    ASSERT_TRUE(verify.Start(
        {FindProgram("openssl"), "verify", "-CAfile", ca.caCert.string(), ca.serverCert.string()}));
    // openssl verify exits with 0 when the chain checks out against the given CA file.
    EXPECT_EQ(verify.Wait(std::chrono::seconds(10)), 0);
}
