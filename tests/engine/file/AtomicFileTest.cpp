/*
 * Writes, replaces and abandons files in temporary folders, then reads the folders back, since
 * what is left on disk matters as much as the returned value. The write and replace functions
 * report success as an empty string and failure as a text. ReadAll compares contents byte for
 * byte, and CountEntries exposes a stray temporary file. Later tests pin the naming pattern that
 * tells temporaries from real files and the sweep that removes a target's leftovers. A final table
 * covers the strict integer parsers, which touch no file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/File/AtomicFile.hpp"
#include "engine/Text/StrictNumber.hpp"
#include "support/TestSupport.hpp"

namespace fs = std::filesystem;
using QvnTest::TempDir;

namespace {

// A file that cannot be opened also yields an empty string, so the tests compare against non-empty
// contents to prove that the file exists.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Directory iteration includes names that start with a dot, so a leftover temporary is counted. It
// does not descend: a subfolder counts as one entry.
size_t CountEntries(const fs::path& folder) {
    size_t n = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(folder)) ++n;
    return n;
}

}  // namespace

TEST(AtomicFile, ReplacesTheTargetAndLeavesNoTemporaryFile) {
    TempDir dir("atomic");
    fs::path target = fs::path(dir.Path()) / "out.bin";
    ASSERT_EQ(Engine::WriteFileAtomic(target, "first"), "");
    // The explicit length 7 keeps the zero byte and what follows it; built from the bare literal,
    // the string would be just "se".
    ASSERT_EQ(Engine::WriteFileAtomic(target, std::string("se\0cond", 7)), "");
    EXPECT_EQ(ReadAll(target), std::string("se\0cond", 7));
    EXPECT_EQ(CountEntries(dir.Path()), 1u);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The mask drops the file type bits that stat also reports. 0644 is the mode expected when no
    // options are given.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(AtomicFile, APlantedLinkIsReplacedNotFollowed) {
    TempDir dir("atomic");
    fs::path outside = fs::path(dir.Path()) / "outside.txt";
    fs::path folder = fs::path(dir.Path()) / "out";
    fs::create_directories(folder);
    ASSERT_EQ(Engine::WriteFileAtomic(outside, "precious"), "");
    // A link at the target and links at the old fixed temporary names.
    fs::create_symlink(outside, folder / "table.bytes");
    fs::create_symlink(outside, folder / "table.bytes.tmp");
    ASSERT_EQ(Engine::WriteFileAtomic(folder / "table.bytes", "new"), "");
    // Had either link been followed, "new" would have landed in outside.txt.
    EXPECT_EQ(ReadAll(outside), "precious");
    // Needed besides the content check below, because ReadAll follows links and would read "new"
    // through a surviving one as well.
    EXPECT_FALSE(fs::is_symlink(folder / "table.bytes"));
    EXPECT_EQ(ReadAll(folder / "table.bytes"), "new");
}

TEST(AtomicFile, FailuresLeaveTheTargetAndNoTemporaryFile) {
    TempDir dir("atomic");
    fs::path folder = fs::path(dir.Path());
    ASSERT_EQ(Engine::WriteFileAtomic(folder / "keep", "old"), "");
    fs::create_directories(folder / "adir");
    struct Case {
        fs::path target;
        Engine::AtomicWriteOptions options;
        int errorNumber;  // what callers map (a full disk, a missing folder)
    } cases[] = {
        {folder / "adir", {}, EISDIR},           // a folder cannot be replaced by a file
        {folder / "missing" / "x", {}, ENOENT},  // no parent folder
        {"/dev/full/x", {}, ENOTDIR},            // not a folder at all
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.target.string());
        // Declared inside the loop so that a number left by the previous case cannot satisfy this
        // one.
        int err = 0;
        std::string error = Engine::WriteFileAtomic(c.target, "data", c.options, &err);
        EXPECT_NE(error, "");
        // The message must name the target the caller passed, whatever temporary name was
        // involved.
        EXPECT_NE(error.find(c.target.string()), std::string::npos) << error;
        EXPECT_EQ(err, c.errorNumber) << error;
    }
    // Starts at a value other than zero, so the check below proves that a successful call sets it
    // to 0 and does not merely leave it alone.
    int err = -1;
    EXPECT_EQ(Engine::WriteFileAtomic(folder / "keep", "old", {}, &err), "");
    EXPECT_EQ(err, 0);
    EXPECT_TRUE(fs::is_directory(folder / "adir"));
    // The two entries are "keep" and "adir". The count also shows that the failed write did not
    // create the folder "missing".
    EXPECT_EQ(CountEntries(folder), 2u);
    EXPECT_EQ(ReadAll(folder / "keep"), "old");

    // A writer dropped without Commit leaves nothing behind.
    {
        // The inner block ends the writer's life before the folder is counted; with the writer
        // still alive, its temporary file could be counted too.
        std::string error;
        auto writer = Engine::AtomicFileWriter::Create(folder / "keep", &error);
        ASSERT_TRUE(writer) << error;
        EXPECT_TRUE(Engine::IsAtomicTempName(writer->TempPath().filename().string()));
        writer->Write("partial");
    }
    EXPECT_EQ(CountEntries(folder), 2u);
    EXPECT_EQ(ReadAll(folder / "keep"), "old");
}

TEST(AtomicFile, CreatesFoldersOnlyWhenAsked) {
    TempDir dir("atomic");
    fs::path target = fs::path(dir.Path()) / "a" / "b" / "c.txt";
    Engine::AtomicWriteOptions options;
    // Both "a" and "b" are absent here. Without this option a missing parent fails with ENOENT, as
    // the failure table above expects.
    options.createFolders = true;
    options.mode = 0600;
    ASSERT_EQ(Engine::WriteFileAtomic(target, "x", options), "");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(AtomicFile, ReplaceMovesACompleteFileOverTheTarget) {
    TempDir dir("atomic");
    fs::path folder = fs::path(dir.Path());
    ASSERT_EQ(Engine::WriteFileAtomic(folder / "__data", "old"), "");
    ASSERT_EQ(Engine::WriteFileAtomic(folder / "part", "new"), "");
    ASSERT_EQ(Engine::ReplaceFileAtomic(folder / "part", folder / "__data"), "");
    EXPECT_EQ(ReadAll(folder / "__data"), "new");
    EXPECT_FALSE(fs::exists(folder / "part"));
    // The first replacement consumed "part", so the second has no source. It must report an error
    // and leave the target as it was.
    EXPECT_NE(Engine::ReplaceFileAtomic(folder / "part", folder / "__data"), "");
    EXPECT_EQ(ReadAll(folder / "__data"), "new");
}

// The pattern is a dot, the target's name, ".tmp." and exactly six characters: ".x.tmp.AbC123"
// fits, while ".x.tmp.AbC12" has five. In "..tmp.aaaaaa" the name part is empty, which still
// counts.
TEST(AtomicFile, TemporaryNamesAreRecognised) {
    struct Case {
        const char* name;
        bool temp;
    } cases[] = {{".x.tmp.AbC123", true}, {"x.tmp.AbC123", false}, {".x.tmp", false},
                 {".x.tmp.AbC12", false}, {"__data", false},       {"..tmp.aaaaaa", true}};
    for (auto& c : cases) EXPECT_EQ(Engine::IsAtomicTempName(c.name), c.temp) << c.name;
}

// A store sweeps only its own leftovers: a file whose name begins with the store's (its
// backup, say) may be mid-write in the same folder.
TEST(AtomicFile, LeftoverSweepRemovesOnlyTheTargetsOwnTemporaries) {
    TempDir dir("leftovers");
    const fs::path folder = dir.Path();
    // Six files, of which one is a temporary of users.json. The others are near misses: the
    // backup's temporary, a seven-character ending, another file's temporary, the target itself
    // and a name with no ending.
    for (const char* name : {".users.json.tmp.AbC123", ".users.json.bak.tmp.AbC123",
                             ".users.json.tmp.AbC1234", ".other.tmp.AbC123", "users.json", ".users.json.tmp"})
        QvnTest::WriteFile(folder / name, "x");
    EXPECT_TRUE(Engine::IsAtomicTempNameOf(".users.json.tmp.AbC123", folder / "users.json"));
    EXPECT_FALSE(Engine::IsAtomicTempNameOf(".users.json.bak.tmp.AbC123", folder / "users.json"));
    Engine::RemoveAtomicLeftovers(folder / "users.json");
    // Directory order is unspecified, so the names are collected in a set. Comparing the whole set
    // catches a file wrongly removed as well as one wrongly kept.
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{".users.json.bak.tmp.AbC123", ".users.json.tmp.AbC1234",
                                           ".other.tmp.AbC123", "users.json", ".users.json.tmp"}));
    Engine::RemoveAtomicLeftovers(folder / "missing" / "file");  // no folder: nothing
}

// The rows sit on both sides of each type's limits. 4294967296 is one more than 32 bits hold, so
// the 32-bit parser must refuse it and not wrap to 0. "007" is read as decimal 7, and a minus sign
// is accepted by the signed parser alone.
TEST(StrictNumber, OnlyPlainDigitsThatFit) {
    struct Case {
        const char* text;
        // An empty optional means refused, which keeps a refused text distinct from a parsed 0.
        std::optional<uint64_t> u64;
        std::optional<int64_t> i64;
        std::optional<uint32_t> u32;
    } cases[] = {
        {"0", 0, 0, 0},
        {"42", 42, 42, 42},
        {"007", 7, 7, 7},
        {"4294967295", 4294967295u, 4294967295, 4294967295u},
        {"4294967296", 4294967296u, 4294967296, std::nullopt},
        {"18446744073709551615", UINT64_MAX, std::nullopt, std::nullopt},
        {"18446744073709551616", std::nullopt, std::nullopt, std::nullopt},
        {"9223372036854775807", 9223372036854775807u, INT64_MAX, std::nullopt},
        {"-9223372036854775808", std::nullopt, INT64_MIN, std::nullopt},
        {"-9223372036854775809", std::nullopt, std::nullopt, std::nullopt},
        {"-5", std::nullopt, -5, std::nullopt},
        {"", std::nullopt, std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt, std::nullopt},
        {"+5", std::nullopt, std::nullopt, std::nullopt},
        {" 5", std::nullopt, std::nullopt, std::nullopt},
        {"5 ", std::nullopt, std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt, std::nullopt},
        {"1,000", std::nullopt, std::nullopt, std::nullopt},
        {"1.0", std::nullopt, std::nullopt, std::nullopt},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Engine::ParseStrictUInt64(c.text), c.u64);
        EXPECT_EQ(Engine::ParseStrictInt64(c.text), c.i64);
        EXPECT_EQ(Engine::ParseStrictUInt32(c.text), c.u32);
    }
}
