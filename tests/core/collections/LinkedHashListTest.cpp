#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/Collection/LinkedHashList.hpp"
#include "engine/Log.hpp"

namespace {

using Qvn::LinkedHashList;
using Strings = std::vector<std::string>;

template <class L>
Strings Items(const L& list) {
    return Strings(list.begin(), list.end());
}

TEST(LinkedHashList, EmptyListAnswersDefaults) {
    LinkedHashList<std::string, int> list;
    EXPECT_EQ(list.PeekFirst(), "");
    EXPECT_EQ(list.PeekLast(), "");
    EXPECT_EQ(list.PopFirst(), "");
    EXPECT_EQ(list.PopLast(), "");
    list.RemoveFirst();
    list.RemoveLast();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(list.MoveToFirst(1));
    EXPECT_EQ(list.Remove(1), "");
    EXPECT_THROW(list.Get(1), Qvn::KeyNotFoundError);
}

TEST(LinkedHashList, OrderOperations) {
    LinkedHashList<std::string, int> list;
    list.AddLast("a", 1);
    list.AddLast("b", 2);
    list.AddFirst("c", 3);
    EXPECT_EQ(Items(list), (Strings{"c", "a", "b"}));
    EXPECT_EQ(list.Get(1), "a");
    EXPECT_EQ(list.PeekFirst(), "c");
    EXPECT_EQ(list.PeekLast(), "b");

    struct Step {
        const char* what;
        std::function<bool(LinkedHashList<std::string, int>&)> op;
        bool result;
        Strings after;
    };
    const std::vector<Step> steps = {
        {"move the front key to the front", [](auto& l) { return l.MoveToFirst(3); }, true, {"c", "a", "b"}},
        {"move the back key to the front", [](auto& l) { return l.MoveToFirst(2); }, true, {"b", "c", "a"}},
        {"move the front key to the back", [](auto& l) { return l.MoveToLast(2); }, true, {"c", "a", "b"}},
        {"move an absent key", [](auto& l) { return l.MoveToLast(9); }, false, {"c", "a", "b"}},
        {"remove an absent key", [](auto& l) { return l.Remove(9) == ""; }, true, {"c", "a", "b"}},
        {"remove the middle key", [](auto& l) { return l.Remove(1) == "a"; }, true, {"c", "b"}},
        {"pop the back", [](auto& l) { return l.PopLast() == "b"; }, true, {"c"}},
        {"pop the front", [](auto& l) { return l.PopFirst() == "c"; }, true, {}},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(s.op(list), s.result) << s.what;
        EXPECT_EQ(Items(list), s.after) << s.what;
        EXPECT_EQ(list.Count(), static_cast<int>(s.after.size())) << s.what;
    }
    EXPECT_FALSE(list.ContainsKey(1));
}

TEST(LinkedHashList, DuplicateKeyFailsAndChangesNothing) {
    LinkedHashList<std::string, int> list;
    list.AddLast("a", 1);
    list.AddLast("b", 2);
    EXPECT_THROW(list.AddFirst("x", 2), Qvn::DuplicateKeyError);
    EXPECT_THROW(list.AddLast("x", 1), Qvn::DuplicateKeyError);
    EXPECT_EQ(Items(list), (Strings{"a", "b"}));
    EXPECT_EQ(list.Get(2), "b");
}

TEST(LinkedHashList, EqualItemsUnderTwoKeys) {
    LinkedHashList<std::string, int> list;
    list.AddLast("same", 1);
    list.AddLast("same", 2);
    EXPECT_TRUE(list.ContainsItem("same"));
    EXPECT_FALSE(list.ContainsItem("other"));
    EXPECT_EQ(list.Count(), 2);
    auto keys = list.GetKeys();
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<int>{1, 2}));
}

TEST(LinkedHashList, OneParameterFormKeysEveryItemByItself) {
    LinkedHashList<std::string> list;
    list.AddFirst("a", "b");
    EXPECT_TRUE(list.ContainsKey("a"));
    EXPECT_FALSE(list.ContainsKey("b"));
    list.AddLast("z");
    list.AddFirst("y");
    EXPECT_EQ(Items(list), (Strings{"y", "a", "z"}));
    EXPECT_TRUE(list.MoveToLast("y"));
    EXPECT_EQ(Items(list), (Strings{"a", "z", "y"}));
    EXPECT_EQ(list.Remove("a"), "a");
    EXPECT_THROW(list.AddLast("z"), Qvn::DuplicateKeyError);
    EXPECT_EQ(list.Count(), 2);
}

TEST(LinkedHashList, EnumerationFailsAtItsNextStepAfterAChange) {
    struct Change {
        const char* what;
        std::function<void(LinkedHashList<std::string, int>&)> op;
    };
    const std::vector<Change> changes = {
        {"AddFirst", [](auto& l) { l.AddFirst("n", 9); }},
        {"AddLast", [](auto& l) { l.AddLast("n", 9); }},
        {"Remove", [](auto& l) { l.Remove(3); }},
        {"MoveToFirst", [](auto& l) { l.MoveToFirst(2); }},
        {"MoveToLast of the back key", [](auto& l) { l.MoveToLast(3); }},
        {"PopFirst", [](auto& l) { l.PopFirst(); }},
        {"Clear", [](auto& l) { l.Clear(); }},
    };
    for (const Change& change : changes) {
        LinkedHashList<std::string, int> list;
        list.AddLast("a", 1);
        list.AddLast("b", 2);
        list.AddLast("c", 3);
        Strings seen;
        EXPECT_THROW(
            {
                for (const std::string& item : list) {
                    seen.push_back(item);
                    if (seen.size() == 1) change.op(list);
                }
            },
            Qvn::CollectionChangedError)
            << change.what;
        EXPECT_EQ(seen.size(), 1u) << change.what;
    }

    // Reads, and changes that change nothing, leave an enumeration going.
    LinkedHashList<std::string, int> list;
    list.AddLast("a", 1);
    list.AddLast("b", 2);
    Strings seen;
    for (const std::string& item : list) {
        seen.push_back(item);
        list.MoveToFirst(42);
        list.Remove(42);
        (void)list.Get(1);
        (void)list.PeekLast();
    }
    EXPECT_EQ(seen, (Strings{"a", "b"}));

    // A read through an iterator kept across a change fails too.
    auto it = list.begin();
    list.Remove(1);
    EXPECT_THROW((void)*it, Qvn::CollectionChangedError);
}

TEST(LinkedHashList, DebugChecksWriteNothing) {
    const bool was = Qvn::D::IsEnabled();
    Qvn::D::SetEnable(true);
    Engine::LogCapture capture;
    LinkedHashList<std::string, int> list;
    list.AddLast("a", 1);
    list.AddLast("b", 2);
    EXPECT_EQ(list.PopFirst(), "a");
    EXPECT_EQ(list.PopLast(), "b");
    Qvn::D::SetEnable(was);
    EXPECT_TRUE(capture.Entries().empty());
}

// A list is one object with its own nodes: it is neither copied nor moved.
TEST(LinkedHashList, IsNeitherCopiedNorMoved) {
    using Two = LinkedHashList<std::string, int>;
    using One = LinkedHashList<std::string>;
    EXPECT_FALSE(std::is_copy_constructible_v<Two>);
    EXPECT_FALSE(std::is_move_constructible_v<Two>);
    EXPECT_FALSE(std::is_copy_assignable_v<Two>);
    EXPECT_FALSE(std::is_move_assignable_v<Two>);
    EXPECT_FALSE(std::is_copy_constructible_v<One>);
    EXPECT_FALSE(std::is_move_assignable_v<One>);
}

}  // namespace
