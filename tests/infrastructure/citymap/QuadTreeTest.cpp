// The rectangle quad tree: placement in nodes, and queries against a scan of every
// stored rectangle.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "infrastructure/CityMap/GridLayer/CMQuadTree.hpp"

namespace Logic {
namespace {

using RectList = std::vector<std::shared_ptr<CMRect>>;

std::shared_ptr<CMRect> R(int32_t x, int32_t y, int32_t w, int32_t h) {
    return std::make_shared<CMRect>(x, y, w, h);
}

size_t CountBelow(const CMQuadTree& node) {
    size_t n = node.Objects().size();
    for (const auto& child : node.Nodes()) n += CountBelow(*child);
    return n;
}

TEST(CMQuadTreeTest, ElevenRectanglesInOneQuadrantSplitTheRoot) {
    CMQuadTree tree(0, CMRect(0, 0, 100, 100));
    for (int i = 0; i < 10; ++i) tree.Insert(R(i, i, 1, 1));
    EXPECT_TRUE(tree.Nodes().empty());
    tree.Insert(R(20, 20, 1, 1));
    ASSERT_EQ(tree.Nodes().size(), 4u);
    EXPECT_TRUE(tree.Objects().empty());
    // All eleven went to child 2, which holds more than ten and so split in turn.
    EXPECT_EQ(CountBelow(*tree.Nodes()[2]), 11u);
    EXPECT_EQ(tree.Nodes()[2]->Nodes().size(), 4u);
    EXPECT_EQ(tree.Nodes()[2]->Bounds(), CMRect(0, 0, 50, 50));
    EXPECT_EQ(tree.Nodes()[0]->Bounds(), CMRect(50, 50, 50, 50));
    EXPECT_EQ(tree.Nodes()[1]->Bounds(), CMRect(0, 50, 50, 50));
    EXPECT_EQ(tree.Nodes()[3]->Bounds(), CMRect(50, 0, 50, 50));
}

TEST(CMQuadTreeTest, StraddlersAndMidlineRectanglesStayAtTheNode) {
    CMQuadTree tree(0, CMRect(0, 0, 100, 100));
    tree.Insert(R(49, 10, 2, 2));  // straddles vx = 50
    tree.Insert(R(50, 10, 1, 1));  // on the midline: neither right (50 > 50) nor left
    tree.Insert(R(10, 50, 1, 1));  // on the horizontal midline
    for (int i = 0; i < 9; ++i) tree.Insert(R(60 + i, 60, 1, 1));
    ASSERT_EQ(tree.Nodes().size(), 4u);
    EXPECT_EQ(tree.Objects().size(), 3u);
    EXPECT_EQ(tree.Nodes()[0]->Objects().size(), 9u);
}

TEST(CMQuadTreeTest, DeepestLevelNeverSplits) {
    CMQuadTree tree(CMQuadTree::MAX_LEVELS, CMRect(0, 0, 100, 100));
    for (int i = 0; i < 50; ++i) tree.Insert(R(i % 40, i % 40, 1, 1));
    EXPECT_TRUE(tree.Nodes().empty());
    EXPECT_EQ(tree.Objects().size(), 50u);
}

TEST(CMQuadTreeTest, RetrieveListsTheDeepestNodeFirst) {
    CMQuadTree tree(0, CMRect(0, 0, 100, 100));
    tree.Insert(R(49, 49, 2, 2));  // root straddlers
    tree.Insert(R(10, 40, 2, 20));
    for (int i = 0; i < 9; ++i) tree.Insert(R(60 + i, 60 + i, 1, 1));
    tree.Insert(R(10, 10, 1, 1));  // the eleventh: the root splits
    ASSERT_EQ(tree.Nodes().size(), 4u);
    RectList found;
    tree.Retrieve(found, CMRect(70, 70, 2, 2));
    ASSERT_EQ(found.size(), 11u);
    EXPECT_EQ(*found.front(), CMRect(60, 60, 1, 1));
    EXPECT_EQ(*found[9], CMRect(49, 49, 2, 2));
    EXPECT_EQ(*found[10], CMRect(10, 40, 2, 20));
}

TEST(CMQuadTreeTest, RemoveTakesTheFirstEqualRectangleAnywhere) {
    CMQuadTree tree(0, CMRect(0, 0, 100, 100));
    for (int i = 0; i < 11; ++i) tree.Insert(R(i, i, 1, 1));
    tree.Insert(R(5, 5, 1, 1));  // a duplicate
    EXPECT_TRUE(tree.Remove(CMRect(5, 5, 1, 1)));
    EXPECT_TRUE(tree.Remove(CMRect(5, 5, 1, 1)));
    EXPECT_FALSE(tree.Remove(CMRect(5, 5, 1, 1)));
    EXPECT_EQ(tree.Nodes().size(), 4u);  // emptied children stay
    tree.Clear();
    EXPECT_TRUE(tree.Nodes().empty());
    RectList found;
    tree.Retrieve(found, CMRect(0, 0, 100, 100));
    EXPECT_TRUE(found.empty());
}

TEST(CMQuadTreeTest, QueriesFindEveryCollidingRectangleOfABruteForceScan) {
    std::mt19937 rng(41);
    auto coord = [&](int span) { return static_cast<int32_t>(rng() % static_cast<unsigned>(span)) - 8; };
    auto size = [&]() { return 1 + static_cast<int32_t>(rng() % 12); };
    for (int round = 0; round < 20; ++round) {
        CMQuadTree tree(0, CMRect(0, 0, 128, 96));
        RectList stored;
        // Distinct rectangles, so that a removal by value names one object.
        while (stored.size() < 400) {
            auto r = R(coord(144), coord(112), size(), size());
            if (std::any_of(stored.begin(), stored.end(), [&](const auto& s) { return *s == *r; })) continue;
            stored.push_back(r);
            tree.Insert(r);
        }
        // Remove a third, by value, from both.
        for (int i = 0; i < 130; ++i) {
            const size_t k = rng() % stored.size();
            ASSERT_TRUE(tree.Remove(*stored[k]));
            stored.erase(stored.begin() + static_cast<std::ptrdiff_t>(k));
        }
        for (int q = 0; q < 100; ++q) {
            const CMRect query(coord(144), coord(112), size() * 2, size() * 2);
            RectList found;
            tree.Retrieve(found, query);
            // Nothing twice, nothing that is no longer stored.
            std::vector<const CMRect*> ptrs;
            for (const auto& f : found) ptrs.push_back(f.get());
            std::sort(ptrs.begin(), ptrs.end());
            ASSERT_EQ(std::adjacent_find(ptrs.begin(), ptrs.end()), ptrs.end());
            for (const auto& s : stored) {
                const bool present = std::binary_search(ptrs.begin(), ptrs.end(), s.get());
                if (s->IsInCollision(query)) {
                    ASSERT_TRUE(present) << "missed " << s->ToString() << " for " << query.ToString();
                }
            }
            for (const CMRect* f : ptrs) {
                ASSERT_TRUE(
                    std::any_of(stored.begin(), stored.end(), [&](const auto& s) { return s.get() == f; }));
            }
        }
    }
}

}  // namespace
}  // namespace Logic
