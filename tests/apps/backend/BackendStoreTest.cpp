// The request log of the back end's state file, through its store in this process: a file
// written by an earlier schema keeps its rows and ids, and rows written together in one
// transaction each keep their own texts.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <string>

#include "apps/qvn-backend/Store.hpp"
#include "support/TestSupport.hpp"

namespace QvnTest {
namespace {

using QvnBackend::LoggedRequest;
using QvnBackend::Store;

// Runs `sql` on the file with a connection of its own; answers the first column of the first
// row as text ("" when none).
std::string Sql(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    std::string first;
    auto collect = [](void* out, int columns, char** values, char**) {
        auto* text = static_cast<std::string*>(out);
        if (text->empty() && columns > 0 && values[0]) *text = values[0];
        return 0;
    };
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), collect, &first, &message), SQLITE_OK)
        << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
    return first;
}

LoggedRequest Row(int n) {
    LoggedRequest row;
    row.atMs = 1000 + n;
    row.port = 8000 + n;
    row.tls = n % 2 == 1;
    row.method = n % 2 ? "POST" : "GET";
    row.path = "/zel/name/row" + std::to_string(n);
    row.game = "game" + std::to_string(n);
    row.query = "[[\"n\",\"" + std::to_string(n) + "\"]]";
    row.headers = "[[\"Host\",\"h" + std::to_string(n) + "\"]]";
    row.bodyKind = n % 2 ? "json" : "none";
    row.bodySha256 = "sha" + std::to_string(n);
    row.body = n % 2 ? std::string(100 + n, char('a' + n % 26)) : "";
    row.status = 200 + n;
    row.fault = n % 3 ? "" : "knob" + std::to_string(n);
    row.note = "note" + std::to_string(n);
    return row;
}

// The row as the store reads it back, its id aside.
void ExpectRow(nlohmann::json logged, int n) {
    LoggedRequest r = Row(n);
    logged.erase("id");
    EXPECT_EQ(logged, nlohmann::json({{"at_ms", r.atMs},
                                      {"port", r.port},
                                      {"tls", r.tls},
                                      {"method", r.method},
                                      {"path", r.path},
                                      {"game", r.game},
                                      {"query", nlohmann::json::parse(r.query)},
                                      {"headers", nlohmann::json::parse(r.headers)},
                                      {"fields", nlohmann::json::array()},
                                      {"body_kind", r.bodyKind},
                                      {"body_sha256", r.bodySha256},
                                      {"body", r.body},
                                      {"status", r.status},
                                      {"fault", r.fault},
                                      {"note", r.note}}))
        << "row " << n;
}

void Log(Store& store, int n) { store.WriteLogRows({Row(n)}); }

// A file from the schema before: made by this store, then its request log put back as it was
// (with AUTOINCREMENT) holding three rows (ids 1, 2 and 5), and its version set back.
TEST(BackendStoreTest, AnEarlierFileKeepsItsLogRowsAndItsIdsGoOnGrowing) {
    TempDir dir("qvn-backend-store");
    const auto file = dir.Path() / "backend.sqlite";
    {
        Store fresh;
        std::string error;
        ASSERT_TRUE(fresh.Open(file, &error)) << error;
    }
    std::string table = Sql(file, "SELECT sql FROM sqlite_master WHERE name='request_log'");
    const std::string key = "id INTEGER PRIMARY KEY";
    ASSERT_NE(table.find(key), std::string::npos) << table;
    table.replace(table.find(key), key.size(), key + " AUTOINCREMENT");
    // A file of schema 3: the old request log, none of the later steps' tables.
    Sql(file, "DROP TABLE request_log; DROP TABLE service_events; " + table + "; PRAGMA user_version=3");
    for (int id : {1, 2, 5}) {
        LoggedRequest r = Row(id);
        Sql(file, "INSERT INTO request_log VALUES(" + std::to_string(id) + "," + std::to_string(r.atMs) +
                      "," + std::to_string(r.port) + "," + (r.tls ? "1" : "0") + ",'" + r.method + "','" +
                      r.path + "','" + r.game + "','" + r.query + "','" + r.headers + "','[]','" +
                      r.bodyKind + "','" + r.bodySha256 + "','" + r.body + "'," + std::to_string(r.status) +
                      ",'" + r.fault + "','" + r.note + "')");
    }
    {
        Store store;
        std::string error;
        ASSERT_TRUE(store.Open(file, &error)) << error;
        auto log = store.RequestLog(0, 100, "");
        ASSERT_EQ(log.size(), 3u) << log.dump();
        for (size_t i = 0; i < 3; ++i) {
            const int id = std::array{1, 2, 5}[i];
            EXPECT_EQ(log[i]["id"], id);
            ExpectRow(log[i], id);
        }
        Log(store, 6);
        log = store.RequestLog(5, 100, "");
        ASSERT_EQ(log.size(), 1u) << log.dump();
        EXPECT_EQ(log[0]["id"], 6) << "the next id follows the highest one";
        ExpectRow(log[0], 6);
    }
    EXPECT_EQ(Sql(file, "PRAGMA user_version"), "5");
    EXPECT_EQ(Sql(file, "SELECT sql FROM sqlite_master WHERE name='request_log'").find("AUTOINCREMENT"),
              std::string::npos);
    // Opened again (no step left to run), the ids still go on from the highest.
    Store store;
    std::string error;
    ASSERT_TRUE(store.Open(file, &error)) << error;
    Log(store, 7);
    auto log = store.RequestLog(0, 100, "");
    ASSERT_EQ(log.size(), 5u) << log.dump();
    EXPECT_EQ(log[4]["id"], 7);
    ExpectRow(log[4], 7);
}

// The rows of a group share one transaction, each bound in turn on one statement: every row
// must come out with its own texts, in the order given, over groups of many sizes.
TEST(BackendStoreTest, RowsWrittenTogetherKeepTheirOwnTexts) {
    TempDir dir("qvn-backend-store");
    Store store;
    std::string error;
    ASSERT_TRUE(store.Open(dir.Path() / "backend.sqlite", &error)) << error;
    constexpr int kRows = 300;
    for (int n = 1, size = 1; n <= kRows; n += size, ++size) {
        std::vector<LoggedRequest> group;
        for (int i = n; i < n + size && i <= kRows; ++i) group.push_back(Row(i));
        store.WriteLogRows(group);
    }
    auto log = store.RequestLog(0, kRows + 10, "");
    ASSERT_EQ(log.size(), size_t(kRows));
    for (int n = 1; n <= kRows; ++n) {
        EXPECT_EQ(log[n - 1]["id"], n);
        ExpectRow(log[n - 1], n);
    }
}

}  // namespace
}  // namespace QvnTest
