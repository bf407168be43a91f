/*
 * Checks how a profile sample prints times and sizes, then calls the recorder with awkward
 * arguments.
 */
#include <gtest/gtest.h>

#include "core/Runtime/Debug/QvnProfiler.hpp"

using Qvn::QvnProfiler;

TEST(QvnProfiler, SampleTexts) {
    QvnProfiler::ProfileSample sample;
    sample.m_pTimes = 3.14159;
    EXPECT_EQ(sample.GetFormatedTimes(), "3.14ms");
    // A size moves to the next unit only above 1024: 1536 gives 1.50KB, while exactly 1024 stays
    // 1024.00B, and 1048576 stops at 1024.00KB.
    struct Case {
        double bytes;
        const char* text;
    } cases[] = {{1536, "1.50KB"},
                 {0, "0.00B"},
                 {1024, "1024.00B"},
                 {1048576, "1024.00KB"},
                 {3.0 * 1073741824.0, "3.00GB"},
                 {1073741824.0, "1024.00MB"},
                 {5 * 1048576.0 + 1, "5.00MB"}};
    for (const auto& c : cases) {
        sample.m_pGcAlloc = c.bytes;
        EXPECT_EQ(sample.GetFormatedGcSize(), c.text) << c.bytes;
    }
    QvnProfiler::DoInit("/nonexistent/report.txt");
    QvnProfiler::DoStartRecord("(a+)+$");
    QvnProfiler::DoEndRecord();
}
