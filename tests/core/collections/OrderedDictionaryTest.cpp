#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/Runtime/Collection/MultiKeyDictionary.hpp"
#include "core/Runtime/Collection/OrderedDictionary.hpp"

namespace {

using Dict = Qvn::OrderedDictionary<std::string, int>;
using Strings = std::vector<std::string>;

Strings Order(const Dict& d) {
    Strings keys;
    for (const auto& k : d.Keys()) keys.push_back(k);
    return keys;
}

Dict Make(const Strings& keys) {
    Dict d;
    int v = 1;
    for (const auto& k : keys) d.Add(k, v++);
    return d;
}

TEST(OrderedDictionary, PositionalAccess) {
    Dict d = Make({"a", "b", "c"});
    EXPECT_EQ(d.GetKeyByIndex(1), "b");
    EXPECT_EQ(d.GetValueByIndex(1), 2);
    EXPECT_EQ(d.GetLastValue(), 3);
    EXPECT_EQ(d.GetFirstKey(), "a");
    EXPECT_EQ(d.GetLastKey(), "c");
    EXPECT_EQ(d.GetValueByIndex(5), 0);
    EXPECT_EQ(d.GetKeyByIndex(-1), "");
    d.RemoveByIndex(-1);
    d.RemoveByIndex(3);
    EXPECT_EQ(Order(d), (Strings{"a", "b", "c"}));
    d.RemoveByIndex(0);
    EXPECT_EQ(Order(d), (Strings{"b", "c"}));
    EXPECT_FALSE(d.Contains("a"));

    Dict empty;
    EXPECT_EQ(empty.GetFirstKey(), "");
    EXPECT_EQ(empty.GetLastKey(), "");
    EXPECT_EQ(empty.GetLastValue(), 0);
}

TEST(OrderedDictionary, PutFirstAndPutLastExchangeWithTheEnd) {
    struct Step {
        const char* what;
        std::function<bool(Dict&)> op;
        bool result;
        Strings after;
    };
    const std::vector<Step> steps = {
        {"PutLast(b)", [](Dict& d) { return d.PutLast("b"); }, true, {"a", "d", "c", "b"}},
        {"PutFirst(c)", [](Dict& d) { return d.PutFirst("c"); }, true, {"c", "d", "a", "b"}},
        {"PutFirst(x) absent", [](Dict& d) { return d.PutFirst("x"); }, false, {"c", "d", "a", "b"}},
        {"PutLast of the last", [](Dict& d) { return d.PutLast("b"); }, true, {"c", "d", "a", "b"}},
        {"PutFirst of the first", [](Dict& d) { return d.PutFirst("c"); }, true, {"c", "d", "a", "b"}},
        {"PutLast(d)", [](Dict& d) { return d.PutLast("d"); }, true, {"c", "b", "a", "d"}},
    };
    Dict d = Make({"a", "b", "c", "d"});
    for (const Step& s : steps) {
        EXPECT_EQ(s.op(d), s.result) << s.what;
        EXPECT_EQ(Order(d), s.after) << s.what;
    }
    // Values stay with their keys.
    EXPECT_EQ(d.GetValueByIndex(0), 3);
    EXPECT_EQ(d.GetLastValue(), 4);
    EXPECT_FALSE(Dict().PutLast("a"));
}

TEST(OrderedDictionary, RemoveAndAddAgain) {
    Dict d = Make({"a", "b", "c"});
    EXPECT_TRUE(d.Remove("b"));
    EXPECT_EQ(Order(d), (Strings{"a", "c"}));
    EXPECT_EQ(d.Count(), 2);
    EXPECT_FALSE(d.Remove("b"));
    d.Add("b", 9);
    EXPECT_EQ(Order(d), (Strings{"a", "c", "b"}));
    d.Clear();
    EXPECT_EQ(d.Count(), 0);
    EXPECT_FALSE(d.Contains("a"));
}

TEST(OrderedDictionary, KeyedAccessAndFailures) {
    Dict d = Make({"a", "b"});
    EXPECT_THROW(d.Add("a", 5), Qvn::DuplicateKeyError);
    EXPECT_EQ(d.Count(), 2);
    EXPECT_EQ(d.Get("a"), 1);
    EXPECT_THROW(d.Get("zz"), Qvn::KeyNotFoundError);
    int value = -1;
    EXPECT_FALSE(d.TryGetValue("zz", value));
    EXPECT_EQ(value, 0);

    // The setter keeps a present key in place and puts an absent one at the end, so the
    // order always holds every key.
    d.Set("a", 10);
    d.Set("new", 3);
    EXPECT_EQ(Order(d), (Strings{"a", "b", "new"}));
    EXPECT_EQ(d.Get("a"), 10);
    EXPECT_EQ(d.GetLastValue(), 3);

    int sum = 0;
    for (int v : d.Values()) sum += v;
    EXPECT_EQ(sum, 15);
}

TEST(OrderedDictionary, ViewsFailAfterAChange) {
    Dict d = Make({"a", "b", "c"});
    auto keys = d.Keys();  // a live view: usable after changes, from a fresh begin()
    const std::vector<std::function<void(Dict&)>> changes = {
        [](Dict& x) { x.Add("n", 0); },         [](Dict& x) { x.Remove("a"); },
        [](Dict& x) { x.PutLast("b"); },        [](Dict& x) { x.RemoveByIndex(0); },
        [](Dict& x) { x.Set("brand-new", 1); }, [](Dict& x) { x.Clear(); },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        Dict x = Make({"a", "b", "c"});
        EXPECT_THROW(
            {
                for (const auto& k : x.Keys()) {
                    (void)k;
                    changes[i](x);
                }
            },
            Qvn::CollectionChangedError)
            << "change " << i;
    }
    EXPECT_THROW(
        {
            for (int v : d.Values()) d.Add("v" + std::to_string(v), v);
        },
        Qvn::CollectionChangedError);
    d.Remove("a");
    Strings seen(keys.begin(), keys.end());
    EXPECT_EQ(seen, Order(d));
}

TEST(MultiKeyDictionary, PairOperations) {
    MultiKeyDictionary<std::string, int, std::string> mkd;
    mkd["x"][1] = "v";
    EXPECT_TRUE(mkd.ContainsKey("x", 1));
    EXPECT_FALSE(mkd.ContainsKey("x", 2));
    EXPECT_FALSE(mkd.ContainsKey("y", 1));
    std::string value = "stale";
    EXPECT_TRUE(mkd.TryGetValue("x", 1, value));
    EXPECT_EQ(value, "v");
    EXPECT_FALSE(mkd.TryGetValue("x", 2, value));
    EXPECT_EQ(value, "");

    mkd["x"][2] = "w";
    EXPECT_TRUE(mkd.Remove("x", 1));
    EXPECT_TRUE(mkd.ContainsKey("x")) << "x still holds 2";
    EXPECT_TRUE(mkd.Remove("x", 2));
    EXPECT_FALSE(mkd.ContainsKey("x")) << "emptied by the pair removal";
    EXPECT_FALSE(mkd.Remove("x", 2));
    EXPECT_FALSE(mkd.Remove("x", 9));
}

TEST(MultiKeyDictionary, ReadingTheIndexerMakesAnEmptyInnerMap) {
    MultiKeyDictionary<std::string, int, int> mkd;
    mkd["a"][1] = 1;
    EXPECT_EQ(mkd.Count(), 1);
    EXPECT_TRUE(mkd["z"].empty());
    EXPECT_EQ(mkd.Count(), 2);
    EXPECT_FALSE(mkd.Remove("z", 1)) << "nothing under z";
    EXPECT_TRUE(mkd.ContainsKey("z")) << "the empty inner map stays";
    EXPECT_TRUE(mkd.Remove("z"));
    EXPECT_EQ(mkd.Count(), 1);

    EXPECT_THROW(
        {
            for (const auto& entry : mkd) mkd[entry.first + "+"][0] = 0;
        },
        Qvn::CollectionChangedError);
    mkd.Clear();
    EXPECT_EQ(mkd.Count(), 0);
}

}  // namespace
