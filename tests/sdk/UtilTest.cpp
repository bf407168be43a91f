// The SDK's helpers and global settings.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "SdkTestSupport.hpp"
#include "engine/Loop.hpp"
#include "sdk/core/SdkSettings.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "support/Nginx.hpp"

// Checks the SDK's text, time, JSON and object-file helpers, its debounce, its public address
// lookup and its settings file. Hashes, encodings and times are compared with what python
// computes, so the expected values do not come from the code under test, while tables with fixed
// answers cover the conversions. The two records and their contracts serve the object-file tests,
// which write one type and must not read it back as the other. Debounce tests set a driven clock
// inside a scope, so their windows do not depend on real time.
struct ZelTestRecord {
    std::string text;
    int64_t number = 0;
    // Compares both members, so a record read back counts as equal only when it is whole.
    bool operator==(const ZelTestRecord&) const = default;
};
// Has a text member like the first record but a contract name of its own. It is used only to read
// a file that holds the other type.
struct ZelOtherRecord {
    std::string text;
};
// A template can only be specialised from a namespace that encloses it, so this stands at global
// scope, ahead of the unnamed namespace, and after the record it describes.
template <>
struct Qvn::DataContract<ZelTestRecord> {
    static constexpr std::string_view Name = "Zel.Test.Record";
    static constexpr std::string_view Library = "Assembly-CSharp";
    // Pairs each field name with the member it stands for. A member added to the record also needs
    // an entry here to become part of the contract.
    static constexpr auto Fields = std::make_tuple(Qvn::DataField("text", &ZelTestRecord::text),
                                                   Qvn::DataField("number", &ZelTestRecord::number));
};
// Differs from the contract above in its name but not in its library, which makes the type name
// the telling part.
template <>
struct Qvn::DataContract<ZelOtherRecord> {
    static constexpr std::string_view Name = "Zel.Test.Other";
    static constexpr std::string_view Library = "Assembly-CSharp";
    static constexpr auto Fields = std::make_tuple(Qvn::DataField("text", &ZelOtherRecord::text));
};

namespace {

namespace fs = std::filesystem;
using Engine::DateTime;
using Engine::DateTimeKind;
using Zel::Login::Platform;
using Zel::Utils::CommonUtil;
using Zel::Utils::GlobalUtil;
using ZelTest::ManualClock;
using ZelTest::SdkScope;

// The script decodes each text as UTF-8 to see whether it is blank, so an entry that is not valid
// UTF-8 would stop it. The last entry gives its length of 8 to keep the NUL and what follows.
const std::vector<std::string> kTexts = {"abc",
                                         "a b",
                                         "\n",
                                         "\xC3\xA9",
                                         "",
                                         "   ",
                                         "\xE6\x97\xA5\xE6\x9C\xAC",
                                         "+/=?&%#",
                                         "hello world 123",
                                         "~-._",
                                         std::string("nul\0byte", 8)};

TEST(SdkUtil, Md5UrlEncodeAndBase64AgainstPython) {
    if (!ZelTest::HavePython()) GTEST_SKIP() << "python3 missing";
    nlohmann::json inputs = nlohmann::json::array();
    for (const auto& t : kTexts) {
        // Texts travel as lists of byte values, so that a NUL, a newline or a quote reaches python
        // unchanged.
        nlohmann::json bytes = nlohmann::json::array();
        // Read as unsigned, because a plain char may be negative above 127 and python's bytes()
        // refuses negative numbers.
        for (unsigned char c : t) bytes.push_back(c);
        inputs.push_back(bytes);
    }
    // The url row states the rule for UrlEncode: each byte becomes % and two lower-case hex
    // digits, letters included, so "abc" gives %61%62%63. A blank text gives an empty string and
    // not encoded spaces.
    const std::string out = ZelTest::RunPython(R"(
import base64, hashlib, json, sys
rows = []
for b in json.load(open(sys.argv[1])):
    raw = bytes(b)
    text = raw.decode('utf-8')
    quoted = '' if text.strip() == '' else ''.join('%%%02x' % c for c in raw)
    rows.append({'md5': hashlib.md5(raw).hexdigest(), 'url': quoted,
                 'b64': base64.b64encode(raw).decode('ascii')})
print(json.dumps(rows))
)",
                                               inputs.dump());
    const auto expected = nlohmann::json::parse(out);
    ASSERT_EQ(expected.size(), kTexts.size());
    for (size_t i = 0; i < kTexts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(CommonUtil::GetMd5(kTexts[i]), expected[i]["md5"].get<std::string>());
        EXPECT_EQ(CommonUtil::UrlEncode(kTexts[i]), expected[i]["url"].get<std::string>());
        const std::string b64 = expected[i]["b64"].get<std::string>();
        // An empty text is a value and not a missing one: it encodes to an empty string and
        // decodes back to one, whereas nullopt below gives "def".
        EXPECT_EQ(CommonUtil::EncodeBase64(kTexts[i], "def"), b64);
        EXPECT_EQ(CommonUtil::DecodeBase64(b64, "def"), kTexts[i]);
    }
    EXPECT_EQ(CommonUtil::GetMd5(std::nullopt), "");
    EXPECT_EQ(CommonUtil::UrlEncode(std::nullopt), "");
    EXPECT_EQ(CommonUtil::EncodeBase64(std::nullopt, "def"), "def");
    // A length that is not a multiple of four, a character outside the alphabet, and padding
    // without data all give the default.
    for (const char* bad : {"abc", "a$==", "===="})
        EXPECT_EQ(CommonUtil::DecodeBase64(std::string(bad), "def"), "def");
}

TEST(SdkUtil, UnixMillisAgainstPython) {
    if (!ZelTest::HavePython()) GTEST_SKIP() << "python3 missing";
    struct Case {
        int y, mo, d, h, mi, s;
        int64_t extraTicks;
    };
    // The rows include the first and last moments of the calendar and one just before 1970. That
    // one ends 9,995,000 ticks into its last second, which is 500 microseconds before the epoch.
    const Case cases[] = {{1970, 1, 1, 0, 0, 0, 0},
                          {2024, 3, 1, 7, 5, 9, 423'456},
                          {1969, 12, 31, 23, 59, 59, 9'995'000},
                          {2106, 2, 7, 6, 28, 16, 9'999},
                          {1, 1, 1, 0, 0, 0, 0},
                          {9999, 12, 31, 23, 59, 59, 9'999'999}};
    nlohmann::json inputs = nlohmann::json::array();
    // A tick is 100 ns, while python's datetime goes down to microseconds, hence the division by
    // 10: 423,456 ticks are sent as 42,345. The digit lost cannot change the whole milliseconds.
    for (const Case& c : cases) inputs.push_back({c.y, c.mo, c.d, c.h, c.mi, c.s, c.extraTicks / 10});
    // Milliseconds are cut towards zero on both sides of 1970. Python's // rounds down, so a
    // negative total is turned positive first: -500 microseconds give 0, where a plain // would
    // give -1.
    const std::string out = ZelTest::RunPython(R"(
import datetime, json, sys
epoch = datetime.datetime(1970, 1, 1)
rows = []
for y, mo, d, h, mi, s, us in json.load(open(sys.argv[1])):
    delta = datetime.datetime(y, mo, d, h, mi, s, us) - epoch
    total = (delta.days * 86400 + delta.seconds) * 1000000 + delta.microseconds
    rows.append(total // 1000 if total >= 0 else -((-total) // 1000))
print(json.dumps(rows))
)",
                                               inputs.dump());
    const auto expected = nlohmann::json::parse(out);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const DateTime t = DateTime(c.y, c.mo, c.d, c.h, c.mi, c.s, DateTimeKind::Utc).AddTicks(c.extraTicks);
        EXPECT_EQ(CommonUtil::ToUnixMillis(t), expected[i].get<int64_t>()) << i;
    }
}

// The window runs from the last accepted call, and a call passes only after more than the
// interval. With 200 ms, the login call at 0 passes, the one at 150 is refused, the one at 250
// passes, and the one at 450 is refused, as exactly 200 have gone by.
TEST(SdkUtil, DebounceWindowOnTheDrivenClock) {
    SdkScope scope;
    ManualClock clock(DateTime(2024, 3, 1, 12, 0, 0, DateTimeKind::Utc));
    auto& util = CommonUtil::Instance();
    EXPECT_FALSE(util.IsApiInvokedTooQuick("login", 200));
    clock.AdvanceMs(150);
    EXPECT_TRUE(util.IsApiInvokedTooQuick("login", 200));
    EXPECT_FALSE(util.IsApiInvokedTooQuick("pay", 200)) << "each API has its own window";
    clock.AdvanceMs(100);  // 250 ms after the first: the refused call did not move the window
    EXPECT_FALSE(util.IsApiInvokedTooQuick("login", 200));
    clock.AdvanceMs(200);  // exactly the interval: still too quick
    EXPECT_TRUE(util.IsApiInvokedTooQuick("login", 200));
}

// The clock stands still, so all 800 calls fall on the same instant and only one may pass. This
// holds only if the check and the storing of the new time are one step. Otherwise two threads
// could both find the window open.
TEST(SdkUtil, DebounceAcceptsOneOfManyConcurrentCalls) {
    SdkScope scope;
    ManualClock clock(DateTime(2024, 3, 1, 12, 0, 0, DateTimeKind::Utc));
    std::atomic<int> accepted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 100; ++i) {
                if (!CommonUtil::Instance().IsApiInvokedTooQuick("buy", 1000)) ++accepted;
            }
        });
    }
    // All threads must have ended before the count is read, and before `accepted`, which they use
    // by reference, goes away.
    for (auto& th : threads) th.join();
    EXPECT_EQ(accepted.load(), 1);
}

TEST(SdkUtil, TextTables) {
    struct PlatformCase {
        std::optional<std::string> text;
        Platform expected;
    };
    // Names match whatever their case. The row "6" makes sure that a number is not taken as the
    // value of an enumerator.
    const PlatformCase platforms[] = {{"facebook", Platform::Facebook},
                                      {"FACEBOOK", Platform::Facebook},
                                      {"GooglePlusV3", Platform::GooglePlusV3},
                                      {"vk", Platform::VK},
                                      {"", Platform::Unknown},
                                      {"  ", Platform::Unknown},
                                      {std::nullopt, Platform::Unknown},
                                      {"steam", Platform::Unknown},
                                      {"6", Platform::Unknown}};
    for (const auto& c : platforms) {
        EXPECT_EQ(CommonUtil::GetPlatformFromType(c.text), c.expected) << c.text.value_or("<null>");
    }

    struct PriceCase {
        std::optional<std::string> in, out;
    };
    // What stands before the first digit is dropped and the rest stays as it is, so "US$ 1,000.00"
    // keeps its comma. A text without digits comes back unchanged. The literal in the last row is
    // split because a hex escape would otherwise take the 3 as one more digit.
    const PriceCase prices[] = {{"$4.99", "4.99"},
                                {"US$ 1,000.00", "1,000.00"},
                                {"4.99", "4.99"},
                                {"free", "free"},
                                {"", ""},
                                {std::nullopt, std::nullopt},
                                {"\xE2\x82\xAC"
                                 "3",
                                 "3"}};
    for (const auto& c : prices)
        EXPECT_EQ(CommonUtil::ParsePriceNumber(c.in), c.out) << c.in.value_or("<null>");

    struct IntCase {
        std::optional<std::string> in;
        int64_t out;
    };
    // Spaces around the number and a sign are accepted, but the whole text has to be a decimal
    // integer. The largest int64_t still converts, and one more gives the default instead of
    // wrapping round.
    const IntCase ints[] = {{" -42 ", -42},
                            {"+7", 7},
                            {"12abc", -1},
                            {std::nullopt, -1},
                            {"", -1},
                            {"9223372036854775807", INT64_MAX},
                            {"9223372036854775808", -1},
                            {"1.5", -1},
                            {"0x10", -1}};
    for (const auto& c : ints) EXPECT_EQ(GlobalUtil::StrToInt64(c.in, -1), c.out) << c.in.value_or("<null>");
}

TEST(SdkUtil, JsonConversionTables) {
    // Its key occurs in none of the inputs, so finding "def" in a result proves that the default
    // was returned.
    const Zel::ObjectMap def{{"def", Zel::Object(true)}};
    // String2dict: blank gives def, unreadable or not an object gives none.
    struct DictCase {
        std::optional<std::string> in;
        enum { Def, None, Value } expect;
    };
    // Two kinds of broken text end differently. The object cut off after its colon gives the
    // default, while "nonsense" and the list give no value at all.
    const DictCase dicts[] = {{std::nullopt, DictCase::Def}, {"", DictCase::Def},
                              {"  ", DictCase::Def},         {"[1,2]", DictCase::None},
                              {"{\"a\":", DictCase::Def},    {"{\"a\":1}", DictCase::Value},
                              {"nonsense", DictCase::None}};
    for (const auto& c : dicts) {
        SCOPED_TRACE(c.in.value_or("<null>"));
        auto got = CommonUtil::String2dict(c.in, def);
        switch (c.expect) {
            case DictCase::Def:
                ASSERT_TRUE(got.has_value());
                EXPECT_TRUE(got->contains("def"));
                break;
            case DictCase::None:
                EXPECT_FALSE(got.has_value());
                break;
            case DictCase::Value:
                ASSERT_TRUE(got.has_value());
                EXPECT_EQ(got->at("a"), Zel::Object(int64_t{1}));
                break;
        }
    }
    // Lists follow another rule than objects for blank text, which gives no value here. A list cut
    // off in the middle gives the default, just as a cut-off object does.
    const Zel::ObjectList listDef{Zel::Object("d")};
    EXPECT_FALSE(CommonUtil::String2List("", listDef).has_value()) << "blank gives none, not def";
    EXPECT_FALSE(CommonUtil::String2List("{}", listDef).has_value());
    EXPECT_EQ(CommonUtil::String2List("[1,\"x\"]", listDef)->size(), 2u);
    EXPECT_EQ(CommonUtil::String2List("[1,", listDef)->front(), Zel::Object("d")) << "an exception gives def";

    // Object2dict and the text-table conversions.
    Zel::ObjectMap map{{"n", Zel::Object(int64_t{5})}, {"b", Zel::Object(false)}, {"z", Zel::Object()}};
    // Three inputs take three ways: an Object that holds a map comes back as that map, a null one
    // gives the default, and one that holds JSON text is parsed.
    EXPECT_EQ(CommonUtil::Object2dict(Zel::Object(map), def), map);
    EXPECT_TRUE(CommonUtil::Object2dict(Zel::Object(), def)->contains("def"));
    EXPECT_EQ(CommonUtil::Object2dict(Zel::Object("{\"k\":\"v\"}"), def)->at("k"), Zel::Object("v"));
    // Takes a pointer, so a missing map can be passed and gives nothing back. Booleans are written
    // with a capital, as in "False", and a null value becomes an empty text.
    auto texts = CommonUtil::DictObj2Str(&map);
    ASSERT_TRUE(texts);
    EXPECT_EQ(texts->at("n"), "5");
    EXPECT_EQ(texts->at("b"), "False");
    EXPECT_EQ(texts->at("z"), "");
    EXPECT_FALSE(CommonUtil::DictObj2Str(nullptr));
    // The way back does not restore types: the number 5 became the text "5" and stays a text.
    auto back = CommonUtil::DictStr2Obj(&*texts);
    EXPECT_EQ(back->at("n"), Zel::Object("5"));
}

// Gives each test a scope of its own and one fixed path in its data folder, so a file left by one
// test is not read by the next.
class SdkObjectFile : public testing::Test {
protected:
    SdkScope scope;
    std::string Path() const { return (scope.Data() / "KVO_TEST_OBJECT").string(); }
};

TEST_F(SdkObjectFile, RoundTripAndRefusals) {
    // The longer record is written first. If a later write did not replace the whole file, part of
    // these 5,000 characters would remain behind the shorter one.
    const ZelTestRecord longer{std::string(5000, 'L'), 1};
    const ZelTestRecord shorter{"s", 2};
    ASSERT_TRUE(CommonUtil::SerializeObject(&longer, Path()));
    ASSERT_TRUE(CommonUtil::SerializeObject(&shorter, Path()));
    auto read = CommonUtil::DeserializeObject<ZelTestRecord>(Path());
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, shorter);
    // The size is compared as well, because a reader that stops at the end of the record would not
    // notice bytes left after it.
    EXPECT_EQ(fs::file_size(Path()), Qvn::DataFormatter::ToBytes(shorter).size())
        << "no tail of the older file";

    EXPECT_FALSE(CommonUtil::DeserializeObject<ZelOtherRecord>(Path())) << "another type is not materialised";
    EXPECT_FALSE(CommonUtil::SerializeObject<ZelTestRecord>(nullptr, Path()));
    EXPECT_FALSE(CommonUtil::SerializeObject(&shorter, "  "));
    EXPECT_FALSE(CommonUtil::DeserializeObject<ZelTestRecord>((scope.Data() / "missing").string()));

    // A damaged file reads as missing.
    std::string bytes = QvnTest::ReadFile(Path());
    // Half of a good file begins correctly and ends too soon, so the reader has to notice the
    // missing end. The next file is wrong from its first byte.
    QvnTest::WriteFile(Path(), bytes.substr(0, bytes.size() / 2));
    EXPECT_FALSE(CommonUtil::DeserializeObject<ZelTestRecord>(Path()));
    QvnTest::WriteFile(Path(), std::string(100, '\xff'));
    EXPECT_FALSE(CommonUtil::DeserializeObject<ZelTestRecord>(Path()));
}

// A child rewrites the file without pause until it is killed, and the parent must then read one of
// the two records whole. This needs a write that leaves the old content readable until the new
// content is complete.
TEST_F(SdkObjectFile, SurvivesAKillWhileWriting) {
    // The records differ in length, letter and number, so a mixture of both would equal neither.
    const ZelTestRecord first{std::string(300'000, 'A'), 1};
    const ZelTestRecord second{std::string(100'000, 'B'), 2};
    // Written before the fork, so there is something to read even if the child dies before its
    // first write is done.
    ASSERT_TRUE(CommonUtil::SerializeObject(&first, Path()));
    // Different delays let the kill fall at different moments of the writing.
    for (int delayMs : {1, 5, 20}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The loop has no end of its own, so the child never returns into the test run and
            // stops only when killed. It starts with `second`, since 0 % 2 is 0, and then takes
            // turns.
            for (int i = 0;; ++i) CommonUtil::SerializeObject(i % 2 ? &first : &second, Path());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        kill(child, SIGKILL);
        int status = 0;
        // Waits until the child is really gone, as kill only sends the signal. Without this the
        // file could still change during the read, and the child would remain as a zombie.
        waitpid(child, &status, 0);
        auto read = CommonUtil::DeserializeObject<ZelTestRecord>(Path());
        ASSERT_TRUE(read) << "after " << delayMs << " ms";
        EXPECT_TRUE(*read == first || *read == second);
    }
}

// Each page tries one rule for finding an address in an h2 heading. A page without a usable one
// must give an empty text and not an error.
TEST(SdkUtil, CommunalIpFromAPage) {
    if (QvnTest::NginxServer::Binary().empty()) GTEST_SKIP() << "nginx missing";
    SdkScope scope;
    const fs::path root = scope.Root() / "www";
    fs::create_directories(root);
    QvnTest::WriteFile(root / "ip.html", "<html><body><h2>127.0.0.1</h2></body></html>");
    QvnTest::WriteFile(root / "v6.html", "<h2>::1</h2>");
    QvnTest::WriteFile(root / "none.html", "<html><body>no address here</body></html>");
    // The heading begins with an address, but more text follows it, so taken as a whole it is not
    // an IP address.
    QvnTest::WriteFile(root / "word.html", "<h2>127.0.0.1&lt;script&gt;</h2>");
    QvnTest::WriteFile(root / "later.html", "<h2>Your\naddress</h2>\n<h2>127.0.0.1</h2>");
    QvnTest::WriteFile(root / "inside.html", "<h2>\n<h2><h2>::1</h2>");
    QvnTest::NginxConfig config;
    config.root = root;
    // Both answers lead to something that looks like a result: the redirect points to a page with
    // an address, and the error page has one in its body. Neither may be used.
    config.locations =
        "location = /moved { return 302 /ip.html; }\n"
        "location = /broken { return 500 '<h2>10.0.0.1</h2>'; }\n";
    QvnTest::NginxServer nginx;
    std::string error;
    ASSERT_TRUE(nginx.Start(config, scope.Root() / "nginx", &error)) << error;

    Engine::Loop loop;
    // Stores the page in the settings before each call, since the lookup takes no address as an
    // argument. A failed task is turned into "<fault>", which keeps it apart from the empty text
    // for "nothing found".
    auto lookUp = [&](const std::string& page) {
        Zel::SdkSettings::Values values;
        values.publicIpPage = page;
        EXPECT_FALSE(Zel::SdkSettings::Set(values));
        auto task = CommonUtil::Instance().GetCommunalIP();
        EXPECT_TRUE(loop.RunUntil([&] { return task.IsDone(); }, 20));
        return task.IsCompletedSuccessfully() ? task.Result() : std::string("<fault>");
    };
    EXPECT_EQ(lookUp(nginx.BaseUrl() + "/ip.html"), "127.0.0.1");
    EXPECT_EQ(lookUp(nginx.BaseUrl() + "/v6.html"), "::1");
    EXPECT_EQ(lookUp(nginx.BaseUrl() + "/none.html"), "");
    EXPECT_EQ(lookUp(nginx.BaseUrl() + "/word.html"), "") << "only an IP address is answered";
    EXPECT_EQ(lookUp(nginx.BaseUrl() + "/later.html"), "127.0.0.1")
        << "a heading over two lines is passed over for the next one";
    EXPECT_EQ(lookUp(nginx.BaseUrl() + "/inside.html"), "::1") << "inner tags are removed";
    EXPECT_EQ(lookUp(nginx.BaseUrl() + "/moved"), "") << "no redirect is followed";
    EXPECT_EQ(lookUp(nginx.BaseUrl() + "/broken"), "");
    EXPECT_EQ(lookUp(""), "") << "no page set";
    const std::string log = nginx.ReadAccessLog();
    size_t fetches = 0;
    // Counts the requests for the page, moving one character past each hit to find the next. The
    // direct lookup accounts for one, and a redirect that was followed would make it two.
    for (size_t at = log.find("GET /ip.html "); at != std::string::npos;
         at = log.find("GET /ip.html ", at + 1)) {
        ++fetches;
    }
    EXPECT_EQ(fetches, 1u) << "the redirect's target was never fetched: " << log;
}

// The file in the package folder replaces the defaults. A file that is refused must leave the
// current values as they were.
TEST(SdkSettingsTest, FileAndChecks) {
    SdkScope scope;
    EXPECT_EQ(Zel::SdkSettings::CollectorSignKey(), "zel-dev-sign-key1") << "no file: the defaults";
    QvnTest::WriteFile(
        scope.Package() / "zel_sdk_settings.json",
        R"({"collector_sign_key":"0123456789abcdefg","public_ip_page":"http://127.0.0.1:1/ip"})");
    // The check above has already used the settings, so they have to be forgotten before the new
    // file is read.
    Zel::SdkSettings::ResetForTests();
    // The log key comes from the same setting as the collector key, so one entry in the file
    // changes both.
    EXPECT_EQ(GlobalUtil::sLogSecretKey(), "0123456789abcdefg");
    EXPECT_EQ(Zel::SdkSettings::PublicIpPage(), "http://127.0.0.1:1/ip");

    const fs::path other = scope.Root() / "other.json";
    // Started before the bad files are loaded, so it also sees what is logged about them.
    Engine::LogCapture capture;
    // One file for each kind of refusal: a key that is too short, an address that is not http, a
    // number where text is expected, and text that is not JSON.
    for (const char* bad : {R"({"collector_sign_key":"short"})", R"({"public_ip_page":"ftp://x"})",
                            R"({"collector_sign_key":17})", "not json"}) {
        QvnTest::WriteFile(other, bad);
        // Load answers with a value when it refuses a file, so having a value means failure here.
        EXPECT_TRUE(Zel::SdkSettings::Load(other.string()).has_value()) << bad;
    }
    EXPECT_EQ(GlobalUtil::sLogSecretKey(), "0123456789abcdefg") << "a bad file changes nothing";
    EXPECT_FALSE(capture.Contains("0123456789abcdefg")) << "no value is logged";
    // A missing file is an error when it is named in a call to Load, while a missing file in the
    // package folder just leaves the defaults in place.
    EXPECT_TRUE(Zel::SdkSettings::Load((scope.Root() / "absent.json").string()).has_value());
}

}  // namespace
