#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "engine/Log.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/pay/SDKPayV3.hpp"
#include "tests/sdk/SdkTestSupport.hpp"

namespace {

using Zel::Object;
using Zel::ObjectMap;
using Zel::SDKPayV3;

// An atomic rewrite replaces the file by a new one: the inode tells a write from none.
ino_t Inode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::vector<std::string> Keys(const ObjectMap& map) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : map) keys.push_back(key);
    return keys;
}

class PayOrderList : public ::testing::Test {
protected:
    void SetUp() override { Zel::Utils::LogUtil::SetInternalLogEnable(true); }
    std::string Path() const { return Zel::Utils::GlobalUtil::sPayOrderListPath(); }

    ZelTest::SdkScope scope;
    Engine::LogCapture console;
};

TEST_F(PayOrderList, MissingOrUnreadableFileReadsAsEmpty) {
    EXPECT_EQ(SDKPayV3::GetOrderListJson(), "{}");
    EXPECT_TRUE(SDKPayV3::GetOrderDict().empty());
    EXPECT_FALSE(SDKPayV3::GetOrderInfoFromList("o1"));

    for (const char* text : {"", "not json", "[1,2]", "\"text\"", "{\"o1\":\"not an object\"}"}) {
        SCOPED_TRACE(text);
        QvnTest::WriteFile(Path(), text);
        EXPECT_FALSE(SDKPayV3::GetOrderInfoFromList("o1"));
        if (std::string(text).find('{') == std::string::npos) {
            EXPECT_TRUE(SDKPayV3::GetOrderDict().empty());
        }
    }
    EXPECT_FALSE(SDKPayV3::GetOrderInfoFromList(std::nullopt));

    QvnTest::WriteFile(Path(), "not json");
    Zel::BuyItemInfo info;
    info.PayToken = "token";
    SDKPayV3::AddOrder("o1", &info);
    EXPECT_TRUE(SDKPayV3::GetOrderInfoFromList("o1")) << "the next save replaces an unreadable file";
}

TEST_F(PayOrderList, AddOrderStoresTheFourteenMembersInPlace) {
    Zel::BuyItemInfo info;
    info.ClientID = "g:1";
    info.PayToken = "pt";
    info.ProductID = "sku";
    info.Quantity = "2";
    info.Price = "0.99";
    info.Currency = "USD";
    SDKPayV3::AddOrder("o1", &info);
    Zel::BuyItemInfo other;
    other.PayToken = "pt2";
    SDKPayV3::AddOrder("o2", &other);
    info.Quantity = "3";
    SDKPayV3::AddOrder("o1", &info);

    // The pay tokens are kept sealed in their place; everything else as it was given.
    const std::string file = QvnTest::ReadFile(Path());
    EXPECT_EQ(std::regex_replace(file, std::regex(R"re("PayToken":"[A-Za-z0-9+/=]{40,}")re"),
                                 R"("PayToken":"<sealed>")"),
              R"({"o1":{"ClientID":"g:1","AccountID":"","ServerID":"","Provider":"","PayToken":"<sealed>",)"
              R"("ProductID":"sku","Quantity":"3","CPProduct":"","CharacterID":"","ExtensionInfo":"",)"
              R"("ShopProductKey":"","price":"0.99","currency":"USD","productName":""},)"
              R"("o2":{"ClientID":"","AccountID":"","ServerID":"","Provider":"","PayToken":"<sealed>",)"
              R"("ProductID":"","Quantity":"","CPProduct":"","CharacterID":"","ExtensionInfo":"",)"
              R"("ShopProductKey":"","price":"","currency":"","productName":""}})");
    auto entry = SDKPayV3::GetOrderInfoFromList("o1");
    ASSERT_TRUE(entry);
    EXPECT_EQ(Qvn::TMiniJSON::SafeGetString(&*entry, "Quantity"), "3");
    EXPECT_EQ(Qvn::TMiniJSON::SafeGetString(&*entry, "PayToken"), "pt") << "read back opened";
    const auto second = SDKPayV3::GetOrderInfoFromList("o2");
    ASSERT_TRUE(second);
    EXPECT_EQ(Qvn::TMiniJSON::SafeGetString(&*second, "PayToken"), "pt2");
}

TEST_F(PayOrderList, AddOrderRefusals) {
    Zel::BuyItemInfo noToken;
    noToken.PayToken = " ";
    const Zel::BuyItemInfo empty;
    Zel::BuyItemInfo withToken;
    withToken.PayToken = "pt";
    struct Case {
        std::optional<std::string> id;
        const Zel::BuyItemInfo* info;
        const char* message;
    };
    const Case cases[] = {
        {"o1", nullptr, "Fail add order while buy item info null."},
        {std::nullopt, &withToken, "Fail add order while order id is null."},
        {" \t", &withToken, "Fail add order while order id is null."},
        {"", &noToken, "Fail add order while order id is null."},
        {"o1", &noToken, "Fail add order while pay token is null."},
        {"o1", &empty, "Fail add order while pay token is null."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        console.Clear();
        SDKPayV3::AddOrder(c.id, c.info);
        EXPECT_TRUE(console.Contains(c.message));
        EXPECT_FALSE(std::filesystem::exists(Path()));
    }
}

TEST_F(PayOrderList, DeleteOrderClosesWithoutRemoving) {
    Zel::BuyItemInfo info;
    info.PayToken = "pt";
    SDKPayV3::AddOrder("o1", &info);
    SDKPayV3::AddOrder("o2", &info);

    const ino_t before = Inode(Path());
    SDKPayV3::DeleteOrder("missing");
    EXPECT_EQ(Inode(Path()), before) << "an unknown id writes nothing";

    SDKPayV3::DeleteOrder("o1");
    EXPECT_TRUE(console.Contains("Delete order.o1"));
    ObjectMap list = SDKPayV3::GetOrderDict();
    EXPECT_EQ(Keys(list), (std::vector<std::string>{"o1", "o2"}));
    EXPECT_EQ(Qvn::TMiniJSON::SafeGetString(list.at("o1").GetMap(), "ORDER_CANCEL"), "1");
    EXPECT_EQ(Qvn::TMiniJSON::SafeGetString(list.at("o2").GetMap(), "ORDER_CANCEL"), "");
}

TEST_F(PayOrderList, ExpiryKeepsExactlyThreeDays) {
    const int64_t now = 1'700'000'000;
    ZelTest::ManualClock clock(Engine::DateTime(Engine::DateTime::UnixEpochTicks + now * 10'000'000));
    auto entry = [](const Object& time) {
        ObjectMap e{{"ORDER_CANCEL", Object("0")}};
        if (!time.IsNull()) e.InsertOrAssign("ORDER_TIME", time);
        return Object(std::move(e));
    };
    ObjectMap list{{"exact", entry(Object(std::to_string(now - 259'200)))},
                   {"older", entry(Object(std::to_string(now - 259'201)))},
                   {"no time", entry(Object())},
                   {"not a number", entry(Object("yesterday"))},
                   {"fresh", entry(Object(std::to_string(now)))}};
    SDKPayV3::SaveOrderDict(&list);

    ino_t before = Inode(Path());
    ObjectMap unexpired{{"fresh", entry(Object(std::to_string(now)))}};
    SDKPayV3::RemoveExpiredOrder(&unexpired, 3);
    EXPECT_EQ(Inode(Path()), before) << "nothing expired: no write";

    SDKPayV3::RemoveExpiredOrder(&list, 3);
    EXPECT_TRUE(console.Contains("Delete all expired order.1"));
    EXPECT_EQ(Keys(list), (std::vector<std::string>{"exact", "no time", "not a number", "fresh"}));
    EXPECT_EQ(Keys(SDKPayV3::GetOrderDict()), Keys(list)) << "the shortened list is saved";
}

}  // namespace
