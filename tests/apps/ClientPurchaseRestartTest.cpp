// A purchase whose client dies between the store's report and the back end's verification:
// the built qvn-client plays a session (its production start-up only) while the back end holds
// the verification unanswered, is killed, and plays again on the same data folder. The next
// start verifies the purchase the store reported to the killed process. Afterwards no file of
// the data folder and no line the client printed holds a sign-in token, the purchase token,
// the receipt or its signature in the clear, and the log file holds what the killed start had
// logged.
#include <gtest/gtest.h>
#include <signal.h>
#include <strings.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>
#include <vector>

#include "apps/PlayServices.hpp"
#include "apps/ToolRun.hpp"
#include "apps/backend/BackendFixture.hpp"
#include "engine/Text/Base64.hpp"
#include "support/Nginx.hpp"
#include "support/Prosody.hpp"
#include "support/TestSupport.hpp"

#ifndef QVN_DEMO_GAME_MODULE
#define QVN_DEMO_GAME_MODULE ""
#endif

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using QvnAppsTest::Field;
using QvnAppsTest::FilesHolding;
using QvnAppsTest::Payload;

// What an honour request carried: the SDK order, the store's receipt and signature, the pay
// token. Two routes: the payload form ("order_id" or the Google channel's "client_order_id"
// inside) and the one without pay token ("iap_data=<receipt>&signature=<hex>").
struct Honour {
    std::string order, receipt, signature, payToken;
};
Honour HonourOf(const Json& entry) {
    Honour h;
    h.order = Field(entry, "order_id");
    if (!h.order.empty()) {
        const std::string info = Field(entry, "iap_info");
        const size_t cut = info.rfind("&signature=");
        if (info.starts_with("iap_data=") && cut != std::string::npos) {
            h.receipt = info.substr(9, cut - 9);
            h.signature = info.substr(cut + 11);
        }
        return h;
    }
    auto payload = Payload(entry);
    h.order = payload.count("order_id") ? payload["order_id"] : payload["client_order_id"];
    h.receipt = payload["iap_data"];
    h.signature = payload["signature"];
    h.payToken = Field(entry, "pay_token");
    return h;
}

// The honour requests the back end received, either route.
Json HonourRequests(const QvnTest::BackendProcess& backend) {
    Json out = Json::array();
    for (const auto& entry : backend.RequestLog())
        if (entry.value("path", "").find("/order/honour/ext") != std::string::npos) out.push_back(entry);
    return out;
}

// The messages of the info ("[Log] ") lines the client printed (first line of each).
std::vector<std::string> InfoLines(const std::string& printed) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < printed.size()) {
        size_t end = printed.find('\n', start);
        if (end == std::string::npos) break;  // a line cut by the kill
        if (printed.compare(start, 6, "[Log] ") == 0)
            lines.push_back(printed.substr(start + 6, end - start - 6));
        start = end + 1;
    }
    return lines;
}

class ClientPurchaseRestart : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool :
             {QVN_CLIENT_TOOL, QVN_CONTENT_TOOL, QVN_GAMESERVER_TOOL, QVN_DEMO_GAME_MODULE})
            if (std::string(tool).empty()) GTEST_SKIP() << "a tool of the session is not built";
        if (QvnTest::BackendProcess::Binary().empty()) GTEST_SKIP() << "qvn-backend not built";
        if (QvnTest::NginxServer::Binary().empty() || QvnTest::ProsodyServer::Binary().empty())
            GTEST_SKIP() << "nginx or prosody is not installed";
        if (QvnTest::PythonPath().empty()) GTEST_SKIP() << "no python for the game server's key pair";
        services.Start(dir.Path());
    }

    // Starts `qvn-client play --verbose` on the session's data folder; its output goes to
    // <stem>.out / <stem>.err.
    bool StartClient(QvnTest::ChildProcess& client, const std::string& stem) {
        const fs::path d = dir.Path();
        setenv("QVN_TRANSPORT_SETTINGS", (d / "client-transport.json").c_str(), 1);
        const bool started =
            client.Start(services.PlayArguments(d, Data(), true), d / (stem + ".out"), d / (stem + ".err"));
        unsetenv("QVN_TRANSPORT_SETTINGS");
        return started;
    }

    // Every info line printed from the first one the log file holds (lines before the start-up
    // opened the file are not in it) is in the data folder's log file.
    void ExpectInfoLinesInTheLogFile(const std::string& printed) const {
        std::string file;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(Data(), ec); it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (ec) break;
            const std::string name = it->path().filename().string();
            if (it->is_regular_file() && name.starts_with("log-") && name.ends_with(".txt"))
                file += QvnTest::ReadFile(it->path());
        }
        ASSERT_FALSE(file.empty()) << "the client wrote no log file under " << Data();
        const auto lines = InfoLines(printed);
        const auto inFile = [&file](const std::string& line) {
            return file.find("]" + line + "\n") != std::string::npos;
        };
        size_t first = 0;
        while (first < lines.size() && !inFile(lines[first])) ++first;
        ASSERT_LT(first, lines.size()) << "no printed info line is in the log file";
        size_t missing = 0;
        for (size_t i = first; i < lines.size(); ++i)
            if (!inFile(lines[i]) && ++missing <= 5) ADD_FAILURE() << "not in the log file: " << lines[i];
        EXPECT_EQ(missing, 0u) << "of " << lines.size() - first << " info lines";
    }

    fs::path Data() const { return dir.Path() / "data"; }
    std::string Output(const std::string& stem) const {
        return QvnTest::ReadFile(dir.Path() / (stem + ".out")) +
               QvnTest::ReadFile(dir.Path() / (stem + ".err"));
    }

    QvnTest::TempDir dir{"client-purchase-restart"};
    QvnAppsTest::PlayServices services;
    const std::string& storeKey = services.storeKey;
    int& gamePort = services.gamePort;
    QvnTest::BackendProcess& backend = services.backend;
};

TEST_F(ClientPurchaseRestart, AKillBeforeVerificationIsVerifiedAtTheNextStartAndNoSecretIsInTheClear) {
    // ---- first start: the store reports the purchase, the verification is never answered ----
    ASSERT_GT(backend.AddKnob({{"path", "/zel/pay2/order/honour/*"}, {"always", true}, {"hang", true}}), 0);
    QvnTest::ChildProcess first;
    ASSERT_TRUE(StartClient(first, "first"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    while (HonourRequests(backend).empty()) {
        ASSERT_TRUE(first.Running()) << Output("first");
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the verification never went out\n"
                                                              << Output("first");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Frames go on while the verification is held: what the client had logged by now is in
    // its log file at the kill, though only errors are written at once.
    const std::string loggedBeforeKill = QvnTest::ReadFile(dir.Path() / "first.err");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(first.Signal(SIGKILL));
    EXPECT_EQ(first.Wait(std::chrono::seconds(20)), -SIGKILL);
    ExpectInfoLinesInTheLogFile(loggedBeforeKill);
    const Json held = HonourRequests(backend);
    ASSERT_FALSE(held.empty());
    const std::string orderId = HonourOf(held.front()).order;
    ASSERT_FALSE(orderId.empty()) << held.front().dump();
    const auto statusOf = [this](const std::string& id) {
        const Json orders = backend.Admin("GET", "/admin/pay/orders").Json();
        for (const auto& order : orders.value("orders", Json::array()))
            if (order.value("order_id", "") == id) return order.value("status", "");
        return std::string("(no such order)");
    };
    EXPECT_NE(statusOf(orderId), "honoured") << "the back end honoured a verification it held";
    ASSERT_EQ(backend.Admin("DELETE", "/admin/knobs").status, 200);

    // ---- next start, same data folder: the cached purchase is verified, then a new one ----
    QvnTest::ChildProcess second;
    ASSERT_TRUE(StartClient(second, "second"));
    ASSERT_EQ(second.Wait(std::chrono::seconds(300)), 0) << Output("second");
    EXPECT_NE(Output("second").find("session complete"), std::string::npos) << Output("second");
    EXPECT_EQ(statusOf(orderId), "honoured") << "the killed start's purchase was not verified";
    const Json honours = HonourRequests(backend);
    std::set<std::string> honoured;
    for (const auto& entry : honours)
        if (entry.value("fault", "").empty()) honoured.insert(HonourOf(entry).order);
    EXPECT_TRUE(honoured.count(orderId)) << honours.dump();
    EXPECT_GE(honoured.size(), 2u) << "the second start's own purchase: " << honours.dump();

    // ---- no secret of either start in the clear, in the data folder or the client's output ----
    std::map<std::string, std::string> secrets;  // value -> what it is
    const auto keep = [&secrets](const std::string& value, const std::string& what) {
        if (value.size() >= 8) secrets.emplace(value, what);
    };
    for (const auto& entry : backend.RequestLog()) {
        for (const auto& pair : entry.value("headers", Json::array()))
            if (pair.is_array() && pair.size() == 2 &&
                strcasecmp(pair[0].get<std::string>().c_str(), "authorization") == 0) {
                std::string value = pair[1].get<std::string>();
                if (strncasecmp(value.c_str(), "Bearer ", 7) == 0) value = value.substr(7);
                keep(value, "the sign-in token of " + entry.value("path", ""));
            }
    }
    size_t purchases = 0;
    for (const auto& entry : honours) {
        const Honour h = HonourOf(entry);
        keep(h.payToken, "the pay token");
        keep(h.signature, "the purchase's signature");
        keep(h.receipt, "the receipt");
        const Json receipt = Json::parse(h.receipt, nullptr, false);
        if (receipt.is_object() && receipt.contains("purchaseToken")) {
            keep(receipt.value("purchaseToken", ""), "the purchase token");
            ++purchases;
        }
    }
    ASSERT_GE(purchases, 2u) << "no purchase token to look for: " << honours.dump();
    size_t bearers = 0;
    for (const auto& [value, what] : secrets) bearers += what.rfind("the sign-in token", 0) == 0;
    ASSERT_GT(bearers, 0u) << "no sign-in token to look for";
    const std::string printed = Output("first") + Output("second");
    for (const auto& [value, what] : secrets) {
        for (const auto& file : FilesHolding(Data(), value))
            ADD_FAILURE() << what << " is in the clear in " << file;
        EXPECT_EQ(printed.find(value), std::string::npos) << what << " is in the client's output";
    }
}

}  // namespace
