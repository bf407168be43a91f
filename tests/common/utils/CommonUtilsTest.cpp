#include <gtest/gtest.h>

#include <vector>

#include "common/Runtime/Utils/CommonUtils.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"

namespace {

using Qvn::CommonUtils;

TEST(CommonUtilsDistinctBy, KeepsFirstOfEachKeyAndRunsOnlyWhenEnumerated) {
    std::vector<int> source{1, 2, 3, 4};
    int calls = 0;
    auto view = CommonUtils::DistinctBy(source, [&](int v) {
        ++calls;
        return v % 2;
    });
    EXPECT_EQ(calls, 0);

    std::vector<int> first;
    for (int v : view) first.push_back(v);
    EXPECT_EQ(first, (std::vector<int>{1, 2}));
    EXPECT_EQ(calls, 4);

    // A second pass starts with no seen keys and sees later changes of the source.
    source.push_back(5);
    source.insert(source.begin(), 8);
    std::vector<int> second;
    for (int v : view) second.push_back(v);
    EXPECT_EQ(second, (std::vector<int>{8, 1}));
    EXPECT_EQ(calls, 4 + 6);

    std::vector<int> empty;
    auto none = CommonUtils::DistinctBy(empty, [](int v) { return v; });
    EXPECT_TRUE(none.begin() == none.end());
}

TEST(CommonUtilsTraverseSetLayer, SetsEveryLevelInactiveIncluded) {
    Engine::Loop loop;
    auto root = Engine::SceneObject::Create("root");
    auto* a = Engine::SceneObject::Create("a", root.get()).get();
    auto* b = Engine::SceneObject::Create("b", a).get();
    auto* c = Engine::SceneObject::Create("c", b).get();
    a->SetActive(false);
    CommonUtils::TraverseSetLayer(root.get(), 5);
    for (auto* o : {root.get(), a, b, c}) EXPECT_EQ(o->Layer(), 5) << o->Name();
    CommonUtils::TraverseSetLayer(nullptr, 3);
}

}  // namespace
