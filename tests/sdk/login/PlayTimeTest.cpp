// The play-time rules for minors: the decision at login by the account's play-time record
// and the local hour, and the watch ticks near the end of the allowed hour, with the
// domestic SDK's dialogs answered by its stand-in. The clock is the play-time clock set
// from the account answer; the time zone is UTC.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <mutex>

#include "../bridges/BridgeFixture.hpp"
#include "LoginSupport.hpp"
#include "apps/DemoPhone/ChannelFakes.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/Manager/ZelGameTime.hpp"

namespace {

using Zel::AntiAddictionManager;
using Zel::Login::Platform;

// Time zone, uptime source and login state belong to the whole process, so the fixture replaces
// them and puts them back. A test signs a player in with SignIn, asks for the decision with Check
// or moves the clock and ticks by hand, then reads the recorded Java calls through Dialogs.
struct PlayTime : ZelTest::BridgeTest {
    void SetUp() override {
        BridgeTest::SetUp();
        const char* tz = getenv("TZ");
        // The value is copied before setenv runs, because the pointer from getenv may no longer be
        // valid after it. An empty optional means TZ was not set at all, and the tear-down then
        // unsets it.
        if (tz) savedTz = tz;
        setenv("TZ", "UTC", 1);
        // This makes the C library take up the new TZ at once; localtime_r, for one, need not do
        // so by itself.
        tzset();
        // With a fixed uptime no real time can slip into the play-time clock, so expected values
        // such as 600 or 899 seconds can be exact.
        Zel::ZelGameTime::SetUptimeSourceForTests([] { return int64_t{1000}; });
        ZelTest::LoginScope::Reset();
        DemoPhone::ChannelFakes::InstallInternalSDK();
    }
    void TearDown() override {
        ZelTest::LoginScope::Reset();
        Zel::ZelGameTime::SetUptimeSourceForTests({});
        Zel::ZelGameTime::ResetForTests();
        if (savedTz)
            setenv("TZ", savedTz->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        BridgeTest::TearDown();
    }
    // 2026-12-28 at hh:mm:ss UTC.
    static int64_t At(int hh, int mm, int ss = 0) { return 1798416000 + hh * 3600 + mm * 60 + ss; }
    // The account answer of a signed-in player with this play-time record.
    static void SignIn(bool adult, bool holiday, bool allowed, int64_t now) {
        const std::string json =
            std::string(R"({"jwt":"j","account_id_str":"1","anti_addiction_info":{"status":0,)") +
            R"("is_adult":)" + (adult ? "true" : "false") + R"(,"play_left_seconds":0,)" +
            R"("play_end_at":0,"fail_count":0,"is_holiday":)" + (holiday ? "true" : "false") +
            R"(,"status_latest":0,"is_play_allow_time":)" + (allowed ? "true" : "false") +
            R"(,"base_time_unix":")" + std::to_string(now) + R"("}})";
        // The answer goes to two places: the result info held by the SDK manager and the account
        // info of SDKAuth. A sign-in here fills both from the same JSON.
        Zel::V3SDKManager::Instance().AuthResultInfo()->SetAuth2Info(Platform::Default, json);
        Zel::SDKAuth::SetAuthAccountInfo(json);
    }
    // Moves the clock alone and leaves the signed-in record as it is, as when time passes during
    // play.
    static void SetClockForTests(int64_t now) { Zel::ZelGameTime::UpdateAntiTime(now); }
    // The dialogs shown, each with its seconds argument (-1 for none).
    static std::vector<std::pair<std::string, int64_t>> Dialogs() {
        std::vector<std::pair<std::string, int64_t>> out;
        auto cls = Engine::JavaBridge::Find(DemoPhone::ChannelFakes::InternalSdkClass);
        if (!cls) return out;
        for (const auto& call : cls->Calls()) {
            // Searching backwards from position 0 can match only at the start of the name, so this
            // is a prefix test.
            if (call.method.rfind("showAntiAddiction", 0) != 0) continue;
            int64_t seconds = -1;
            for (const auto& arg : call.args) {
                // The seconds may arrive as a 64-bit or a 32-bit integer, and both are widened to
                // int64_t. If a call had several integers, the last would count.
                if (const auto* v = std::get_if<int64_t>(&arg)) seconds = *v;
                if (const auto* v = std::get_if<int32_t>(&arg)) seconds = *v;
            }
            out.emplace_back(call.method, seconds);
        }
        return out;
    }
    static void ClearDialogs() {
        if (auto cls = Engine::JavaBridge::Find(DemoPhone::ChannelFakes::InternalSdkClass)) cls->ClearCalls();
    }
    struct Answer {
        int code = 0;
        std::string message;
    };
    // Dialog answers call back on the Java thread: the answer is handed over under a lock,
    // and a late one lands in the shared box, not in a returned frame.
    struct Box {
        std::mutex mutex;
        std::optional<Answer> got;
        std::vector<Zel::Login::ResultCode> exits;
    };
    // Stays empty if no answer has come by the time the pumping ends, so callers assert on the
    // result before they read the code.
    std::optional<Answer> Check() {
        auto box = std::make_shared<Box>();
        AntiAddictionManager::Instance().CheckAuthedAntiAddiction(
            [box](bool, int code, const std::string& message, std::any) {
                std::lock_guard lock(box->mutex);
                box->got = Answer{code, message};
            });
        const auto answered = [box] {
            std::lock_guard lock(box->mutex);
            return box->got;
        };
        PumpUntil([&] { return answered().has_value(); });
        return answered();
    }
    std::optional<std::string> savedTz;
};

TEST_F(PlayTime, DecisionAtLogin) {
    struct Case {
        const char* what;
        bool adult, holiday, allowed;
        int64_t now;
        int code;
        std::vector<std::pair<std::string, int64_t>> dialogs;
        bool watching;
    };
    const std::string notAllowed = "showAntiAddictionNotPlayAllowTimeDialog";
    // The hour runs from 20:00 to 21:00, so 20:50 leaves 600 seconds and 19:30 is 1800 seconds
    // early. At 20:40 the 1200 seconds left are too many for a warning, and at 18:59 the start is
    // too far off for a countdown. On a school day the minor is refused although the record says
    // allowed. Code 2000 lets the player in and 1 refuses; a minor refused on a holiday is still
    // watched.
    const Case cases[] = {
        {"adult at night", true, false, false, At(23, 0), 2000, {}, false},
        {"minor on a school day", false, false, true, At(20, 0), 1, {{notAllowed, -1}}, false},
        {"minor at 20:50 in the hour",
         false,
         true,
         true,
         At(20, 50),
         2000,
         {{"showAntiAddictionDurationDialog", 600}},
         true},
        {"minor at 20:40 in the hour", false, true, true, At(20, 40), 2000, {}, true},
        {"minor at 19:30 before the hour",
         false,
         true,
         false,
         At(19, 30),
         1,
         {{"showAntiAddictionCountDownDialog", 1800}},
         true},
        {"minor at 18:59", false, true, false, At(18, 59), 1, {{notAllowed, -1}}, true},
        {"minor at 21:00", false, true, false, At(21, 0), 1, {{notAllowed, -1}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearDialogs();
        SignIn(c.adult, c.holiday, c.allowed, c.now);
        auto got = Check();
        ASSERT_TRUE(got);
        EXPECT_EQ(got->code, c.code) << got->message;
        EXPECT_EQ(Dialogs(), c.dialogs);
        EXPECT_EQ(AntiAddictionManager::Instance().Watching(), c.watching);
        // A watch left running would make Watching() true in a following case that expects false.
        AntiAddictionManager::Instance().StopCheckTimer();
    }
    // Without a signed-in account there is no record.
    Zel::V3SDKManager::Instance().Logout();
    auto none = Check();
    ASSERT_TRUE(none);
    // A missing record has its own code, 2001, so it can be told apart from both admission and
    // refusal.
    EXPECT_EQ(none->code, 2001);
}

TEST_F(PlayTime, WatchNearTheEndOfTheHour) {
    auto box = std::make_shared<Box>();
    AntiAddictionManager::Instance().ExitCallBack = [box](Zel::Login::ResultCode code, const std::string&) {
        std::lock_guard lock(box->mutex);
        box->exits.push_back(code);
    };
    const auto exits = [box] {
        std::lock_guard lock(box->mutex);
        return box->exits;
    };
    auto& manager = AntiAddictionManager::Instance();
    // The clock is set first because the check works out the time left from it. Calling the check
    // directly means the test need not wait for the real timer.
    auto tick = [&](int64_t now) {
        SetClockForTests(now);
        manager.CheckGamingDuration();
        Pump();
        Pump();
    };
    // At 20:40 the player is let in without a dialog, so the warning is still to come when the
    // ticks begin.
    SignIn(false, true, true, At(20, 40));
    ASSERT_EQ(Check()->code, 2000);
    ASSERT_TRUE(manager.isPlayingGame());
    ClearDialogs();
    // 20:44:59 leaves 901 seconds, just over the limit of 900; the next tick, at 20:45:01, leaves
    // 899 and brings the warning.
    tick(At(20, 44, 59));
    EXPECT_TRUE(Dialogs().empty()) << "more than 15 minutes left";
    tick(At(20, 45, 1));
    EXPECT_EQ(Dialogs(),
              (std::vector<std::pair<std::string, int64_t>>{{"showAntiAddictionDurationDialog", 899}}));
    tick(At(20, 50));
    // The calls were not cleared after the first warning, so a size of one means this tick added
    // nothing, although 600 seconds are left.
    EXPECT_EQ(Dialogs().size(), 1u) << "the warning comes once";
    ClearDialogs();
    tick(At(21, 0, 1));
    EXPECT_EQ(Dialogs(),
              (std::vector<std::pair<std::string, int64_t>>{{"showAntiAddictionTimeUpDialog", -1}}));
    // The exit follows the answer to the time-up dialog, which comes back through the Java side,
    // so it has to be waited for.
    ASSERT_TRUE(PumpUntil([&] { return !exits().empty(); }));
    EXPECT_EQ(exits(), std::vector<Zel::Login::ResultCode>{Zel::Login::ResultCode::ExitGame});
    tick(At(21, 0, 6));
    EXPECT_EQ(Dialogs().size(), 1u) << "later ticks do nothing";

    // A tick an hour after the previous one (the app was away) warns of nothing.
    SignIn(false, true, true, At(19, 0));
    ASSERT_EQ(Check()->code, 2000);
    ClearDialogs();
    // From 19:00 to 20:50 the clock jumps 110 minutes. With 600 seconds left a warning would be
    // due, but the long gap since the last tick suppresses it.
    tick(At(20, 50));
    EXPECT_TRUE(Dialogs().empty());

    // After a log-out the ticks stop acting.
    SignIn(false, true, true, At(20, 40));
    ASSERT_EQ(Check()->code, 2000);
    Zel::SDKAuth::SetAuthResultInfo(nullptr);
    ClearDialogs();
    // The same time of 21:00:01 brought the time-up dialog earlier in this test; with the result
    // info gone it shows nothing.
    tick(At(21, 0, 1));
    EXPECT_TRUE(Dialogs().empty());
}

}  // namespace
