/*
 * Follows a sound bank from its bytes to the audio engine and back. The bytes are used where they
 * lie or copied to aligned memory, registered with the engine, and given up only when the engine
 * agrees to unload. SDKWwiseMgr does this by bank or event name and keeps the list of loaded banks
 * apart from the cache of their memory; the load and unload tests compare the two. Two further
 * tests check which banks depend on which, calculated from bank XML.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>

#include "WwiseFixture.hpp"
#include "core/Runtime/Device/Wwise/SoundBankUtility.hpp"

using Engine::Audio::SoundEngine;
using Qvn::SDKWwiseMgr;
using Qvn::Wwise::MemoryBankInfo;
using Qvn::Wwise::SoundBankUtility;

TEST(MemoryBankInfoTest, AlignedBytesAreUsedInPlaceOthersCopiedOnce) {
    auto bank = Engine::Audio::WriteBank({"SFX", {{"Play_A", 1}}});
    // Only offset 0 lies on a 16-byte boundary; 8 shows that an 8-byte boundary isn't enough for
    // use in place.
    for (size_t offset : {0, 8, 1, 15}) {
        SCOPED_TRACE(offset);
        SoundEngine::Reset();
        // Padding and offset take at most 15 bytes each, so 48 spare bytes hold both.
        auto storage = std::make_shared<std::vector<uint8_t>>(bank.size() + 48);
        auto base = reinterpret_cast<uintptr_t>(storage->data());
        // Rounds up to a 16-byte boundary before adding the offset: a base with remainder 8 moves
        // by 8, and one with remainder 0 by 16 % 16 = 0.
        uint8_t* at = storage->data() + ((16 - base % 16) % 16) + offset;
        std::memcpy(at, bank.data(), bank.size());
        auto stream =
            std::make_unique<Qvn::Misc::TextAssetExStream>(at, static_cast<int64_t>(bank.size()), storage);
        // Declared before info and so destroyed after it; the callback can still count while info
        // lets go of the stream.
        int closed = 0;
        stream->OnDispoing = [&] { ++closed; };

        MemoryBankInfo info;
        ASSERT_EQ(info.Load(std::move(stream)), bank.size());
        EXPECT_EQ(info.inMemoryBankPtr % 16, 0u);
        EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(info.inMemoryBankPtr), bank.data(), bank.size()),
                  0);
        EXPECT_EQ(info.InPlace(), offset == 0);
        EXPECT_EQ(info.Copied(), offset != 0);
        if (offset == 0) {
            EXPECT_EQ(info.inMemoryBankPtr, reinterpret_cast<uintptr_t>(at));
        }
        // In place, the stream stays open until the unload.
        EXPECT_EQ(closed, offset == 0 ? 0 : 1);
        ASSERT_EQ(SoundEngine::LoadBankMemoryView(reinterpret_cast<const void*>(info.inMemoryBankPtr),
                                                  info.inMemoryBankSize, info.bankID),
                  Engine::Audio::AK_Success);
        SoundEngine::SetUnloadAnswer("SFX", Engine::Audio::AK_Fail);
        EXPECT_FALSE(info.Unload());
        EXPECT_NE(info.inMemoryBankPtr, 0u);
        SoundEngine::SetUnloadAnswer("SFX", Engine::Audio::AK_Success);
        EXPECT_TRUE(info.Unload());
        // One close on either path: a copied bank closed its stream during Load and doesn't close
        // it again here.
        EXPECT_EQ(closed, 1);
        EXPECT_EQ(SoundEngine::MemoryFaults(), 0);
    }
    MemoryBankInfo none;
    EXPECT_EQ(none.Load(nullptr), 0u);
    SoundEngine::Reset();
}

namespace {

// Uses EXPECT because ASSERT can't stand in a function that returns a value. The nodes are handles
// into doc, so the caller has to keep doc alive while using them.
std::vector<pugi::xml_node> Banks(pugi::xml_document& doc, const char* xml) {
    EXPECT_TRUE(doc.load_string(xml));
    std::vector<pugi::xml_node> out;
    for (auto n : doc.select_nodes("//SoundBank")) out.push_back(n.node());
    return out;
}

}  // namespace

TEST(SoundBankUtilityTest, BanksDependOnTheBanksCarryingTheirExcludedMedia) {
    pugi::xml_document doc;
    auto banks = Banks(doc, R"(<SoundBanks>
      <SoundBank><ShortName>A</ShortName><Path>A.bnk</Path>
        <ExcludedMemoryFiles><File Id="1"/></ExcludedMemoryFiles>
        <IncludedEvents><Event><ExcludedMemoryFiles><File Id="2"/></ExcludedMemoryFiles></Event></IncludedEvents>
      </SoundBank>
      <SoundBank><ShortName>B</ShortName><Path>B.bnk</Path>
        <IncludedMemoryFiles><File Id="2"/></IncludedMemoryFiles></SoundBank>
      <SoundBank><ShortName>C</ShortName><Path>C.bnk</Path>
        <IncludedMemoryFiles><File Id="3"/></IncludedMemoryFiles></SoundBank>
      <SoundBank><ShortName>D</ShortName><Path>D.bnk</Path></SoundBank>
      <SoundBank><ShortName>E</ShortName><Path>E.bnk</Path>
        <ExcludedMemoryFiles><File Id="9"/></ExcludedMemoryFiles></SoundBank>
      <SoundBank><ShortName>VO</ShortName><Path>Chinese\VO.bnk</Path>
        <ExcludedMemoryFiles><File Id="3"/><File Id="4"/></ExcludedMemoryFiles></SoundBank>
      <SoundBank><ShortName>Amb</ShortName><Path>Amb.bnk</Path>
        <IncludedMemoryFiles><File Id="4"/></IncludedMemoryFiles></SoundBank>
    </SoundBanks>)");
    auto table = SoundBankUtility::CalculateDependenceBank(banks);
    // An entry names its banks in element order: C before Amb.
    using Set = Qvn::Wwise::BankNameSet;
    // A gets B through file 2, which is excluded inside an event; no bank carries file 1. E
    // excludes a file that no bank carries and still gets an entry, with an empty set. B, C, D and
    // Amb exclude nothing and get none. The key comes from the path, with the backslash turned and
    // the extension dropped.
    EXPECT_EQ(table, (std::map<std::string, Set>{{"A", {"B"}}, {"E", {}}, {"Chinese/VO", {"C", "Amb"}}}));
    EXPECT_EQ(std::vector<std::string>(table.at("Chinese/VO").begin(), table.at("Chinese/VO").end()),
              (std::vector<std::string>{"C", "Amb"}));

    // A repeated short name, then a file without an Id. Both end in an exception rather than a
    // partial table.
    for (const char* bad : {
             "<r><SoundBank><ShortName>A</ShortName></SoundBank><SoundBank><ShortName>A</ShortName></"
             "SoundBank></r>",
             "<r><SoundBank><ShortName>A</ShortName><IncludedMemoryFiles><File/></IncludedMemoryFiles></"
             "SoundBank></r>",
         }) {
        pugi::xml_document d;
        auto nodes = Banks(d, bad);
        EXPECT_THROW(SoundBankUtility::CalculateDependenceBank(nodes), SoundBankUtility::DependencyError)
            << bad;
    }
}

namespace {

// Provides an Init bank, a plain bank and one in a language folder. Late is in the event table but
// has no file, which leaves it to a test to supply one.
class SoundBankLoadTest : public QvnTest::WwiseFixture {
protected:
    void SetUp() override {
        WwiseFixture::SetUp();
        WriteBank("Init", {});
        WriteBank("SFX", {"Play_Hit"});
        WriteBank("English(US)/VO", {"Play_Hello"});
        WriteTables({{"Play_Hit", {"SFX", -1}}, {"Play_Hello", {"VO", -1}}, {"Play_Late", {"Late", -1}}},
                    {{"English(US)/VO", "VO"}}, {});
        SDKWwiseMgr::Init(false);
        // Drops the engine calls made by Init, so that a test counts only its own journal entries.
        SoundEngine::ClearJournal();
    }
};

}  // namespace

TEST_F(SoundBankLoadTest, LoadFailuresAnswerTheirCodesAndMessages) {
    // Listed but not downloaded: 36 without a message, retried by the next post.
    WriteBank("Late", {"Play_Late"});
    // The file is there, but marking it pending makes it count as not downloaded. The failed tries
    // leave no trace, so the same post succeeds once the mark is gone.
    m_Pending.insert("Assets/Audio/Android/Late.bytes");
    EXPECT_EQ(SDKWwiseMgr::DoLoadBankFromBundle("Late"), Engine::Audio::AK_PathNotFound);
    SDKWwiseMgr::PlayEvent("Play_Late");
    EXPECT_FALSE(SDKWwiseMgr::LoadBankList().contains("Late"));
    EXPECT_EQ(LogCount("[Wwise]"), 0);
    m_Pending.clear();
    SDKWwiseMgr::PlayEvent("Play_Late");
    EXPECT_TRUE(SDKWwiseMgr::LoadBankList().contains("Late"));

    struct Case {
        std::string bank;
        int result;
        const char* message;
    };
    WriteContent(std::string(kPlatformDir) + "/Empty.bytes", {});
    const Case cases[] = {
        {"Nowhere", Engine::Audio::AK_PathNotFound,
         "[Wwise] Audio bank asset not found: Assets/Audio/Android/Nowhere.bytes"},
        {"Empty", Engine::Audio::AK_Fail,
         "[Wwise] Failed to load audio bank: Assets/Audio/Android/Empty.bytes"},
        {"../Secrets", Engine::Audio::AK_PathNotFound, "[Wwise] Refused bank name: ../Secrets"},
        {"a/b/c", Engine::Audio::AK_PathNotFound, "[Wwise] Refused bank name: a/b/c"},
    };
    // Empty is found but has no bytes, hence a different code from Nowhere. A name may have one
    // folder, as English(US)/VO does, but a step upwards or two folders are refused with a message
    // of their own.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bank);
        EXPECT_EQ(SDKWwiseMgr::DoLoadBankFromBundle(c.bank), c.result);
        EXPECT_EQ(LogCount(c.message), 1);
        EXPECT_FALSE(SDKWwiseMgr::BankCache().contains(c.bank));
    }
    // The engine refusing the load keeps the memory cached for the next try.
    SoundEngine::SetLoadAnswer("SFX", Engine::Audio::AK_Fail);
    SDKWwiseMgr::AkLoadBankFromBundle("SFX");
    EXPECT_FALSE(SDKWwiseMgr::LoadBankList().contains("SFX"));
    EXPECT_TRUE(SDKWwiseMgr::BankCache().contains("SFX"));
    SoundEngine::SetLoadAnswer("SFX", Engine::Audio::AK_Success);
    EXPECT_EQ(m_Source->LoadCount("Assets/Audio/Android/SFX.bytes"), 1);
    SDKWwiseMgr::AkLoadBankFromBundle("SFX");
    EXPECT_TRUE(SDKWwiseMgr::LoadBankList().contains("SFX"));
    // Still 1: the second try took the cached memory and didn't read the asset again.
    EXPECT_EQ(m_Source->LoadCount("Assets/Audio/Android/SFX.bytes"), 1);
}

TEST_F(SoundBankLoadTest, UnloadsClearAndRetry) {
    SDKWwiseMgr::PlayEvent("Play_Hello");
    // The event table only says VO; the language table leads from there to the bank in its folder.
    EXPECT_TRUE(SDKWwiseMgr::LoadBankList().contains("English(US)/VO"));
    EXPECT_EQ(m_Source->LoadCount("Assets/Audio/Android/English(US)/VO.bytes"), 1);
    SDKWwiseMgr::PlayEvent("Play_Hit");

    // ClearBanks unloads everything but leaves counts; a later post loads again.
    SDKWwiseMgr::ClearBanks();
    EXPECT_TRUE(SDKWwiseMgr::LoadBankList().empty());
    EXPECT_TRUE(SDKWwiseMgr::BankCache().empty());
    EXPECT_EQ(SDKWwiseMgr::BankTimerReferenceCount().at("SFX"), 1);
    SDKWwiseMgr::PlayEvent("Play_Hit");
    EXPECT_TRUE(SDKWwiseMgr::LoadBankList().contains("SFX"));
    // The count follows the posts: 1 from before ClearBanks plus 1 for this one.
    EXPECT_EQ(SDKWwiseMgr::BankTimerReferenceCount().at("SFX"), 2);

    // A refused unload keeps the memory and its entry; the next unload frees it.
    SoundEngine::SetUnloadAnswer("SFX", Engine::Audio::AK_Fail);
    SDKWwiseMgr::AkUnloadBankFromBundle("SFX");
    // The two records part here. The refused bank leaves the loaded list, but its cache entry
    // remains, so that the next call can still find and free the memory.
    EXPECT_FALSE(SDKWwiseMgr::LoadBankList().contains("SFX"));
    ASSERT_TRUE(SDKWwiseMgr::BankCache().contains("SFX"));
    SoundEngine::SetUnloadAnswer("SFX", Engine::Audio::AK_Success);
    SDKWwiseMgr::AkUnloadBankFromBundle("SFX");
    EXPECT_FALSE(SDKWwiseMgr::BankCache().contains("SFX"));
    SoundEngine::RenderAudio(2.0);
    EXPECT_EQ(SoundEngine::LoadedBanks(), std::vector<std::string>{"Init"});
    EXPECT_EQ(SoundEngine::MemoryFaults(), 0);
    EXPECT_EQ(m_Source->LiveAssets(), 1);  // the Init bank's memory stays
}

TEST_F(SoundBankLoadTest, InitBankCopiedToTheDeviceOnlyWhenItDiffers) {
    SDKWwiseMgr::CopyInitBankToPersistentDataPath();
    const auto file = m_Dir / "data" / "Wwise" / "Init.bnk";
    const auto content = QvnTest::ReadFile(m_Dir / "content" / kPlatformDir / "Init.bytes");
    EXPECT_EQ(QvnTest::ReadFile(file), content);
    auto stamp = std::filesystem::last_write_time(file);
    QvnTest::WriteFile(file, "old");
    SDKWwiseMgr::CopyInitBankToPersistentDataPath();
    EXPECT_EQ(QvnTest::ReadFile(file), content);
    stamp = std::filesystem::last_write_time(file);
    SDKWwiseMgr::CopyInitBankToPersistentDataPath();
    // Equal content couldn't show whether the file was written again; the unchanged time does.
    EXPECT_EQ(std::filesystem::last_write_time(file), stamp);
    // The base path is added on each of the three calls, even when nothing is copied.
    EXPECT_EQ(Journal("AddBasePath").size(), 3u);

    // In the editors nothing happens.
    std::filesystem::remove(file);
    auto facts = Engine::SystemInfo::Get();
    facts.platform = 7;
    Engine::SystemInfo::Set(facts);
    SDKWwiseMgr::CopyInitBankToPersistentDataPath();
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(Journal("AddBasePath").size(), 3u);
}

// Compares the result with a table from a separate Python script, which is given paths for the
// bank XML and the expected table, and a count of 200 banks.
TEST(SoundBankUtilityTest, AGeneratedBankInfoGivesThePythonComputedTable) {
    const std::string python = QvnTest::PythonPath();
    if (python.empty()) GTEST_SKIP() << "no python3";
    QvnTest::TempDir dir("banks");
    QvnTest::ChildProcess child;
    ASSERT_TRUE(
        child.Start({python, (QvnTest::SourceDir() / "tests/core/device/bank_dependencies.py").string(),
                     (dir / "info.xml").string(), (dir / "table.json").string(), "200"}));
    ASSERT_EQ(child.Wait(std::chrono::seconds(60)), 0);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file((dir / "info.xml").c_str()));
    std::vector<pugi::xml_node> banks;
    for (auto n : doc.select_nodes("//SoundBank")) banks.push_back(n.node());
    ASSERT_EQ(banks.size(), 200u);
    auto table = SoundBankUtility::CalculateDependenceBank(banks);
    auto expected = nlohmann::json::parse(QvnTest::ReadFile(dir / "table.json"));
    std::map<std::string, Qvn::Wwise::BankNameSet> want;
    for (auto& [key, list] : expected.items()) want[key] = list.get<std::vector<std::string>>();
    // Guards against an empty result: two tables without entries would be equal and prove nothing.
    EXPECT_GT(want.size(), 20u);
    EXPECT_EQ(table, want);
}
