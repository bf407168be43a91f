// The list view's position index (groups of 100, lazy start positions, two binary searches)
// and its item pools (ids, the temporary list, the pool proper).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Runtime/UI/Component/ListView/ItemPool.hpp"
#include "core/Runtime/UI/Component/ListView/ItemPosMgr.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"

namespace {

using namespace Engine;
using Qvn::UI::ItemPool;
using Qvn::UI::ItemPosMgr;
using Qvn::UI::QvnLoopListViewItem;

TEST(ListViewIndex, GroupsCountsAndDefaultPositions) {
    struct Case {
        int count;
        std::vector<int> groups;
        float total;
    };
    const Case cases[] = {
        {250, {100, 100, 50}, 5000}, {200, {100, 100}, 4000}, {1, {1}, 20}, {0, {}, 0}, {-5, {}, 0}};
    for (const Case& c : cases) {
        ItemPosMgr m(20);
        m.SetItemMaxCount(c.count);
        ASSERT_EQ(m.GroupCount(), static_cast<int>(c.groups.size())) << c.count;
        for (int g = 0; g < m.GroupCount(); ++g)
            EXPECT_EQ(m.Group(g).ItemCount(), c.groups[static_cast<std::size_t>(g)]);
        EXPECT_FLOAT_EQ(m.totalSize, c.total) << c.count;
    }
    ItemPosMgr m(20);
    m.SetItemMaxCount(250);
    EXPECT_FLOAT_EQ(m.GetItemPos(137), 2740);
    EXPECT_FLOAT_EQ(m.GetItemPos(249), 4980);
    int index = -1;
    float pos = -1;
    m.GetItemIndexAndPosAtGivenPos(2745, index, pos);
    EXPECT_EQ(index, 137);
    EXPECT_FLOAT_EQ(pos, 2740);
    // On the border of two indices both tests hold: either may answer, with its own start.
    m.GetItemIndexAndPosAtGivenPos(40, index, pos);
    EXPECT_TRUE(index == 1 || index == 2) << index;
    EXPECT_FLOAT_EQ(pos, static_cast<float>(index) * 20);
    // Outside every group: index 0 at 0.
    m.GetItemIndexAndPosAtGivenPos(6000, index, pos);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(pos, 0);
    // Sizes that do not add up exactly in floats: a group's end (its running sum) can lie
    // past its last index's end, and a position right on a group border still finds its
    // index rather than index 0.
    for (float size : {1.1f, 17.7f}) {
        ItemPosMgr odd(size);
        odd.SetItemMaxCount(1000);
        odd.Update(true);
        for (int g = 1; g < odd.GroupCount(); ++g) {
            odd.GetItemIndexAndPosAtGivenPos(odd.Group(g).groupStartPos, index, pos);
            EXPECT_TRUE(index == g * 100 - 1 || index == g * 100) << size << " group " << g << ": " << index;
            EXPECT_FLOAT_EQ(pos, odd.GetItemPos(index));
        }
    }
    ItemPosMgr empty(20);
    empty.SetItemMaxCount(0);
    empty.GetItemIndexAndPosAtGivenPos(10, index, pos);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(pos, 0);
}

TEST(ListViewIndex, RecordedSizesMoveLaterStartsAndSurviveShrinking) {
    ItemPosMgr m(20);
    m.SetItemMaxCount(250);
    m.SetItemSize(5, 70);
    m.SetItemSize(150, 50);
    EXPECT_FLOAT_EQ(m.totalSize, 5000 + 50 + 30);
    EXPECT_FLOAT_EQ(m.GetItemPos(6), 6 * 20 + 50);
    EXPECT_FLOAT_EQ(m.GetItemPos(151), 151 * 20 + 50 + 30);
    // The same size again: nothing goes stale.
    m.Update(true);
    m.SetItemSize(5, 70);
    EXPECT_FALSE(m.Group(0).IsDirty());
    // The per-frame update catches up two groups at a time.
    m.SetItemSize(0, 40);
    m.SetItemSize(210, 25);
    m.Update(false);
    EXPECT_FLOAT_EQ(m.Group(1).groupStartPos, 2000 + 50 + 20);
    EXPECT_FLOAT_EQ(m.Group(2).groupStartPos, 4000 + 50 + 30);  // not yet
    m.Update(false);
    EXPECT_FLOAT_EQ(m.Group(2).groupStartPos, 4000 + 50 + 20 + 30);
    // Shrinking and growing back keeps the sizes of the groups kept.
    m.SetItemMaxCount(120);
    EXPECT_FLOAT_EQ(m.totalSize, 120 * 20 + 50 + 20);
    m.SetItemMaxCount(250);
    EXPECT_FLOAT_EQ(m.GetItemPos(151), 151 * 20 + 50 + 20 + 30);
    EXPECT_FLOAT_EQ(m.GetItemPos(211), 211 * 20 + 50 + 20 + 30);  // group 2 was made afresh

    // A default size of 0: every start is 0 until sizes are recorded.
    ItemPosMgr zero(0);
    zero.SetItemMaxCount(150);
    EXPECT_FALSE(zero.Group(0).IsDirty());
    EXPECT_EQ(zero.GetItemPos(120), 0);
    zero.SetItemSize(3, 10);
    EXPECT_FLOAT_EQ(zero.GetItemPos(120), 10);

    // Indices outside the count are refused.
    LogCapture capture;
    m.SetItemSize(250, 99);
    m.SetItemSize(-1, 99);
    EXPECT_EQ(m.GetItemPos(400), 0);
    EXPECT_EQ(capture.Count(LogType::Error), 3u);
    EXPECT_FLOAT_EQ(m.GetItemPos(249), 249 * 20 + 50 + 20 + 30);
}

// Counts the times an item object is switched off.
class Disables : public Component {
public:
    Disables() = default;
    Disables(const Disables& other) : Component(other) {}
    int count = 0;

protected:
    void OnDisable() override { ++count; }
};

TEST(ListViewIndex, PoolsHandOutRisingIdsAndReuseTheTemporaryListFirst) {
    Loop loop;
    auto parent = SceneObject::Create("content");
    auto* parentRect = parent->AddComponent<RectTransform>();
    auto templ = SceneObject::CreateTemplate("Row");
    templ->AddComponent<RectTransform>()->SetSizeDelta({100, 40});
    templ->AddComponent<Disables>();
    templ->AddComponent<QvnLoopListViewItem>();
    ItemPool pool;
    pool.Init(templ.get(), 5, 7, 2, parentRect);
    EXPECT_EQ(pool.PooledCount(), 2u);
    EXPECT_EQ(parent->ChildCount(), 2u);

    const int before = ItemPool::CurItemIdCount();
    QvnLoopListViewItem* a = pool.GetItem();
    QvnLoopListViewItem* b = pool.GetItem();
    QvnLoopListViewItem* c = pool.GetItem();  // the pool is empty: a new one
    if (before == 0) {
        EXPECT_EQ(a->ItemId, 1);  // the first id of the process
    }
    EXPECT_EQ(a->ItemId, before + 1);
    EXPECT_EQ(b->ItemId, before + 2);
    EXPECT_EQ(c->ItemId, before + 3);
    EXPECT_EQ(parent->ChildCount(), 3u);
    for (auto* item : {a, b, c}) {
        EXPECT_TRUE(item->GetSceneObject()->ActiveSelf());
        EXPECT_FLOAT_EQ(item->Padding, 5);
        EXPECT_FLOAT_EQ(item->StartPosOffset, 7);
        EXPECT_EQ(item->ItemPrefabName, "Row");
    }

    // Given back and asked for again before the list is cleared: the same object, never off.
    const int offBefore = b->GetComponent<Disables>()->count;
    pool.RecycleItem(b);
    QvnLoopListViewItem* again = pool.GetItem();
    EXPECT_EQ(again, b);
    EXPECT_EQ(b->GetComponent<Disables>()->count, offBefore);
    EXPECT_EQ(b->ItemId, before + 4);  // a new id each time

    pool.RecycleItem(a);
    pool.ClearTmpRecycledItem();
    EXPECT_FALSE(a->GetSceneObject()->ActiveSelf());
    EXPECT_EQ(pool.PooledCount(), 1u);
    // An item destroyed while pooled is skipped.
    DestroyImmediate(a->GetSceneObject());
    QvnLoopListViewItem* fresh = pool.GetItem();
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(IsAlive(fresh));
    pool.RecycleItem(fresh);
    pool.DestroyAllItem();
    EXPECT_FALSE(IsAlive(fresh));
    EXPECT_EQ(pool.PooledCount(), 0u);
}

}  // namespace
