// Readers of answer texts from outside: a text the JSON reader refuses reads as no answer,
// never as an exception, and good text reads as before.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "SdkTestSupport.hpp"
#include "common/Runtime/Utils/OutsideJson.hpp"
#include "common/Runtime/Utils/TryDeserialize.hpp"
#include "sdk/channel/StoreListeners.hpp"
#include "sdk/core/Http/ZelHttpManager.hpp"
#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/Manager/SDKGateway.hpp"
#include "sdk/core/SdkSettings.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "sdk/pay/SDKPayV3.hpp"

namespace {

// Texts the reader refuses: input that ends where a token is due, a cut \u escape, and
// nesting past the reader's limit.
const char* const kRefused[] = {R"({"success":)", R"({"success":true,"k":"\u12)", "",
                                "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
                                "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
                                "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
                                "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["};

// The return type keeps two outcomes apart: a refused text gives an empty optional, while the JSON
// text null gives a filled optional whose value is null. A caller therefore has to check
// has_value() before it asks IsNull().
TEST(TryDeserialize, RefusedTextIsNoValueAndGoodTextReads) {
    for (const char* text : kRefused) {
        // The trace shows 20 characters at most, so a failure on the long nest does not flood the
        // report. The empty text is fine here, since substr(0, 20) of an empty string is empty.
        SCOPED_TRACE(std::string(text).substr(0, 20));
        EXPECT_FALSE(Qvn::TryDeserialize(text).has_value());
    }
    const auto null = Qvn::TryDeserialize("null");
    ASSERT_TRUE(null.has_value()) << "the JSON null is a value";
    EXPECT_TRUE(null->IsNull());
    const auto map = Qvn::TryDeserialize(R"({"a":[1,"x"]})");
    // The assert stops the test here if the value is missing or is no map, because the next line
    // dereferences both without a check.
    ASSERT_TRUE(map && map->GetMap());
    EXPECT_EQ(map->GetMap()->at("a").GetList()->size(), 2u);
}

TEST(AnswerReaders, RefusedTextIsNoAnswer) {
    ZelTest::SdkScope scope;
    for (const char* text : kRefused) {
        SCOPED_TRACE(std::string(text).substr(0, 20));
        EXPECT_FALSE(Zel::SDKGateway::SuccessFlag(text));
        const auto beat = Zel::SDKGateway::ReadHeartBeatAnswer(text);
        EXPECT_FALSE(beat.success);
        EXPECT_EQ(beat.serverTimeNow, "");
        // Declared inside the loop, so every refused text has to fill it anew. A message left from
        // the text before cannot satisfy the check below.
        std::string error;
        EXPECT_FALSE(Zel::ClientConfig::FromAnswer(text, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(Zel::ProductDetail::FromJson(text));
        EXPECT_EQ(Zel::Network::Http::ZelHttpManager::ParseResponse(text), nullptr);
        Zel::SDKAuthResultInfo account;
        EXPECT_FALSE(account.SetRealNameInfo(text));

        // Three states: unset while the callback has not run, false when it ran without a list,
        // true when it ran with one. Comparing with optional(false) thus proves both that the
        // listener was called and that it was given no list.
        std::optional<bool> listed;
        auto listener = std::make_shared<Zel::OnNativeProductDetailsResponseListener>(
            [&](Zel::SDKPayV3ErrorCode, const std::string&, const std::optional<Zel::ObjectList>& list) {
                listed = list.has_value();
            });
        // The code and message are the same as in the good-text test, where a list does arrive, so
        // the missing list can only come from the third argument. The result is read right after
        // Invoke, so the callback has to run within the call.
        listener->Invoke("onSdkFinish", {int32_t{2000}, std::string("ok"), std::string(text)});
        EXPECT_EQ(listed, std::optional<bool>(false));
    }
}

TEST(AnswerReaders, GoodTextReadsAsBefore) {
    ZelTest::SdkScope scope;
    struct Flag {
        const char* text;
        bool success;
    };
    // The flag counts as set for the boolean true, for the word true in capitals and for the
    // number 1. Another word such as "yes" does not count, and neither does a valid document that
    // is an array and so has no "success" key.
    for (const Flag& f : {Flag{R"({"success":true})", true}, Flag{R"({"success":"TRUE"})", true},
                          Flag{R"({"success":1})", true}, Flag{R"({"success":false})", false},
                          Flag{R"({"success":"yes"})", false}, Flag{"[true]", false}}) {
        EXPECT_EQ(Zel::SDKGateway::SuccessFlag(f.text), f.success) << f.text;
    }
    const auto beat =
        Zel::SDKGateway::ReadHeartBeatAnswer(R"({"success":true,"server_time_now_unix":"1700000000"})");
    EXPECT_TRUE(beat.success);
    EXPECT_EQ(beat.serverTimeNow, "1700000000");
    EXPECT_EQ(
        Zel::SDKGateway::ReadHeartBeatAnswer(R"({"success":"true","server_time_now_unix":17})").serverTimeNow,
        "")
        << "a number is not the server's text";

    std::string error;
    // The nested config object is handed on as compact JSON text, not as a parsed tree, so Config
    // compares equal to a plain string.
    const auto config = Zel::ClientConfig::FromAnswer(
        R"({"s3_ak":"a","s3_sk":"s","s3_session_token":"t","config":{"b":1}})", &error);
    ASSERT_TRUE(config) << error;
    EXPECT_EQ(config->Config, R"({"b":1})");
    // A nonzero error_code makes this no config even though s3_ak is present, and the error then
    // holds the whole answer text as it came.
    EXPECT_FALSE(Zel::ClientConfig::FromAnswer(R"({"error_code":1,"s3_ak":"a"})", &error));
    EXPECT_EQ(error, R"({"error_code":1,"s3_ak":"a"})");
    // No content at all, and an empty or blank body, answer apart.
    for (const auto& [content, reason] :
         {std::pair<std::optional<std::string>, const char*>{std::nullopt, "null content"},
          {std::string(), "empty data"},
          {std::string(" \n"), "empty data"},
          {std::string("[1]"), "null dic"}}) {
        // The same error string serves all four rounds, so each failing call has to replace its
        // content rather than append to it. The last text, "[1]", is valid JSON but not an object,
        // hence a reason different from the one for blank bodies.
        EXPECT_FALSE(Zel::ClientConfig::FromAnswer(content, &error));
        EXPECT_EQ(error, reason) << content.value_or("(none)");
    }

    const auto detail = Zel::ProductDetail::FromJson(R"({"productId":"p1"})");
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->GetProductId(std::nullopt), "p1");
    const auto response =
        Zel::Network::Http::ZelHttpManager::ParseResponse(R"({"success":true,"httpCode":200})");
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->HttpCode, 200);

    std::optional<size_t> listed;
    auto listener = std::make_shared<Zel::OnNativeProductDetailsResponseListener>(
        [&](Zel::SDKPayV3ErrorCode, const std::string&, const std::optional<Zel::ObjectList>& list) {
            // Zero stands for a call without a list, and unset for no call at all, so the expected
            // 2 rules out both.
            listed = list ? list->size() : 0;
        });
    listener->Invoke("onSdkFinish", {int32_t{2000}, std::string("ok"), std::string(R"([{"a":1},{"b":2}])")});
    EXPECT_EQ(listed, std::optional<size_t>(2));
}

}  // namespace

namespace {

// One depth bound for every outside text: the typed read and the mini reader refuse at the
// same depth (a 180 KB nest included), and a log line carries a cut of the text.
TEST(OutsideJson, OneBoundForBothReadersAndACutForLogs) {
    // nest(2) gives "[[]]". The brackets are balanced, so depth is the one ground on which such a
    // text can be refused.
    auto nest = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    const size_t bound = Qvn::kOutsideJsonDepth;
    // The first two depths pin the limit from both sides: the bound itself is still read, one
    // level more is not.
    for (const auto& [depth, reads] :
         {std::pair{bound, true}, std::pair{bound + 1, false}, std::pair{size_t{90000}, false}}) {
        SCOPED_TRACE(depth);
        EXPECT_EQ(!Qvn::ParseOutsideJson(nest(depth), bound).is_discarded(), reads);
        EXPECT_EQ(!Qvn::ParseOutsideJson<nlohmann::ordered_json>(nest(depth), bound).is_discarded(), reads);
        EXPECT_EQ(Qvn::TryDeserialize(nest(depth)).has_value(), reads);
    }
    // Each caller says its own depth; the refusal says why, the throwing form throws it.
    Engine::JsonRefused why = Engine::JsonRefused::No;
    EXPECT_TRUE(Qvn::ParseOutsideJson("{\"a\":", bound, &why).is_discarded());
    EXPECT_EQ(why, Engine::JsonRefused::NotJson);
    // The object is level one and the array level two; the number inside adds no level, so a depth
    // of 2 is enough. A successful read also sets why back to No, which lets one variable serve
    // several calls.
    EXPECT_EQ(Qvn::ParseOutsideJson(R"({"a":[1]})", 2, &why)["a"][0], 1);
    EXPECT_EQ(why, Engine::JsonRefused::No);
    // The inner array is a third level, one past the depth of 2 that is allowed.
    EXPECT_TRUE(Qvn::ParseOutsideJson(R"({"a":[[1]]})", 2, &why).is_discarded());
    EXPECT_EQ(why, Engine::JsonRefused::TooDeep);
    // The two failures throw unrelated types: too much depth is a std::runtime_error, broken
    // syntax is the library's parse_error, which does not derive from it. A handler for one does
    // not catch the other.
    EXPECT_THROW(Qvn::ParseOutsideJsonOrThrow(R"({"a":[[1]]})", 2, "too deep"), std::runtime_error);
    EXPECT_THROW(Qvn::ParseOutsideJsonOrThrow("{", 2, "too deep"), nlohmann::json::parse_error);
    EXPECT_EQ(Qvn::ParseOutsideJsonOrThrow(R"([[2]])", 2, "too deep")[0][0], 2);
    // A dump for a log line writes levels past its bound as "...".
    EXPECT_EQ(Engine::DumpJsonWithin(nlohmann::json::parse(R"({"a":[[1],2]})"), 2), R"({"a":["...",2]})");
    // ordered_json keeps b before a as written, so the dump must not sort the keys on its way.
    EXPECT_EQ(Engine::DumpJsonWithin(nlohmann::ordered_json::parse(R"({"b":1,"a":[1]})"), 2),
              R"({"b":1,"a":[1]})");
    // Entrance answers and the SDK settings file go through it.
    Zel::SdkSettings::Values values;
    // The nest is the value of a key here, so the bound has to hold inside a document as well as
    // at its root.
    EXPECT_TRUE(Zel::SdkSettings::Parse("{\"ca_file\":" + nest(100000) + "}", values))
        << "the settings file too";

    EXPECT_EQ(Qvn::CutForLog("short", 10), "short");
    // The count in brackets is the size of the whole text, not of the part cut off.
    EXPECT_EQ(Qvn::CutForLog("abcdef", 3), "abc... (6 bytes)");
    // The text is the bytes a, C3, A9, z. A cut after 2 bytes would part C3 from A9, so it moves
    // back to 1 byte.
    EXPECT_EQ(Qvn::CutForLog("a\xC3\xA9z", 2), "a... (4 bytes)") << "not inside a UTF-8 sequence";
}

}  // namespace
