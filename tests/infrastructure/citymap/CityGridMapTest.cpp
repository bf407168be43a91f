// The city map facade over its layers, and the per-player registry.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Log.hpp"
#include "infrastructure/CityMap/CMMgr.hpp"
#include "infrastructure/CityMap/CityGridMap.hpp"

namespace Logic {
namespace {

using Path = std::vector<Qvn::Vector2Int>;

// Placement takes a shared rectangle, while the queries take a plain pointer. Passing R(...).get()
// to a query is fine because the temporary lives until the end of the whole call expression.
std::shared_ptr<CMRect> R(int32_t x, int32_t y, int32_t w, int32_t h) {
    return std::make_shared<CMRect>(x, y, w, h);
}

// A map of `w` x `h` buildable tiles, with the listed tiles set to another terrain.
struct MapFixture {
    MapFixture(int32_t w, int32_t h, std::vector<std::pair<Qvn::Vector2Int, int32_t>> terrain = {}) {
        std::vector<int32_t> data(static_cast<size_t>(w * h), CMRawGrid::TCommon);
        // The list is stored column by column: on a 4 x 3 map tile (1, 1) lies at 1 + 1 * 3 = 4.
        // Swapping x and y here would put terrain on the wrong tile or, on a map that is not
        // square, outside the list.
        for (const auto& [tile, type] : terrain) data[static_cast<size_t>(tile.y + tile.x * h)] = type;
        // Not fatal, because gtest's fatal assertions cannot be used in a constructor.
        EXPECT_TRUE(map.Init(w, h, &data, nullptr));
    }
    // Places with the collision check on, so it returns false on occupied ground. `blocks` decides
    // whether the building also puts walls into the walk layer.
    bool Place(int64_t id, std::shared_ptr<CMRect> r, bool blocks = true) {
        return map.PlaceBuilding(id, std::move(r), BuildingCollisionClass::Do,
                                 blocks ? BuildingPathFindingClass::Do : BuildingPathFindingClass::DoNot,
                                 false);
    }
    CityGridMap map;
};

TEST(CityGridMapTest, InitChecksItsArguments) {
    struct Case {
        int32_t w, h;
        int count;  // -1: no list
        const char* error;
    };
    // Rows fail for one reason each. The fourth gives 11 entries where 4 * 3 = 12 are needed; the
    // last gives the matching 2048 * 2049 = 4,196,352, so it is the size and not the count that is
    // refused.
    const Case cases[] = {
        {0, 3, 0, "width le 0."},
        {4, -1, 0, "height le 0."},
        {4, 3, -1, "pGridList is null."},
        {4, 3, 11, "pGridList count not equal width * height"},
        {2048, 2049, 2048 * 2049, "map too large."},
    };
    for (const Case& c : cases) {
        // One capture per row, so a message logged for an earlier row cannot satisfy this one.
        Engine::LogCapture log;
        CityGridMap map;
        // The -1 marker must not reach the cast, where it would become a huge size.
        std::vector<int32_t> data(c.count < 0 ? 0 : static_cast<size_t>(c.count), CMRawGrid::TCommon);
        EXPECT_FALSE(map.Init(c.w, c.h, c.count < 0 ? nullptr : &data, nullptr)) << c.error;
        EXPECT_TRUE(log.Contains(c.error)) << c.error;
        EXPECT_TRUE(log.Contains("Failed to reset city grid map, illegal arguments"));
        EXPECT_TRUE(log.Contains("CMCtrl Init failed."));
        EXPECT_EQ(map.MapWidth(), 0);
        // An unusable map answers every call without crashing.
        EXPECT_FALSE(map.IsGridWalkable(0, 0));
        EXPECT_FALSE(map.CanPlaceRect(nullptr, R(0, 0, 1, 1).get()));
        EXPECT_FALSE(map.PlaceBuilding(1, R(0, 0, 1, 1), BuildingCollisionClass::Do,
                                       BuildingPathFindingClass::Do, true));
        Path path;
        // Only has to return; the path is not looked at.
        map.FindPath(0, 0, 0, 0, &path);
    }
    MapFixture ok(4, 3);
    EXPECT_EQ(ok.map.MapWidth(), 4);
    EXPECT_EQ(ok.map.MapHeight(), 3);
    // (3, 2) is the last tile of a 4 x 3 map, and x = 4 below is the first column off it, which
    // reads as -1.
    EXPECT_EQ(ok.map.GetBuildingGridType(3, 2), CMRawGrid::TCommon);
    EXPECT_EQ(ok.map.GetBuildingGridType(4, 0), -1);
}

TEST(CityGridMapTest, WalkLayerIsWallsUntilMarked) {
    MapFixture f(4, 3, {{{1, 1}, CMRawGrid::TDeadSpace}, {{2, 1}, CMRawGrid::TNoPlacement}});
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 3; ++y) EXPECT_FALSE(f.map.IsGridWalkable(x, y));
    // Until the layer is marked, even common ground reads as wall. Tests that ask about bare
    // terrain therefore call this themselves, whereas placing a building marks the layer on its
    // own.
    f.map.MarkDirty();
    EXPECT_TRUE(f.map.IsGridWalkable(0, 0));
    EXPECT_FALSE(f.map.IsGridWalkable(1, 1));  // dead space
    EXPECT_TRUE(f.map.IsGridWalkable(2, 1));   // not buildable, but walkable
    EXPECT_FALSE(f.map.IsGridWalkable(4, 0));
}

TEST(CityGridMapTest, PlacementTestsTable) {
    MapFixture f(8, 6, {{{7, 5}, CMRawGrid::TNoPlacement}});
    ASSERT_TRUE(f.Place(1, R(0, 0, 2, 2)));
    ASSERT_TRUE(f.Place(2, R(4, 0, 2, 2)));
    struct Case {
        const char* name;
        std::shared_ptr<CMRect> oldRect, newRect;
        bool can;
    };
    // The buildings cover x 0..1 and x 4..5 in rows 0..1. The target at (3, 0) reaches x = 4 and
    // hits the second one, the one at (6, 4) includes the unbuildable tile (7, 5), and the one at
    // (7, 0) needs x = 8, which is off the map. A missing target is refused, except when the old
    // rectangle is missing too.
    const Case cases[] = {
        {"stays where it is", R(0, 0, 2, 2), R(0, 0, 2, 2), true},
        {"one tile right, own footprint ignored", R(0, 0, 2, 2), R(1, 0, 2, 2), true},
        {"onto another building", R(0, 0, 2, 2), R(3, 0, 2, 2), false},
        {"new building on free ground", nullptr, R(2, 3, 2, 2), true},
        {"new building on a building", nullptr, R(1, 1, 2, 2), false},
        {"not buildable terrain", nullptr, R(6, 4, 2, 2), false},
        {"off the map", nullptr, R(7, 0, 2, 2), false},
        {"no target", R(0, 0, 2, 2), nullptr, false},
        {"two nulls are the same place", nullptr, nullptr, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(f.map.CanPlaceRect(c.oldRect.get(), c.newRect.get()), c.can) << c.name;
        EXPECT_EQ(f.map.CanPlaceBuilding(c.oldRect.get(), c.newRect.get()), c.can) << c.name;
    }
    // The rectangle shares column 1 with building 1. The call below passes that building's
    // footprint as the old one, and the same tiles then count as free. No id is passed; the old
    // rectangle alone says what to disregard.
    EXPECT_FALSE(f.map.IsSpaceInRect(CMRect(1, 0, 2, 2), nullptr));
    const CMRect old(0, 0, 2, 2);
    EXPECT_TRUE(f.map.IsSpaceInRect(CMRect(1, 0, 2, 2), &old));
}

TEST(CityGridMapTest, GroupMovesIgnoreTheGroupsOldFootprints) {
    MapFixture f(8, 4);
    ASSERT_TRUE(f.Place(1, R(0, 0, 2, 2)));
    ASSERT_TRUE(f.Place(2, R(2, 0, 2, 2)));
    ASSERT_TRUE(f.Place(3, R(6, 0, 2, 2)));
    const CMRectList old = {R(0, 0, 2, 2), R(2, 0, 2, 2)};
    EXPECT_TRUE(f.map.CanPlaceRectArray(old, {R(2, 0, 2, 2), R(0, 0, 2, 2)}));  // swap places
    // The targets cover columns 1..2 and 3..4, which overlap both old footprints, yet the move is
    // allowed because the old tiles are disregarded for the group as a whole.
    EXPECT_TRUE(f.map.CanPlaceRectArray(old, {R(1, 0, 2, 2), R(3, 0, 2, 2)}));
    EXPECT_FALSE(f.map.CanPlaceRectArray(old, {R(1, 0, 2, 2), R(5, 0, 2, 2)}));  // onto building 3
    // Both lists must have the same length, and a null target, as in the next call, refuses the
    // move.
    EXPECT_FALSE(f.map.CanPlaceRectArray(old, {R(1, 0, 2, 2)}));
    EXPECT_FALSE(f.map.CanPlaceRectArray(old, {R(1, 0, 2, 2), nullptr}));
}

TEST(CityGridMapTest, PlaceMoveSwapAndRemove) {
    MapFixture f(8, 6);
    // Refused even on empty ground: with the collision check off, the last argument has to be
    // true, as in the call further down that paints over building 1.
    EXPECT_FALSE(f.map.PlaceBuilding(1, R(0, 0, 2, 2), BuildingCollisionClass::DoNot,
                                     BuildingPathFindingClass::Do, false));
    ASSERT_TRUE(f.Place(1, R(0, 0, 2, 2)));
    EXPECT_FALSE(f.Place(2, R(1, 1, 2, 2)));
    // Ignoring collisions paints over whatever is there.
    EXPECT_TRUE(f.map.PlaceBuilding(2, R(1, 1, 2, 2), BuildingCollisionClass::DoNot,
                                    BuildingPathFindingClass::Do, true));
    EXPECT_TRUE(f.map.BuildingGrid()->IsBuilding(2, 2));
    // Moving a building by its id frees its old footprint.
    ASSERT_TRUE(f.Place(3, R(4, 4, 2, 2)));
    // Columns 5..6 overlap the building's own column 5, which does not count as a collision
    // because the id is the same.
    ASSERT_TRUE(f.Place(3, R(5, 4, 2, 2)));
    EXPECT_FALSE(f.map.BuildingGrid()->IsBuilding(4, 4));
    EXPECT_EQ(f.map.BuildingGrid()->GetBuildingId(5, 4), 3);

    Engine::LogCapture log;
    EXPECT_FALSE(f.map.SwapBuilding(1, 99, nullptr, nullptr));
    EXPECT_TRUE(log.Contains("[CMCtrl] SwapBuilding failed. id1=1 id2=99"));

    EXPECT_TRUE(f.map.RemoveBuilding(3));
    EXPECT_FALSE(f.map.RemoveBuilding(3));
    // A null record is refused like an unknown id.
    EXPECT_FALSE(f.map.RemoveBuilding(CMBuildingInfoPtr()));
    // Building 1 lost tile (1, 1) to building 2 above, but its record is still there and can be
    // removed.
    EXPECT_TRUE(f.map.RemoveBuilding(f.map.BuildingGrid()->GetBuildingInfo(int64_t{1})));
    EXPECT_FALSE(f.map.BuildingGrid()->IsBuilding(5, 4));
}

TEST(CityGridMapTest, SwapTargetMustBeAPathBlockingBuilding) {
    MapFixture f(8, 6);
    ASSERT_TRUE(f.Place(1, R(0, 0, 2, 2), true));
    ASSERT_TRUE(f.Place(2, R(4, 0, 2, 2), false));
    // Starts at a value no building has, to show that a refusal writes 0 and does not leave the
    // argument alone.
    int64_t id = 77;
    EXPECT_TRUE(f.map.CanSwapBuildingRect(nullptr, R(0, 0, 2, 2).get(), id));
    EXPECT_EQ(id, 1);
    EXPECT_FALSE(f.map.CanSwapBuildingRect(nullptr, R(4, 0, 2, 2).get(), id));
    EXPECT_EQ(id, 0);
    // A rectangle that stays where it is gets a yes with id 0, meaning there is no building to
    // swap with.
    EXPECT_TRUE(f.map.CanSwapBuildingRect(R(3, 3, 1, 1).get(), R(3, 3, 1, 1).get(), id));
    EXPECT_EQ(id, 0);
}

TEST(CityGridMapTest, BlockingBuildingsWallTheirInnerWalkCells) {
    MapFixture f(6, 5);
    // Each tile is 2 x 2 walk cells. Tiles x 1..3, y 1..2 are cells x 2..7, y 2..5, and the
    // outermost ring of those stays road, which leaves walls at x 3..6, y 3..4. Tile (1, 1) reads
    // cell (2, 2) in the ring, and tile (2, 2) reads cell (4, 4) in the wall.
    ASSERT_TRUE(f.Place(1, R(1, 1, 3, 2)));
    EXPECT_TRUE(f.map.IsGridWalkable(1, 1));  // lowest corner reads its lane cell
    EXPECT_FALSE(f.map.IsGridWalkable(2, 2));
    // The queries above have already brought the layer up to date, so its 12 x 10 cells can be
    // compared one by one.
    const auto& walk = *f.map.PathFindGrid();
    for (int x = 0; x < 12; ++x) {
        for (int y = 0; y < 10; ++y) {
            const bool wall = x >= 3 && x <= 6 && y >= 3 && y <= 4;
            EXPECT_EQ(walk.GetGridType(x, y), wall ? CMPathFindGrid::TWall : CMPathFindGrid::TRoad)
                << x << "," << y;
        }
    }
    // Non-blocking buildings leave the ground walkable; removal reopens it.
    ASSERT_TRUE(f.Place(2, R(4, 3, 2, 2), false));
    // Tile (5, 4) reads cell (10, 8), which would be a wall if this building blocked, so the check
    // does tell the two kinds apart.
    EXPECT_TRUE(f.map.IsGridWalkable(5, 4));
    ASSERT_TRUE(f.map.RemoveBuilding(1));
    EXPECT_TRUE(f.map.IsGridWalkable(2, 2));
    // ClearRect frees tiles (records stay) and marks the layer.
    ASSERT_TRUE(f.Place(3, R(0, 3, 3, 2)));
    EXPECT_FALSE(f.map.IsGridWalkable(1, 4));
    f.map.ClearRect(CMRect(0, 3, 3, 2));
    EXPECT_FALSE(f.map.BuildingGrid()->IsBuilding(1, 4));
    EXPECT_NE(f.map.BuildingGrid()->GetBuildingInfo(int64_t{3}), nullptr);
}

// A 1 x 1 building is 2 x 2 walk cells, and without their outer ring nothing is left to wall. The
// rebuild reports this and must go on to the next building.
TEST(CityGridMapTest, AOneTileBlockerDoesNotHideLaterBlockers) {
    MapFixture f(8, 6);
    ASSERT_TRUE(f.Place(1, R(0, 0, 1, 1)));  // nothing to wall: reported
    ASSERT_TRUE(f.Place(2, R(3, 2, 3, 3)));  // entered after it, still walled
    Engine::LogCapture log;
    // The capture begins after the placements, yet the message is found: the rebuild happens at
    // the first query, not when a building is placed. Tile (4, 3) reads cell (8, 6), inside
    // building 2's walls at x 7..10, y 5..8.
    EXPECT_FALSE(f.map.IsGridWalkable(4, 3));
    EXPECT_TRUE(log.Contains("[CMPathFindGrid] Update failed. m_Grid.DrawOneCell error.(2)"));
    EXPECT_TRUE(f.map.IsGridWalkable(0, 0));
}

TEST(CityGridMapTest, PostProcessRunsAfterEveryRebuild) {
    std::vector<int32_t> data(16, CMRawGrid::TCommon);
    CityGridMap map;
    int runs = 0;
    ASSERT_TRUE(map.Init(4, 4, &data, [&runs](CMDyeableGrid& g) {
        ++runs;
        // Drawn over the rebuilt layer, so tile (0, 0) is shut although its terrain is common.
        g.DrawOneCell(0, 0, CMPathFindGrid::TWall);
    }));
    map.MarkDirty();
    EXPECT_FALSE(map.IsGridWalkable(0, 0));
    EXPECT_TRUE(map.IsGridWalkable(1, 0));
    map.MarkDirty();
    EXPECT_TRUE(map.IsGridWalkable(1, 1));
    // Three queries followed two marks: the rebuild runs once per mark, not once per query.
    EXPECT_EQ(runs, 2);
}

TEST(CityGridMapTest, FindPathInWalkCells) {
    MapFixture f(3, 3);
    f.map.MarkDirty();
    Path path;
    // A diagonal step counts as one step, so the path is three cells with both ends included.
    f.map.FindPath(0, 0, 1, 1, &path);
    // Tiles (0, 0) -> (1, 1) are walk cells (0, 0) -> (2, 2).
    ASSERT_EQ(path.size(), 3u);
    EXPECT_EQ(path[0], (Qvn::Vector2Int{0, 0}));
    EXPECT_EQ(path[1], (Qvn::Vector2Int{1, 1}));
    EXPECT_EQ(path[2], (Qvn::Vector2Int{2, 2}));

    Path untouched = {{7, 7}};
    f.map.FindPath({0, 0}, {3, 0}, &untouched);  // x = MapWidth is off the map
    f.map.FindPath({-1, 0}, {1, 0}, &untouched);
    // Start and end are the same tile, which also leaves the list alone.
    f.map.FindPath({1, 1}, {1, 1}, &untouched);
    EXPECT_EQ(untouched.size(), 1u);
    // A null list has to be accepted.
    f.map.FindPath(0, 0, 2, 2, nullptr);

    // The end inside a wall: no path, the list keeps its contents.
    MapFixture walled(3, 3, {{{2, 2}, CMRawGrid::TDeadSpace}});
    walled.map.MarkDirty();
    walled.map.FindPath(0, 0, 2, 2, &untouched);
    EXPECT_EQ(untouched.size(), 1u);
}

TEST(CityGridMapTest, TryFindWalkableGridPosLooksAroundInOrder) {
    // Tile (1, 1) is dead; its left neighbour (0, 1) is the first offset tried after it.
    MapFixture f(4, 4, {{{1, 1}, CMRawGrid::TDeadSpace}});
    f.map.MarkDirty();
    Qvn::Vector2Int result{};
    EXPECT_TRUE(f.map.TryFindWalkableGridPos(1, 1, result));
    EXPECT_EQ(result, (Qvn::Vector2Int{0, 1}));
    EXPECT_TRUE(f.map.TryFindWalkableGridPos(2, 2, result));
    EXPECT_EQ(result, (Qvn::Vector2Int{2, 2}));

    // Tile (1, 1) and its eight neighbours are dead, so nothing around it can be walked on. The
    // result is then the tile asked for, not the (2, 2) left from the call before.
    std::vector<std::pair<Qvn::Vector2Int, int32_t>> dead;
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y) dead.push_back({{x, y}, CMRawGrid::TDeadSpace});
    MapFixture closed(4, 4, dead);
    closed.map.MarkDirty();
    EXPECT_FALSE(closed.map.TryFindWalkableGridPos(1, 1, result));
    EXPECT_EQ(result, (Qvn::Vector2Int{1, 1}));
    // (-1, 0) would be the second offset; off the map it is simply not walkable.
    EXPECT_TRUE(closed.map.TryFindWalkableGridPos(3, 3, result));
    EXPECT_EQ(result, (Qvn::Vector2Int{3, 3}));
}

TEST(CityGridMapTest, RecommendPlaceUsesTerrainAndBuildings) {
    MapFixture f(10, 10, {{{5, 5}, CMRawGrid::TNoPlacement}});
    ASSERT_TRUE(f.Place(1, R(4, 5, 1, 1)));
    // Diagonal tiles do not count as distance 1, or (4, 4) would come first. That leaves (4, 5),
    // (5, 4), (5, 6) and (6, 5); the first holds building 1, so (5, 4) is the answer.
    const CMRect hotspot(5, 5, 1, 1), building(0, 0, 1, 1), view(0, 0, 10, 10);
    const CMPlaceholderPtr answer = f.map.GetRecommendPlace(&hotspot, &building, &view);
    ASSERT_TRUE(answer && answer->IsPlaceable());
    // The hotspot tile and its left neighbour are refused; the first of the remaining
    // tiles at distance 1 in column order wins.
    EXPECT_EQ(*answer->PlaceRect(), CMRect(5, 4, 1, 1));
    EXPECT_EQ(answer->PlaceRect()->Value, 3948);
}

TEST(CMMgrTest, OneMapPerPlayerUntilDeInit) {
    auto mgr = CMMgr::I();
    // The registry is a singleton, so whatever an earlier user set up is dropped first. Without
    // Init there is no map to get.
    mgr->DeInit();
    EXPECT_EQ(mgr->GetCtrl(1), nullptr);
    mgr->Init();
    auto a = mgr->GetCtrl(1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(mgr->GetCtrl(1), a);
    EXPECT_NE(mgr->GetCtrl(2), a);
    mgr->Init();  // already set up: keeps the maps
    EXPECT_EQ(mgr->GetCtrl(1), a);
    mgr->DeInit();
    mgr->Init();
    EXPECT_NE(mgr->GetCtrl(1), a);
    mgr->DeInit();
}

}  // namespace
}  // namespace Logic
