// The names settings asset as the content tool stores it.
#include <gtest/gtest.h>

#include "engine/Bundle/AssetObjects.hpp"
#include "resources/Runtime/Settings/SettingsAssetTypes.hpp"
#include "sdkhost/Settings/NamesSettings.hpp"

namespace {

using Env = Zel::Names::Env;

// Wraps the JSON in a data asset and sends it through the shared settings decoder. A null result
// means either that the decoder gave nothing or that the object it gave is of another type, so
// callers can test for refusal with one check.
std::shared_ptr<Qvn::NamesSettings> Decode(const char* json) {
    auto data = std::make_shared<Engine::DataAsset>("NamesSettings", "NamesSettings", json);
    return std::dynamic_pointer_cast<Qvn::NamesSettings>(Qvn::Settings::SettingsAssetTypes::Decode(data));
}

TEST(NamesSettingsTest, ReadsAssetAndRefusesBadFields) {
    Qvn::NamesSettings::RegisterAssetType();
    auto settings = Decode(
        R"({"BaiduAppKey":"k","BaiduAppSecret":"s",)"
        R"("NamesAddresses":[{"gameID":"j4","namesAddresses":[)"
        R"({"env":2,"namesAddress":"https://dev"},{"namesAddress":"https://gold"}]},)"
        R"({"gameID":"j9"}],)"
        R"("DomesticNamesAddresses":[{"gameID":"j4","namesAddresses":[{"env":1,"namesAddress":"b"}]}]})");
    // An ASSERT, since the lines below dereference the pointer.
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->BaiduAppKey, "k");
    EXPECT_EQ(settings->BaiduAppSecret, "s");
    ASSERT_EQ(settings->NamesAddresses.size(), 2u);
    const auto& j4 = settings->NamesAddresses[0];
    EXPECT_EQ(j4.gameID, "j4");
    ASSERT_EQ(j4.namesAddresses.size(), 2u);
    // The stored number selects the environment: 2 reads as dev here, and 1 reads as beta in the
    // domestic list below.
    EXPECT_EQ(j4.namesAddresses[0].env, Env::dev);
    EXPECT_EQ(j4.namesAddresses[0].namesAddress, "https://dev");
    EXPECT_EQ(j4.namesAddresses[1].env, Env::gold);  // missing env: the first one
    // The j9 entry has no namesAddresses key at all; a missing list decodes as an empty one and
    // does not refuse the asset.
    EXPECT_TRUE(settings->NamesAddresses[1].namesAddresses.empty());
    ASSERT_EQ(settings->DomesticNamesAddresses.size(), 1u);
    EXPECT_EQ(settings->DomesticNamesAddresses[0].namesAddresses[0].env, Env::beta);

    auto empty = Decode("{}");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->NamesAddresses.empty());

    // Each document has one field of a wrong type or range, and one is enough to refuse the whole
    // asset, even deep inside a list. No half-filled object comes back.
    for (const char* bad : {
             R"({"NamesAddresses":[{"gameID":"j4","namesAddresses":[{"env":3}]}]})",
             R"({"NamesAddresses":[{"gameID":"j4","namesAddresses":[{"env":-1}]}]})",
             R"({"NamesAddresses":[{"gameID":"j4","namesAddresses":[{"env":"dev"}]}]})",
             R"({"NamesAddresses":{"gameID":"j4"}})",
             R"({"DomesticNamesAddresses":[{"gameID":4}]})",
             R"({"BaiduAppKey":1})",
         })
        EXPECT_EQ(Decode(bad), nullptr) << bad;
}

}  // namespace
