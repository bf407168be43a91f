#pragma once
// The fault table of docs/faults.md, read from the doc itself so that what it promises and
// what a run prints cannot drift apart: one row a fault, its exit status and the line printed
// ("…" stands for a part that differs from run to run: a port, a folder).
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.hpp"

namespace QvnAppsTest {

struct FaultRow {
    int status = -1;
    std::string line;
};

// The rows by their first column.
inline std::map<std::string, FaultRow> FaultTable() {
    std::map<std::string, FaultRow> rows;
    std::istringstream doc(QvnTest::ReadFile(QvnTest::SourceDir() / "docs/faults.md"));
    for (std::string line; std::getline(doc, line);) {
        if (line.rfind("| ", 0) != 0) continue;
        std::vector<std::string> cells;
        std::string cell;
        bool quoted = false;
        for (size_t i = 1; i < line.size(); ++i) {
            if (line[i] == '`') quoted = !quoted;
            if (line[i] == '|' && !quoted) {
                const size_t a = cell.find_first_not_of(' '), b = cell.find_last_not_of(' ');
                cells.push_back(a == std::string::npos ? "" : cell.substr(a, b - a + 1));
                cell.clear();
            } else {
                cell += line[i];
            }
        }
        if (cells.size() < 3 || cells[1].empty() ||
            cells[1].find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string printed = cells[2];
        if (printed.size() >= 2 && printed.front() == '`' && printed.back() == '`')
            printed = printed.substr(1, printed.size() - 2);
        rows[cells[0]] = {std::stoi(cells[1]), printed};
    }
    return rows;
}

// Whether `text` holds the row's line, its "…" parts matching anything within one line.
inline bool Prints(const std::string& text, const std::string& pattern) {
    const std::string gap = "…";
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        size_t at = 0, from = 0;
        bool ok = true;
        while (ok) {
            const size_t next = pattern.find(gap, from);
            const std::string piece =
                pattern.substr(from, next == std::string::npos ? std::string::npos : next - from);
            const size_t found = line.find(piece, at);
            // The first piece starts the match anywhere; the line's own text follows it.
            ok = found != std::string::npos;
            if (!ok) break;
            at = found + piece.size();
            if (next == std::string::npos) break;
            from = next + gap.size();
        }
        if (ok) return true;
    }
    return false;
}

// Checks a run against the row named `fault`.
inline void ExpectRow(const std::string& fault, int status, const std::string& out, const std::string& err) {
    const auto rows = FaultTable();
    const auto row = rows.find(fault);
    ASSERT_NE(row, rows.end()) << "docs/faults.md has no row \"" << fault << "\"";
    EXPECT_EQ(status, row->second.status) << fault << "\n" << out << err;
    EXPECT_TRUE(Prints(out + err, row->second.line))
        << fault << ": the run does not print `" << row->second.line << "`\n"
        << out << err;
}

}  // namespace QvnAppsTest
