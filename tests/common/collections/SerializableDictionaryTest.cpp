/*
 * Checks two dictionaries that are saved as a pair of parallel key and value lists.
 * OnBeforeSerialize fills the lists from the inner map and OnAfterDeserialize rebuilds the map
 * from them, so the tests call the two in that order or set the lists by hand in between. The
 * hashed form holds its lists as optionals that are dropped after a load, while the sorted form
 * keeps plain lists that stay. The last tests drive the same maps through typed pairs and through
 * the untyped IDictionary interface.
 */
#include <gtest/gtest.h>

#include <any>
#include <cctype>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/Runtime/Collection/SerializableDictionary.hpp"

namespace {

using Qvn::SerializableDictionary;
using Qvn::SerializabledSortedDictionary;
using Strings = std::vector<std::string>;
using Ints = std::vector<int>;

// A named closed form, as settings assets declare them.
class TextDictionary : public SerializableDictionary<std::string, int> {
public:
    using SerializableDictionary::SerializableDictionary;
};

// The third template argument names what the value list stores; here each int is wrapped in a
// holder with a `data` member.
struct IntHolder : SerializableDictionary<>::Storage<int> {};
using HolderDictionary = SerializableDictionary<std::string, int, IntHolder>;

// Copies into an ordered std::map, so that comparisons look at content only and not at the
// dictionary's own order.
template <class D>
std::map<std::string, int> Entries(const D& d) {
    std::map<std::string, int> out;
    for (const auto& [k, v] : d) out[k] = v;
    return out;
}

TEST(SerializableDictionary, SavesInInsertionOrderAndLoadsBack) {
    TextDictionary d;
    d.Add("b", 2);
    d.Add("a", 1);
    d.Add("c", 3);
    d.Remove("c");
    d.Set("c", 30);  // takes the slot it freed, at the end
    // The lists do not exist until OnBeforeSerialize makes them.
    EXPECT_FALSE(d.StoredKeys().has_value());
    {
        // A freed slot is reused by the next addition, the most recently freed first.
        TextDictionary slots;
        for (const char* k : {"p", "q", "r", "s"}) slots.Add(k, 0);
        slots.Remove("q");
        slots.Remove("s");
        slots.Add("x", 1);  // into s's slot
        slots.Add("y", 2);  // into q's slot
        slots.Add("z", 3);  // a new slot
        slots.OnBeforeSerialize();
        // The slots start as p, q, r, s. Freeing q and then s lets x take slot 3 and y take slot
        // 1, and z opens slot 4; the save reads slots 0 to 4.
        EXPECT_EQ(*slots.StoredKeys(), (Strings{"p", "y", "r", "x", "z"}));
    }

    d.OnBeforeSerialize();
    ASSERT_TRUE(d.StoredKeys() && d.StoredValues());
    EXPECT_EQ(*d.StoredKeys(), (Strings{"b", "a", "c"}));
    EXPECT_EQ(*d.StoredValues(), (Ints{2, 1, 30}));

    // What the engine hands back after a load: only the arrays.
    TextDictionary loaded;
    // This entry must be gone after the load, which replaces the content instead of merging into
    // it.
    loaded.Add("stale", 9);
    loaded.StoredKeys() = d.StoredKeys();
    loaded.StoredValues() = d.StoredValues();
    loaded.OnAfterDeserialize();
    EXPECT_EQ(Entries(loaded), (std::map<std::string, int>{{"a", 1}, {"b", 2}, {"c", 30}}));
    EXPECT_FALSE(loaded.StoredKeys().has_value());
    EXPECT_FALSE(loaded.StoredValues().has_value());

    // Saved again, the same arrays.
    loaded.OnBeforeSerialize();
    EXPECT_EQ(*loaded.StoredKeys(), (Strings{"b", "a", "c"}));
}

// A load happens only when both lists are present and equally long. Otherwise the map keeps its
// entries and whatever lists were given stay in place.
TEST(SerializableDictionary, LoadRules) {
    struct Case {
        const char* name;
        std::optional<Strings> keys;
        std::optional<Ints> values;
        std::map<std::string, int> expected;
        bool arraysDropped;
    };
    const std::map<std::string, int> before = {{"old", 7}};
    const std::vector<Case> cases = {
        {"RepeatedKeyKeepsItsLastValue", Strings{"a", "a"}, Ints{1, 2}, {{"a", 2}}, true},
        {"LengthsDifferLeavesTheMap", Strings{"a", "b"}, Ints{1}, before, false},
        {"MissingKeysLeavesTheMap", std::nullopt, Ints{1}, before, false},
        {"MissingValuesLeavesTheMap", Strings{"a"}, std::nullopt, before, false},
        {"EmptyArraysEmptyTheMap", Strings{}, Ints{}, {}, true},
    };
    for (const Case& c : cases) {
        TextDictionary d;
        d.Add("old", 7);
        d.StoredKeys() = c.keys;
        d.StoredValues() = c.values;
        d.OnAfterDeserialize();
        EXPECT_EQ(Entries(d), c.expected) << c.name;
        // True only when both lists are gone. In the cases with one list missing from the start,
        // the other one is still held, so this is false.
        EXPECT_EQ(!d.StoredKeys() && !d.StoredValues(), c.arraysDropped) << c.name;
    }
}

TEST(SerializableDictionary, HolderFormStoresOneHolderPerValue) {
    HolderDictionary d;
    d.Add("x", 5);
    d.Add("y", 6);
    d.OnBeforeSerialize();
    ASSERT_TRUE(d.StoredValues());
    ASSERT_EQ(d.StoredValues()->size(), 2u);
    EXPECT_EQ((*d.StoredValues())[0].data, 5);
    EXPECT_EQ((*d.StoredValues())[1].data, 6);

    (*d.StoredValues())[1].data = 60;
    // The value edited in the holder, 60, is the one that reaches the map, which shows that the
    // load reads the holders and not the old entries.
    d.OnAfterDeserialize();
    EXPECT_EQ(d.Get("y"), 60);
}

TEST(SerializableDictionary, CopyFromReplacesEverything) {
    TextDictionary d;
    d.Add("old", 1);
    // The key "a" comes twice: CopyFrom lets the later 3 overwrite the 1 and does not throw as Add
    // would.
    const std::vector<std::pair<std::string, int>> source = {{"a", 1}, {"b", 2}, {"a", 3}};
    d.CopyFrom(source);
    EXPECT_EQ(Entries(d), (std::map<std::string, int>{{"a", 3}, {"b", 2}}));

    const std::map<std::string, int> map = {{"m", 1}};
    TextDictionary copy(map);
    EXPECT_EQ(Entries(copy), map);
}

TEST(SerializableDictionary, InnerMapRulesAndFailures) {
    TextDictionary d;
    d.Add("a", 1);
    EXPECT_THROW(d.Add("a", 2), Qvn::DuplicateKeyError);
    // The refused Add left the first value untouched.
    EXPECT_EQ(d.Get("a"), 1);
    EXPECT_THROW(d.Get("missing"), Qvn::KeyNotFoundError);
    int value = -1;
    EXPECT_FALSE(d.TryGetValue("missing", value));
    // A miss also writes to the output: the -1 set before is replaced by the default value 0.
    EXPECT_EQ(value, 0);
    // Get returns a reference into the map, so assigning to it changes the stored value.
    d.Get("a") = 10;
    EXPECT_EQ(d.Get("a"), 10);

    d.Add("b", 2);
    // Adding or removing a key while a range-for runs over the dictionary makes the loop throw.
    // The same holds for a loop over Keys(), as the next check shows with Set on a new key.
    EXPECT_THROW(
        {
            for (const auto& entry : d) d.Remove(entry.first);
        },
        Qvn::CollectionChangedError);
    EXPECT_THROW(
        {
            for (const auto& key : d.Keys()) d.Set(key + "!", 0);
        },
        Qvn::CollectionChangedError);

    // Replacing a value is no change of the key set.
    for (const auto& entry : d) d.Set(entry.first, 0);
}

TEST(SerializableDictionary, KeyComparerDecidesEquality) {
    auto ignoreCase = std::make_shared<Qvn::KeyComparer<std::string>>();
    auto lower = [](std::string s) {
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values other than EOF, which a plain char may hold.
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    // Hash and Equals must fold case alike: keys that compare equal but hash differently could be
    // missed by a lookup.
    ignoreCase->Hash = [lower](const std::string& s) { return std::hash<std::string>{}(lower(s)); };
    ignoreCase->Equals = [lower](const std::string& a, const std::string& b) { return lower(a) == lower(b); };

    TextDictionary d(ignoreCase);
    d.Add("Key", 1);
    EXPECT_TRUE(d.ContainsKey("KEY"));
    EXPECT_THROW(d.Add("key", 2), Qvn::DuplicateKeyError);

    // std::map tells "A" and "a" apart, so the source is valid; they collide only under the
    // comparer given to the dictionary, and the constructor then throws instead of keeping the
    // last value.
    const std::map<std::string, int> clash = {{"A", 1}, {"a", 2}};
    EXPECT_THROW(TextDictionary(clash, ignoreCase), Qvn::DuplicateKeyError);
}

TEST(SerializabledSortedDictionary, StoresInKeyOrder) {
    SerializabledSortedDictionary<int, std::string> d;
    d.Add(3, "c");
    d.Add(1, "a");
    d.Add(2, "b");
    d.OnBeforeSerialize();
    EXPECT_EQ(d.keys, (Ints{1, 2, 3}));
    EXPECT_EQ(d.values, (Strings{"a", "b", "c"}));
}

// Unlike the hashed form, which refuses lists of different lengths, this one loads the pairs that
// are complete: 3 keys and 2 values give 2 entries, and the third key is ignored. The earlier
// entry 9 is still cleared.
TEST(SerializabledSortedDictionary, LoadsUpToTheShorterList) {
    SerializabledSortedDictionary<int, std::string> d;
    d.Add(9, "old");
    d.keys = {1, 2, 3};
    d.values = {"x", "y"};
    d.OnAfterDeserialize();
    EXPECT_EQ(d.Count(), 2);
    EXPECT_EQ(d.Get(1), "x");
    EXPECT_EQ(d.Get(2), "y");
    EXPECT_FALSE(d.ContainsKey(9));
    EXPECT_EQ(d.keys.size(), 3u) << "the lists stay";
}

// Pairs are added one by one: 1 and 2 go in, the second 1 throws, and 4 is never reached. The map
// is left partly loaded, so a caller that catches the error must not expect the old content or an
// empty map.
TEST(SerializabledSortedDictionary, RepeatedKeyFailsAfterTheEarlierPairs) {
    SerializabledSortedDictionary<int, std::string> d;
    d.keys = {1, 2, 1, 4};
    d.values = {"a", "b", "c", "d"};
    EXPECT_THROW(d.OnAfterDeserialize(), Qvn::DuplicateKeyError);
    EXPECT_EQ(d.Count(), 2);
    EXPECT_EQ(d.Get(1), "a");
    EXPECT_FALSE(d.ContainsKey(4));
}

}  // namespace

namespace {

TEST(SerializableDictionary, PairOperations) {
    TextDictionary d;
    EXPECT_FALSE(d.IsReadOnly());
    d.Add(TextDictionary::Pair{"a", 1});
    d.Add(TextDictionary::Pair{"b", 2});
    EXPECT_THROW(d.Add(TextDictionary::Pair{"a", 9}), std::exception);
    EXPECT_TRUE(d.Contains(TextDictionary::Pair{"a", 1}));
    EXPECT_FALSE(d.Contains(TextDictionary::Pair{"a", 2}));  // the value must match too
    // Removing by pair needs the value to match as well, so "b" with 3 removes nothing.
    EXPECT_FALSE(d.Remove(TextDictionary::Pair{"b", 3}));
    EXPECT_TRUE(d.ContainsKey("b"));
    EXPECT_TRUE(d.Remove(TextDictionary::Pair{"b", 2}));
    EXPECT_FALSE(d.ContainsKey("b"));
    d.Add("c", 3);

    std::vector<TextDictionary::Pair> array(4);
    d.CopyTo(array, 1);
    EXPECT_EQ(array[1], (TextDictionary::Pair{"a", 1}));
    EXPECT_EQ(array[2], (TextDictionary::Pair{"c", 3}));
    // Two entries do not fit from index 3 of a 4-element array, which is an invalid argument; an
    // index beyond the end or below zero is out of range instead.
    EXPECT_THROW(d.CopyTo(array, 3), std::invalid_argument);
    EXPECT_THROW(d.CopyTo(array, 5), std::out_of_range);
    EXPECT_THROW(d.CopyTo(array, -1), std::out_of_range);
}

// The untyped form works on the same inner map: the typed and untyped views agree, a key
// of another type reads as absent, and null or mistyped arguments fail.
TEST(SerializableDictionary, UntypedDictionaryForm) {
    TextDictionary typed;
    typed.Add("a", 1);
    Qvn::IDictionary& d = typed;
    // The key is spelled as std::string because a bare literal would be held as a const char*,
    // which counts as another type.
    d.Add(std::string("b"), 2);
    d.SetItem(std::string("a"), 10);
    EXPECT_EQ(Entries(typed), (std::map<std::string, int>{{"a", 10}, {"b", 2}}));
    EXPECT_EQ(d.Count(), 2);
    EXPECT_EQ(std::any_cast<int>(d.GetItem(std::string("b"))), 2);
    // An absent key gives an empty std::any here, where the typed Get throws KeyNotFoundError.
    EXPECT_FALSE(d.GetItem(std::string("z")).has_value());
    EXPECT_FALSE(d.GetItem(7).has_value()) << "a key of another type is absent";
    EXPECT_TRUE(d.Contains(std::string("a")));
    EXPECT_FALSE(d.Contains(7));
    EXPECT_FALSE(d.IsReadOnly());
    EXPECT_FALSE(d.IsFixedSize());
    EXPECT_FALSE(d.IsSynchronized());
    EXPECT_EQ(d.SyncRoot(), d.SyncRoot());

    std::vector<std::string> keys;
    for (const auto& k : d.UntypedKeys()) keys.push_back(std::any_cast<std::string>(k));
    EXPECT_EQ(keys, (Strings{"a", "b"}));
    Ints values;
    for (const auto& v : d.UntypedValues()) values.push_back(std::any_cast<int>(v));
    EXPECT_EQ(values, (Ints{10, 2}));
    const auto entries = d.GetUntypedEnumerator();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(std::any_cast<std::string>(entries[1].first), "b");
    std::vector<std::any> array(3);
    d.CopyTo(array, 1);
    // Each copied element is an Entry wrapped in a std::any, and its value is a std::any again,
    // hence the two casts.
    EXPECT_EQ(std::any_cast<int>(std::any_cast<Qvn::IDictionary::Entry>(array[1]).second), 10);
    EXPECT_THROW(d.CopyTo(array, 2), std::invalid_argument);

    // Failures: a duplicate key is the inner map's; null and mistyped arguments fail.
    EXPECT_THROW(d.Add(std::string("a"), 3), Qvn::DuplicateKeyError);
    // An empty std::any stands for null and fails even on reads, whereas a key of the wrong type
    // merely reads as absent.
    EXPECT_THROW(d.GetItem(std::any()), std::invalid_argument);
    EXPECT_THROW(d.Contains(std::any()), std::invalid_argument);
    // Writes are stricter than reads: a key or value of the wrong type throws, and the count below
    // shows that no failed call added an entry.
    EXPECT_THROW(d.Add(7, 3), std::invalid_argument);
    EXPECT_THROW(d.SetItem(std::string("c"), std::string("three")), std::invalid_argument);
    EXPECT_THROW(d.SetItem(std::string("c"), std::any()), std::invalid_argument);
    EXPECT_EQ(typed.Count(), 2);

    // Removing a key of another type does nothing and does not throw.
    d.Remove(7);
    d.Remove(std::string("a"));
    EXPECT_EQ(Entries(typed), (std::map<std::string, int>{{"b", 2}}));
    d.Clear();
    EXPECT_EQ(typed.Count(), 0);

    // The sorted one too, in key order.
    SerializabledSortedDictionary<int, std::string> sorted;
    Qvn::IDictionary& s = sorted;
    s.Add(3, std::string("c"));
    s.Add(1, std::string("a"));
    EXPECT_EQ(std::any_cast<int>(s.UntypedKeys().front()), 1);
    EXPECT_EQ(std::any_cast<std::string>(s.GetItem(3)), "c");
    EXPECT_EQ(s.Count(), 2);
    s.Clear();
    EXPECT_EQ(sorted.Count(), 0);
}

}  // namespace
