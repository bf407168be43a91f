// The login records and the server clock.

#include <gtest/gtest.h>

#include "SdkTestSupport.hpp"
#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "engine/Log.hpp"
#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/Manager/ZelGameTime.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace {

using Zel::V3SDKManager;
using Zel::ZelGameTime;
using Zel::Login::Platform;

// Feeds JSON login answers to the account, gateway and real-name records, then compares their
// fields with the values expected. Applying an account answer also reaches past the record: it
// sets the manager's tokens and service switches, and it sets the two clocks of ZelGameTime when
// the answer carries their times. Because the manager and the clocks are shared by the whole
// process, the fixture logs out and resets the clocks before and after each test. Time stands
// still unless a test moves the wall clock or the uptime by hand, which is why exact seconds can
// be compared.
struct Records : testing::Test {
    void SetUp() override {
        V3SDKManager::Instance().Logout();
        ZelGameTime::ResetForTests();
        // The lambda reads the member at each call, so a test moves the clock just by changing
        // uptime.
        ZelGameTime::SetUptimeSourceForTests([this] { return uptime; });
        Zel::Utils::LogUtil::SetInternalLogEnable(true);
    }
    void TearDown() override {
        // The source holds a pointer to this fixture, so it has to go before the fixture is
        // destroyed.
        ZelGameTime::SetUptimeSourceForTests({});
        ZelGameTime::ResetForTests();
        V3SDKManager::Instance().Logout();
    }
    ZelTest::SdkScope scope;
    ZelTest::ManualClock clock{Engine::DateTime(2025, 6, 1, 12, 0, 0, Engine::DateTimeKind::Utc)};
    // In milliseconds, while the clocks under test answer in seconds.
    int64_t uptime = 5'000'000;
};

// A bare member without outer braces, to be pasted into a larger object. It mixes texts and
// numbers on purpose: "3600" and "true" must be read as well as 1700000000 and false.
constexpr const char* kAnti =
    R"("anti_addiction_info":{"status":0,"is_adult":"true","play_left_seconds":"3600","play_end_at":1700000000,)"
    R"("fail_count":2,"is_holiday":false,"status_latest":1,"is_play_allow_time":true,"base_time_unix":"1700000100"})";

TEST_F(Records, AccountAnswerTable) {
    // The fallback value: a clock that no answer has set returns the device's time, which stays
    // the same through the table.
    const int64_t now = ZelGameTime::GetUtcTimestamp();
    struct Case {
        const char* what;
        std::string answer;
        std::function<void(const Zel::SDKAuthResultInfo&, const Zel::SDKServiceStatus&)> check;
    };
    const Case cases[] = {
        {"service words are looked for anywhere in the list's text",
         R"({"jwt":"j","opened_services":["auth","chat2","mail"]})",
         [](const auto&, const Zel::SDKServiceStatus& s) {
             EXPECT_TRUE(s.AuthServiceOpened);
             // The search is for a part of the text, not for a whole list entry, so "chat2"
             // switches chat on.
             EXPECT_TRUE(s.ChatServiceOpened) << "chat2 holds chat";
             EXPECT_TRUE(s.MailServiceOpened);
             EXPECT_FALSE(s.PayServiceOpened);
             EXPECT_FALSE(s.MessageServiceOpened);
             EXPECT_FALSE(s.TranslateServiceOpened);
             EXPECT_FALSE(s.FileServerServiceOpened);
         }},
        {"an empty list closes nothing", R"({"jwt":"j","opened_services":[]})",
         [](const Zel::SDKAuthResultInfo& a, const Zel::SDKServiceStatus& s) {
             EXPECT_TRUE(s.PayServiceOpened && s.ChatServiceOpened && s.FileServerServiceOpened);
             // The list is present but empty, which differs from an absent one. The assertion
             // leaves only this lambda, and it guards the dereference below.
             ASSERT_TRUE(a.opened_services);
             EXPECT_TRUE(a.opened_services->empty());
         }},
        {"no real-name record leaves the defaults", R"({"jwt":"j","account_id":"42","expire_at":99})",
         [](const Zel::SDKAuthResultInfo& a, const auto&) {
             // The id comes as the text "42" and expire_at as the number 99; both end up as
             // integers.
             EXPECT_EQ(a.account_id, 42);
             EXPECT_EQ(a.expire_at, 99);
             // -1 stands for a status never received, since 0 is a real status (Certified, in the
             // next case).
             EXPECT_EQ(a.anti_status, -1);
             EXPECT_EQ(a.anti_status_latest, -1);
             EXPECT_EQ(a.anti_fail_count, 0);
             EXPECT_FALSE(a.anti_is_adult);
         }},
        {"every member read",
         std::string(R"({"jwt":"j","is_bind_phone_number":true,"is_cn_player":1,)") + kAnti +
             R"(,"session_id":"s-1","server_time_now_unix":"1700000500"})",
         [](const Zel::SDKAuthResultInfo& a, const auto&) {
             EXPECT_TRUE(a.IsBindPhone);
             EXPECT_TRUE(a.is_cn_player);
             EXPECT_EQ(a.anti_session_id, "s-1");
             EXPECT_EQ(a.anti_status, 0);
             EXPECT_TRUE(a.anti_is_adult);
             EXPECT_EQ(a.anti_play_left_seconds, 3600);
             EXPECT_EQ(a.anti_play_end_at, 1700000000);
             EXPECT_EQ(a.anti_fail_count, 2);
             EXPECT_EQ(a.anti_status_latest, 1);
             EXPECT_TRUE(a.isPlayAllowTime);
             // Each clock has its own member: base_time_unix sets the play-time clock,
             // server_time_now_unix the game clock. The uptime does not move here, so both return
             // exactly what was sent.
             EXPECT_EQ(ZelGameTime::AntiTime(), 1700000100);
             EXPECT_EQ(ZelGameTime::Time(), 1700000500);
             const auto info = a.GetAntiAddictionInfo();
             EXPECT_EQ(info.Status, Zel::CertifiedStatus::Certified);
             EXPECT_EQ(info.StatusLatest, Zel::CertifiedStatus::Certifying);
             EXPECT_EQ(info.SessionId, "s-1");
         }},
        {"a real-name record lacking status_latest stops the rest",
         R"({"jwt":"j","anti_addiction_info":{"status":2,"is_adult":true,"play_left_seconds":1,"play_end_at":2,)"
         R"("fail_count":3,"is_holiday":true,"is_play_allow_time":true,"base_time_unix":"1700000100"},)"
         R"("opened_services":["auth"],"server_time_now_unix":"1700000500"})",
         [now](const Zel::SDKAuthResultInfo& a, const Zel::SDKServiceStatus& s) {
             EXPECT_EQ(a.anti_status, 2);
             EXPECT_TRUE(a.anti_is_adult);
             EXPECT_EQ(a.anti_play_left_seconds, 1);
             EXPECT_EQ(a.anti_play_end_at, 2);
             EXPECT_EQ(a.anti_fail_count, 3);
             EXPECT_TRUE(a.anti_is_holiday);
             // Reading goes member by member and ends at the missing one. What came earlier stays
             // in the record, while is_play_allow_time, the clocks and the service list are not
             // reached.
             EXPECT_EQ(a.anti_status_latest, -1);
             EXPECT_FALSE(a.isPlayAllowTime);
             // The answer opens only "auth", which would have closed pay if the list had been
             // applied.
             EXPECT_TRUE(s.PayServiceOpened) << "services not applied";
             EXPECT_EQ(ZelGameTime::Time(), now) << "server time not updated";
             EXPECT_EQ(ZelGameTime::AntiTime(), now) << "play-time clock not updated";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without a log-out and a clock reset for each case, switches and times from the case
        // before would show up in the defaults checked here.
        V3SDKManager::Instance().Logout();
        ZelGameTime::ResetForTests();
        // Fetched after the log-out, because logging out puts a fresh record in place.
        auto info = V3SDKManager::Instance().AuthResultInfo();
        info->SetAuth2Info(Platform::Anonymous, c.answer);
        EXPECT_EQ(V3SDKManager::Instance().AccountToken(), "j");
        c.check(*info, *V3SDKManager::Instance().ServiceStatus());
    }
    V3SDKManager::Instance().AuthResultInfo()->SetAuth2Info(Platform::Anonymous,
                                                            R"({"opened_services":["auth"]})");
    // An answer without a jwt still applies its service list.
    EXPECT_FALSE(V3SDKManager::Instance().ServiceStatus()->PayServiceOpened);
    V3SDKManager::Instance().Logout();
    EXPECT_TRUE(V3SDKManager::Instance().ServiceStatus()->PayServiceOpened) << "a fresh record after log-out";
}

TEST_F(Records, PhoneNamesTokensAndTheRefreshToken) {
    Zel::SDKAuthResultInfo account;
    // The prefix is matched in either case, a repeated prefix goes as a whole, and blanks around
    // the number are trimmed. A name without the prefix gives no number rather than an empty one.
    for (auto [name, expected] : std::vector<std::pair<std::string, std::optional<std::string>>>{
             {"PHONE:13800001111 ", "13800001111"},
             {"phone:phone:5", "5"},
             {"user", std::nullopt},
             {"", std::nullopt}}) {
        account.account_name = name;
        EXPECT_EQ(account.GetAccountPhoneNumber(), expected) << name;
    }
    account.SetAuth2Info(
        Platform::Phone,
        R"({"jwt":"secret-account-jwt","refresh_token":"secret-refresh","account_id_str":"7"})");
    // This record is a local one, not the manager's, yet its refresh token still lands in the
    // manager.
    EXPECT_EQ(V3SDKManager::Instance().RefreshToken(), "secret-refresh") << "handed to the manager's store";
    EXPECT_EQ(account.ToString().find("secret"), std::string::npos) << account.ToString();
    EXPECT_NE(account.ToString().find("jwt = (set)"), std::string::npos);
    account.SetAuth2Info(Platform::Phone, R"({"jwt":"x"})");
    EXPECT_EQ(V3SDKManager::Instance().RefreshToken(), "") << "an answer without one empties it";

    struct Gateway {
        const char* answer;
        int64_t duration, expire;
    };
    // A duration is taken from a number written as text; "soon" and null leave the default of -1
    // and do not fail the answer.
    for (const Gateway& g :
         {Gateway{R"({"jwt":"secret-char","id_token":"secret-id","account_id":"7"})", -1, 0},
          Gateway{R"({"jwt":"c","device_token_duration":"3600","expire_at":55})", 3600, 55},
          Gateway{R"({"jwt":"c","device_token_duration":"soon"})", -1, 0},
          Gateway{R"({"jwt":"c","device_token_duration":null})", -1, 0}}) {
        SCOPED_TRACE(g.answer);
        // A new record per row, so that the defaults seen are not left over from the row before.
        Zel::SDKGateWayResultInfo gateway;
        gateway.SetGateway2Info(g.answer);
        EXPECT_EQ(gateway.device_token_duration, g.duration);
        EXPECT_EQ(gateway.expire_at, g.expire);
        // The character token is also copied to a process-wide store, which each answer
        // overwrites.
        EXPECT_EQ(Zel::Utils::GlobalUtil::sCharacterJwtToken.Get(), gateway.character_jwt_token);
        EXPECT_EQ(gateway.ToString().find("secret"), std::string::npos);
    }
    Zel::SDKCharacterInfo character;
    character.JWTToken = "secret-character";
    EXPECT_EQ(character.ToString().find("secret"), std::string::npos);
    EXPECT_EQ(character.CharacterLevel, 1);

    Engine::LogCapture console;
    EXPECT_FALSE(account.SetRealNameInfo("nope"));
    EXPECT_FALSE(account.SetRealNameInfo(""));  // a text the reader refuses: no throw
    EXPECT_FALSE(account.SetRealNameInfo(R"({"status":)"));
    EXPECT_TRUE(console.Contains("SetRealNameInfo error,dict is null"));
    EXPECT_FALSE(account.SetRealNameInfo(R"({"status":1})"));
    EXPECT_TRUE(console.Contains("SetRealNameInfo error,exception is "));
    // A failed read is not rolled back: status was stored before the next member turned out to be
    // missing.
    EXPECT_EQ(account.anti_status, 1) << "what was read before stays";
    // Cuts kAnti after its first brace and puts a new one in front, which leaves the inner object
    // alone.
    EXPECT_TRUE(account.SetRealNameInfo(std::string("{") +
                                        std::string(kAnti).substr(std::string(kAnti).find('{') + 1)));
    EXPECT_EQ(ZelGameTime::AntiTime(), 1700000100);
}

TEST_F(Records, ServerClockOnTheDrivenUptime) {
    const int64_t device = ZelGameTime::GetUtcTimestamp();
    EXPECT_EQ(ZelGameTime::Time(), device) << "unset: the device's time";
    int events = 0;
    int64_t lastEvent = 0;
    const int listener = 0;
    V3SDKManager::Instance().RegisterEvent(
        Zel::V3EventType::ZelGameTimeUpdated,
        [&](const Zel::EventArgs& args) {
            ++events;
            // The cast must name the exact type that was fired; any other integer type would
            // throw.
            lastEvent = std::any_cast<int64_t>(args.at(0));
        },
        &listener);
    Engine::LogCapture console;
    // Zero, blank and negative texts are turned down with a message of their own; a text that is
    // no number goes through the exception path below.
    for (const char* bad : {"0", "", "  ", "-5"}) {
        console.Clear();
        ZelGameTime::UpdateTime(std::string(bad));
        EXPECT_TRUE(console.Contains("Fail update game time while sec text invalid. ")) << "'" << bad << "'";
    }
    console.Clear();
    ZelGameTime::UpdateTime(std::string("abc"));
    EXPECT_TRUE(console.Contains("Exception update game time.e="));
    EXPECT_EQ(ZelGameTime::Time(), device);
    EXPECT_EQ(events, 0);

    const int64_t server = 1'800'000'000;
    ZelGameTime::UpdateTime(std::to_string(server));
    EXPECT_EQ(events, 1);
    EXPECT_EQ(lastEvent, server);
    // 2500 ms have passed since the update; the clock counts whole seconds, so it shows 2 more.
    uptime += 2500;
    EXPECT_EQ(ZelGameTime::Time(), server + 2);
    clock.AdvanceMs(3'600'000.0);  // the wall clock moved by an hour
    EXPECT_EQ(ZelGameTime::Time(), server + 2) << "the clock follows the uptime only";
    // 40 days are 3,456,000,000 ms, above the 32-bit limit of 2,147,483,647. The LL keeps the
    // product itself from overflowing.
    uptime += 40LL * 24 * 3600 * 1000;  // past 24.86 days: no wrap
    EXPECT_EQ(ZelGameTime::Time(), server + 2 + 40LL * 24 * 3600);
    // 1000 is below the 5,000,000 noted at the update, so the elapsed time would be negative; the
    // clock drops the server time and returns the device's.
    uptime = 1000;  // the uptime went back (a reboot)
    EXPECT_EQ(ZelGameTime::Time(), ZelGameTime::GetUtcTimestamp());

    EXPECT_EQ(ZelGameTime::AntiTime(), ZelGameTime::GetUtcTimestamp()) << "the play-time clock is its own";
    ZelGameTime::UpdateAntiTime(int64_t{1'700'000'000});
    // Counted from the uptime of 1000 at the update: 1999 ms make one whole second.
    uptime += 1999;
    EXPECT_EQ(ZelGameTime::AntiTime(), 1'700'000'001);
    EXPECT_EQ(events, 1) << "the play-time clock fires nothing";
    // The callback refers to locals of this test and the bus outlives them, so it must be removed
    // here.
    V3SDKManager::Instance().UnregisterEvent(Zel::V3EventType::ZelGameTimeUpdated, &listener);

    const Engine::DateTime utc(2024, 1, 2, 3, 4, 5, 678, Engine::DateTimeKind::Utc);
    // The 678 ms are cut off, not rounded up, in the seconds form.
    EXPECT_EQ(ZelGameTime::TicksToUtcTimestamp(utc), 1704164645);
    EXPECT_EQ(ZelGameTime::TicksToUtcTimestampMilliseconds(utc), 1704164645678);
    EXPECT_EQ(ZelGameTime::UnixTimestampMillisecondsToDateTime(1704164645678).Ticks(), utc.Ticks());
    EXPECT_EQ(ZelGameTime::UnixTimestampToDateTime(1704164645).Second(), 5);
}

}  // namespace
