#include <gtest/gtest.h>

#include "core/Runtime/Utils/Version.hpp"

using Qvn::Version;

TEST(Version, ParsesTwoOrThreeParts) {
    struct Case {
        const char* text;
        const char* printed;
    };
    const Case good[] = {
        {"1.2", "1.2.0"},
        {"1.2.3", "1.2.3"},
        {"1.2.3.4", "1.2.3"},
        {" 1 . 2 ", "1.2.0"},
        {"+1.-2.3", "1.-2.3"},
        {"0.0.0", "0.0.0"},
        {"2147483647.0.1", "2147483647.0.1"},
    };
    for (const auto& c : good) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Version(c.text).ToString(), c.printed);
    }
    const char* bad[] = {"1.2.3.x", "1", "1..3", "", "a.b", "1.2.", ".1.2", "1,2", "2147483648.0", "1.2 3"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        try {
            Version v(text);
            ADD_FAILURE() << "parsed as " << v.ToString();
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Illegal version string.");
        }
    }
    EXPECT_EQ(Version().ToString(), "0.0.0");
}

TEST(Version, OrdersComponentByComponent) {
    struct Case {
        const char* a;
        const char* b;
        int order;  // sign of a - b
    };
    const Case cases[] = {
        {"1.2.3", "1.2.4", -1},
        {"1.2.3", "1.1.99", 1},
        {"1.2", "1.2.0", 0},
        // Beyond 99 the components still order as numbers (a weighted sum would not).
        {"1.100.0", "2.0.0", -1},
        {"1.2.100", "1.3.0", -1},
        {"10.0.0", "9.99.99", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        Version a(c.a), b(c.b);
        EXPECT_EQ(a < b, c.order < 0);
        EXPECT_EQ(a > b, c.order > 0);
        EXPECT_EQ(a <= b, c.order <= 0);
        EXPECT_EQ(a >= b, c.order >= 0);
        EXPECT_EQ(a == b, c.order == 0);
        EXPECT_EQ(a != b, c.order != 0);
        EXPECT_EQ(a < std::string_view(c.b), c.order < 0);
        EXPECT_EQ(a >= c.b, c.order >= 0);
        if (c.order == 0) {
            EXPECT_EQ(a.GetHashCode(), b.GetHashCode());
        }
    }
    EXPECT_THROW((void)(Version("1.2.3") < "abc"), std::invalid_argument);
}

TEST(Version, WeightedValueWrapsIn32Bits) {
    EXPECT_EQ(Version("1.2.3").GetVersionValue(), 10203);
    EXPECT_EQ(Version("1.100.0").GetVersionValue(), Version("2.0.0").GetVersionValue());
    // 300000 * 10000 = 3000000000, which wraps to -1294967296.
    EXPECT_EQ(Version("300000.0.0").GetVersionValue(), -1294967296);
    EXPECT_EQ(Version(-1, 0, 0).GetVersionValue(), -10000);
}
