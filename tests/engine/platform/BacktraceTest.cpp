/*
 * Pins down the text that DescribeException, CurrentBacktrace and TypeName produce: readable type
 * names followed by a message, and one stack line per frame.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "engine/Backtrace.hpp"

namespace {
// Sits in an unnamed namespace so that the expected text has to include the (anonymous namespace)
// prefix.
struct ConfigError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
}  // namespace

TEST(Backtrace, DescribesEveryKindOfThrownValue) {
    // Throws a copy of its argument, so the reported type is the deduced parameter type.
    auto describe = [](auto thrown) {
        try {
            throw thrown;
        } catch (...) {
            return Engine::DescribeException(std::current_exception());
        }
    };
    EXPECT_EQ(describe(std::out_of_range("index 7")), "std::out_of_range: index 7");
    EXPECT_EQ(describe(ConfigError("bad table")), "(anonymous namespace)::ConfigError: bad table");
    EXPECT_EQ(describe(std::string("plain")), "std::string: plain");
    EXPECT_EQ(describe(42), "int: (no message)");
    EXPECT_EQ(Engine::DescribeException(nullptr), "");
}

TEST(Backtrace, CurrentStackHasOneLinePerFrameAndHonoursSkip) {
    std::string all = Engine::CurrentBacktrace();
    std::string skipped = Engine::CurrentBacktrace(1);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.rfind("  at ", 0), 0u);
    // The last line has no newline, hence the plus one; both traces start in this same function,
    // so skipping one frame removes one line.
    auto lines = [](const std::string& s) { return std::count(s.begin(), s.end(), '\n') + 1; };
    EXPECT_EQ(lines(all), lines(skipped) + 1);
    // Without -rdynamic the executable's own frames show as module+offset.
    std::string exe = std::filesystem::read_symlink("/proc/self/exe").filename().string();
    EXPECT_NE(all.find(exe), std::string::npos) << all;
    EXPECT_EQ(Engine::TypeName(typeid(std::string)).find("std::"), 0u);
}
