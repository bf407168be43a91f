// The hashed text table on files from the independent python encoder.
#include <gtest/gtest.h>

#include "LocalizationFixtures.hpp"
#include "core/Runtime/Localization/BinaryLocalizationTable.hpp"
#include "engine/Log.hpp"

namespace QvnLocalizationTest {
namespace {

using Qvn::Localization::BinaryLocalizationTable;

class BinaryLocalizationTableTest : public LocalizationFixtureTest {
protected:
    // Answers null both for a missing file and for one that Load rejects; tests that must tell the
    // two apart call Load themselves.
    std::unique_ptr<BinaryLocalizationTable> Open(const std::string& path) {
        auto stream = Qvn::Misc::TextAssets::LoadTextUnmanagedStream(path);
        if (!stream) return nullptr;
        return BinaryLocalizationTable::Load(stream);
    }
    // Starts from "unset" so that a miss also shows what the lookup did to the output:
    // "<missing:>" means that the text was cleared, not left alone.
    std::string Get(BinaryLocalizationTable& t, const std::string& key) {
        std::string v = "unset";
        return t.TryGetValue(key, v) ? v : "<missing:" + v + ">";
    }
    // The switch is static and would carry over into later tests, so it is put back here even when
    // a test fails halfway.
    void TearDown() override {
        BinaryLocalizationTable::SetPreciseSearch(false);
        LocalizationFixtureTest::TearDown();
    }
};

TEST(LocalizationHash, KnownValuesCountUtf16Units) {
    EXPECT_EQ(BinaryLocalizationTable::CalculateHash(""), 3);
    EXPECT_EQ(BinaryLocalizationTable::CalculateHash("abc"), 721197021);
    // The collision tests rest on this: if the hash changed, their key pairs would no longer
    // collide and those tests would prove nothing.
    EXPECT_EQ(BinaryLocalizationTable::CalculateHash(kCollisionA.first),
              BinaryLocalizationTable::CalculateHash(kCollisionA.second));
}

TEST_F(BinaryLocalizationTableTest, LooksUpTextsIncludingCollisionsAndNonAsciiKeys) {
    Encode("i18n/en.bytes", {{"LC_HELLO", "Hello"},
                             {kCollisionA.first, "first of A"},
                             {kCollisionA.second, "second of A"},
                             {kCollisionB.first, "only B"},
                             {"LC_中文", "中文文本"},
                             {"LC_EMOJI_😀", "smile\nline two"},
                             {"LC_BAD", std::string("x")}});
    auto table = Open("i18n/en.bytes");
    ASSERT_NE(table, nullptr);
    // Both keys of the colliding pair count as entries of their own.
    EXPECT_EQ(table->EntryCount(), 7u);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"LC_HELLO", "Hello"},
        {kCollisionA.first, "first of A"},
        {kCollisionA.second, "second of A"},
        {kCollisionB.first, "only B"},
        {"LC_中文", "中文文本"},
        {"LC_EMOJI_😀", "smile\nline two"},
        {"LC_NOPE", "<missing:>"},
        {"", "<missing:>"},
    };
    for (const auto& [key, want] : cases) EXPECT_EQ(Get(*table, key), want) << key;
    // Cached answers survive the file's release.
    table->Dispose();
    // This key was looked up in the loop above, so its text was already cached when the file was
    // released.
    EXPECT_EQ(Get(*table, "LC_HELLO"), "Hello");
    // This key is in the file but was not asked for before the release, so there is no cached text
    // and the lookup is a miss.
    EXPECT_EQ(Get(*table, "LC_BAD"), "<missing:>");
    EXPECT_EQ(m_Source->LiveAssets(), 0);
}

// Two entries with one hash are told apart by key even with the switch off, as the test above
// shows. A hash with a single entry is answered without comparing the key, unless the switch is
// on.
TEST_F(BinaryLocalizationTableTest, PreciseSearchDecidesALoneCollidingCandidate) {
    Encode("i18n/en.bytes", {{kCollisionB.first, "only B"}, {"LC_X", "x"}});
    auto table = Open("i18n/en.bytes");
    ASSERT_NE(table, nullptr);
    // kCollisionB.second is not in the file but shares the hash of kCollisionB.first.
    EXPECT_EQ(Get(*table, kCollisionB.second), "only B") << "documented behaviour with the switch off";
    BinaryLocalizationTable::SetPreciseSearch(true);
    // A fresh table is needed: the first one has already answered this key and may hold the answer
    // in its cache.
    auto precise = Open("i18n/en.bytes");
    EXPECT_EQ(Get(*precise, kCollisionB.second), "<missing:>");
    EXPECT_EQ(Get(*precise, kCollisionB.first), "only B");
}

TEST_F(BinaryLocalizationTableTest, PatchesWinAndReplacingOneDisposesIt) {
    Encode("i18n/en.bytes", {{"LC_A", "base A"}, {"LC_B", "base B"}});
    Encode("split/en.bytes", {{"LC_A", "patch A"}});
    Encode("split2/en.bytes", {{"LC_B", "patch2 B"}});
    auto table = Open("i18n/en.bytes");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(Get(*table, "LC_A"), "base A");  // cached now
    // The path serves as the patch's name; a later patch added under the same name takes its
    // place.
    table->AddLocalization("split/en.bytes", Open("split/en.bytes"));
    EXPECT_EQ(Get(*table, "LC_A"), "patch A") << "a patch wins over the cached base text";
    // The base file and one patch.
    EXPECT_EQ(m_Source->LiveAssets(), 2);
    // Same name, different content. Three files are open for a moment, and disposing of the old
    // patch brings the count back to two.
    table->AddLocalization("split/en.bytes", Open("split2/en.bytes"));
    EXPECT_EQ(m_Source->LiveAssets(), 2) << "the replaced patch was disposed";
    // With its patch gone, the key must fall back to the base text; the patch's answer may not
    // linger in the cache.
    EXPECT_EQ(Get(*table, "LC_A"), "base A");
    EXPECT_EQ(Get(*table, "LC_B"), "patch2 B");
    EXPECT_EQ(table->PatchCount(), 1u);
}

TEST_F(BinaryLocalizationTableTest, AllKeysInOffsetOrderAndTheEmptyFile) {
    Encode("i18n/en.bytes", {{"LC_1", "a"}, {"LC_2", "b"}, {"LC_3", "c"}}, /*reverse=*/true);
    auto table = Open("i18n/en.bytes");
    ASSERT_NE(table, nullptr);
    std::vector<std::string> byHash = {"LC_1", "LC_2", "LC_3"};
    // The expected order is by signed hash and not by the input list, so it is computed here
    // rather than written out.
    std::sort(byHash.begin(), byHash.end(), [](const std::string& a, const std::string& b) {
        return BinaryLocalizationTable::CalculateHash(a) < BinaryLocalizationTable::CalculateHash(b);
    });
    EXPECT_EQ(table->GetAllLocaleKeys(), byHash);

    // A file without entries is valid: it loads and misses each lookup, whereas the damaged files
    // below do not load at all.
    Encode("i18n/xx.bytes", {});
    auto empty = Open("i18n/xx.bytes");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(Get(*empty, "LC_1"), "<missing:>");
}

TEST_F(BinaryLocalizationTableTest, OurWriterMatchesTheIndependentEncoder) {
    std::vector<std::pair<std::string, std::string>> pairs = {
        {"LC_HELLO", "Hello"}, {kCollisionA.second, "2"}, {kCollisionA.first, "1"}, {"LC_中文", "中文"}};
    Encode("i18n/en.bytes", pairs);
    auto ours = Qvn::Localization::LocalizationTableWriter::Build(pairs);
    // Compares byte for byte, so ordering, offsets and text encoding must all agree.
    EXPECT_EQ(std::string(ours.begin(), ours.end()), QvnTest::ReadFile(m_Dir / "i18n/en.bytes"));
    // A repeated key is refused even though its text differs; neither text silently wins.
    pairs.push_back({"LC_HELLO", "again"});
    EXPECT_THROW(Qvn::Localization::LocalizationTableWriter::Build(pairs), std::invalid_argument);
}

TEST_F(BinaryLocalizationTableTest, DamagedFilesFailToLoadOrFailTheLookup) {
    Engine::LogCapture log;
    std::filesystem::create_directories(m_Dir / "bad");
    // The lengths are given because the bytes contain zeros: built from the bare literal, a string
    // would end at the first zero and "toolarge" would lose its first four bytes.
    const std::vector<std::pair<std::string, std::string>> headers = {
        {"short", std::string("\x01\x00", 2)},
        {"negative", std::string("\xFF\xFF\xFF\xFF", 4)},
        {"toolarge", std::string("\x00\x00\x00\x10", 4) + std::string(16, '\0')},
    };
    for (const auto& [name, bytes] : headers) {
        QvnTest::WriteFile(m_Dir / ("bad/" + name + ".bytes"), bytes);
        auto stream = Qvn::Misc::TextAssets::LoadTextUnmanagedStream("bad/" + name + ".bytes");
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(BinaryLocalizationTable::Load(stream), nullptr) << name;
        // A failed Load must not take the stream over, or the caller could no longer dispose of
        // it.
        EXPECT_NE(stream, nullptr) << "the caller keeps the stream to dispose";
    }
    EXPECT_GE(log.Count(Engine::LogType::Error), 3u);

    // One entry whose offset points past the end.
    int32_t hash = BinaryLocalizationTable::CalculateHash("LC_A");
    std::string bytes("\x01\x00\x00\x00", 4);
    bytes.append(reinterpret_cast<const char*>(&hash), 4);
    // The file is 4 + 4 + 4 = 12 bytes long, while the offset is 0xF0, or 240.
    bytes.append("\xF0\x00\x00\x00", 4);
    QvnTest::WriteFile(m_Dir / "bad/offset.bytes", bytes);
    auto table = Open("bad/offset.bytes");
    // Loading does not check the offsets; the damage comes to light at the lookup that follows
    // one.
    ASSERT_NE(table, nullptr);
    std::string value;
    EXPECT_THROW(table->TryGetValue("LC_A", value), Qvn::Localization::LocalizationFormatError);
}

}  // namespace
}  // namespace QvnLocalizationTest
