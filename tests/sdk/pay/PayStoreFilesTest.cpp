// The stores the payment and login layers keep on the device: purchase secrets and account
// tokens sealed in their place (nothing kept without a key store), files private to the app,
// the temporary copies of a crash removed at the next open, and every acknowledged record
// still there after a process is killed at random moments.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "engine/Application.hpp"
#include "engine/File/AtomicFile.hpp"
#include "engine/ProtectedStorage.hpp"
#include "engine/Text/Base64.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/login/SdkUserTable.hpp"
#include "sdk/pay/CompletePaymentList.hpp"
#include "sdk/pay/PayStoreFiles.hpp"
#include "sdk/pay/SDKPayV3.hpp"
#include "sdk/pay/Stores/SDKPayGplayProxy.hpp"
#include "tests/sdk/SdkTestSupport.hpp"

namespace {

namespace fs = std::filesystem;
using Zel::CompletePaymentList;
using Zel::CompletePaymentRecord;
using Zel::SDKPayV3;

std::string Base64(const std::string& text) {
    return Engine::Base64::Encode({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

// The opened records of a completed-payment cache file, as a new process reads them.
std::vector<CompletePaymentRecord> CachedRecords(const std::string& path) {
    const std::string bytes = QvnTest::ReadFile(path);
    auto list = Qvn::DataFormatter::FromBytes<CompletePaymentList>(
        std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    if (!list) return {};
    for (auto& record : list->Items) Zel::PayStoreFiles::OpenSecrets(record);
    return list->Items;
}

bool Private(const fs::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 && (st.st_mode & 0777) == 0600;
}

std::vector<fs::path> Temporaries(const fs::path& folder) {
    std::vector<fs::path> temps;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (Engine::IsAtomicTempName(entry.path().filename().string())) temps.push_back(entry.path());
    return temps;
}

Zel::BuyItemInfo Order(const std::string& token) {
    Zel::BuyItemInfo info;
    info.ProductID = "gem.a";
    info.PayToken = token;
    return info;
}

// The four stores by name: write one record, and read a record back as a new process would.
struct Store {
    const char* name;
    std::function<void(const std::string& id, const std::string& secret)> write;
    std::function<std::string(const std::string& id)> secretOf;  // "?" when the record is missing
    std::function<std::string()> path;
};

std::string RecordSecret(const std::vector<CompletePaymentRecord>& records, const std::string& id) {
    for (const auto& r : records)
        if (r.contains("order_id") && r.at("order_id") == id)
            return r.contains("purchase_token") ? r.at("purchase_token") : std::string();
    return "?";
}

std::vector<Store> Stores() {
    return {
        {"order list",
         [](const std::string& id, const std::string& secret) {
             const auto info = Order(secret);
             SDKPayV3::AddOrder(id, &info);
         },
         [](const std::string& id) {
             auto entry = SDKPayV3::GetOrderInfoFromList(id);
             return entry ? Qvn::TMiniJSON::SafeGetString(&*entry, "PayToken") : std::string("?");
         },
         [] { return Zel::Utils::GlobalUtil::sPayOrderListPath(); }},
        {"completed payments",
         [](const std::string& id, const std::string& secret) {
             SDKPayV3::SaveCompletePayment(
                 Zel::Utils::GlobalUtil::sChannelCompletePaymentPath(),
                 {{"order_id", id}, {"product_id", "gem.a"}, {"purchase_token", secret}});
         },
         [](const std::string& id) {
             // The store's own open (deleting an order it does not hold changes nothing).
             Zel::ObjectMap none;
             none.InsertOrAssign("order_id", Zel::Object(std::string("no-such-order")));
             SDKPayV3::DeleteCompletePayment(Zel::Utils::GlobalUtil::sChannelCompletePaymentPath(), none);
             return RecordSecret(CachedRecords(Zel::Utils::GlobalUtil::sChannelCompletePaymentPath()), id);
         },
         [] { return Zel::Utils::GlobalUtil::sChannelCompletePaymentPath(); }},
        {"play purchases",
         [](const std::string& id, const std::string& secret) {
             Zel::SDKPayGplayProxy::BootstrapInit();
             Zel::SDKPayGplayProxy::Instance()->SaveCompletePayment(
                 {{"order_id", id}, {"product_id", "gem.a"}, {"purchase_token", secret}});
         },
         [](const std::string& id) {
             Zel::SDKPayGplayProxy::BootstrapInit();
             const auto records = Zel::SDKPayGplayProxy::Instance()->DeserializeObject();
             return records ? RecordSecret(*records, id) : std::string("?");
         },
         [] { return Zel::SDKPayGplayProxy::sGplayCompletePaymentPath(); }},
        {"user table",
         [](const std::string& id, const std::string& secret) {
             Zel::SDKAuthChannelUserInfo info;
             info.LoginType = 3;
             info.UserId = id;
             info.LoginTimeStamp = 1;
             info.Token = secret;
             Zel::SdkUserTable::Ins().UpdateInfo(&info);
         },
         [](const std::string& id) {
             auto rows = Zel::SdkUserTable::Ins().GetInfo();
             if (rows)
                 for (const auto& row : *rows)
                     if (row.UserId == id) return row.Token.value_or("");
             return std::string("?");
         },
         [] { return Zel::SdkUserTable::Ins().Path(); }},
    };
}

// This test binary, which the kill tests start again as the child.
std::string SelfExe() {
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    return n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
}

// In a child: the parent's data folder (named by the environment) becomes this process's.
bool UseParentsData() {
    const std::string data = std::getenv("ZEL_PAY_STORE_CHILD");
    Engine::ApplicationSettings app;
    app.persistentDataPath = data;
    app.temporaryCachePath = data + "/../temp";
    return !Engine::Application::Apply(app).has_value();
}

// A new process's view: nothing cached in memory.
void NewProcess() {
    Zel::SdkUserTable::ResetForTests();
    SDKPayV3::ResetForTests();
}

struct PayStoreFiles : testing::Test {
    void SetUp() override {
        fs::create_directories(scope.Data());
        NewProcess();
    }
    void TearDown() override {
        NewProcess();
        Zel::SDKPayGplayProxy::ResetForTests();
    }
    ZelTest::SdkScope scope;
};

TEST_F(PayStoreFiles, SecretsSealedInPlaceFilesPrivateLeftoversSwept) {
    for (const Store& store : Stores()) {
        SCOPED_TRACE(store.name);
        const std::string secret = std::string("secret-of-") + store.name[0] + "-4711";
        store.write("id-1", secret);
        const std::string text = QvnTest::ReadFile(store.path());
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.find(secret), std::string::npos) << "no secret in the clear";
        EXPECT_EQ(text.find(Base64(secret)), std::string::npos) << "nor its plain Base64";
        EXPECT_TRUE(text.find("id-1") != std::string::npos || text.find(Base64("id-1")) != std::string::npos)
            << "the rest of the record as it was";
        EXPECT_TRUE(Private(store.path()));
        NewProcess();
        EXPECT_EQ(store.secretOf("id-1"), secret) << "a new process opens it";

        // A crash's leftover copy is gone at the next process's first open.
        const fs::path leftover = fs::path(store.path()).parent_path() /
                                  ("." + fs::path(store.path()).filename().string() + ".tmp.Zx81Qa");
        QvnTest::WriteFile(leftover, "leftover " + secret);
        NewProcess();
        EXPECT_EQ(store.secretOf("id-1"), secret);
        EXPECT_FALSE(fs::exists(leftover));
    }
    for (const auto& entry : fs::directory_iterator(scope.Data()))
        if (entry.is_regular_file()) {
            EXPECT_TRUE(Private(entry.path())) << entry.path();
        }
}

TEST_F(PayStoreFiles, NothingSecretIsKeptWithoutAKeyStore) {
    Engine::ProtectedStorage::SetHostKey("");
    fs::remove(Engine::ProtectedStorage::KeyPath());
    fs::remove(Engine::ProtectedStorage::FilePath());
    fs::create_directories(Engine::ProtectedStorage::KeyPath());  // no key can be made
    for (const Store& store : Stores()) {
        SCOPED_TRACE(store.name);
        const std::string secret = std::string("keyless-") + store.name[0] + "-0815";
        store.write("id-2", secret);
        const std::string text = QvnTest::ReadFile(store.path());
        EXPECT_EQ(text.find(secret), std::string::npos);
        EXPECT_EQ(text.find(Base64(secret)), std::string::npos);
        NewProcess();
        EXPECT_EQ(store.secretOf("id-2"), "") << "the record without its secret";
    }
    fs::remove_all(Engine::ProtectedStorage::KeyPath());
}

// Each store written by a child process that is killed at a random moment, 30 times: every
// record the child had acknowledged is there afterwards with its secret, and the next open
// leaves no temporary file.
TEST_F(PayStoreFiles, EveryAcknowledgedRecordSurvives30Kills) {
    const std::string exe = SelfExe();
    ASSERT_FALSE(exe.empty());
    std::mt19937 random(4711);
    const auto stores = Stores();
    for (size_t s = 0; s < stores.size(); ++s) {
        const Store& store = stores[s];
        SCOPED_TRACE(store.name);
        std::set<std::string> acknowledged;
        for (int kill = 0; kill < 30; ++kill) {
            ::setenv("ZEL_PAY_STORE_CHILD", Engine::Application::PersistentDataPath().c_str(), 1);
            ::setenv("ZEL_PAY_STORE_INDEX", std::to_string(s).c_str(), 1);
            ::setenv("ZEL_PAY_STORE_ROUND", std::to_string(kill).c_str(), 1);
            QvnTest::ChildProcess child;
            const fs::path out =
                scope.Root() / ("child-" + std::to_string(s) + "-" + std::to_string(kill) + ".out");
            const bool started = child.Start({exe, "--gtest_filter=PayStoreChild.DISABLED_WriteUntilKilled",
                                              "--gtest_also_run_disabled_tests"},
                                             out, scope.Root() / "child.err");
            ::unsetenv("ZEL_PAY_STORE_CHILD");
            ASSERT_TRUE(started);
            // Let it get going (the first record), then kill it at a random moment.
            for (int wait = 0; wait < 400 && QvnTest::ReadFile(out).find("ack ") == std::string::npos; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::this_thread::sleep_for(
                std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 60)(random)));
            child.Signal(SIGKILL);
            ASSERT_EQ(child.Wait(std::chrono::seconds(30)), -SIGKILL)
                << QvnTest::ReadFile(scope.Root() / "child.err");
            std::istringstream lines(QvnTest::ReadFile(out));
            for (std::string line; std::getline(lines, line);)
                if (line.rfind("ack ", 0) == 0) acknowledged.insert(line.substr(4));
        }
        ASSERT_FALSE(acknowledged.empty());
        NewProcess();
        for (const std::string& id : acknowledged) EXPECT_EQ(store.secretOf(id), "s-" + id) << id;
        EXPECT_TRUE(Temporaries(fs::path(store.path()).parent_path()).empty()) << "swept at the open";
        EXPECT_EQ(QvnTest::ReadFile(store.path()).find("s-" + *acknowledged.begin()), std::string::npos);
    }
}

// A process killed between the store's report (the purchase cached, as a channel does at once)
// and its verification: the next start sends the cached purchase, secrets opened, to
// verification.
TEST_F(PayStoreFiles, AKillBeforeVerificationLeavesThePurchaseToVerifyAtTheNextStart) {
    const std::string exe = SelfExe();
    ASSERT_FALSE(exe.empty());
    ::setenv("ZEL_PAY_STORE_CHILD", Engine::Application::PersistentDataPath().c_str(), 1);
    QvnTest::ChildProcess child;
    const fs::path out = scope.Root() / "reported.out";
    const bool started = child.Start(
        {exe, "--gtest_filter=PayStoreChild.DISABLED_ReportAndWait", "--gtest_also_run_disabled_tests"}, out,
        scope.Root() / "reported.err");
    ::unsetenv("ZEL_PAY_STORE_CHILD");
    ASSERT_TRUE(started);
    for (int wait = 0; wait < 2000 && QvnTest::ReadFile(out).find("reported") == std::string::npos; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    child.Signal(SIGKILL);
    ASSERT_EQ(child.Wait(std::chrono::seconds(30)), -SIGKILL);
    ASSERT_NE(QvnTest::ReadFile(out).find("reported"), std::string::npos);
    EXPECT_EQ(QvnTest::ReadFile(Zel::Utils::GlobalUtil::sHmsCompletePaymentPath()).find("hms-data-77"),
              std::string::npos)
        << "the purchase data is kept sealed";

    NewProcess();
    std::vector<std::string> verified;
    SDKPayV3::SetVerifyHandlerForTests(
        [&](const std::string& data, const std::string&, Zel::OnZelFinish<std::string>,
            const std::map<std::string, std::string>&) { verified.push_back(data); });
    SDKPayV3::QueryCacheCompletePaymentAndVerifyOrder(Zel::Utils::GlobalUtil::sHmsCompletePaymentPath(),
                                                      "huaweihms");
    SDKPayV3::SetVerifyHandlerForTests(nullptr);
    ASSERT_EQ(verified.size(), 1u);
    EXPECT_EQ(
        verified[0],
        R"({"iap_data":"hms-data-77","signature":"hms-sig-77","order_id":"o-77","product_id":"gem.a"})");
}

// The process the kill test above starts: a store's report cached, then killed before the
// verification.
TEST(PayStoreChild, DISABLED_ReportAndWait) {
    if (!std::getenv("ZEL_PAY_STORE_CHILD")) GTEST_SKIP() << "run by the kill test only";
    ASSERT_TRUE(UseParentsData());
    SDKPayV3::SaveCompletePayment(Zel::Utils::GlobalUtil::sHmsCompletePaymentPath(),
                                  {{"iap_data", "hms-data-77"},
                                   {"signature", "hms-sig-77"},
                                   {"order_id", "o-77"},
                                   {"product_id", "gem.a"}});
    const std::string line = "reported\n";
    if (::write(STDOUT_FILENO, line.data(), line.size()) < 0) return;
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

// The process the kill test starts: records of its store, each acknowledged on stdout once
// its save returned, until it is killed.
TEST(PayStoreChild, DISABLED_WriteUntilKilled) {
    if (!std::getenv("ZEL_PAY_STORE_CHILD")) GTEST_SKIP() << "run by the kill test only";
    ASSERT_TRUE(UseParentsData());
    const Store store = Stores().at(std::stoul(std::getenv("ZEL_PAY_STORE_INDEX")));
    const std::string round = std::getenv("ZEL_PAY_STORE_ROUND");
    for (int i = 0; i < 40; ++i) {
        const std::string id = "r" + round + "-" + std::to_string(i);
        store.write(id, "s-" + id);
        const std::string line = "ack " + id + "\n";
        if (::write(STDOUT_FILENO, line.data(), line.size()) < 0) break;
    }
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

}  // namespace
