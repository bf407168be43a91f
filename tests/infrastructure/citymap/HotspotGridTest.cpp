// Recommended placement: the weight curve and the choice of footprint.

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "engine/Log.hpp"
#include "infrastructure/CityMap/GridLayer/CMHotspotGrid.hpp"

namespace Logic {
namespace {

TEST(CMHotspotGridTest, WeightCurveWithItsBandEdges) {
    // The pairs sit on both sides of each jump. The curve does not fall steadily: 201 weighs 441
    // against 350 at 200, it goes below zero from 437 to 450, and 451 is positive again. Zero and
    // negative inputs weigh 0, as does 5000 and above.
    const std::pair<int32_t, int32_t> table[] = {
        {-5, 0},    {0, 0},     {1, 3948},  {2, 3910},   {10, 3607}, {11, 3571}, {25, 3101},
        {26, 3067}, {50, 2405}, {51, 2197}, {100, 1590}, {200, 350}, {201, 441}, {436, 0},
        {437, -2},  {450, -27}, {451, 31},  {1000, 27},  {4999, 0},  {5000, 0},  {5001, 0},
    };
    for (const auto& [r, weight] : table) EXPECT_EQ(CMHotspotGrid::WeightValue(r), weight) << "r = " << r;
}

// A grid whose tiles in `blocked` are refused by the one rule.
struct Fixture {
    // EXPECT rather than ASSERT, because a fatal GoogleTest assertion returns from the function
    // and cannot be used in a constructor.
    Fixture(int32_t w, int32_t h) { EXPECT_TRUE(grid.Init(w, h)); }
    void Block(std::set<std::pair<int32_t, int32_t>> tiles) {
        blocked = std::move(tiles);
        // The rule returns true for a tile that may be built on. It captures this and reads
        // blocked on each call, so a fixture must stay where it is once the rule is added.
        grid.AddCellValidation([this](int32_t x, int32_t y) { return !blocked.contains({x, y}); });
    }
    CMHotspotGrid grid;
    std::set<std::pair<int32_t, int32_t>> blocked;
};

TEST(CMHotspotGridTest, EmptyMapPicksTheHotspotItself) {
    Fixture f(10, 10);
    // An empty set still registers a rule, one that accepts all tiles.
    f.Block({});
    const CMRect hotspot(5, 5, 1, 1), building(0, 0, 1, 1), view(0, 0, 10, 10);
    const CMPlaceholderPtr answer = f.grid.GetRecommendPlace(&hotspot, &building, &view);
    ASSERT_NE(answer, nullptr);
    EXPECT_TRUE(answer->IsPlaceable());
    EXPECT_EQ(*answer->PlaceRect(), CMRect(5, 5, 1, 1));
    // The hotspot's own tile scores 100000 instead of WeightValue(0), which is 0, and a 1 x 1
    // footprint has just that one tile to sum.
    EXPECT_EQ(answer->PlaceRect()->Value, 100000);
}

TEST(CMHotspotGridTest, RefusedTilesAreNeverCoveredAndAFullMapIsNotPlaceable) {
    Fixture f(8, 8);
    // Blocks the hotspot and the tile to its left, so the best-scoring tile cannot be part of the
    // answer and the search has to settle beside it.
    f.Block({{4, 4}, {3, 4}});
    const CMRect hotspot(4, 4, 1, 1), building(0, 0, 2, 2), view(0, 0, 8, 8);
    const CMPlaceholderPtr answer = f.grid.GetRecommendPlace(&hotspot, &building, &view);
    ASSERT_TRUE(answer && answer->IsPlaceable());
    const CMRect& place = *answer->PlaceRect();
    for (const auto& [x, y] : f.blocked) EXPECT_FALSE(place.IsContained(x, y)) << place.ToString();

    Fixture full(4, 4);
    std::set<std::pair<int32_t, int32_t>> all;
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y) all.insert({x, y});
    full.Block(all);
    const CMRect hot(1, 2, 1, 1), view4(0, 0, 4, 4);
    const CMPlaceholderPtr none = full.grid.GetRecommendPlace(&hot, &building, &view4);
    // A full map does not give null. The answer is a real object, marked not placeable, with the
    // building's size set at the hotspot, so callers must ask IsPlaceable and not just test the
    // pointer.
    ASSERT_NE(none, nullptr);
    EXPECT_FALSE(none->IsPlaceable());
    EXPECT_EQ(*none->PlaceRect(), CMRect(1, 2, 2, 2));
}

TEST(CMHotspotGridTest, FootprintMustLieInTheView) {
    Fixture f(10, 10);
    f.Block({});
    // The hotspot sits on the view's first column. The footprints (1, 5) and (2, 5) score
    // the same and (1, 5) comes first, but it sticks out of the view by one tile.
    const CMRect hotspot(2, 5, 1, 1), building(0, 0, 2, 1), view(2, 2, 5, 5);
    const CMPlaceholderPtr answer = f.grid.GetRecommendPlace(&hotspot, &building, &view);
    ASSERT_TRUE(answer && answer->IsPlaceable());
    EXPECT_EQ(*answer->PlaceRect(), CMRect(2, 5, 2, 1));
    // The footprint covers the hotspot, 100000, and the tile next to it, WeightValue(1) = 3948.
    EXPECT_EQ(answer->PlaceRect()->Value, 100000 + 3948);
    EXPECT_TRUE(view.IsContained(answer->PlaceRect().get()));
}

TEST(CMHotspotGridTest, MissingArgumentsGiveNull) {
    Fixture f(4, 4);
    const CMRect r(0, 0, 1, 1);
    Engine::LogCapture log;
    EXPECT_EQ(f.grid.GetRecommendPlace(&r, &r, nullptr), nullptr);
    EXPECT_EQ(f.grid.GetRecommendPlace(nullptr, &r, &r), nullptr);
    EXPECT_TRUE(log.Contains("[GetDefPlace] failed. args error."));
    // A grid without Init must also answer null, even though all three arguments are given.
    CMHotspotGrid uninit;
    EXPECT_EQ(uninit.GetRecommendPlace(&r, &r, &r), nullptr);
    EXPECT_FALSE(uninit.Init(0, 4));
}

TEST(CMHotspotGridTest, ChoiceMatchesATileByTileScanOnRandomMaps) {
    // The footprint sums use prefix sums; the reference reads every tile through the
    // grid's own rectangle operations, in the column-by-column anchor order.
    std::mt19937 rng(17);
    for (int round = 0; round < 60; ++round) {
        // Sides run from 3 to 16, while buildings below are 1 to 3 tiles a side, so a building
        // always fits the bare map and failures come from blocked tiles or the view.
        const int32_t w = 3 + static_cast<int32_t>(rng() % 14), h = 3 + static_cast<int32_t>(rng() % 14);
        Fixture f(w, h);
        std::set<std::pair<int32_t, int32_t>> blocked;
        for (int x = 0; x < w; ++x)
            for (int y = 0; y < h; ++y)
                if (rng() % 4 == 0) blocked.insert({x, y});
        f.Block(blocked);
        const CMRect hotspot(static_cast<int32_t>(rng() % w), static_cast<int32_t>(rng() % h), 1, 1);
        const CMRect building(0, 0, 1 + static_cast<int32_t>(rng() % 3), 1 + static_cast<int32_t>(rng() % 3));
        // The view starts 0 to 2 tiles in and is one column narrower than the map. Starting at 0
        // it leaves out the last column, and starting at 2 it reaches past the map's right edge,
        // so both limits are exercised.
        const CMRect view(static_cast<int32_t>(rng() % 3), static_cast<int32_t>(rng() % 3), w - 1, h);
        const CMPlaceholderPtr answer = f.grid.GetRecommendPlace(&hotspot, &building, &view);
        ASSERT_NE(answer, nullptr);

        // Read after the call, because the weights depend on the hotspot passed to it.
        const CMDyeableGrid& weights = *f.grid.Grid();
        const CMRect* best = nullptr;
        std::vector<CMRect> candidates;
        for (int32_t x = 0; x < w; ++x) {
            for (int32_t y = 0; y < h; ++y) {
                if (weights.GetOneCell(x, y) == CMHotspotGrid::TDeadPlace) continue;
                CMRect footprint(x, y, building.Width, building.Height);
                // A footprint that leaves the grid gives -1 here, so comparing with 0 drops those
                // as well as footprints covering a dead tile.
                if (weights.GetValueNum(&footprint, CMHotspotGrid::TDeadPlace) != 0) continue;
                if (!view.IsContained(&footprint)) continue;
                footprint.Value = weights.GetSum(&footprint);
                // Moved, not copied: copying a CMRect resets Value to 0 and would lose the sum
                // just stored.
                candidates.push_back(std::move(footprint));
            }
        }
        // Runs after the list is complete, since best points into the vector and growth would
        // invalidate it. The strict comparison keeps the first of equal sums, which fixes the tie
        // rule as column by column, top to bottom.
        for (const CMRect& c : candidates)
            if (!best || c.Value > best->Value) best = &c;
        if (!best) {
            EXPECT_FALSE(answer->IsPlaceable()) << "round " << round;
            continue;
        }
        ASSERT_TRUE(answer->IsPlaceable()) << "round " << round;
        EXPECT_EQ(*answer->PlaceRect(), *best) << "round " << round;
        EXPECT_EQ(answer->PlaceRect()->Value, best->Value) << "round " << round;
    }
}

}  // namespace
}  // namespace Logic
