#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "sdk/channel/ZelProductList.hpp"

namespace {

using Zel::Object;
using Zel::SDKPayV3ErrorCode;
using Zel::ZelProductList;

std::vector<std::string> Keys(const std::optional<Zel::ObjectMap>& map) {
    std::vector<std::string> keys;
    if (map) {
        for (const auto& [key, value] : *map) keys.push_back(key);
    }
    return keys;
}

struct ParseCase {
    const char* name;
    Object input;
    SDKPayV3ErrorCode code;
    std::string messageStart;
    bool hasCatalogue;
    bool inApp;
    bool subscriptions;
};

TEST(PayProductList, ParseOutcomes) {
    const ParseCase cases[] = {
        {"absent", Object(), SDKPayV3ErrorCode::IAS_ERROR_UNKNOWN_ERROR,
         "Parse ZEL product list failed! Zel product list is null.", false, false, false},
        {"blank", Object("  \t"), SDKPayV3ErrorCode::IAS_ERROR_UNKNOWN_ERROR,
         "Parse ZEL product list failed! Zel product list is null.", false, false, false},
        {"not json", Object("not json"), SDKPayV3ErrorCode::IAS_ERROR_JSON_ERROR,
         "Get ZEL product list is json error!", true, false, false},
        {"root is an array", Object("[1,2]"), SDKPayV3ErrorCode::IAS_ERROR_JSON_ERROR,
         "Get ZEL product list is json error!", true, false, false},
        {"members not arrays", Object(R"({"buy_list":{},"subscription_buy_list":"x"})"),
         SDKPayV3ErrorCode::IAS_ERROR_JSON_ERROR, "Get ZEL product list is json error!", true, false, false},
        {"both empty", Object(R"({"buy_list":[],"subscription_buy_list":[]})"),
         SDKPayV3ErrorCode::IAS_ERROR_JSON_ERROR, "Get ZEL product list is empty!", true, true, true},
        {"in-app alone, empty", Object(R"({"buy_list":[]})"), SDKPayV3ErrorCode::IAS_SUCCESS, "success", true,
         true, false},
        {"subscriptions alone", Object(R"({"subscription_buy_list":[{"cp_product":"s1"}]})"),
         SDKPayV3ErrorCode::IAS_SUCCESS, "success", true, false, true},
        {"broken json", Object(R"({"buy_list":[)"), SDKPayV3ErrorCode::IAS_ERROR_JSON_ERROR,
         "Exception parse ZEL product list is json error! e:", true, false, false},
        {"element not an object", Object(R"({"buy_list":[{"cp_product":"a"},3]})"),
         SDKPayV3ErrorCode::IAS_ERROR_JSON_ERROR, "Exception parse ZEL product list is json error! e:", true,
         true, false},
        {"element without cp_product", Object(R"({"subscription_buy_list":[{"price":"1"}],"buy_list":[]})"),
         SDKPayV3ErrorCode::IAS_ERROR_JSON_ERROR, "Exception parse ZEL product list is json error! e:", true,
         false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = ZelProductList::Parse(c.input, "gplay", Object());
        EXPECT_EQ(result.Code, c.code);
        EXPECT_EQ(result.Message.rfind(c.messageStart, 0), 0u) << result.Message;
        ASSERT_EQ(result.GetData().has_value(), c.hasCatalogue);
        if (!c.hasCatalogue) continue;
        EXPECT_EQ(result.GetData()->InAppProductList().has_value(), c.inApp);
        EXPECT_EQ(result.GetData()->SubscriptionProductList().has_value(), c.subscriptions);
    }
}

TEST(PayProductList, ErrorMessageCarriesTheDataAndKeepsWhatWasBuilt) {
    const std::string text =
        R"({"subscription_buy_list":[{"cp_product":"s1"}],"buy_list":[{"cp_product":"a"},"x"]})";
    auto result = ZelProductList::Parse(Object(text));
    EXPECT_EQ(result.Code, SDKPayV3ErrorCode::IAS_ERROR_JSON_ERROR);
    EXPECT_NE(result.Message.find(", data:" + text), std::string::npos) << result.Message;
    ASSERT_TRUE(result.GetData());
    EXPECT_EQ(Keys(result.GetData()->SubscriptionProductList()), std::vector<std::string>{"s1"});
    EXPECT_EQ(Keys(result.GetData()->InAppProductList()), std::vector<std::string>{"a"});
}

TEST(PayProductList, KeysKeepFirstPlaceAndSkipEmptyProductKeys) {
    auto result = ZelProductList::Parse(Object(R"({"buy_list":[
        {"cp_product":"a","price":"1"},
        {"cp_product":"","price":"skipped"},
        {"cp_product":null},
        {"cp_product":7},
        {"cp_product":"b","price":"2"},
        {"cp_product":"a","price":"3"}]})"));
    ASSERT_EQ(result.Code, SDKPayV3ErrorCode::IAS_SUCCESS);
    const auto& list = result.GetData()->InAppProductList();
    EXPECT_EQ(Keys(list), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Qvn::TMiniJSON::SafeGetString(list->at("a").GetMap(), "price"), "3");
}

TEST(PayProductList, Lookups) {
    auto result = ZelProductList::Parse(Object(R"({
        "subscription_buy_list":[{"cp_product":"both","kind":"sub"},{"cp_product":"sub","kind":"sub"}],
        "buy_list":[{"cp_product":"both","kind":"inapp"},{"cp_product":"inapp","kind":"inapp"}]})"));
    ASSERT_EQ(result.Code, SDKPayV3ErrorCode::IAS_SUCCESS);
    const ZelProductList& list = *result.GetData();
    auto kind = [](const Zel::ObjectMap* entry) {
        return entry ? Qvn::TMiniJSON::SafeGetString(entry, "kind") : std::string("absent");
    };
    EXPECT_EQ(kind(list.FindProductDict("both")), "inapp");
    EXPECT_EQ(kind(list.FindProductDict("sub")), "sub");
    EXPECT_EQ(kind(list.FindProductDict("inapp")), "inapp");
    EXPECT_EQ(kind(list.FindProductDict("missing")), "absent");
    EXPECT_EQ(kind(list.FindProductDict(std::nullopt)), "absent");
    EXPECT_EQ(list.FindInAppProduct("sub"), nullptr);
    EXPECT_EQ(list.FindSubscriptionProduct("inapp"), nullptr);
    EXPECT_NE(list.FindSubscriptionProduct("both"), nullptr);

    ZelProductList empty;
    EXPECT_EQ(empty.FindProduct("both"), nullptr) << "absent maps answer absent";
    empty.SetInAppProductList(Zel::ObjectMap{{"x", Object("not a map")}});
    EXPECT_NE(empty.FindProduct("x"), nullptr);
    EXPECT_EQ(empty.FindProductDict("x"), nullptr) << "an entry that is not a map";
}

}  // namespace
