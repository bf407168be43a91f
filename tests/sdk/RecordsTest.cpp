// Result records, the entrance answer, the small records and the SDK event bus.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "SdkTestSupport.hpp"
#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "engine/Log.hpp"
#include "sdk/core/Manager/EntranceResult.hpp"
#include "sdk/core/ProfileUpload/UserProfileConfig.hpp"
#include "sdk/core/Results/DictObject.hpp"
#include "sdk/core/Results/DictionaryExtension.hpp"
#include "sdk/core/Results/ListObject.hpp"
#include "sdk/core/Results/Reply.hpp"
#include "sdk/core/Tool/MailTool.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace {

using Zel::DictObjectSO;
using Zel::Object;
using Zel::ObjectList;
using Zel::ObjectMap;

// Checks how the SDK's small records read loosely typed JSON, and how its event bus calls and
// drops listeners. Most record tests turn a text into an object map and hand that map to the code
// under test, so the text must be a JSON object. The bus tests register callbacks under the
// addresses of three fixture members, fire, and compare the order of the calls. The bus is shared
// by the process, so those callbacks are removed after each test.
ObjectMap Json(const std::string& text) { return *Qvn::TMiniJSON::Deserialize(text).GetMap(); }

TEST(SdkRecords, DictObjectSetAndGetters) {
    DictObjectSO dict;
    // Set returns the dictionary, so calls chain. An entry without a key is dropped silently,
    // which the size of 0 further down confirms.
    dict.Set("keep", Object("v")).Set(std::nullopt, Object("ignored"));
    dict.Set("keep", Object(), false);
    EXPECT_EQ(dict.GetString("keep"), "v") << "an absent value without deleteValueNull changes nothing";
    dict.Set("keep", Object(), true);
    EXPECT_FALSE(dict.contains("keep"));
    EXPECT_EQ(dict.size(), 0u);

    // A whole map can be merged in at once; the getters below then convert from whatever type each
    // value has.
    dict.Set(Json(R"({"text12":"12","num12":12,"float":12.5,"word":"twelve","t":" TRUE ","f":"false",
                      "b":true,"neg":"-3","big":"3000000000","blank":" ","nul":null})"));
    struct IntCase {
        const char* key;
        int32_t expected;
    };
    // Whole numbers pass, as numbers or as text. A fraction, a word, null, a missing key and a
    // value beyond 32 bits give the default of 7; 12.5 is not cut to 12.
    for (IntCase c : {IntCase{"text12", 12},
                      {"num12", 12},
                      {"float", 7},
                      {"word", 7},
                      {"missing", 7},
                      {"neg", -3},
                      {"big", 7},
                      {"nul", 7}}) {
        EXPECT_EQ(dict.GetInt(c.key, 7), c.expected) << c.key;
    }
    // 3,000,000,000 is above 2,147,483,647, so the 32-bit getter refuses it while the 64-bit one
    // reads it.
    EXPECT_EQ(dict.GetLong("big", 7), 3000000000);
    struct BoolCase {
        const char* key;
        bool def, expected;
    };
    // Blanks around the word and its case do not matter. The defaults are the opposite of the
    // expected value in the first three rows, so a default cannot pass for a value that was read.
    for (BoolCase c : {BoolCase{"t", false, true},
                       {"f", true, false},
                       {"b", false, true},
                       {"word", true, true},
                       {"missing", false, false}}) {
        EXPECT_EQ(dict.GetBool(c.key, c.def), c.expected) << c.key;
    }
    EXPECT_EQ(dict.GetString("num12"), "12");
    // Booleans turn into text with a capital letter.
    EXPECT_EQ(dict.GetString("b"), "True");
    EXPECT_EQ(dict.GetString("float"), "12.5");
    EXPECT_EQ(dict.GetString("nul", "d"), "d");
    EXPECT_EQ(dict.GetString("missing", "d"), "d");

    // The static readers on any object dictionary.
    const ObjectMap raw = Json(R"({"blank":" ","n":"8","list":[1],"obj":{"x":1},"flag":"yes"})");
    // A blank text counts as no number and not as 0.
    EXPECT_EQ(DictObjectSO::GetInt("blank", 5, &raw), 5);
    EXPECT_EQ(DictObjectSO::GetInt("n", 5, &raw), 8);
    // A null map behaves like one without the key.
    EXPECT_EQ(DictObjectSO::GetInt("n", 5, nullptr), 5);
    EXPECT_EQ(DictObjectSO::GetBool("flag", true, &raw), true);
    EXPECT_EQ(DictObjectSO::GetBool("missing", true, &raw), true);
    const ObjectMap def;
    // Addresses are compared: on a mismatch the caller gets back the very pointer passed as the
    // default.
    EXPECT_EQ(DictObjectSO::GetDictionary("list", &def, &raw), &def) << "a list is no dictionary";
    ASSERT_NE(DictObjectSO::GetDictionary("obj", &def, &raw), &def);
    EXPECT_EQ(DictObjectSO::GetString("n", "d", &raw), "8");
    EXPECT_EQ(DictObjectSO::GetString("gone", "d", &raw), "d");
}

TEST(SdkRecords, ListObjectFromAnArray) {
    using Item = std::optional<std::string>;
    const ObjectMap answer =
        Json(R"({"items":[{"id":"a"},{"skip":1},{"id":"c"}],"texts":["x","y"],"one":{"id":"z"}})");
    // The parser decides for each element; returning no value leaves that element out of the list.
    Zel::ListObject<Item>::Parser byId = [](const ObjectMap* o) -> Item {
        if (!o || !o->contains("id")) return std::nullopt;
        return o->at("id").ToText();
    };
    Zel::ListObject<Item> list(&answer, std::string("items"), byId);
    // Three elements go in and two come out: the one without an id leaves no gap.
    EXPECT_EQ(list, (std::vector<Item>{"a", "c"}));

    int emptyArguments = 0;
    Zel::ListObject<Item> texts(&answer, std::string("texts"), [&](const ObjectMap* o) -> Item {
        // Elements that are texts and not objects still reach the parser, as a null pointer. A
        // parser therefore has to check its argument, as byId does.
        if (!o) ++emptyArguments;
        return std::nullopt;
    });
    EXPECT_EQ(emptyArguments, 2);
    EXPECT_TRUE(texts.empty());
    // A single object is not treated as a list of one; like an absent key, it gives an empty list.
    for (const char* key : {"one", "absent"}) {
        EXPECT_TRUE(Zel::ListObject<Item>(&answer, std::string(key), byId).empty()) << key;
    }
    EXPECT_TRUE(Zel::ListObject<Item>(nullptr, std::string("items"), byId).empty());
    std::vector<Item> more{"m"};
    list.Set(&more);
    EXPECT_EQ(list.back(), "m");
}

TEST(SdkRecords, ReplyParse) {
    struct Case {
        const char* name;
        bool success;
        // No value stands for a null map, which is a different input from an empty object, though
        // both end the same way.
        std::optional<std::string> json;
        int code;
        std::string message;
        bool parsed;
    };
    // Any real error_code, even 0, makes the reply a failure with 2001 and skips the parser, while
    // null or a blank counts as not sent. The server's text comes from err first, then from
    // error_msg, and is put after the message. An empty object counts as no data, so nothing is
    // appended.
    const Case cases[] = {
        {"server error", true, R"({"error_code":404,"err":"x"})", 2001, "m serverError=x", false},
        {"plain answer", true, R"({"value":1})", 2000, "m serverError=", true},
        {"error_msg", true, R"({"error_msg":"bad","v":1})", 2000, "m serverError=bad", true},
        {"err before error_msg", true, R"({"error_msg":"no","err":"yes"})", 2000, "m serverError=yes", true},
        {"error code null", true, R"({"error_code":null,"v":1})", 2000, "m serverError=", true},
        {"error code blank", true, R"({"error_code":" ","v":1})", 2000, "m serverError=", true},
        {"error code zero", true, R"({"error_code":0})", 2001, "m serverError=", false},
        {"empty object", true, R"({})", 2001, "m", false},
        {"no data", false, std::nullopt, 2001, "m", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives outside the call because Parse gets a pointer to it.
        ObjectMap data;
        if (c.json) data = Json(*c.json);
        int calls = 0;
        auto reply = Zel::Reply<int>::Parse(c.success, "m", c.json ? &data : nullptr, [&](const ObjectMap*) {
            ++calls;
            return 42;
        });
        // Replied repeats the success flag passed in and says nothing about the outcome: "server
        // error" is replied and still carries 2001.
        EXPECT_EQ(reply.Replied, c.success);
        EXPECT_EQ(reply.ErrorCode, c.code);
        EXPECT_EQ(reply.ErrorMsg, c.message);
        EXPECT_EQ(calls, c.parsed ? 1 : 0);
        // When the parser is skipped, Data keeps the default value of its type, 0 here.
        EXPECT_EQ(reply.Data, c.parsed ? 42 : 0);
    }
    Zel::Reply<int> fresh;
    EXPECT_FALSE(fresh.Replied);
    // A new reply starts out as a failure, so one that is never filled does not look like a
    // success.
    EXPECT_EQ(fresh.ErrorCode, 2001);
    EXPECT_EQ(fresh.SetData(3).Data, 3);
    Zel::Result<int, std::string> result(1, "d");
    EXPECT_EQ(result.Message, "");
    result.SetData("e");
    EXPECT_EQ(result.GetData(), "e");
}

TEST(SdkRecords, DictionaryCopies) {
    std::map<std::string, int> plain{{"a", 1}, {"b", 2}};
    auto concurrent = Zel::DictionaryExtension::ToConcurrentDictionary(plain);
    int value = 0;
    // The value comes back through the second argument; the return value tells whether the key was
    // there.
    EXPECT_TRUE(concurrent->TryGetValue("b", value));
    EXPECT_EQ(value, 2);
    // The target type is named by the caller, since it cannot be worked out from the argument.
    auto back = Zel::DictionaryExtension::ToDictionary<std::map<std::string, int>>(*concurrent);
    EXPECT_EQ(back, plain);
}

TEST(SdkRecords, EntranceResultFromPython) {
    if (!ZelTest::HavePython()) GTEST_SKIP() << "python3 missing";
    // The answer is written by Python's own JSON writer, so the parser meets escapes and spacing
    // it did not produce itself.
    const std::string fixture = ZelTest::RunPython(R"(
import json
print(json.dumps({
  "battle_report_cdn_url": "https://br.example/", "bundle_id": "com.kvo.game",
  "bundle_source": [{"name": "base", "update_type": 2, "version": "1.0.3"}, {"name": "dlc", "update_type": 1}],
  "cdn_url": "https://a.example,https://b.example", "channel": "gp", "client_ip": "127.0.0.1",
  "client_version": "1.2.3", "download_url": "https://d.example", "flag_debug": "0", "gate_addr": "127.0.0.1:9000",
  "hotfix": 3, "iso_code": "DE", "min_compatible_version": "1.0.0", "mt_end_at_ts": 4102444800123,
  "mt_reason": "\u7ef4\u62a4", "mt_start_at_ts": -2147483649, "now_ts": 2147483648, "open_ts": 0,
  "remote_dyn_res_version": "7", "res_version": "8", "sdk_config": json.dumps({"cdn_delay_threshold": 300}),
  "server_now_ts_millisecond": 9007199254740993, "sign": "abc", "unknown_key": [1, 2]}))
)");
    auto result = sdkzel::Runtime::Manager::EntranceResult::Parse(fixture);
    ASSERT_TRUE(result) << fixture;
    // Too large for 32 bits, as are the next two, which lie just outside the range: one below the
    // minimum and one above the maximum.
    EXPECT_EQ(result->MtEndAtTs, 4102444800123);
    EXPECT_EQ(result->MtStartAtTs, -2147483649);
    EXPECT_EQ(result->NowTs, 2147483648);
    // This is 2 to the power of 53 plus 1, which a double cannot hold; a parser going through
    // floating point would give a number ending in 992.
    EXPECT_EQ(result->ServerNowTsMillisecond, 9007199254740993);
    EXPECT_EQ(result->Hotfix, 3);
    EXPECT_EQ(result->MtReason, "\xE7\xBB\xB4\xE6\x8A\xA4");
    ASSERT_TRUE(result->BundleSource);
    // Stops here on a wrong size, because the next lines index both entries.
    ASSERT_EQ(result->BundleSource->size(), 2u);
    EXPECT_EQ((*result->BundleSource)[0].UpdateType, 2);
    // A member missing from an entry has no value, which is kept apart from an empty text.
    EXPECT_EQ((*result->BundleSource)[1].Version, std::nullopt);
    // The configuration is JSON inside a JSON string. It stays a text, down to the blank that
    // Python puts after the colon.
    EXPECT_EQ(result->SdkConfig, R"({"cdn_delay_threshold": 300})");
    EXPECT_EQ(result->GateAddr, "127.0.0.1:9000");
    // Written back and read again, nothing changes.
    EXPECT_EQ(sdkzel::Runtime::Manager::EntranceResult::Parse(result->ToJson().dump()), result);

    auto minimal = sdkzel::Runtime::Manager::EntranceResult::Parse(R"({"cdn_url":"https://one.example"})");
    ASSERT_TRUE(minimal);
    EXPECT_FALSE(minimal->BundleSource) << "no bundle_source: none";
    // Numbers have no such absent state; a missing one reads as 0.
    EXPECT_EQ(minimal->NowTs, 0);

    std::optional<std::string> message;
    // An error_code refuses the whole answer although cdn_url is present; the server's text comes
    // back through the optional second argument.
    EXPECT_FALSE(sdkzel::Runtime::Manager::EntranceResult::Parse(
        R"({"error_code":5001,"error_msg":"closed","cdn_url":"x"})", &message));
    EXPECT_EQ(message, "closed");
    // Wrong shapes are refused instead of being converted. 4294967296 is 2 to the power of 32: cut
    // to 32 bits it would become 0 and look valid.
    for (const char* bad : {"[]", "nope", R"({"hotfix":"three"})", R"({"hotfix":4294967296})",
                            R"({"bundle_source":{"name":"x"}})", R"({"cdn_url":{}})"}) {
        EXPECT_FALSE(sdkzel::Runtime::Manager::EntranceResult::Parse(bad)) << bad;
    }
}

TEST(SdkRecords, ProfileConfigJsonAndMailTool) {
    Zel::ProfileUpload::UserProfileConfig user;
    EXPECT_EQ(user.FileConfig(), nullptr);
    EXPECT_EQ(user.CheckType(), Zel::ProfileUpload::FileCheckType::NoCheck);
    auto config = std::make_shared<Zel::ProfileUpload::ProfileFileConfig>();
    EXPECT_EQ(config->tailor, nullptr);
    // The dump is compared as text, so the order of the members counts too. Unset members are
    // written as null and not left out.
    EXPECT_EQ(config->ToJson().dump(),
              R"({"compressType":1,"uploadType":1,"authorities":null,"mime":"image/jpeg","tailor":null})");
    // Each property reads and replaces its field.
    config->SetTailor(std::make_shared<Zel::ProfileUpload::ProfileFileTailor>());
    config->SetAuthorities("com.kvo.provider");
    config->SetUploadType(Zel::ProfileUpload::FileUploadType::NoUpload);
    // The tailor was never filled in, so the values shown are its defaults.
    EXPECT_EQ(config->ToJson().dump(),
              R"({"compressType":1,"uploadType":0,"authorities":"com.kvo.provider","mime":"image/jpeg",)"
              R"("tailor":{"type":"circle","width":128,"quality":80,"size":51200}})");
    config->SetCompressType(Zel::ProfileUpload::CompressType::NoCompress);
    config->SetMime(std::nullopt);
    // A reference into the shared tailor: the changes below show up in the configuration without
    // setting it again.
    auto& tailor = *config->Tailor();
    tailor.SetType("square");
    tailor.SetWidth(64);
    tailor.SetQuality(90);
    tailor.SetSize(1024);
    EXPECT_EQ(config->CompressType(), Zel::ProfileUpload::CompressType::NoCompress);
    EXPECT_EQ(config->UploadType(), Zel::ProfileUpload::FileUploadType::NoUpload);
    EXPECT_EQ(config->Authorities(), "com.kvo.provider");
    EXPECT_EQ(config->Mime(), std::nullopt);
    EXPECT_EQ(std::make_tuple(tailor.Type(), tailor.Width(), tailor.Quality(), tailor.Size()),
              std::make_tuple(std::string("square"), 64, 90, 1024));
    EXPECT_EQ(config->ToJson().dump(),
              R"({"compressType":0,"uploadType":0,"authorities":"com.kvo.provider","mime":null,)"
              R"("tailor":{"type":"square","width":64,"quality":90,"size":1024}})");

    using Zel::Tool::MailTool;
    // Takes out the values found in the second list and keeps the order and the duplicates of the
    // rest: both 5s survive, the 3 goes.
    EXPECT_EQ(MailTool::GetArrayNewValue({5, 3, 5, 9}, {3}), (std::vector<int64_t>{5, 5, 9}));
    EXPECT_EQ(MailTool::GetArrayNewValue({}, {1}), (std::vector<int64_t>{}));
    EXPECT_EQ(MailTool::GetArrayNewValue({1, 2}, {}), (std::vector<int64_t>{1, 2}));
}

// The bus is the process's one manager: the cases take away only their own listeners and
// name an event of their own, so that the listeners other suites left on it stay.
class SdkEventBus : public testing::Test {
protected:
    // The callbacks refer to locals of the test body, which are gone by now; one left on the bus
    // would use dead memory at the next firing.
    void TearDown() override {
        for (const int* listener : {&a, &b, &c})
            bus.UnregisterEvent(static_cast<Zel::EventListener>(listener));
        // Removing by listener covers typed events only, so the named event is taken away by its
        // name.
        bus.UnregisterEvent(std::string(kNamed));
        for (const int* listener : {&a, &b}) bus.RemoveNotification(listener);
    }
    static constexpr const char* kNamed = "SdkEventBusTestEvent";
    Zel::V3SDKManager& bus = Zel::V3SDKManager::Instance();
    ZelTest::SdkScope scope;
    // Only the addresses matter, as the identities of three listeners.
    int a = 0, b = 0, c = 0;
};

TEST_F(SdkEventBus, TypedFiringOverACopy) {
    std::vector<std::string> calls;
    bus.RegisterEvent(
        Zel::V3EventType::RefreshMail,
        [&](const Zel::EventArgs&) {
            calls.push_back("a");
            // The callback removes its own registration while it runs, and adds another.
            bus.UnregisterEvent(Zel::V3EventType::RefreshMail, &a);
            bus.RegisterEvent(
                Zel::V3EventType::RefreshMail, [&](const Zel::EventArgs&) { calls.push_back("c"); }, &c);
        },
        &a);
    bus.RegisterEvent(
        Zel::V3EventType::RefreshMail, [&](const Zel::EventArgs&) { calls.push_back("b"); }, &b);
    bus.FireEvent(Zel::V3EventType::RefreshMail);
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"})) << "all callbacks present at the start, only they";
    calls.clear();
    bus.FireEvent(Zel::V3EventType::RefreshMail);
    // The changes made in the first round take effect now: a is gone and c follows b.
    EXPECT_EQ(calls, (std::vector<std::string>{"b", "c"}));
}

TEST_F(SdkEventBus, NamedFiringOverACopyToo) {
    std::vector<std::string> calls;
    const std::string name = kNamed;
    std::vector<std::string> names = bus.GetEventNames();
    // The expected list is the one from before plus one entry, so names left by other suites do
    // not disturb the comparison.
    names.push_back(name);
    bus.RegisterEvent(
        name,
        [&](const Zel::EventArgs&) {
            calls.push_back("a");
            // Here a listener that has not run yet is removed, and it is still called in this
            // round because the firing goes over a copy.
            bus.UnregisterEvent(name, &b);
            bus.RegisterEvent(
                name, [&](const Zel::EventArgs&) { calls.push_back("c"); }, &c);
        },
        &a);
    bus.RegisterEvent(
        name, [&](const Zel::EventArgs&) { calls.push_back("b"); }, &b);
    bus.FireEvent(name);
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(bus.GetEventNames(), names) << "listed once, after the names already known";
}

TEST_F(SdkEventBus, RegistrationRules) {
    Zel::Utils::LogUtil::SetInternalLogEnable(true);
    Engine::LogCapture console;
    int first = 0, second = 0;
    bus.RegisterEvent(
        Zel::V3EventType::GroupMemberAdd, [&](const Zel::EventArgs&) { ++first; }, &a);
    // The same event and listener as above, which together form the key of a registration.
    bus.RegisterEvent(
        Zel::V3EventType::GroupMemberAdd,
        [&](const Zel::EventArgs& args) {
            ++second;
            // Arguments travel as std::any, so the callback has to ask for the exact type that was
            // fired, int64_t.
            EXPECT_EQ(std::any_cast<int64_t>(args.at(0)), 5);
        },
        &a);
    bus.FireEvent(Zel::V3EventType::GroupMemberAdd, {std::any(int64_t{5})});
    EXPECT_EQ(first, 0) << "a second registration replaces the callback";
    EXPECT_EQ(second, 1);

    bus.UnregisterEvent(Zel::V3EventType::GroupMemberAdd, &a);
    bus.FireEvent(Zel::V3EventType::GroupMemberAdd);
    EXPECT_FALSE(console.Contains("not exist")) << "an emptied event stays registered and logs nothing";

    // An event no one has registered for is logged by its name and does nothing else. Compare the
    // emptied event above, which is still known to the bus.
    bus.FireEvent(Zel::V3EventType::MailLeaveMusRoom);
    EXPECT_TRUE(console.Contains("[sdkzel]: FireEvent(MailLeaveMusRoom)not exist!"));
    bus.FireEvent(std::string("NoSuchEvent"));
    EXPECT_TRUE(console.Contains("FireEvent(NoSuchEvent)not exist!"));

    // Removing a listener from every typed event leaves named events alone.
    int named = 0;
    bus.RegisterEvent(
        Zel::V3EventType::OnApplicationPause, [&](const Zel::EventArgs&) { ++first; }, &b);
    bus.RegisterEvent(
        std::string(kNamed), [&](const Zel::EventArgs&) { ++named; }, &b);
    // The cast selects the form that takes only a listener, not the one for an event name or type.
    bus.UnregisterEvent(static_cast<Zel::EventListener>(&b));
    bus.FireEvent(Zel::V3EventType::OnApplicationPause);
    bus.FireEvent(std::string(kNamed));
    // Still 0: the callback for the pause event would have raised it.
    EXPECT_EQ(first, 0);
    EXPECT_EQ(named, 1);
}

TEST_F(SdkEventBus, ACallbackExceptionEndsTheFiring) {
    int after = 0;
    bus.RegisterEvent(
        Zel::V3EventType::RefreshMail, [](const Zel::EventArgs&) { throw std::runtime_error("x"); }, &a);
    // Registered second and therefore called second, so an exception from the first one keeps it
    // from running.
    bus.RegisterEvent(
        Zel::V3EventType::RefreshMail, [&](const Zel::EventArgs&) { ++after; }, &b);
    // The bus does not catch the exception; it reaches whoever fired the event.
    EXPECT_THROW(bus.FireEvent(Zel::V3EventType::RefreshMail), std::runtime_error);
    EXPECT_EQ(after, 0);
}

TEST_F(SdkEventBus, NotificationMulticast) {
    std::vector<int> seen;
    bus.RegistNotificationListener(&a, [&](Zel::V3NotificationType type, const std::any&) {
        seen.push_back(10 + static_cast<int>(type));
    });
    // Unlike RegisterEvent, where the later callback wins, the first one stays here and 99 never
    // appears.
    bus.RegistNotificationListener(&a, [&](Zel::V3NotificationType, const std::any&) { seen.push_back(99); });
    bus.RegistNotificationListener(&b, [&](Zel::V3NotificationType type, const std::any& obj) {
        seen.push_back(std::any_cast<int>(obj));
    });
    bus.PushNotification(Zel::V3NotificationType::Level3, 7);
    // Level3 has the value 2, so the first listener adds 10 + 2 = 12; the second adds the 7 that
    // was sent along.
    EXPECT_EQ(seen, (std::vector<int>{12, 7})) << "a second registration of a method is ignored";
    bus.RemoveNotification(&a);
    seen.clear();
    bus.PushNotification(Zel::V3NotificationType::Level1, 8);
    EXPECT_EQ(seen, (std::vector<int>{8}));
    // Clears the notification listeners of the whole process, not just those of this test.
    bus.RemoveAllNotification();
    seen.clear();
    bus.PushNotification(Zel::V3NotificationType::Level1, 9);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(Zel::V3SDKManager::GetOriginSDKVersion(), "v4.11.14-7-g1ae1b8ea");
}

}  // namespace
