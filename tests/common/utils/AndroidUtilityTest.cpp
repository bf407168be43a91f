// The Android utility bridge over the Java bridge stand-in: what each call answers, and
// its own failure policy (logged default, silent default, or thrown to the caller).

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/Runtime/Utils/AndroidUtility.hpp"
#include "common/Runtime/Utils/IOSUtility.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "engine/Log.hpp"
#include "support/PlatformScope.hpp"

using Engine::JavaBridge;
using Engine::JavaValue;
using Qvn::Android::AndroidUtility;

namespace {

const char* const Utility = AndroidUtility::JavaClassName;

// The device as an emulator would answer, set up fresh for every case.
class AndroidUtilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        JavaBridge::Clear();
        m_activity = JavaBridge::NewRef("android.app.Activity");
        m_player = JavaBridge::Register(JavaBridge::PlayerClassName);
        m_player->SetStaticField(JavaBridge::CurrentActivityField, m_activity);
        m_utility = JavaBridge::Register(Utility);
        m_utility->SetResult("getBaseBandVersion", std::string("M8994F-2.6.39"));
        m_utility->SetResult("isEmulator", true);
        m_utility->SetMethod("getStringFromMetaData", [](const std::vector<JavaValue>& args) -> JavaValue {
            if (std::get<std::string>(args.at(1)) == "store_flavor") return std::string("googleplay");
            return std::monostate{};
        });
        m_utility->SetMethod("getIntFromMetaData", [](const std::vector<JavaValue>& args) -> JavaValue {
            return std::get<std::string>(args.at(1)) == "product_group" ? 3 : 0;
        });
        m_utility->SetMethod("openStrictMode", [](const std::vector<JavaValue>& args) -> JavaValue {
            return std::get<bool>(args.at(0));
        });
        m_utility->SetResult("pollViolationLog", std::string("policy=DiskRead duration=120"));
    }
    void TearDown() override { JavaBridge::Clear(); }

    Engine::JavaRef m_activity;
    std::shared_ptr<Engine::JavaNativeClass> m_player, m_utility;
};

std::string Text(const std::optional<std::string>& s) { return s ? "\"" + *s + "\"" : "null"; }
std::string Text(bool b) { return b ? "true" : "false"; }

TEST_F(AndroidUtilityTest, EachCallKeepsItsOwnFailurePolicy) {
    using Setup = std::function<void()>;
    const Setup none = [] {};
    auto fails = [](const char* method) -> Setup {
        return
            [method] { JavaBridge::Find(Utility)->SetFailure(method, "java.lang.RuntimeException", "boom"); };
    };
    const Setup noClass = [] { JavaBridge::Unregister(Utility); };
    const Setup nullBaseband = [] {
        JavaBridge::Find(Utility)->SetResult("getBaseBandVersion", std::monostate{});
    };
    const Setup noActivity = [] { JavaBridge::Register(JavaBridge::PlayerClassName); };
    const Setup ios = [] {};  // the row's platform does it

    using Call = std::function<std::string()>;
    const Call activity = [] {
        auto a = AndroidUtility::GetCurrentActivity();
        return a.IsNull() ? std::string("null") : a.Ref().className;
    };
    const Call baseband = [] { return Text(AndroidUtility::GetBaseBandVersion()); };
    const Call emulator = [] { return Text(AndroidUtility::IsEmulator()); };
    const Call flavor = [] { return Text(AndroidUtility::GetStringFromMetaData("store_flavor")); };
    const Call absentKey = [] { return Text(AndroidUtility::GetStringFromMetaData("absent")); };
    const Call group = [] { return std::to_string(AndroidUtility::GetIntFromMetaData("product_group")); };
    const Call strict = [] { return Text(AndroidUtility::OpenStrictMode(true)); };
    const Call poll = [] { return Text(AndroidUtility::PollStrictExceptionLog()); };

    const std::string boom = "java.lang.RuntimeException: boom";
    const std::string missing = "java.lang.ClassNotFoundException: com.qvn.android.AndroidUtility";
    const std::string noField = "java.lang.NoSuchFieldError: com.qvn.engine.Player.currentActivity";
    const std::string noBridge = "Java bridge is not available on platform \"ios\"";

    struct Row {
        const char* what;
        Setup setup;
        Call call;
        std::string result;  // the answer's text, or "throws " + the failure's message
        std::string error;   // the one error line logged, or "" for none
        const char* platform = "android";
    };
    const Row rows[] = {
        // Logged, with a default.
        {"baseband", none, baseband, "\"M8994F-2.6.39\"", ""},
        {"baseband null", nullBaseband, baseband, "null", ""},
        {"baseband fails", fails("getBaseBandVersion"), baseband, "\"\"",
         "Failed to get base band version: " + boom},
        {"baseband, no class", noClass, baseband, "\"\"", "Failed to get base band version: " + missing},
        {"baseband on ios", ios, baseband, "\"\"", "Failed to get base band version: " + noBridge, "ios"},
        {"emulator", none, emulator, "true", ""},
        {"emulator fails", fails("isEmulator"), emulator, "false", "Failed to invoke isEmulator: " + boom},
        {"emulator, no class", noClass, emulator, "false", "Failed to invoke isEmulator: " + missing},
        {"emulator on ios", ios, emulator, "false", "Failed to invoke isEmulator: " + noBridge, "ios"},
        // Silent, with a default.
        {"strict mode", none, strict, "true", ""},
        {"strict mode fails", fails("openStrictMode"), strict, "false", ""},
        {"strict mode, no class", noClass, strict, "false", ""},
        {"strict mode, no activity", noActivity, strict, "false", ""},
        {"poll", none, poll, "\"policy=DiskRead duration=120\"", ""},
        {"poll fails", fails("pollViolationLog"), poll, "null", ""},
        {"poll, no class", noClass, poll, "null", ""},
        {"poll on ios", ios, poll, "null", "", "ios"},
        // Thrown to the caller.
        {"activity", none, activity, "android.app.Activity", ""},
        {"activity, no player field", noActivity, activity, "throws " + noField, ""},
        {"activity on ios", ios, activity, "throws " + noBridge, "", "ios"},
        {"meta-data string", none, flavor, "\"googleplay\"", ""},
        {"meta-data string absent", none, absentKey, "null", ""},
        {"meta-data string fails", fails("getStringFromMetaData"), flavor, "throws " + boom, ""},
        {"meta-data string, no class", noClass, flavor, "throws " + missing, ""},
        {"meta-data string, no activity", noActivity, flavor, "throws " + noField, ""},
        {"meta-data int", none, group, "3", ""},
        {"meta-data int fails", fails("getIntFromMetaData"), group, "throws " + boom, ""},
        {"meta-data int on ios", ios, group, "throws " + noBridge, "", "ios"},
    };

    for (const auto& row : rows) {
        SetUp();
        row.setup();
        QvnTest::PlatformScope platform(row.platform);
        ASSERT_FALSE(platform.Error()) << *platform.Error();
        Engine::LogCapture log;
        std::string result;
        try {
            result = row.call();
        } catch (const std::exception& e) {
            result = std::string("throws ") + e.what();
        }
        EXPECT_EQ(result, row.result) << row.what;
        std::vector<std::string> errors;
        for (const auto& e : log.Entries())
            if (e.type == Engine::LogType::Error) errors.push_back(e.message);
        EXPECT_EQ(errors,
                  row.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.error})
            << row.what;
        EXPECT_EQ(log.Count(Engine::LogType::Warning), 0u) << row.what;
        EXPECT_EQ(JavaBridge::LiveHandles(), 0) << row.what << ": a Java handle was not released";
    }
}

TEST_F(AndroidUtilityTest, CallsPassTheActivityOnlyWhereJavaNeedsIt) {
    AndroidUtility::GetStringFromMetaData("store_flavor");
    AndroidUtility::OpenStrictMode(false);
    AndroidUtility::PollStrictExceptionLog();

    auto calls = m_utility->Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].method, "getStringFromMetaData");
    EXPECT_EQ(calls[0].args, (std::vector<JavaValue>{m_activity, std::string("store_flavor")}));
    EXPECT_EQ(calls[1].method, "openStrictMode");
    EXPECT_EQ(calls[1].args, std::vector<JavaValue>{false});
    EXPECT_EQ(calls[2].method, "pollViolationLog");
    EXPECT_TRUE(calls[2].args.empty());
    // Each of the three took the current activity.
    EXPECT_EQ(m_player->CallCount("field:currentActivity"), 3u);
    EXPECT_FALSE(AndroidUtility::OpenStrictMode(false)) << "the log flag reaches Java as given";
}

TEST(IOSUtilityTest, InfoPlistGivesTheEmptyTextForEveryKey) {
    for (const char* key : {"CFBundleShortVersionString", "", "GADApplicationIdentifier"})
        EXPECT_EQ(Qvn::iOS::IOSUtility::GetValueFromInfoPlist(key), "") << key;
}

}  // namespace
