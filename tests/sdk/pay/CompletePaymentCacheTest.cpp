#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "engine/Log.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/pay/CompletePaymentList.hpp"
#include "sdk/pay/SDKPayV3.hpp"
#include "tests/sdk/SdkTestSupport.hpp"

namespace {

using Zel::CompletePaymentList;
using Zel::CompletePaymentRecord;
using Zel::SDKPayV3;

CompletePaymentRecord Record(const std::string& orderId, const std::string& token = "tok") {
    return CompletePaymentRecord{
        {"order_id", orderId}, {"product_id", "sku." + orderId}, {"purchase_token", token}};
}

std::vector<std::string> CachedIds(const std::string& path) {
    const std::string bytes = QvnTest::ReadFile(path);
    auto list = Qvn::DataFormatter::FromBytes<CompletePaymentList>(
        std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    std::vector<std::string> ids;
    if (list) {
        for (const auto& r : list->Items) ids.push_back(r.at("order_id"));
    }
    return ids;
}

class PayCompletePaymentCache : public ::testing::Test {
protected:
    void SetUp() override { Zel::Utils::LogUtil::SetInternalLogEnable(true); }
    void TearDown() override { SDKPayV3::SetVerifyHandlerForTests(nullptr); }

    ZelTest::SdkScope scope;
    Engine::LogCapture console;
    std::string path = Zel::Utils::GlobalUtil::sHmsCompletePaymentPath();
};

TEST_F(PayCompletePaymentCache, SaveKeepsOneRecordPerOrderInOrder) {
    EXPECT_TRUE(SDKPayV3::SaveCompletePayment(path, Record("o1")));
    EXPECT_TRUE(SDKPayV3::SaveCompletePayment(path, Record("o2")));
    EXPECT_TRUE(SDKPayV3::SaveCompletePayment(path, Record("o1", "other token")));
    EXPECT_TRUE(console.Contains("=>SaveCompletePayment...path: " + path));
    EXPECT_EQ(CachedIds(path), (std::vector<std::string>{"o1", "o2"}));

    // The runtime's own list and dictionary types name the graph.
    const std::string bytes = QvnTest::ReadFile(path);
    EXPECT_NE(
        bytes.find(
            "System.Collections.Generic.List`1[[System.Collections.Generic.Dictionary`2[[System.String, "
            "mscorlib"),
        std::string::npos);

    EXPECT_THROW(SDKPayV3::SaveCompletePayment(path, CompletePaymentRecord{{"product_id", "x"}}),
                 std::out_of_range);
}

TEST_F(PayCompletePaymentCache, Delete) {
    SDKPayV3::DeleteCompletePayment(path, Zel::ObjectMap{{"order_id", Zel::Object("o1")}});
    EXPECT_TRUE(console.Contains("DeleteCompletePayment  error! local list is empty! return"));

    SDKPayV3::SaveCompletePayment(path, Record("o1"));
    SDKPayV3::SaveCompletePayment(path, Record("o2"));
    const auto before = std::filesystem::last_write_time(path);
    const std::string bytesBefore = QvnTest::ReadFile(path);
    console.Clear();
    SDKPayV3::DeleteCompletePayment(path, Zel::ObjectMap{{"order_id", Zel::Object("missing")}});
    EXPECT_TRUE(console.Contains("<=DeleteCompletePayment"));
    EXPECT_EQ(std::filesystem::last_write_time(path), before);
    EXPECT_EQ(QvnTest::ReadFile(path), bytesBefore);

    SDKPayV3::DeleteCompletePayment(path, Zel::ObjectMap{{"order_id", Zel::Object("o1")}});
    EXPECT_EQ(CachedIds(path), std::vector<std::string>{"o2"});

    console.Clear();
    SDKPayV3::DeleteCompletePayment(path, Zel::ObjectMap{{"product_id", Zel::Object("x")}});
    EXPECT_TRUE(console.Contains("<=DeleteCompletePayment e:")) << "failures are caught and logged";
    EXPECT_EQ(CachedIds(path), std::vector<std::string>{"o2"});
}

TEST_F(PayCompletePaymentCache, ReadsPastAnOldTailAndSetsADamagedFileAside) {
    SDKPayV3::SaveCompletePayment(path, Record("o1"));
    {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out << std::string(64, '\x7f');
    }
    SDKPayV3::SaveCompletePayment(path, Record("o2"));
    EXPECT_EQ(CachedIds(path), (std::vector<std::string>{"o1", "o2"}))
        << "the tail after the end record is ignored";

    const std::string graph = QvnTest::ReadFile(path);
    QvnTest::WriteFile(path, graph.substr(0, graph.size() / 2));
    SDKPayV3::SaveCompletePayment(path, Record("o3"));
    EXPECT_TRUE(console.Contains("[" + path + "]:DeserializeObject error"));
    EXPECT_EQ(CachedIds(path), std::vector<std::string>{"o3"});
    EXPECT_EQ(QvnTest::ReadFile(path + ".damaged"), graph.substr(0, graph.size() / 2))
        << "the damaged cache is kept for recovery, not overwritten";
}

TEST_F(PayCompletePaymentCache, QueryVerifiesEveryCachedRecord) {
    std::vector<std::pair<std::string, std::string>> verified;
    SDKPayV3::SetVerifyHandlerForTests([&](const std::string& data, const std::string& provider,
                                           Zel::OnZelFinish<std::string> callback,
                                           const std::map<std::string, std::string>& headers) {
        EXPECT_FALSE(callback);
        EXPECT_TRUE(headers.empty());
        verified.emplace_back(data, provider);
    });
    SDKPayV3::QueryCacheCompletePaymentAndVerifyOrder(path, "huaweihms");
    EXPECT_TRUE(console.Contains("QueryCacheCompletePaymentAndVerifyOrder...p: huaweihms"));
    SDKPayV3::SaveCompletePayment(path, Record("o1"));
    SDKPayV3::DeleteCompletePayment(path, Zel::ObjectMap{{"order_id", Zel::Object("o1")}});
    SDKPayV3::QueryCacheCompletePaymentAndVerifyOrder(path, "huaweihms");
    EXPECT_TRUE(verified.empty()) << "a missing or empty cache starts nothing";

    SDKPayV3::SaveCompletePayment(path, Record("o1"));
    SDKPayV3::SaveCompletePayment(path, Record("o2"));
    SDKPayV3::QueryCacheCompletePaymentAndVerifyOrder(path, "huaweihms");
    EXPECT_TRUE(console.Contains("QueryCacheCompletePaymentAndVerifyOrder...size: 2"));
    ASSERT_EQ(verified.size(), 2u);
    EXPECT_EQ(verified[0].first, R"({"order_id":"o1","product_id":"sku.o1","purchase_token":"tok"})");
    EXPECT_EQ(verified[1].second, "huaweihms");
    EXPECT_NE(verified[1].first.find("\"o2\""), std::string::npos);
}

}  // namespace
