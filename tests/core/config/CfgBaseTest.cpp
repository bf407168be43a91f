// Table access and recycling: lazy rows, the recycle timeline on the driven clock,
// tables that never recycle, default rows, complete tables and sibling assets.
#include <gtest/gtest.h>

#include "ItemCfg.hpp"
#include "TableFixtures.hpp"
#include "engine/Log.hpp"

namespace QvnTableTest {
namespace {

using Qvn::Cfg::CfgRecycle;
using Qvn::Cfg::CfgTableStatus;

const std::string kItems = "Assets/Cfg/Items.bytes";

// Gives each test an ItemCfg with no table, no callback, recycling on and a decode count of zero,
// since this state is static and outlives a test.
class CfgBaseTest : public ConfigFixtureTest {
protected:
    void SetUp() override {
        ConfigFixtureTest::SetUp();
        // A skip in the base SetUp only returns from that function, so this one has to check for
        // it before going on without a source.
        if (IsSkipped()) return;
        ItemCfg::Clear();
        ItemCfg::SetDefaultCfgCallback(nullptr);
        ItemCfg::AutoRelease(true);
        ItemCfg::Decoded = 0;
        PinnedItemCfg::Clear();
    }
    void TearDown() override {
        ItemCfg::Clear();
        // A test may leave another asset name behind, while the next one expects Items.
        ItemCfg::DoResetAssetName("Items", true);
        PinnedItemCfg::Clear();
        ConfigFixtureTest::TearDown();
    }
};

TEST_F(CfgBaseTest, RowsDecodeOnFirstLookupOnly) {
    EXPECT_EQ(ItemCfg::Count(), 5);
    EXPECT_EQ(ItemCfg::Decoded, 0) << "opening reads the header only";
    auto a = ItemCfg::I(1000);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->name, "盾牌");
    EXPECT_EQ(ItemCfg::Decoded, 1);
    EXPECT_EQ(ItemCfg::I(1000), a);
    EXPECT_EQ(ItemCfg::Decoded, 1) << "a cached row is not decoded again";
    EXPECT_EQ(ItemCfg::I(4242), nullptr);
    EXPECT_EQ(m_Source->LoadCount(kItems), 1);
    EXPECT_TRUE(ItemCfg::GetHasCfg(2));
    // Positions follow the ascending ids -5, 1, 2, 300, 1000, so position 0 holds id -5 and
    // position 1 holds id 1.
    EXPECT_EQ(ItemCfg::First(), nullptr) << "by position, a negative id reads as no row";
    ASSERT_NE(ItemCfg::GetAtIndex(1), nullptr);
    EXPECT_EQ(ItemCfg::GetAtIndex(1)->id, 1);
    ASSERT_NE(ItemCfg::Last(), nullptr);
    EXPECT_EQ(ItemCfg::Last()->id, 1000);
    // Five rows give positions 0 to 4. A position past the end throws, whereas an unknown id gives
    // null.
    EXPECT_THROW(ItemCfg::GetAtIndex(5), std::out_of_range);
}

// One tick marks an idle table as not in use and a later tick drops it if nobody used it in
// between. The lookup at 15 s puts the table back in use, which moves the drop to 30 s.
TEST_F(CfgBaseTest, RecycleTimelineOnTheDrivenClock) {
    ASSERT_NE(ItemCfg::I(1), nullptr);  // t = 0
    Advance(15);
    ASSERT_NE(ItemCfg::I(1), nullptr);  // idle 15 s: kept
    EXPECT_EQ(m_Source->LoadCount(kItems), 1);
    EXPECT_EQ(ItemCfg::Decoded, 1);
    EXPECT_EQ(m_Source->LiveAssets(), 1);

    Advance(25);  // t = 40: ticks at 20 (not in use) and 30 (dropped, stream freed)
    EXPECT_FALSE(ItemCfg::IsLoaded());
    EXPECT_EQ(m_Source->LiveAssets(), 0) << "the dropped table's asset is released";
    ASSERT_NE(ItemCfg::I(1), nullptr);
    EXPECT_EQ(m_Source->LoadCount(kItems), 2) << "reloaded on use";
    EXPECT_EQ(ItemCfg::Decoded, 2) << "and the row decoded again";
}

TEST_F(CfgBaseTest, ACallerHoldingTheTableKeepsIt) {
    // An idle table would be gone by 40 s, as the timeline test shows. The pointer held here
    // prevents that, so it has to live until the end of the test.
    auto dict = ItemCfg::RawDict();
    ASSERT_NE(dict, nullptr);
    Advance(40);
    EXPECT_TRUE(ItemCfg::IsLoaded());
    EXPECT_EQ(ItemCfg::I(2)->name, "Bow");
    EXPECT_EQ(m_Source->LoadCount(kItems), 1);
}

TEST_F(CfgBaseTest, DontReleaseTablesSurviveTicksUntilAutoReleaseReturns) {
    // Switched off before the first lookup, so the table is already exempt when it loads.
    PinnedItemCfg::AutoRelease(false);
    ASSERT_NE(PinnedItemCfg::I(1), nullptr);
    Advance(60);
    EXPECT_TRUE(PinnedItemCfg::IsLoaded());
    PinnedItemCfg::AutoRelease(false);  // the same value changes nothing
    PinnedItemCfg::AutoRelease(true);
    // Long enough for both ticks, the one that marks the table and the one that drops it.
    Advance(25);
    EXPECT_FALSE(PinnedItemCfg::IsLoaded());
    PinnedItemCfg::AutoRelease(true);
}

TEST_F(CfgBaseTest, DefaultRowsAndTheCompleteTable) {
    int calls = 0;
    // Called for ids the table lacks. It captures the local counter by reference, and SetUp
    // removes it before the next test of this fixture.
    ItemCfg::SetDefaultCfgCallback([&](const ItemCfg::TablePtr& table, const int32_t& id) {
        ++calls;
        EXPECT_NE(table, nullptr);
        auto row = std::make_shared<ItemCfg>();
        row->id = id;
        return row;
    });
    auto fallback = ItemCfg::I(77);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->id, 77);
    EXPECT_NE(ItemCfg::I(77), fallback) << "a default row is not added to the table";
    EXPECT_EQ(calls, 2);

    ItemCfg::I(1000);
    ItemCfg::I(2);
    int64_t index = -2;
    // The search needs the complete table, so it decodes the rows that no lookup has touched and
    // appends them after the cached ones.
    auto found = ItemCfg::FindInValues([](const ItemCfg& r) { return r.id == 1; }, index);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(index, 3) << "looked-up rows first (1000, 2), then the rest by id (-5, 1, 300)";
    EXPECT_FALSE(ItemCfg::HasOpenStream()) << "the complete table closes the file";
    // Every row is decoded by now, so the unknown id below goes to the callback without another
    // DoRead.
    int decoded = ItemCfg::Decoded;
    EXPECT_EQ(ItemCfg::I(4242)->id, 4242);
    EXPECT_EQ(ItemCfg::Decoded, decoded);

    auto list = ItemCfg::RawList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->size(), 5u);
    // The same pointer comes back, so the list is built once and then kept.
    EXPECT_EQ(ItemCfg::RawList(), list);
    // Ids 1 and 300 carry the tag.
    auto weapons = ItemCfg::FindAll(
        [](const ItemCfg& r) { return std::find(r.tags.begin(), r.tags.end(), "weapon") != r.tags.end(); });
    ASSERT_NE(weapons, nullptr);
    EXPECT_EQ(weapons->size(), 2u);
}

TEST_F(CfgBaseTest, SiblingAssets) {
    // ItemsA has no id 7, so the search moves on to ItemsB. It leaves the class's own asset path
    // and table as they were.
    auto row = ItemCfg::GetCfgInAllAsset(7, {"ItemsA", "ItemsB"});
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->name, "Only in B");
    EXPECT_EQ(ItemCfg::AssetPath(), kItems);
    EXPECT_EQ(ItemCfg::I(1)->name, "Sword");
    auto a = ItemCfg::GetDictInAsset("ItemsA");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Find(1)->name, "Sword A");
    EXPECT_EQ(ItemCfg::AssetPath(), kItems);
}

TEST_F(CfgBaseTest, LoadFailuresLeaveNoTableAndAreRetried) {
    Engine::LogCapture log;
    ItemCfg::DoResetAssetName("Missing", true);
    EXPECT_EQ(ItemCfg::I(1), nullptr);
    EXPECT_EQ(ItemCfg::Count(), 0);
    // With no table at all, a position gives null; the out_of_range seen elsewhere needs a loaded
    // table.
    EXPECT_EQ(ItemCfg::GetAtIndex(0), nullptr);
    EXPECT_TRUE(log.Contains("[ResourceMgr] Failed to load text asset: Assets/Cfg/Missing.bytes."));

    ItemCfg::DoResetAssetName("Version2", true);
    EXPECT_EQ(ItemCfg::I(1), nullptr);
    EXPECT_EQ(m_Source->LiveAssets(), 0) << "a refused file is released at once";

    log.Clear();
    ItemCfg::DoResetAssetName("Truncated", true);
    EXPECT_EQ(ItemCfg::I(1), nullptr);
    EXPECT_TRUE(log.Contains("Failed to load ItemCfg: "));
    EXPECT_EQ(ItemCfg::I(1), nullptr);
    // Only the two lookups count, since changing the asset name loads nothing by itself.
    EXPECT_EQ(m_Source->LoadCount("Assets/Cfg/Truncated.bytes"), 2) << "the next lookup tries again";
    EXPECT_EQ(m_Source->LiveAssets(), 0);
}

TEST_F(CfgBaseTest, RecyclerReplacesADuplicateTableName) {
    Engine::LogCapture log;
    auto recycle = CfgRecycle::I();
    // Two distinct tables under one name. The second takes the place of the first, so the count
    // grows by one, not two.
    auto first = std::make_shared<Qvn::Cfg::CfgTable<int32_t, ItemCfg>>("Game.Dup");
    auto second = std::make_shared<Qvn::Cfg::CfgTable<int32_t, ItemCfg>>("Game.Dup");
    size_t before = recycle->LoadedCount();
    recycle->AddCfg(first, [] {});
    recycle->AddCfg(second, [] {});
    EXPECT_EQ(recycle->LoadedCount(), before + 1);
    EXPECT_TRUE(log.Contains("Game.Dup Not Remove"));
    // Ticks by hand instead of through the clock. A single tick marks the table but does not
    // remove it, so ClearCfg below still finds it.
    recycle->OnGCTick();
    EXPECT_EQ(second->GetStatus(), CfgTableStatus::NotInUse);
    recycle->ClearCfg(second);
    EXPECT_EQ(recycle->LoadedCount(), before);
}

}  // namespace
}  // namespace QvnTableTest
