#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/Runtime/Collection/PriorityQueue.hpp"

namespace {

// Compares by priority only, so that ties show which equal element comes out first.
struct Ranked {
    int priority = 0;
    char tag = '?';
    int CompareTo(const Ranked& other) const { return priority - other.priority; }
};

std::string PopAllTags(Qvn::PriorityQueue<Ranked>& queue) {
    std::string tags;
    while (!queue.Empty()) tags += queue.Pop().tag;
    return tags;
}

struct TieCase {
    const char* name;
    std::vector<Ranked> pushes;
    std::string expected;
    friend void PrintTo(const TieCase& c, std::ostream* os) { *os << c.name; }
};

class PriorityQueueTies : public ::testing::TestWithParam<TieCase> {};

TEST_P(PriorityQueueTies, PopOrderFollowsTheExchangeRules) {
    Qvn::PriorityQueue<Ranked> queue(1);
    for (const Ranked& r : GetParam().pushes) queue.Push(r);
    EXPECT_EQ(PopAllTags(queue), GetParam().expected);
}

// Worked by hand from the rules: an element never rises above an equal parent; on the
// way down the left child wins a tie and an equal child is swapped up.
INSTANTIATE_TEST_SUITE_P(
    Cases, PriorityQueueTies,
    ::testing::Values(TieCase{"ThreeEqualComeOutInOrder", {{1, 'A'}, {1, 'B'}, {1, 'C'}}, "ABC"},
                      TieCase{"FourEqualSwapTheLastTwo", {{1, 'a'}, {1, 'b'}, {1, 'c'}, {1, 'd'}}, "abdc"},
                      TieCase{"MixedPriorities", {{1, 'a'}, {2, 'b'}, {1, 'c'}, {2, 'd'}}, "bdac"},
                      TieCase{"Distinct", {{5, 'e'}, {9, 'n'}, {1, 'o'}, {7, 's'}, {3, 't'}}, "nseto"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(PriorityQueue, GrowsByDoublingAndPopsGreatestFirst) {
    Qvn::PriorityQueue<int> queue(1);
    const std::vector<std::pair<int, int>> pushes = {{3, 1}, {1, 2}, {2, 4}};  // value, capacity after
    for (auto [value, capability] : pushes) {
        queue.Push(value);
        EXPECT_EQ(queue.Capability(), capability) << "after pushing " << value;
    }
    ASSERT_EQ(queue.Peek(), 3);
    EXPECT_EQ(queue.Pop(), 3);
    EXPECT_EQ(queue.Peek(), 2);
    EXPECT_EQ(queue.Pop(), 2);
    EXPECT_EQ(queue.Pop(), 1);
    EXPECT_TRUE(queue.Empty());
}

TEST(PriorityQueue, ClearAndResizeKeepTheArray) {
    Qvn::PriorityQueue<int> queue(4);
    for (int v : {4, 8, 1}) queue.Push(v);
    queue.Clear();
    EXPECT_TRUE(queue.Empty());
    EXPECT_EQ(queue.Capability(), 4);

    queue.Resize(2);
    EXPECT_EQ(queue.Capability(), 4);
    for (int v : {4, 8}) queue.Push(v);
    queue.Resize(10);
    EXPECT_EQ(queue.Capability(), 10);
    EXPECT_EQ(queue.Pop(), 8);
    EXPECT_EQ(queue.Pop(), 4);
}

// The path finder's use: nodes held by pointer that compare in reverse of their cost.
struct PathNode {
    int cost;
    int CompareTo(const PathNode& other) const { return other.cost - cost; }
};

TEST(PriorityQueue, PointerElementsCompareThroughThePointer) {
    Qvn::PriorityQueue<std::shared_ptr<PathNode>> open(1);
    for (int cost : {7, 2, 9, 4}) open.Push(std::make_shared<PathNode>(PathNode{cost}));
    std::vector<int> order;
    std::weak_ptr<PathNode> first;
    while (!open.Empty()) {
        auto node = open.Pop();
        if (order.empty()) first = node;
        order.push_back(node->cost);
    }
    EXPECT_EQ(order, (std::vector<int>{2, 4, 7, 9}));
    // A popped element is not kept alive by the queue's array.
    EXPECT_TRUE(first.expired());
}

TEST(PriorityQueue, MisuseFailsAndLeavesTheQueueUsable) {
    Qvn::PriorityQueue<int> queue(2);
    EXPECT_THROW(queue.Pop(), std::logic_error);
    EXPECT_THROW(queue.Peek(), std::logic_error);
    EXPECT_EQ(queue.Count(), 0);
    queue.Push(5);
    EXPECT_EQ(queue.Pop(), 5);

    Qvn::PriorityQueue<int> none(0);
    EXPECT_THROW(none.Push(1), std::length_error);
    EXPECT_TRUE(none.Empty());
    EXPECT_EQ(none.Capability(), 0);

    EXPECT_THROW(Qvn::PriorityQueue<int>(-1), std::invalid_argument);
}

}  // namespace
