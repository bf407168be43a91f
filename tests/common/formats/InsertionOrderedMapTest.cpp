/*
 * Runs the same insertions, assignments and erasures on the map and on a vector of pairs,
 * comparing size, order and lookups after each step. The end of the test covers refused additions,
 * missing keys and the independence of copies.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "common/Runtime/Utils/InsertionOrderedMap.hpp"

// Checked against a plain vector of pairs through the sizes where the hash index is built,
// dropped by erasing and rebuilt.
TEST(InsertionOrderedMap, KeepsFirstInsertionOrderAcrossTheIndexThreshold) {
    Qvn::InsertionOrderedMap<std::string, int> map;
    std::vector<std::pair<std::string, int>> model;
    auto set = [&](const std::string& k, int v) {
        map.InsertOrAssign(k, v);
        auto it = std::find_if(model.begin(), model.end(), [&](const auto& e) { return e.first == k; });
        if (it != model.end()) {
            it->second = v;
        } else {
            model.emplace_back(k, v);
        }
    };
    auto erase = [&](const std::string& k) {
        map.Erase(k);
        model.erase(std::remove_if(model.begin(), model.end(), [&](const auto& e) { return e.first == k; }),
                    model.end());
    };
    auto check = [&](int step) {
        SCOPED_TRACE(step);
        // Stops this check on a size mismatch, which keeps model[i] in range below.
        ASSERT_EQ(map.size(), model.size());
        size_t i = 0;
        for (const auto& [k, v] : map) {
            EXPECT_EQ(k, model[i].first);
            EXPECT_EQ(v, model[i].second);
            EXPECT_EQ(map.at(k), v);
            ++i;
        }
        EXPECT_FALSE(map.contains("absent"));
    };
    // Steps 23 to 29 come back to k0 to k6, which must take the new value and keep their old
    // place.
    for (int i = 0; i < 30; ++i) {
        set("k" + std::to_string(i % 23), i);
        check(i);
    }
    for (int i = 0; i < 20; ++i) {
        // 7 and 23 share no factor, so the 20 erased keys are all different and come from
        // scattered places: k0, k7, k14, k21, k5 and so on. The size moves between 23 and 22.
        erase("k" + std::to_string(i * 7 % 23));
        check(100 + i);
        set("n" + std::to_string(i), i);
        check(200 + i);
    }
    EXPECT_FALSE(map.TryAdd("n3", 99));
    EXPECT_EQ(map.at("n3"), 3);
    EXPECT_THROW(map.at("absent"), std::out_of_range);
    auto copy = map;
    copy.InsertOrAssign("n3", 5);
    EXPECT_EQ(map.at("n3"), 3);
    EXPECT_EQ(copy.at("n3"), 5);
}
