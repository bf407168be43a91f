/*
 * Tests a value holder that remembers the exact type put into it, a map of such holders by name,
 * and a dictionary that can be stored. Before serialization the dictionary sorts its entries into
 * nine typed lists; afterwards it rebuilds itself from them and empties them. Exact type matching
 * runs through it all: it decides what a getter returns and which entries reach a list.
 */
#include <gtest/gtest.h>

#include "common/Runtime/Utils/MixedValueMap.hpp"
#include "common/Runtime/Utils/StringMixedDictionary.hpp"
#include "engine/Log.hpp"

using Qvn::MixedValue;

namespace {

struct TestAsset : Engine::Object {
    explicit TestAsset(std::string assetName) : name(std::move(assetName)) {}
    const std::string& Name() const override { return name; }
    std::string name;
};
// A derived type, used to show that a pointer to it does not count as a pointer to the base
// object.
struct TestTexture : TestAsset {
    using TestAsset::TestAsset;
};

std::vector<std::string> Names(const StringMixedDictionary& d) {
    std::vector<std::string> names;
    for (const auto& [name, _] : d) names.push_back(name);
    return names;
}

}  // namespace

TEST(MixedValue, TypedGetterChecksTheExactType) {
    Engine::LogCapture log;
    MixedValue v = MixedValue::New<int32_t>(5);
    EXPECT_EQ(v.GetValue<int32_t>(), 5);
    // A mismatch returns the default and logs an error naming both types, without converting the
    // 5.
    EXPECT_EQ(v.GetValue<float>(), 0.0f);
    EXPECT_TRUE(log.Contains("MixedValue类型是Int32，期望Single"));
    // Passing true keeps the mismatch quiet, which is why the error count below stays at one.
    EXPECT_EQ(v.GetValue<int64_t>(true), 0);
    EXPECT_EQ(log.Count(Engine::LogType::Error), 1u);

    MixedValue empty;
    EXPECT_EQ(empty.GetValueType(), nullptr);
    EXPECT_EQ(empty.GetValue<int32_t>(), 0);
    EXPECT_TRUE(log.Contains("MixedValue类型是null，期望Int32"));

    auto object = std::make_shared<TestTexture>("tex");
    MixedValue derived = MixedValue::New(object);
    // The holder contains a shared_ptr to TestTexture; although that converts to a shared_ptr to
    // Object in C++, it is a different type, so nothing is found.
    EXPECT_EQ(derived.TryGet<std::shared_ptr<Engine::Object>>(), nullptr);
    EXPECT_EQ(derived.GetValue<std::shared_ptr<TestTexture>>(), object);
}

TEST(MixedValue, SetReplacesTheHolderAndCopiesAreDeep) {
    MixedValue v = MixedValue::New<int32_t>(1);
    v.SetValue<int32_t>(2);
    EXPECT_EQ(v.GetValue<int32_t>(), 2);
    v.SetValue<std::string>("s");
    EXPECT_EQ(*v.GetValueType(), typeid(std::string));
    MixedValue copy = v;
    copy.SetValue<std::string>("changed");
    EXPECT_EQ(v.GetValue<std::string>(), "s");
}

TEST(MixedValue, CStringsAreHeldAsStrings) {
    std::string text = "temporary";
    MixedValue v = MixedValue::New(text.c_str());
    text.assign("overwritten");  // the holder must not point into the caller's buffer
    EXPECT_EQ(*v.GetValueType(), typeid(std::string));
    EXPECT_EQ(v.GetValue<std::string>(), "temporary");
    // A null C string is stored as an empty string.
    v.SetValue(static_cast<const char*>(nullptr));
    EXPECT_EQ(v.GetValue<std::string>(), "");

    Qvn::MixedValueMap map;
    map.SetValue("a", "literal");
    EXPECT_TRUE(map.HasValue<std::string>("a"));
    EXPECT_EQ(map.GetValue<std::string>("a"), "literal");

    StringMixedDictionary dict;
    dict.Add("s", MixedValue::New("kept"));
    dict.OnBeforeSerialize();
    ASSERT_EQ(dict.stringValues.Count(), 1);  // a pointer holder would be left out of the store
    EXPECT_EQ(dict.stringValues.Values[0], "kept");
}

TEST(MixedValue, MapReplacesByName) {
    Qvn::MixedValueMap map;
    map.SetValue<int32_t>("a", 1);
    map.SetValue<std::string>("a", "text");
    EXPECT_EQ(map.Count(), 1u);
    int32_t i = 7;
    // The name exists but holds a string, so the call fails and resets the 7 to 0.
    EXPECT_FALSE(map.TryGetValue("a", i));
    EXPECT_EQ(i, 0);
    EXPECT_TRUE(map.HasValue<std::string>("a"));
    EXPECT_EQ(map.GetValue<std::string>("a"), "text");
    EXPECT_EQ(map.GetValue<int32_t>("missing", 9), 9);
    // An already wrapped value is refused instead of being nested in a second holder, and the old
    // entry survives.
    EXPECT_THROW(map.SetValue("a", MixedValue::New<int32_t>(3)), std::invalid_argument);
    EXPECT_EQ(map.GetValue<std::string>("a"), "text");
}

TEST(MixedValue, DictionaryStoresNineTypedLists) {
    auto asset = std::make_shared<TestAsset>("asset");
    StringMixedDictionary d;
    d.Add("s", MixedValue::New<std::string>("text"));
    d.Add("i", MixedValue::New<int32_t>(3));
    // Of the fourteen entries, five have no list for their type and are left out of the store:
    // "q", "arr", "l", "tex" and "empty". "tex" is among them because its pointer type is the
    // derived one.
    d.Add("q", MixedValue::New(Engine::Quaternion{0, 0, 0, 1}));
    d.Add("arr", MixedValue::New(std::vector<int32_t>{1, 2}));
    d.Add("l", MixedValue::New<int64_t>(5));
    d.Add("tex", MixedValue::New(std::make_shared<TestTexture>("t")));
    d.Add("empty", MixedValue());
    d.Add("c", MixedValue::New(Engine::Color{1, 0, 0, 1}));
    d.Add("b", MixedValue::New(true));
    d.Add("v3", MixedValue::New(Engine::Vector3{1, 2, 3}));
    d.Add("v2", MixedValue::New(Engine::Vector2{1, 2}));
    d.Add("dbl", MixedValue::New(2.5));
    d.Add("f", MixedValue::New(1.5f));
    // The cast makes the held type exactly a pointer to Object, which the object list accepts.
    d.Add("o", MixedValue::New(std::static_pointer_cast<Engine::Object>(asset)));

    d.OnBeforeSerialize();
    EXPECT_EQ(d.intValues.Keys, std::vector<std::string>{"i"});
    EXPECT_EQ(d.stringValues.Values, std::vector<std::string>{"text"});
    EXPECT_EQ(d.objectValues.Count(), 1);
    EXPECT_EQ(d.boolValues.Count() + d.floatValues.Count() + d.doubleValues.Count() + d.vec2Values.Count() +
                  d.vec3Values.Count() + d.colorValues.Count(),
              6);

    d.OnAfterDeserialize();
    // The rebuild goes list by list, so the order of the names follows the lists and not the
    // original additions, and the five entries without a list are gone.
    EXPECT_EQ(Names(d), (std::vector<std::string>{"i", "f", "dbl", "s", "b", "v2", "v3", "c", "o"}));
    EXPECT_EQ(d.at("o").GetValue<std::shared_ptr<Engine::Object>>(), asset);
    EXPECT_EQ(d.at("v3").GetValue<Engine::Vector3>(), (Engine::Vector3{1, 2, 3}));
    EXPECT_EQ(d.intValues.Count(), 0);
    EXPECT_EQ(d.objectValues.Count(), 0);
}

TEST(MixedValue, DictionaryRebuildStopsAtARepeatedName) {
    StringMixedDictionary d;
    d.intValues.Add("x", 1);
    d.floatValues.Add("y", 2.0f);
    d.stringValues.Add("x", "again");
    // Integers and floats are read before strings, so "x" and "y" are already in when the second
    // "x" throws. The string list has not been emptied at that point and keeps its entry.
    EXPECT_THROW(d.OnAfterDeserialize(), std::invalid_argument);
    EXPECT_EQ(Names(d), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(d.stringValues.Count(), 1);
}
