// Rectangles, the dyeable grid, terrain, building occupancy and the typed grid.

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <numeric>
#include <vector>

#include "engine/Log.hpp"
#include "infrastructure/CityMap/GridLayer/CMBuildingGrid.hpp"
#include "infrastructure/CityMap/GridLayer/CMDyeableGrid.hpp"
#include "infrastructure/CityMap/GridLayer/CMGrid.hpp"
#include "infrastructure/CityMap/GridLayer/CMRawGrid.hpp"
#include "infrastructure/CityMap/GridLayer/CMRect.hpp"

namespace Logic {
namespace {

TEST(CMRectTest, CollisionContainmentAndEquality) {
    // Rectangles are half-open: {0, 0, 2, 2} covers x 0 and 1, so a neighbour starting at x = 2
    // touches it without sharing a cell.
    struct Case {
        CMRect a, b;
        bool collide;
    };
    const Case cases[] = {
        {{0, 0, 2, 2}, {2, 0, 2, 2}, false},                                      // touching edges
        {{0, 0, 2, 2}, {1, 1, 2, 2}, true},                                       // one shared cell
        {{0, 0, 2, 2}, {0, 2, 2, 2}, false}, {{0, 0, 5, 5}, {1, 1, 1, 1}, true},  // inside
        {{0, 0, 1, 1}, {0, 0, 1, 1}, true},  {{0, 0, 2, 2}, {-3, -3, 2, 2}, false},
    };
    // Collision has to be symmetric, so each pair is tested in both orders although the table
    // lists it once.
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.IsInCollision(c.b), c.collide) << c.a.ToString() << " " << c.b.ToString();
        EXPECT_EQ(c.b.IsInCollision(c.a), c.collide) << c.a.ToString() << " " << c.b.ToString();
    }

    const CMRect outer(0, 0, 4, 4);
    // inner ends at 1 + 3 = 4, exactly on the outer edge, and still counts as contained. sticking
    // ends at 1 + 4 = 5 and does not.
    const CMRect inner(1, 1, 3, 3);
    const CMRect sticking(1, 1, 4, 3);
    EXPECT_TRUE(outer.IsContained(&inner));
    EXPECT_TRUE(outer.IsContained(&outer));
    EXPECT_FALSE(outer.IsContained(&sticking));
    EXPECT_FALSE(outer.IsContained(nullptr));
    EXPECT_TRUE(outer.IsContained(3, 3));
    EXPECT_FALSE(outer.IsContained(4, 0));

    CMRect valued(1, 2, 3, 4);
    // Value takes no part in equality: this rectangle carries 7 and still equals a fresh one with
    // the same position and size.
    valued.Value = 7;
    EXPECT_EQ(valued, CMRect(1, 2, 3, 4));
    EXPECT_EQ(valued.ToString(), "{X:1, Y:2, Width:3, Height:4, Value:7}");
    // Every copy starts Value at 0; a move keeps it.
    CMRect copied(valued);
    CMRect assigned(9, 9, 1, 1);
    // Starts at 3 so that the 0 expected below shows assignment resetting the target's Value, not
    // merely skipping it.
    assigned.Value = 3;
    assigned = valued;
    auto shared = std::make_shared<CMRect>(valued);
    EXPECT_EQ(copied, valued);
    EXPECT_EQ(assigned, valued);
    EXPECT_EQ(copied.Value, 0);
    EXPECT_EQ(assigned.Value, 0);
    EXPECT_EQ(shared->Value, 0);
    EXPECT_EQ(valued.Value, 7);
    // The 0 here comes from the assignment inside the call, which resets copied before it is moved
    // from. The case with 5 below is the one that shows a move carrying Value along.
    CMRect moved(std::move(copied = valued));
    EXPECT_EQ(moved.Value, 0);
    CMRect scored(1, 1, 1, 1);
    scored.Value = 5;
    EXPECT_EQ(CMRect(std::move(scored)).Value, 5);
    // Two null pointers count as the same rectangle, one null and one real rectangle do not.
    EXPECT_TRUE(SameRect(nullptr, nullptr));
    EXPECT_FALSE(SameRect(&valued, nullptr));
}

TEST(CMRectTest, FloatConversionAndDistances) {
    // Conversion cuts towards zero, so 1.9 gives 1 and -1.9 gives -1, not -2. NaN becomes 0.
    const CMRect r(CMFloatRect{1.9f, -1.9f, 2.5f, std::numeric_limits<float>::quiet_NaN()});
    EXPECT_EQ(r, CMRect(1, -1, 2, 0));
    // Values beyond the int32 range stop at its limits. A bare cast of such a float would be
    // undefined behaviour in C++.
    const CMRect huge(CMFloatRect{3e9f, -3e9f, 0, 0});
    EXPECT_EQ(huge.X, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(huge.Y, std::numeric_limits<int32_t>::min());
    EXPECT_EQ((CMRect(1, 2, 3, 4).ToRect()), (CMFloatRect{1, 2, 3, 4}));

    // The differences are 3 and 4, so the result is 9 + 16 = 25, with no square root taken.
    EXPECT_EQ(CMRect::DistanceSquare(1, 2, 4, 6), 25);
    EXPECT_EQ(CMRect(1, 2, 1, 1).DistanceSquare(nullptr), -1);
    // 50000^2 wraps in 32 bits as it does in the original arithmetic.
    EXPECT_EQ(CMRect::DistanceSquare(50000, 0, 0, 0), static_cast<int32_t>(2500000000u));
}

TEST(CMDyeableGridTest, ColumnMajorLayoutAndBounds) {
    CMDyeableGrid grid(3, 2);
    // The index is y + x * Height, here 1 + 2 * 2 = 5, the last of the six cells.
    EXPECT_EQ(grid.GetCellIndex(2, 1), 5);
    EXPECT_TRUE(grid.DrawOneCell(2, 1, 42));
    EXPECT_EQ(grid.Cells()[5], 42);
    // An unpainted cell reads the same value as a position outside the grid, so the value alone
    // does not tell a caller which of the two it met.
    EXPECT_EQ(grid.GetOneCell(0, 0), InvalidGridType);
    EXPECT_FALSE(grid.DrawOneCell(3, 0, 1));
    EXPECT_FALSE(grid.DrawOneCell(0, 2, 1));
    EXPECT_EQ(grid.GetOneCell(-1, 0), InvalidGridType);

    // The capture has to exist before the grid, because the message is written during
    // construction.
    Engine::LogCapture log;
    CMDyeableGrid empty(0, 5);
    EXPECT_TRUE(log.Contains("CMDyeableGrid init failed : width le 0 or height le 0."));
    EXPECT_FALSE(empty.DrawOneCell(0, 0, 1));
    // 8192 * 2049 is 16785408 cells, 8192 more than 2^24. The grid refuses that size and ends up
    // without cells, which callers can ask through HasCells.
    CMDyeableGrid tooLarge(1 << 13, (1 << 11) + 1);
    EXPECT_FALSE(tooLarge.HasCells());
}

TEST(CMDyeableGridTest, RectangleOperationsPassOnlyWhollyInsideRectangles) {
    struct Case {
        CMRect rect;
        bool passes;
    };
    // A rectangle may end exactly on the grid's edge, as 1 + 2 = 3 does, but not one cell past it.
    // Zero and negative sizes are refused too, and so is a width of the int32 maximum.
    const Case cases[] = {
        {{1, 0, 2, 2}, true},   {{0, 0, 3, 2}, true},
        {{2, 0, 2, 2}, false},  {{-1, 0, 2, 2}, false},
        {{0, 1, 1, 2}, false},  {{0, 0, 0, 2}, false},
        {{0, 0, 2, -1}, false}, {{0, 0, std::numeric_limits<int32_t>::max(), 1}, false},
    };
    for (const Case& c : cases) {
        CMDyeableGrid grid(3, 2);
        // One cell painted with 5 makes the snapshot uneven, so a refused rectangle that had
        // written some of its cells before failing would show up in the comparison.
        ASSERT_TRUE(grid.DrawOneCell(0, 0, 5));
        const auto before = std::vector<int32_t>(grid.Cells().begin(), grid.Cells().end());
        EXPECT_EQ(grid.DrawRect(&c.rect, 9), c.passes) << c.rect.ToString();
        if (!c.passes) {
            EXPECT_EQ(std::vector<int32_t>(grid.Cells().begin(), grid.Cells().end()), before);
            // -1 marks a refused rectangle in both queries and differs from a count of 0, which
            // means the rectangle is valid but does not hold the value.
            EXPECT_EQ(grid.GetValueNum(&c.rect, 9), -1);
            EXPECT_EQ(grid.GetSum(&c.rect), -1);
            EXPECT_FALSE(grid.GetRect(&c.rect).has_value());
        } else {
            EXPECT_EQ(grid.GetValueNum(&c.rect, 9), c.rect.Width * c.rect.Height);
            // For {1, 0, 2, 2} this is 4 cells of 9, so 36. The earlier 5 at (0, 0) lies outside
            // that rectangle, and {0, 0, 3, 2} paints over it.
            EXPECT_EQ(grid.GetSum(&c.rect), 9 * c.rect.Width * c.rect.Height);
        }
    }
    CMDyeableGrid grid(3, 2);
    EXPECT_FALSE(grid.DrawRect(nullptr, 1));
    EXPECT_EQ(grid.GetSum(nullptr), -1);
}

TEST(CMDyeableGridTest, CopyRectWalksColumnByColumnAndNeedsTheExactCount) {
    CMDyeableGrid grid(4, 3);
    const CMRect rect(1, 1, 2, 2);
    const std::vector<int32_t> values = {1, 2, 3, 4};
    ASSERT_TRUE(grid.CopyRect(values, &rect));
    // Value k goes to (X + k / Height, Y + k % Height).
    EXPECT_EQ(grid.GetOneCell(1, 1), 1);
    EXPECT_EQ(grid.GetOneCell(1, 2), 2);
    EXPECT_EQ(grid.GetOneCell(2, 1), 3);
    EXPECT_EQ(grid.GetOneCell(2, 2), 4);
    EXPECT_EQ(*grid.GetRect(&rect), values);

    // Too few, too many and no values at all are refused before anything is written, so the cells
    // from the good copy must survive.
    for (const std::vector<int32_t>& wrong :
         {std::vector<int32_t>{7, 7, 7}, std::vector<int32_t>{7, 7, 7, 7, 7}, std::vector<int32_t>{}}) {
        EXPECT_FALSE(grid.CopyRect(wrong, &rect));
        EXPECT_EQ(*grid.GetRect(&rect), values);
    }
}

TEST(CMDyeableGridTest, SumWrapsAndClearDropsEveryCell) {
    CMDyeableGrid grid(2, 1);
    const CMRect whole(0, 0, 2, 1);
    ASSERT_TRUE(grid.DrawRect(&whole, std::numeric_limits<int32_t>::max()));
    EXPECT_EQ(grid.GetSum(&whole), -2);  // 2 * (2^31 - 1) wrapped

    // Clear removes the cells themselves rather than resetting their values, so from here on
    // drawing fails and sums give -1, as on a grid that was never sized.
    grid.Clear();
    EXPECT_EQ(grid.GetOneCell(0, 0), InvalidGridType);
    EXPECT_FALSE(grid.DrawOneCell(0, 0, 1));
    EXPECT_FALSE(grid.DrawRect(&whole, 1));
    EXPECT_EQ(grid.GetSum(&whole), -1);
}

TEST(CMRawGridTest, NonSquareTerrainReadsBackAndRectQueries) {
    CMRawGrid raw;
    std::vector<int32_t> data(4 * 3);
    // Twelve different values, 10 to 21, expose swapped axes: (1, 0) must read 13, whereas a
    // row-by-row layout would give 11.
    std::iota(data.begin(), data.end(), 10);
    ASSERT_TRUE(raw.Init(4, 3, data));
    for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 3; ++y) EXPECT_EQ(raw.GetCellType(x, y), 10 + y + x * 3);
    }
    EXPECT_EQ(raw.GetCellType(4, 0), -1);

    CMRawGrid flat;
    ASSERT_TRUE(flat.Init(3, 3, std::vector<int32_t>(9, CMRawGrid::TCommon)));
    EXPECT_TRUE(flat.IsAllTypeInRect(CMRawGrid::TCommon, CMRect(0, 0, 3, 3)));
    EXPECT_TRUE(flat.IsAllTypeInRect(CMRawGrid::TCommon, CMRect(1, 1, 0, 5)));   // no cells
    EXPECT_FALSE(flat.IsAllTypeInRect(CMRawGrid::TCommon, CMRect(2, 2, 2, 1)));  // reaches outside
    // The rectangle covers (2, 2) and (3, 2). The second lies outside and reads -1, so a search
    // for -1 succeeds although no stored tile has that value.
    EXPECT_TRUE(flat.HasSpecialTypeInRect(-1, CMRect(2, 2, 2, 1)));
    EXPECT_FALSE(flat.HasSpecialTypeInRect(CMRawGrid::TDeadSpace, CMRect(0, 0, 3, 3)));

    Engine::LogCapture log;
    EXPECT_FALSE(raw.Init(0, 3, data));
    EXPECT_TRUE(log.Contains("CMRawGrid init failed. args error."));
    EXPECT_FALSE(raw.Init(4, 3, std::vector<int32_t>(11, 1)));  // wrong count
}

TEST(CMRawGridTest, HugeRectanglesAreRefusedInsteadOfWalked) {
    CMRawGrid raw;
    // All tiles hold -1, the value read outside as well. A walk over the huge rectangle would
    // therefore meet no mismatch to stop at in the first query and would answer true at once in
    // the second, so two false results can come only from a refusal.
    ASSERT_TRUE(raw.Init(2, 2, std::vector<int32_t>(4, -1)));
    Engine::LogCapture log;
    const CMRect huge(0, 0, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max());
    EXPECT_FALSE(raw.IsAllTypeInRect(-1, huge));
    EXPECT_FALSE(raw.HasSpecialTypeInRect(-1, huge));
    EXPECT_TRUE(log.Contains("rectangle too large"));
}

class CMBuildingGridTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(grid.Init(6, 5)); }
    // Gives the record a rectangle of its own, so later changes to the argument do not reach the
    // grid. Buildings block paths unless a test says otherwise.
    static CMBuildingInfoPtr Info(int64_t id, CMRect rect, bool block = true) {
        return std::make_shared<CMBuildingInfo>(id, std::make_shared<CMRect>(rect), block);
    }
    // Counts over the whole grid rather than one footprint, so leftovers of a moved building and
    // stray tiles change the number as well.
    int CountBuilt() const {
        int n = 0;
        for (int x = 0; x < grid.Width(); ++x)
            for (int y = 0; y < grid.Height(); ++y) n += grid.IsBuilding(x, y) ? 1 : 0;
        return n;
    }
    CMBuildingGrid grid;
};

TEST_F(CMBuildingGridTest, AddRemoveAndMoveTable) {
    // The steps share one grid and build on each other, so a step's expected count includes what
    // the earlier ones left behind.
    struct Step {
        enum { Add, Remove } op;
        int64_t id;
        CMRect rect;
        bool result;
        int built;  // tiles reading TBuilding afterwards
    };
    // Counts go 4, then 4 + 6 = 10. Moving id 1 frees 4 tiles and paints 4, so 10 remains. Id 3
    // would end at 5 + 2 = 7 on a grid 6 wide and adds none. Removing id 2 takes its 6 away.
    const Step steps[] = {
        {Step::Add, 1, {0, 0, 2, 2}, true, 4},   {Step::Add, 2, {3, 1, 3, 2}, true, 10},
        {Step::Add, 1, {1, 3, 2, 2}, true, 10},   // same id: moved, old footprint freed
        {Step::Add, 3, {5, 4, 2, 1}, false, 10},  // sticks out: entered, unpainted
        {Step::Remove, 9, {}, false, 10},        {Step::Remove, 2, {}, true, 4},
        {Step::Remove, 2, {}, false, 4},
    };
    for (const Step& s : steps) {
        const bool result =
            s.op == Step::Add ? grid.AddBuilding(Info(s.id, s.rect)) : grid.RemoveBuilding(s.id);
        EXPECT_EQ(result, s.result) << "id " << s.id;
        EXPECT_EQ(CountBuilt(), s.built) << "id " << s.id;
    }
    EXPECT_EQ(grid.GetCellType(0, 0), CMBuildingGrid::TSpace);
    // (2, 4) is the far corner of the footprint building 1 was moved to, while (0, 0) above
    // belonged to its old one.
    EXPECT_TRUE(grid.IsBuilding(2, 4));
    EXPECT_NE(grid.GetBuildingInfo(int64_t{3}), nullptr);  // the failed add stays entered
    EXPECT_EQ(grid.GetCellType(6, 0), CMBuildingGrid::TNone);
}

TEST_F(CMBuildingGridTest, RefusesRecordsWithoutRectangle) {
    Engine::LogCapture log;
    EXPECT_FALSE(grid.AddBuilding(nullptr));
    EXPECT_FALSE(grid.AddBuilding(std::make_shared<CMBuildingInfo>(4, nullptr, true)));
    EXPECT_TRUE(log.Contains("[GenBuildingData] rect is null."));
    // Refusal must come before the record is entered. This differs from a footprint that sticks
    // out, which fails as well but stays in the map.
    EXPECT_TRUE(grid.BuildingMap().empty());
}

TEST_F(CMBuildingGridTest, BuildingsAreFoundOnlyThroughTheirAnchor) {
    ASSERT_TRUE(grid.AddBuilding(Info(7, {1, 1, 3, 2})));
    EXPECT_EQ(grid.GetBuildingId(1, 1), 7);
    // (2, 2) is covered by the building, yet ids are found by the top-left tile alone. Code
    // starting from an arbitrary tile needs another way to reach the record.
    EXPECT_EQ(grid.GetBuildingId(2, 2), -1);
    EXPECT_EQ(grid.GetBuildingInfo(1, 1)->ID(), 7);
    EXPECT_EQ(grid.GetBuildingInfo(2, 1), nullptr);
    EXPECT_EQ(grid.GetBuildingInfo(int64_t{8}), nullptr);
}

TEST_F(CMBuildingGridTest, SpaceTestsSkipExcludedTiles) {
    ASSERT_TRUE(grid.AddBuilding(Info(1, {0, 0, 2, 2})));
    ASSERT_TRUE(grid.AddBuilding(Info(2, {3, 0, 1, 1})));
    // Stands for the place a building is being moved from, so its own tiles do not block the new
    // position.
    const CMRect old(0, 0, 2, 2);
    EXPECT_FALSE(grid.IsAllSpaceInRect({1, 0, 2, 2}, nullptr));
    // The rectangle covers x 1 and 2. Column 1 belongs to building 1 and is excluded. Widening it
    // to x = 3 reaches building 2, which is not excluded, so the next check fails.
    EXPECT_TRUE(grid.IsAllSpaceInRect({1, 0, 2, 2}, &old));
    EXPECT_FALSE(grid.IsAllSpaceInRect({1, 0, 3, 2}, &old));
    EXPECT_FALSE(grid.IsAllSpaceInRect({5, 0, 2, 1}, nullptr));  // outside reads TNone
    // The null entry in the middle must be skipped without ending the list, since the rectangle
    // after it is needed to free (3, 0).
    const CMRectList both = {std::make_shared<CMRect>(0, 0, 2, 2), nullptr,
                             std::make_shared<CMRect>(3, 0, 1, 1)};
    EXPECT_TRUE(grid.IsAllSpaceInRectExcludeList({0, 0, 4, 2}, both));
    EXPECT_FALSE(grid.IsAllSpaceInRectExcludeList({0, 0, 4, 2}, {both[0]}));
}

TEST_F(CMBuildingGridTest, SwapExchangesRecordsAndAnchorsOfEqualSizes) {
    ASSERT_TRUE(grid.AddBuilding(Info(1, {0, 0, 2, 2})));
    ASSERT_TRUE(grid.AddBuilding(Info(2, {3, 2, 2, 2})));
    ASSERT_TRUE(grid.AddBuilding(Info(3, {0, 3, 3, 2})));

    // A refused swap must leave both sides as they were, so the checks below read an anchor from
    // one building and the width from the other.
    EXPECT_FALSE(grid.SwapBuilding(1, 3, Info(1, {0, 3, 3, 2}), Info(3, {0, 0, 2, 2})));  // sizes differ
    EXPECT_EQ(grid.GetBuildingId(0, 0), 1);
    EXPECT_EQ(grid.GetBuildingInfo(int64_t{3})->Rect()->Width, 3);
    EXPECT_FALSE(grid.SwapBuilding(1, 9, Info(1, {}), Info(9, {})));

    // Each new record carries its own id together with the other building's old rectangle. Both
    // footprints stay occupied throughout, so the tiles still read as built afterwards and only
    // the anchors and records change.
    ASSERT_TRUE(grid.SwapBuilding(1, 2, Info(1, {3, 2, 2, 2}), Info(2, {0, 0, 2, 2})));
    EXPECT_EQ(grid.GetBuildingId(0, 0), 2);
    EXPECT_EQ(grid.GetBuildingId(3, 2), 1);
    EXPECT_EQ(*grid.GetBuildingInfo(int64_t{1})->Rect(), CMRect(3, 2, 2, 2));
    EXPECT_TRUE(grid.IsBuilding(0, 0));
    EXPECT_TRUE(grid.IsBuilding(4, 3));
}

TEST_F(CMBuildingGridTest, SwapRectMatchesOnlyPathBlockingBuildings) {
    ASSERT_TRUE(grid.AddBuilding(Info(1, {0, 0, 2, 2}, false)));
    ASSERT_TRUE(grid.AddBuilding(Info(2, {3, 0, 2, 2}, true)));
    // An arbitrary starting value that makes it visible whether a failed match writes to the
    // output argument. It must not.
    int64_t id = 55;
    EXPECT_FALSE(grid.IsSwapBuildingRect({0, 0, 2, 2}, id));
    EXPECT_EQ(id, 55);
    EXPECT_TRUE(grid.IsSwapBuildingRect({3, 0, 2, 2}, id));
    EXPECT_EQ(id, 2);
}

TEST_F(CMBuildingGridTest, ClearGirdFreesTilesButKeepsRecords) {
    ASSERT_TRUE(grid.AddBuilding(Info(1, {0, 0, 2, 2})));
    // Tiles and records are separate state: this call frees tiles only, so the anchor lookup still
    // answers, and the later removal succeeds because its record is still there.
    grid.ClearGird({0, 0, 2, 2});
    EXPECT_EQ(CountBuilt(), 0);
    EXPECT_EQ(grid.GetBuildingId(0, 0), 1);
    EXPECT_TRUE(grid.RemoveBuilding(1));
}

TEST(CMGridTest, TypedCellsAndOutOfBoundsReads) {
    // Value k belongs to (k / 2, k % 2), so (1, 0) is the third value, 3, and (2, 0) the fifth, 2.
    const std::vector<int32_t> values = {1, 1, 3, 1, 2, 1};  // 3 x 2, column by column
    CMGrid grid(3, 2, values);
    EXPECT_EQ(grid.GetGridType(1, 0), CMGridType::DeadSpace);
    EXPECT_EQ(grid.GetGridType(2, 0), CMGridType::NoPlacement);
    EXPECT_TRUE(grid.HasSpecTypeInRect(CMGridType::DeadSpace, {0, 0, 3, 2}));
    EXPECT_TRUE(grid.IsAllTypeInRect(CMGridType::Common, {0, 0, 1, 2}));

    Engine::LogCapture log;
    EXPECT_EQ(grid.GetGridType(3, 0), CMGridType::None);
    EXPECT_TRUE(log.Contains("out of bounds."));
    // The rectangle reaches y = 2, one past the grid. That tile reads None, so the test for Common
    // fails although both tiles inside match.
    EXPECT_FALSE(grid.IsAllTypeInRect(CMGridType::Common, {0, 0, 1, 3}));
    // A list shorter than the sizes claim reads None past its end.
    CMGrid shortList(3, 2, std::vector<int32_t>{1, 1});
    // (2, 1) maps to index 1 + 2 * 2 = 5, while the list holds two values.
    EXPECT_EQ(shortList.GetGridType(2, 1), CMGridType::None);
}

}  // namespace
}  // namespace Logic
