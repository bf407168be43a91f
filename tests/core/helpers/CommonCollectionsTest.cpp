#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>

#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/Utils/CommonCollections.hpp"
#include "engine/Log.hpp"

using namespace Qvn;

TEST(CommonCollections, MapHelpers) {
    std::unordered_map<std::string, std::vector<int>> lists;
    EXPECT_TRUE(Common::DictionaryListAdd(lists, std::string("a"), 1));
    EXPECT_FALSE(Common::DictionaryListAdd(lists, std::string("a"), 2));
    EXPECT_EQ(lists["a"], (std::vector<int>{1, 2}));

    std::map<std::string, int> map;
    EXPECT_TRUE(Common::DictionarySet(map, std::string("k"), 1));
    EXPECT_FALSE(Common::DictionarySet(map, std::string("k"), 2));
    EXPECT_EQ(map["k"], 2);

    D::SetEnable(true);
    Engine::LogCapture cap;
    EXPECT_EQ(Common::TryGetDictionaryValue(map, std::string("k"), 9), 2);
    EXPECT_EQ(Common::TryGetDictionaryValue(map, std::string("x"), 9), 9);
    EXPECT_TRUE(cap.Entries().empty());  // no warning text: nothing logged
    EXPECT_EQ(Common::TryGetDictionaryValue(map, std::string("x"), 9, "no x"), 9);
    D::SetEnable(false);
    ASSERT_EQ(cap.Count(Engine::LogType::Warning), 1u);
    EXPECT_TRUE(cap.Contains("no x"));
    EXPECT_TRUE(cap.Contains("TryGetDictionaryValue"));

    std::map<int, std::string> to{{1, "to"}}, source{{1, "src"}, {2, "src"}};
    Common::MergeTo(source, to);
    EXPECT_EQ(to, (std::map<int, std::string>{{1, "to"}, {2, "src"}}));
    std::map<int, std::string> dest{{1, "dest"}, {3, "dest"}};
    EXPECT_EQ(&SCommon::TableMerge(dest, source), &dest);
    EXPECT_EQ(dest, (std::map<int, std::string>{{1, "src"}, {2, "src"}, {3, "dest"}}));
}

TEST(CommonCollections, GroupingAndSorting) {
    std::vector<std::string> words{"cat", "apple", "bee", "avocado", "bob"};
    auto groups = Common::GroupList(words, [](const std::string& w) { return w[0]; });
    EXPECT_EQ(groups['a'], (std::vector<std::string>{"apple", "avocado"}));
    EXPECT_EQ(groups['b'], (std::vector<std::string>{"bee", "bob"}));
    std::string keys;  // in order of first use, not sorted
    for (const auto& [key, list] : groups) keys += key;
    EXPECT_EQ(keys, "cab");
    EXPECT_EQ(groups.Find('z'), nullptr);
    auto none = Common::GroupList(
        words, [](const std::string& w) { return w[0]; }, [](const std::string&) { return false; });
    EXPECT_TRUE(none.empty());

    std::vector<std::pair<int, char>> pairs{{2, 'a'}, {1, 'b'}, {2, 'c'}, {0, 'd'}, {1, 'e'}};
    Common::InsertionSort(pairs, [](const auto& x, const auto& y) { return x.first - y.first; });
    EXPECT_EQ(pairs, (std::vector<std::pair<int, char>>{{0, 'd'}, {1, 'b'}, {1, 'e'}, {2, 'a'}, {2, 'c'}}));

    auto cmp = [](int x, int y) { return x - y; };
    EXPECT_EQ(Common::MinInList(std::vector<int>{3, 1, 1}, cmp), 1);
    EXPECT_EQ(Common::MinInList(std::vector<int>{7}, cmp), 0);
    EXPECT_EQ(Common::MinInList(std::vector<int>{}, cmp), -1);
    EXPECT_EQ(Common::MinInList(static_cast<const std::vector<int>*>(nullptr), cmp), -1);
}

TEST(CommonCollections, ShuffleSwapAndBoxing) {
    std::vector<int> items(50);
    for (int i = 0; i < 50; ++i) items[static_cast<size_t>(i)] = i;
    auto shuffled = items;
    std::mt19937 rng(42);
    Common::Shuffle(shuffled, rng);
    EXPECT_NE(shuffled, items);
    EXPECT_TRUE(std::is_permutation(shuffled.begin(), shuffled.end(), items.begin()));
    std::vector<int> empty;
    Common::Shuffle(empty);
    std::vector<int> one{5};
    Common::Shuffle(one);
    EXPECT_EQ(one, std::vector<int>{5});

    int a = 1, b = 2;
    Common::Swap(a, b);
    EXPECT_EQ(a, 2);
    std::vector<int> list{1, 2, 3};
    EXPECT_EQ(&Common::Swap(list, 0, 2), &list);
    EXPECT_EQ(list, (std::vector<int>{3, 2, 1}));
    EXPECT_THROW(Common::Swap(list, 0, 3), std::out_of_range);
    EXPECT_THROW(Common::Swap(list, -1, 0), std::out_of_range);
    EXPECT_EQ(list, (std::vector<int>{3, 2, 1}));

    auto boxed = Common::ToObjectArray(std::vector<int>{4, 5});
    ASSERT_EQ(boxed.size(), 2u);
    EXPECT_EQ(std::any_cast<int>(boxed[1]), 5);
    EXPECT_FALSE(Common::ToObjectArray(static_cast<const std::vector<int>*>(nullptr)).has_value());

    std::vector<int> seen;
    Common::ArrayForEach(list, [&](int v) { seen.push_back(v); });
    EXPECT_EQ(seen, list);
}

namespace {
struct PreserveAttribute {};
struct KeepNamesAttribute : PreserveAttribute {};
struct Plain {};
struct Kept {};
struct KeptByDerived {};
struct DerivedFromKept : Kept {};
}  // namespace

QVN_REGISTER_TYPE(PreserveAttribute, "Test.Attr.PreserveAttribute");
QVN_REGISTER_TYPE(KeepNamesAttribute, "Test.Attr.KeepNamesAttribute", Engine::BaseType<PreserveAttribute>{});
QVN_REGISTER_TYPE(Plain, "Test.Attr.Plain");
QVN_REGISTER_TYPE(Kept, "Test.Attr.Kept", Engine::TypeAttribute{"Test.Attr.PreserveAttribute"});
QVN_REGISTER_TYPE(KeptByDerived, "Test.Attr.KeptByDerived", Engine::TypeAttribute{"KeepNamesAttribute"});
// Attributes are not inherited from a base.
QVN_REGISTER_TYPE(DerivedFromKept, "Test.Attr.DerivedFromKept", Engine::BaseType<Kept>{});

TEST(CommonCollections, AttributedTypesComeFromTheRegistry) {
    auto names = [](const std::vector<Engine::TypeInfo>& types) {
        std::vector<std::string> out;
        for (auto& t : types) out.push_back(t.fullName);
        return out;
    };
    EXPECT_EQ(names(SCommon::GetAllAttributedTypes<PreserveAttribute>()),
              (std::vector<std::string>{"Test.Attr.Kept", "Test.Attr.KeptByDerived"}));
    EXPECT_EQ(names(SCommon::GetAllAttributedTypes("KeepNamesAttribute")),
              (std::vector<std::string>{"Test.Attr.KeptByDerived"}));
    EXPECT_TRUE(SCommon::GetAllAttributedTypes<Plain>().empty());
}
