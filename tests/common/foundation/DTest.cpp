#include <gtest/gtest.h>

#include "common/Runtime/Debug/D.hpp"
#include "common/Runtime/Debug/StringBuilderCache.hpp"
#include "engine/Log.hpp"

namespace {

using Engine::LogCapture;
using Engine::LogType;
using Qvn::D;

// 17:42:08.5031920 in ticks since midnight.
constexpr int64_t kFixedTicks = ((17LL * 3600 + 42 * 60 + 8) * 10'000'000) + 5'031'920;

class DTest : public ::testing::Test {
protected:
    void SetUp() override {
        D::SetClockForTests([] { return kFixedTicks; });
        D::SetEnable(true);
    }
    void TearDown() override {
        D::SetClockForTests({});
        D::SetEnable(false);
    }
};

}  // namespace
namespace DTestTypes {
struct Plain {};
namespace inner {
template <class T>
struct Box {};
}  // namespace inner
}  // namespace DTestTypes
namespace {
using DTestTypes::Plain;
namespace inner = DTestTypes::inner;

TEST(DTimeOfDay, ConstantForm) {
    struct Case {
        int64_t ticks;
        const char* text;
    } cases[] = {
        {0, "00:00:00"},
        {kFixedTicks, "17:42:08.5031920"},
        {(23LL * 3600 + 59 * 60 + 59) * 10'000'000 + 1, "23:59:59.0000001"},
        {10'000'000LL * 61, "00:01:01"},
        {5'000'000, "00:00:00.5000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(D::FormatTimeOfDay(c.ticks), c.text) << c.ticks;
}

TEST_F(DTest, InstanceLinesCarryFileMemberAndTime) {
    LogCapture capture;
    D::I()->Log("done", "Load");
    D::I()->Warning("slow", "Tick", "/src/game/Runtime/Loader.cs");
    D::I()->Error("bad", "", "C:\\proj\\Win.cs");
    D::I()->LogT<Plain>("typed", "", "Run");
    D::I()->LogT<inner::Box<Plain>>("typed", "Step", "Run");
    D::I()->Assert(false, "never", "Check");
    D::I()->Log("bare");  // no member name: still the prefixed form
    D::Log(42);           // an object that is not text: nothing

    const auto entries = capture.Entries();
    ASSERT_EQ(entries.size(), 6u);
    const struct {
        LogType type;
        const char* text;
    } expected[] = {
        {LogType::Log, "[] [Load] 17:42:08.5031920: done"},
        {LogType::Warning, "[Loader.cs] [Tick] 17:42:08.5031920: slow"},
        {LogType::Error, "[Win.cs] [] 17:42:08.5031920: bad"},
        {LogType::Log, "[] [Run] [Plain] 17:42:08.5031920: typed"},
        {LogType::Log, "[] [Run] [Step] [Box<DTestTypes::Plain>] 17:42:08.5031920: typed"},
        {LogType::Log, "[] [] 17:42:08.5031920: bare"},
    };
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].type, expected[i].type) << i;
        EXPECT_EQ(entries[i].message, expected[i].text) << i;
    }
}

TEST_F(DTest, SwitchOffSilencesOnlyInstanceCalls) {
    D::SetEnable(false);
    EXPECT_EQ(D::I(), nullptr);
    LogCapture capture;
    int built = 0;
    auto message = [&] {
        ++built;
        return std::string("x");
    };
    QVN_D_LOG(message());
    QVN_D_ERROR(message());
    EXPECT_EQ(built, 0);

    D::Log("info");
    D::Warning("warn");
    D::Error("err");
    D::Notice("notice");
    D::Assert(false, "nothing");
    const auto entries = capture.Entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].type, LogType::Log);
    EXPECT_EQ(entries[0].message, "info");
    EXPECT_EQ(entries[1].type, LogType::Warning);
    EXPECT_EQ(entries[2].type, LogType::Error);
    EXPECT_EQ(entries[3].type, LogType::Error);
    EXPECT_EQ(entries[3].message, "notice");
}

TEST_F(DTest, FormattingOverloads) {
    LogCapture capture;
    const int usedBefore = Qvn::StringBuilderCache::UsedCount();
    const int countBefore = Qvn::StringBuilderCache::BuilderCount();
    D::Log("{0} of {1}", 3, std::string("five"));
    D::Warning("{0:N2}", 1234.5);
    D::Error("{0}-{1}", std::string_view("a"), 2);
    EXPECT_EQ(Qvn::StringBuilderCache::UsedCount(), usedBefore);
    EXPECT_EQ(Qvn::StringBuilderCache::BuilderCount(), countBefore);
    D::Assert(false, "{0}", 1);
    // A placeholder without an argument fails to the caller and leaves the pool as it was.
    EXPECT_THROW(D::Error("{0} {1}", 1), Engine::FormatException);
    EXPECT_EQ(Qvn::StringBuilderCache::UsedCount(), usedBefore);
    // With C-string arguments the instance call is meant.
    D::I()->Log("plain", "Member");

    const auto entries = capture.Entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].message, "3 of five");
    EXPECT_EQ(entries[1].message, "1,234.50");
    EXPECT_EQ(entries[1].type, LogType::Warning);
    EXPECT_EQ(entries[2].message, "a-2");
    EXPECT_EQ(entries[2].type, LogType::Error);
    EXPECT_EQ(entries[3].message, "[] [Member] 17:42:08.5031920: plain");
}

TEST_F(DTest, MacrosFillMemberName) {
    LogCapture capture;
    QVN_D_LOG("hello");
    QVN_D_WARNING_SRC("there");
    const auto entries = capture.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].message, "[] [TestBody] 17:42:08.5031920: hello");
    EXPECT_EQ(entries[1].message, "[DTest.cpp] [TestBody] 17:42:08.5031920: there");
}

}  // namespace
