// dump and build of every file kind the tools know: what build writes, dump reads back field by
// field and build(dump) writes again byte for byte; damaged files and bad descriptions fail with
// a clear message and a non-zero exit.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "ToolRun.hpp"
#include "core/Runtime/Localization/BinaryLocalizationTable.hpp"
#include "core/Runtime/TextAssetEx/TextAssetExStream.hpp"
#include "core/Runtime/Utils/BinaryReaderWithStringTable.hpp"
#include "core/Runtime/Utils/MemoryInputStream.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using QvnAppsTest::RunTool;

// Three kinds belong to the content tool. Any other name, even an unknown one, goes to the tables
// tool, so a new content kind has to be added here.
std::string ToolOf(const std::string& kind) {
    return kind == "manifest" || kind == "source-manifest" || kind == "web-assets" ? QVN_CONTENT_TOOL
                                                                                   : QVN_TABLES_TOOL;
}

// Every field of `want` is in `got` with the same value; lists match element by element.
::testing::AssertionResult Covers(const json& got, const json& want, const std::string& where = "") {
    // The comparison runs one way: fields that only `got` has are ignored, so a dump may add its
    // "kind" or an offset the description left out. `where` grows on the way down, giving a path
    // such as ".bundles[1].size" in the failure.
    if (want.is_object()) {
        for (const auto& [key, value] : want.items()) {
            if (!got.is_object() || !got.contains(key))
                return ::testing::AssertionFailure() << where << "." << key << " missing";
            // The first difference ends the walk and is handed up unchanged, so the message names
            // the innermost place.
            auto r = Covers(got.at(key), value, where + "." + key);
            if (!r) return r;
        }
        return ::testing::AssertionSuccess();
    }
    if (want.is_array()) {
        // Lists are stricter than objects: a surplus element fails, and so does a different order.
        if (!got.is_array() || got.size() != want.size())
            return ::testing::AssertionFailure() << where << ": " << got.dump() << " is not " << want.dump();
        for (size_t i = 0; i < want.size(); ++i) {
            auto r = Covers(got[i], want[i], where + "[" + std::to_string(i) + "]");
            if (!r) return r;
        }
        return ::testing::AssertionSuccess();
    }
    if (got != want)
        return ::testing::AssertionFailure() << where << ": " << got.dump() << " is not " << want.dump();
    return ::testing::AssertionSuccess();
}

// Runs the real tools as separate processes and compares their files and output. googletest makes
// a new fixture object for each test, so each gets a folder of its own.
class FormatDumpTest : public ::testing::Test {
protected:
    // Both tools are required even where a test uses one kind, since ToolOf may pick either.
    void SetUp() override {
        if (std::string(QVN_CONTENT_TOOL).empty() || std::string(QVN_TABLES_TOOL).empty())
            GTEST_SKIP() << "the content tools are not built";
    }
    // build, then dump; returns the dump (null on failure, with the failure recorded).
    json BuildAndDump(const std::string& kind, const json& description, const fs::path& out) {
        // The description always goes through the same in.json, overwritten by each call; only
        // `out` is left for the caller to compare.
        QvnTest::WriteFile(m_dir / "in.json", description.dump());
        auto built =
            RunTool(ToolOf(kind), {"build", kind, (m_dir / "in.json").string(), out.string()}, m_dir.Path());
        EXPECT_EQ(built.status, 0) << kind << ": " << built.err;
        return Dump(kind, out);
    }
    // The failures recorded here are not fatal, so a caller goes on with whatever came back.
    json Dump(const std::string& kind, const fs::path& file) {
        auto dumped = RunTool(ToolOf(kind), {"dump", kind, file.string()}, m_dir.Path());
        EXPECT_EQ(dumped.status, 0) << kind << ": " << dumped.err;
        // With exceptions turned off, output that is not JSON gives a discarded value, which the
        // next check reports together with the text itself.
        json out = json::parse(dumped.out, nullptr, false);
        EXPECT_FALSE(out.is_discarded()) << dumped.out;
        return out;
    }
    QvnTest::TempDir m_dir{"formats"};
};

// Goes from description to file to dump to second file. Comparing the dump with the description
// finds fields lost or changed, and comparing the two files finds anything the dump leaves out.
TEST_F(FormatDumpTest, DumpReadsBackWhatBuildWroteAndBuildRewritesItExactly) {
    // The values sit at the edges: 4294967295 is the largest unsigned 32-bit number, -2147483648
    // the smallest signed one, and 9007199254740993 is 2^53 + 1, which a double cannot hold. In
    // the first config, "longest" 6 is the length of "Schild", and the offsets 0, 2 and 3 are
    // running totals of row data: two bytes from "8985", then one from "80". The groups "hd" and
    // "HD" must stay two groups.
    const std::vector<std::pair<std::string, json>> cases = {
        {"manifest", json::parse(R"({"version": 7,
            "bundles": [
              {"name": "common.ab", "hash": "0123456789abcdef0123456789abcdef", "crc": 4294967295,
               "inPack": true, "streamed": false, "groups": "", "dependencies": [], "size": 427},
              {"name": "ui.ab", "hash": "fedcba9876543210fedcba9876543210", "crc": 7, "inPack": false,
               "streamed": true, "groups": "ui;;boot", "dependencies": ["common.ab"], "size": 9007199254740993}],
            "names": [{"path": "Assets/UI/a.png", "bundle": "ui.ab"}, {"path": "Assets/t.txt", "bundle": "common.ab"}],
            "sprites": [{"path": "Assets/UI/a.png", "atlasPath": "", "spriteName": "a"}],
            "atlases": [{"name": "Main", "path": "Assets/UI/Main.spriteatlas"}],
            "addresses": [{"group": "hd", "entries": [{"address": "icon", "path": "Assets/UI/a.png"}]},
                          {"group": "HD", "entries": []}]})")},
        {"source-manifest", json::parse(R"({"sources": [
            {"name": "Main", "version": "3", "updateType": 2, "autoLoad": true},
            {"name": "Extra", "version": "12;13", "updateType": 0, "autoLoad": false}]})")},
        {"web-assets", json::parse(R"({"entries": [
            {"url": "https://cdn.example/a.png?x=1", "version": "5", "cacheTime": -1, "expiration": -2147483648},
            {"url": "", "version": "", "cacheTime": 638000000000000000, "expiration": 30}]})")},
        {"config", json::parse(R"({"version": 3, "longest": 6, "strings": ["Sword", null, "Schild"],
            "rows": [{"id": -5, "offset": 0, "data": "8985"}, {"id": 1, "offset": 2, "data": "80"},
                     {"id": 300, "offset": 3, "data": "828486"}]})")},
        // An empty row shares its offset with the next; data written out of id order.
        {"config",
         json::parse(R"({"strings": [], "rows": [{"id": 1, "data": ""}, {"id": 2, "data": "82"}]})")},
        {"config", json::parse(R"({"strings": [], "rows": [{"id": 2, "data": "82"}, {"id": 1, "data": "80"},
                     {"id": 3, "data": ""}]})")},
        {"localization", json::parse(R"({"entries": [{"key": "LC_A", "value": "Hello\nthere"},
            {"key": "LC_B", "value": ""}, {"key": "\u00e9t\u00e9", "value": "\u590f"}]})")},
        {"string-table", json::parse(R"({"strings": [{"id": 0, "text": "a"}, {"id": 1, "text": "b"},
            {"id": 0, "text": "a"}, {"id": 2, "text": ""}]})")},
    };
    // The config cases share one file name and overwrite each other, so each must be compared
    // within its own round. The localization and string-table files come from a single case and
    // are read again after the loop.
    for (const auto& [kind, description] : cases) {
        SCOPED_TRACE(kind);
        const json dumped = BuildAndDump(kind, description, m_dir / (kind + ".bin"));
        EXPECT_EQ(dumped.value("kind", ""), kind);
        json want = description;
        if (kind == "localization") {  // the index is in hash order
            // Sorts the expected entries by hash and then by key, because Covers compares lists by
            // position. The key settles the order of entries whose hashes are equal.
            auto order = [](const json& e) {
                return std::make_pair(
                    Qvn::Localization::BinaryLocalizationTable::CalculateHash(e["key"].get<std::string>()),
                    e["key"].get<std::string>());
            };
            std::sort(want["entries"].begin(), want["entries"].end(),
                      [&](const json& a, const json& b) { return order(a) < order(b); });
        }
        EXPECT_TRUE(Covers(dumped, want));
        // The dump itself, extra fields included, is the description this time, so build has to
        // accept everything dump prints.
        BuildAndDump(kind, dumped, m_dir / (kind + ".again"));
        EXPECT_EQ(QvnTest::ReadFile(m_dir / (kind + ".again")), QvnTest::ReadFile(m_dir / (kind + ".bin")));
    }
    // The client's readers take what build wrote.
    std::string table = QvnTest::ReadFile(m_dir / "localization.bin");
    // Loads the file with the runtime's own class. Build and dump could agree with each other on a
    // wrong layout; this check would notice.
    auto stream = std::make_unique<Qvn::Misc::TextAssetExStream>(
        reinterpret_cast<const uint8_t*>(table.data()), static_cast<int64_t>(table.size()));
    auto loaded = Qvn::Localization::BinaryLocalizationTable::Load(stream);
    ASSERT_NE(loaded, nullptr);
    std::string value;
    EXPECT_TRUE(loaded->TryGetValue("LC_A", value));
    EXPECT_EQ(value, "Hello\nthere");
    std::string strings = QvnTest::ReadFile(m_dir / "string-table.bin");
    Qvn::MemoryInputStream memory(
        std::span(reinterpret_cast<const uint8_t*>(strings.data()), strings.size()));
    BinaryReaderWithStringTable reader(memory);
    // Kept as a reference, because the check below compares addresses. The texts are read in file
    // order, "a", "b", "a", and the third read must give back the very object of the first, not an
    // equal copy.
    const std::string& first = reader.ReadString();
    EXPECT_EQ(reader.ReadString(), "b");
    EXPECT_EQ(&reader.ReadString(), &first) << "a repeated text is the first one's object";
}

// Here the files come from the tools' regular commands, a content build and a table conversion,
// instead of from a description. Dump and build must reproduce those byte for byte too.
TEST_F(FormatDumpTest, FilesTheToolsWriteRoundTripExactly) {
    const fs::path out = m_dir / "content";
    ASSERT_EQ(
        RunTool(QVN_CONTENT_TOOL,
                {"build", (QvnTest::SourceDir() / "tests/fixtures/resources/content").string(), out.string()},
                m_dir.Path())
            .status,
        0);
    // The second row has a negative id, empty text and list cells, and a very large rate, so empty
    // and extreme cells take the round trip as well.
    QvnTest::WriteFile(m_dir / "t.tsv",
                       "INT_id\tSTR_name\tARR_STR_tags\tDBL_rate\n1\tSword\ta,b\t0.5\n-5\t\t\t1e300\n");
    ASSERT_EQ(RunTool(QVN_TABLES_TOOL, {"config", (m_dir / "t.tsv").string(), (m_dir / "t.bytes").string()},
                      m_dir.Path())
                  .status,
              0);
    for (const auto& [kind, file] : std::vector<std::pair<std::string, fs::path>>{
             {"manifest", out / "cdn/android/manifest/Main/1"},
             {"source-manifest", out / "package/AssetBundles/SourceManifest"},
             {"config", m_dir / "t.bytes"}}) {
        SCOPED_TRACE(kind);
        const fs::path again = m_dir / (kind + ".again");
        // The inner Dump runs first and its JSON becomes the description. The result goes to a new
        // file, which leaves the original untouched for the comparison.
        BuildAndDump(kind, Dump(kind, file), again);
        EXPECT_EQ(QvnTest::ReadFile(again), QvnTest::ReadFile(file));
    }
}

TEST_F(FormatDumpTest, DamagedFilesFailWithTheReason) {
    // Builds one good manifest to cut short below. The exit status is not looked at here; the
    // check for an empty text after it catches a build that wrote nothing.
    const std::string whole = [&] {
        QvnTest::WriteFile(m_dir / "m.json",
                           R"({"bundles": [{"name": "a.ab", "hash": "0123456789abcdef0123456789abcdef",
            "crc": 1, "size": 2}], "names": [], "sprites": [], "atlases": [], "addresses": []})");
        RunTool(QVN_CONTENT_TOOL,
                {"build", "manifest", (m_dir / "m.json").string(), (m_dir / "m.bin").string()}, m_dir.Path());
        return QvnTest::ReadFile(m_dir / "m.bin");
    }();
    ASSERT_FALSE(whole.empty());
    using B = std::string;
    // `bytes` is the raw content of the file, and `message` a part of the expected error text.
    struct Case {
        std::string kind;
        B bytes;
        std::string message;
    };
    // Literals with zero bytes need their length given, or the string would end at the first zero.
    // Some are split in two because a hex escape takes in every hex digit after it: "\x01a" would
    // be read as one escape, not as a byte and the letter a. Keep both when adding a case.
    const std::vector<Case> cases = {
        {"manifest", whole.substr(0, whole.size() / 2), "not a valid manifest file"},
        {"manifest", B("PK\x03\x04", 4) + B(40, '\xff'), "not a valid manifest file"},
        {"source-manifest", whole.substr(0, 30), "not a valid source-manifest file"},
        {"web-assets",
         B("\x05\x00\x00\x00\x01"
           "a\x01v",
           8) +
             B(12, '\0'),
         "entry count 5 exceeds"},
        {"web-assets", B("\x00\x00\x00\x00\x07", 5), "1 bytes after the last entry"},
        {"config", B("\x86\x82", 2), "the string count 1 is below 2"},
        {"config", B("\x86\x84\x80\x82\x82", 5), "the row count 1 does not fit the 1 bytes left"},
        {"config", B("\x86\x84\x80\x82\x82\x90", 6), "row 1 has offset 8 outside the 0 bytes of row data"},
        {"config", B("\x86\x86\x82\x86", 4) + "abc", "longer than the declared longest 1"},
        {"localization", B("\x01\x00\x00\x00\x03\x00\x00\x00\xe7\x03\x00\x00", 12),
         "has offset 999 outside the file"},
        {"localization", B("\xff\xff\xff\xff", 4), "Negative entry count"},
        {"string-table",
         B("\x00\x00\x00\x00\x05"
           "ab",
           7),
         "Unexpected end of data"},
        {"string-table", B("\x00\x00\x00\x00\xff\xff\xff\xff\xff\x01", 10), "Bad 7-bit encoded length"},
    };
    for (const auto& c : cases) {
        QvnTest::WriteFile(m_dir / "damaged", c.bytes);
        auto r = RunTool(ToolOf(c.kind), {"dump", c.kind, (m_dir / "damaged").string()}, m_dir.Path());
        // Status 1 stands for a file that cannot be read as its kind; a wrong command line gives
        // 2, as the last check of this test shows.
        EXPECT_EQ(r.status, 1) << c.kind << " " << c.message << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.kind << "\n" << r.err;
        // Nothing may reach standard output, so whoever reads a dump never gets the first half of
        // a damaged file.
        EXPECT_EQ(r.out, "");
    }
    // The manifest is a good one and only the tool is wrong, so the error must be about the kind
    // and list the kinds this tool does know.
    auto unknown = RunTool(QVN_TABLES_TOOL, {"dump", "manifest", (m_dir / "m.bin").string()}, m_dir.Path());
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("unknown kind 'manifest' (config, localization, string-table)"),
              std::string::npos)
        << unknown.err;
}

// The errors must name the place in the description, such as "rows[1]" or "entries[0]", and not
// just say that it is bad.
TEST_F(FormatDumpTest, BadDescriptionsAreRefusedByPlace) {
    // Inside this struct `json` is a text member that hides the alias of the same name. The
    // descriptions stay plain text and reach the tool exactly as written.
    struct Case {
        std::string kind, json, message;
    };
    // Each case breaks one rule: a missing list, a hash that is not hex, a number out of range,
    // another kind's description, a wrong type, a repeated id or key, or an odd count of hex
    // digits. The last one nests 100 lists, past the limit of 64 levels.
    const std::vector<Case> cases = {
        {"manifest", R"({"bundles": []})", "missing \"names\""},
        {"manifest", R"({"bundles": [{"name": "a.ab", "hash": "nothex", "crc": 1, "size": 2}], "names": [],
            "sprites": [], "atlases": [], "addresses": []})",
         "cannot write this manifest"},
        {"manifest", R"({"bundles": [{"name": "a.ab", "hash": "0123456789abcdef0123456789abcdef", "crc": -1,
            "size": 2}], "names": [], "sprites": [], "atlases": [], "addresses": []})",
         "bundles[0]: \"crc\" must be a whole number from 0 to 4294967295"},
        {"source-manifest", R"({"kind": "manifest", "sources": []})",
         "of kind 'manifest', not 'source-manifest'"},
        {"web-assets", R"({"entries": [{"url": 5, "version": "1"}]})", "entries[0]: \"url\" must be a text"},
        {"config", R"({"strings": [], "rows": [{"id": 1, "data": ""}, {"id": 1, "data": "80"}]})",
         "rows[1]: row id 1 appears twice"},
        {"config", R"({"strings": [], "rows": [{"id": 1, "data": "8"}]})",
         "\"data\" must be hex digit pairs"},
        {"localization", R"({"entries": [{"key": "A", "value": "1"}, {"key": "A", "value": "2"}]})",
         "duplicate key A"},
        {"string-table", R"({"strings": [5]})", "strings[0]: must be a JSON object"},
        {"string-table", std::string(100, '[') + std::string(100, ']'), "nested deeper than 64 levels"},
    };
    for (const auto& c : cases) {
        QvnTest::WriteFile(m_dir / "bad.json", c.json);
        auto r =
            RunTool(ToolOf(c.kind),
                    {"build", c.kind, (m_dir / "bad.json").string(), (m_dir / "out").string()}, m_dir.Path());
        EXPECT_EQ(r.status, 1) << c.message << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // A refused description must leave no file behind. All cases share this output path, so a
        // file left by one would fail the later ones too; the first failure reported is the one to
        // look at.
        EXPECT_FALSE(fs::exists(m_dir / "out")) << c.message;
    }
}

}  // namespace
