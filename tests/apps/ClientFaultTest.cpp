// What `qvn-client play` and the demo script do when something fails, run by run, against the
// rows of docs/faults.md: the back end down at each step that asks it, the game server and the
// chat server down, a full data folder, a file-size limit, an interrupt. Each failing run exits
// with the row's status and prints its line without --verbose, at once rather than after the
// step's time-out.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "apps/FaultTable.hpp"
#include "apps/PlayServices.hpp"
#include "apps/ToolRun.hpp"
#include "support/TestSupport.hpp"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

class ClientFault : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string missing = QvnAppsTest::PlayServices::Missing(); !missing.empty())
            GTEST_SKIP() << missing;
    }
    void TearDown() override { unsetenv("QVN_TRANSPORT_SETTINGS"); }

    // The play command line against `services` with a step time-out of `timeout` seconds,
    // `replace` changing options ("--game-server" -> "127.0.0.1:1").
    std::vector<std::string> Args(const QvnAppsTest::PlayServices& services, const fs::path& data,
                                  const std::vector<std::pair<std::string, std::string>>& replace = {}) {
        setenv("QVN_TRANSPORT_SETTINGS", (dir.Path() / "client-transport.json").c_str(), 1);
        auto args = services.PlayArguments(dir.Path(), data);
        args.erase(args.begin());
        for (const auto& [option, value] : replace)
            *(std::find(args.begin(), args.end(), option) + 1) = value;
        return args;
    }

    // Runs it; the run's result and how long it took.
    QvnAppsTest::ToolResult Play(const std::vector<std::string>& args, double* seconds = nullptr,
                                 const std::string& wrapper = "") {
        std::vector<std::string> argv = args;
        std::string tool = QVN_CLIENT_TOOL;
        if (!wrapper.empty()) {
            // prlimit --fsize=N -- qvn-client ...
            argv.insert(argv.begin(), {wrapper.substr(wrapper.find(' ') + 1), "--", QVN_CLIENT_TOOL});
            tool = wrapper.substr(0, wrapper.find(' '));
        }
        const auto started = Clock::now();
        auto run = QvnAppsTest::RunTool(tool, argv, dir.Path(), std::chrono::seconds(120));
        if (seconds) *seconds = std::chrono::duration<double>(Clock::now() - started).count();
        return run;
    }

    QvnTest::TempDir dir{"client-fault"};
};

// The back end down (its connection reset) at each step that asks it, then the game server
// and the chat server: each fails its own step, names the request or the address, and does
// not wait out the step's 20 s. (The push token's registration is the SDK's own business
// after the step: the session passes and the next start registers it.)
TEST_F(ClientFault, EachServiceDownFailsItsStepAtOnceNamingTheCause) {
    QvnAppsTest::PlayServices services;
    ASSERT_NO_FATAL_FAILURE(services.Start(dir.Path()));
    struct Case {
        const char* fault;
        const char* route;  // the back end's routes reset; "" for none
    };
    const Case cases[] = {
        {"back end down at the boot", "/zel/name/batchlocate"},
        {"back end down at sign-in", "/zel/auth2/*"},
        {"back end down at mail", "/zel/mailserver/*"},
        {"back end down at purchase", "/zel/pay2/order/honour/*"},
        {"back end down at push token", "/zel/message/*"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        ASSERT_EQ(services.backend.Admin("DELETE", "/admin/knobs").status, 200);
        ASSERT_GT(services.backend.AddKnob({{"path", c.route}, {"always", true}, {"reset", true}}), 0);
        double seconds = 0;
        const auto run = Play(
            Args(services, dir.Path() / ("data" + std::to_string(++n)), {{"--timeout", "20"}}), &seconds);
        QvnAppsTest::ExpectRow(c.fault, run.status, run.out, run.err);
        EXPECT_LT(seconds, 18) << "the step waited out its time-out";
    }
    ASSERT_EQ(services.backend.Admin("DELETE", "/admin/knobs").status, 200);

    // Nothing listens at the game server's address.
    double seconds = 0;
    auto run = Play(
        Args(services, dir.Path() / "data-gs",
             {{"--timeout", "20"}, {"--game-server", "127.0.0.1:" + std::to_string(QvnTest::FreeTcpPort())}}),
        &seconds);
    QvnAppsTest::ExpectRow("game server down", run.status, run.out, run.err);
    EXPECT_LT(seconds, 18) << "the step waited out its time-out";

    // Chat over XMPP (the switch refused) at a prosody that is gone.
    ASSERT_GT(services.backend.AddKnob({{"path", "/zel/name/sdkswitch"}, {"always", true}, {"status", 503}}),
              0);
    services.prosody.Stop();
    run = Play(Args(services, dir.Path() / "data-chat", {{"--timeout", "20"}}), &seconds);
    QvnAppsTest::ExpectRow("chat server down", run.status, run.out, run.err);
    EXPECT_LT(seconds, 18) << "the step waited out its time-out";
}

// The data folder a small file system, filled once the mail step is done: the purchase (the
// next step that writes) fails at once naming the full disk. On free space the next start on
// the same folder plays the whole session and its purchase is verified.
TEST_F(ClientFault, AFullDiskFailsTheFirstStepThatCannotKeepItsStateAndALaterRunCompletesThePurchase) {
    const fs::path data = dir.Path() / "data";
    fs::create_directories(data);
    if (::mount("tmpfs", data.c_str(), "tmpfs", 0, "size=16m,mode=0700") != 0)
        GTEST_SKIP() << "cannot mount a small file system for the data folder: " << std::strerror(errno);
    struct Unmount {
        fs::path path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{data};
    QvnAppsTest::PlayServices services;
    ASSERT_NO_FATAL_FAILURE(services.Start(dir.Path()));
    // The store's answers come late enough for the disk to fill between the steps.
    ASSERT_GT(services.backend.AddKnob({{"path", "/zel/pay2/*"}, {"count", 1}, {"delay_ms", 1500}}), 0);

    QvnTest::ChildProcess client;
    ASSERT_TRUE(client.Start(
        [&] {
            auto argv = Args(services, data, {{"--timeout", "20"}});
            argv.insert(argv.begin(), QVN_CLIENT_TOOL);
            return argv;
        }(),
        dir.Path() / "full.out", dir.Path() / "full.err"));
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (QvnTest::ReadFile(dir.Path() / "full.out").find("[11/16] mail: synchronised") ==
           std::string::npos) {
        ASSERT_TRUE(client.Running())
            << QvnTest::ReadFile(dir.Path() / "full.out") << QvnTest::ReadFile(dir.Path() / "full.err");
        ASSERT_LT(Clock::now(), deadline);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    {
        std::ofstream filler(data / "filler", std::ios::binary);
        const std::string block(1 << 16, 'x');
        while (filler.write(block.data(), block.size())) {
        }
    }
    const int status = client.Wait(std::chrono::seconds(60));
    QvnAppsTest::ExpectRow("full disk", status, QvnTest::ReadFile(dir.Path() / "full.out"),
                           QvnTest::ReadFile(dir.Path() / "full.err"));
    const auto orders = [&] {
        return services.backend.Admin("GET", "/admin/pay/orders").Json().value("orders", Json::array());
    };
    const Json before = orders();

    fs::remove(data / "filler");
    const auto again = Play(Args(services, data));
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    // The next start's purchase is verified; the full disk's start left no purchase half done
    // (an order it got stays "created": the store never sold it).
    const auto honoured = [](const Json& list) {
        return std::count_if(list.begin(), list.end(),
                             [](const Json& order) { return order.value("status", "") == "honoured"; });
    };
    const Json after = orders();
    EXPECT_EQ(honoured(after), honoured(before) + 1) << after.dump();
    for (const auto& order : after)
        EXPECT_TRUE(order.value("status", "") == "honoured" || order.value("status", "") == "created")
            << order.dump();
}

// A file-size limit (RLIMIT_FSIZE) below the content's size: the write fails (no SIGXFSZ) and
// the boot names the OS's error.
TEST_F(ClientFault, AFileSizeLimitFailsTheStepThatWritesNamingTheOsError) {
    const std::string prlimit = QvnTest::FindProgram("prlimit");
    if (prlimit.empty()) GTEST_SKIP() << "no prlimit";
    QvnAppsTest::PlayServices services;
    ASSERT_NO_FATAL_FAILURE(services.Start(dir.Path()));
    const auto run =
        Play(Args(services, dir.Path() / "data", {{"--timeout", "20"}}), nullptr, prlimit + " --fsize=65536");
    QvnAppsTest::ExpectRow("file-size limit", run.status, run.out, run.err);
}

// The demo script interrupted (Ctrl-C to its process group; SIGTERM to the script) at its
// certificate set-up, while its services start and mid-session: no process of the run, no
// folder, and its line on the terminal.
TEST_F(ClientFault, AnInterruptAtAnyPointLeavesNothingBehind) {
    const fs::path bin = fs::path(QVN_CLIENT_TOOL).parent_path().parent_path();
    struct Case {
        const char* point;
        int signal;
        bool group;
        // When to send it: a line of the output, or a file of the run's folder.
        std::string line, file;
    };
    const Case cases[] = {
        {"certificate set-up", SIGINT, true, "", "ca"},
        {"services starting", SIGINT, true, "", "nginx/nginx.conf"},
        {"mid-session", SIGINT, true, "[3/16]", ""},
        {"mid-session", SIGTERM, false, "[3/16]", ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.point) + (c.signal == SIGINT ? " SIGINT" : " SIGTERM"));
        const fs::path tmp = dir.Path() / ("tmp" + std::to_string(++n));
        fs::create_directories(tmp);
        const fs::path out = dir.Path() / ("demo" + std::to_string(n) + ".out");
        const fs::path err = dir.Path() / ("demo" + std::to_string(n) + ".err");
        setenv("TMPDIR", tmp.c_str(), 1);
        QvnTest::ChildProcess demo;
        ASSERT_TRUE(demo.Start(
            {"/bin/bash", (QvnTest::SourceDir() / "scripts/play-demo").string(), "--bin", bin.string()}, out,
            err, QvnTest::SourceDir()));
        unsetenv("TMPDIR");
        const auto reached = [&] {
            if (!c.line.empty()) return QvnTest::ReadFile(out).find(c.line) != std::string::npos;
            std::error_code ec;
            for (const auto& run : fs::directory_iterator(tmp, ec))
                if (fs::exists(run.path() / c.file)) return true;
            return false;
        };
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (!reached()) {
            ASSERT_TRUE(demo.Running()) << QvnTest::ReadFile(out) << QvnTest::ReadFile(err);
            ASSERT_LT(Clock::now(), deadline) << "never reached";
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (c.group) {
            ASSERT_EQ(::kill(-demo.Pid(), c.signal), 0);
        } else {
            ASSERT_TRUE(demo.Signal(c.signal));
        }
        const int status = demo.Wait(std::chrono::seconds(30));
        QvnAppsTest::ExpectRow(c.signal == SIGINT ? "Ctrl-C" : "SIGTERM", status, QvnTest::ReadFile(out),
                               QvnTest::ReadFile(err));
        // The set-up points were hit before the services all ran.
        if (c.line.empty()) {
            EXPECT_EQ(QvnTest::ReadFile(out).find("services:"), std::string::npos);
        }
        // Nothing of the run is left: its folder, a process naming it (the output's copier ends
        // a moment after the client it copies from).
        EXPECT_TRUE(fs::is_empty(tmp)) << "the demo left its folder behind";
        const auto left = [&] {
            std::string found;
            for (const auto& proc : fs::directory_iterator("/proc")) {
                const std::string cmdline = QvnTest::ReadFile(proc.path() / "cmdline");
                if (cmdline.find(tmp.string()) != std::string::npos)
                    found += proc.path().string() + " " + cmdline + "\n";
            }
            return found;
        };
        const auto settle = Clock::now() + std::chrono::seconds(3);
        while (!left().empty() && Clock::now() < settle)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(left(), "") << "still running";
    }
}

// Every row of the table is one that a test above runs.
TEST(FaultTable, HoldsTheRowsTheTestsRun) {
    std::vector<std::string> names;
    for (const auto& [name, row] : QvnAppsTest::FaultTable()) names.push_back(name);
    const std::vector<std::string> run = {"Ctrl-C",
                                          "SIGTERM",
                                          "back end down at mail",
                                          "back end down at purchase",
                                          "back end down at push token",
                                          "back end down at sign-in",
                                          "back end down at the boot",
                                          "chat server down",
                                          "file-size limit",
                                          "full disk",
                                          "game server down",
                                          "no --ca",
                                          "wrong CA",
                                          "wrong host name"};
    EXPECT_EQ(names, run);
}

}  // namespace
