/*
 * Checks a list type that holds its pairs as two parallel vectors, Keys and Values, matched by
 * index. The tests change the lists through Add, Remove and Clear or by assigning the vectors
 * directly, then read them back with range-for or an explicit enumerator. An enumerator works by
 * position over the live lists, so changes made during a walk shift what it sees.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/Runtime/Collection/TLists.hpp"
#include "engine/Log.hpp"

namespace {

using Pairs = std::vector<std::pair<std::string, int>>;

Pairs Walk(const IntValues& lists) {
    Pairs out;
    for (const auto& pair : lists) out.push_back(pair);
    return out;
}

TEST(TLists, AddRefusesAPresentKeyWithAnErrorLine) {
    IntValues lists;
    lists.Add("a", 1);
    // Capturing starts after the first Add, so the count of one error belongs to the refused
    // duplicate alone.
    Engine::LogCapture capture;
    lists.Add("a", 2);
    EXPECT_TRUE(capture.Contains("Key already exists: a"));
    EXPECT_EQ(capture.Count(Engine::LogType::Error), 1u);
    EXPECT_EQ(lists.Keys, std::vector<std::string>{"a"});
    EXPECT_EQ(lists.Values, std::vector<int>{1});
}

TEST(TLists, RemoveKeepsThePairsAligned) {
    IntValues lists;
    lists.Add("a", 1);
    lists.Add("b", 2);
    lists.Add("c", 3);
    lists.Remove("b");
    lists.Remove("absent");
    EXPECT_EQ(Walk(lists), (Pairs{{"a", 1}, {"c", 3}}));
    EXPECT_EQ(lists.Count(), 2);
    lists.Clear();
    EXPECT_EQ(lists.Count(), 0);
    EXPECT_TRUE(lists.Values.empty());
}

TEST(TLists, EnumerationStopsAtTheShorterList) {
    IntValues lists;
    // Direct assignment goes around Add and leaves two keys against one value; the walk must end
    // after index 0 instead of reading a missing value.
    lists.Keys = {"a", "b"};
    lists.Values = {1};
    EXPECT_EQ(Walk(lists), (Pairs{{"a", 1}}));
}

TEST(TLists, EnumeraterCurrentRules) {
    IntValues lists;
    lists.Add("a", 1);
    lists.Add("b", 2);
    auto e = lists.GetEnumerator();
    const char* message = "Enumeration has either not started or has already finished.";

    // Before the first step the typed accessor gives a default pair, while the untyped one throws.
    EXPECT_EQ(e.Current(), (std::pair<std::string, int>{"", 0}));
    try {
        e.UntypedCurrent();
        ADD_FAILURE() << "no failure before the first step";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), message);
    }

    ASSERT_TRUE(e.MoveNext());
    EXPECT_EQ(e.UntypedCurrent(), (std::pair<std::string, int>{"a", 1}));
    ASSERT_TRUE(e.MoveNext());
    EXPECT_FALSE(e.MoveNext());
    EXPECT_EQ(e.Current(), (std::pair<std::string, int>{"b", 2})) << "the last pair after the end";
    EXPECT_THROW(e.UntypedCurrent(), std::logic_error);

    e.Reset();
    ASSERT_TRUE(e.MoveNext());
    EXPECT_EQ(e.Current().first, "a");
}

TEST(TLists, EnumerationSeesChangesByPosition) {
    IntValues lists;
    lists.Add("a", 1);
    lists.Add("b", 2);
    lists.Add("c", 3);
    Pairs seen;
    auto e = lists.GetEnumerator();
    while (e.MoveNext()) {
        seen.push_back(e.Current());
        // Index 0 held "a"; after the removal "b" sits there and "c" at index 1, so the next step
        // yields "c" and "b" is skipped. The appended "d" lands at index 2 and is still reached.
        if (e.Current().first == "a") lists.Remove("a");  // "b" moves into the visited slot
        if (e.Current().first == "c") lists.Add("d", 4);
    }
    EXPECT_EQ(seen, (Pairs{{"a", 1}, {"c", 3}, {"d", 4}}));
}

TEST(TLists, ClosedFormsKeepTheirValues) {
    BoolValues flags;
    flags.Add("on", true);
    flags.Add("off", false);
    std::vector<std::pair<std::string, bool>> seen;
    for (const auto& pair : flags) seen.push_back(pair);
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{{"on", true}, {"off", false}}));

    StringValues texts;
    texts.Add("k", "v");
    texts.Remove("k");
    EXPECT_EQ(texts.Count(), 0);
}

}  // namespace
