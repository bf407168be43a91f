// The walk layer's rebuild and the A* over it, on grids drawn as text: '#' is a wall,
// 'S' the start, 'G' the end; the first line is y = 0.

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/Runtime/Collection/PriorityQueue.hpp"
#include "common/Runtime/Debug/D.hpp"
#include "engine/Log.hpp"
#include "infrastructure/CityMap/PathFinder/CMPathFindAStar.hpp"
#include "infrastructure/CityMap/PathFinder/CMPathFinder.hpp"

namespace Logic {
namespace {

using Path = std::vector<Qvn::Vector2Int>;

// Turns a drawing into a ready walk layer. The text needs at least one line, and all lines the
// length of the first, because that length is used for every row. A final newline adds no row.
struct TextGrid {
    explicit TextGrid(const std::string& text) {
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) rows.push_back(line);
        height = static_cast<int32_t>(rows.size());
        width = static_cast<int32_t>(rows[0].size());
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                // A drawing without these letters leaves start and end at (0, 0), and the random
                // tests then set them directly.
                if (rows[y][x] == 'S') start = {x, y};
                if (rows[y][x] == 'G') end = {x, y};
            }
        }
        // The walk layer has two cells per tile; cells past an odd-sized drawing are walls.
        grid = std::make_shared<CMPathFindGrid>();
        // Rounds up to whole tiles: a drawing 5 cells wide needs 3 tiles, which give 6 cells, and
        // the sixth column is painted as wall below.
        EXPECT_TRUE(grid->Init((width + 1) / 2, (height + 1) / 2));
        // The callback keeps a pointer to this object and the object owns the grid, so a TextGrid
        // must not be copied or moved while its grid may still be updated.
        grid->AddPostProcess([this](CMDyeableGrid& g) {
            for (int32_t x = 0; x < g.Width(); ++x)
                for (int32_t y = 0; y < g.Height(); ++y)
                    if (Wall(x, y)) g.DrawOneCell(x, y, CMPathFindGrid::TWall);
        });
        // Update does nothing and returns false unless this flag is set, so without it the walls
        // would never be painted.
        grid->NeedUpdate = true;
        EXPECT_TRUE(grid->Update());
    }
    // Positions outside the drawing count as walls, which covers the padding cells and lets
    // callers pass neighbours without a bounds check of their own.
    bool Wall(int32_t x, int32_t y) const {
        return x < 0 || y < 0 || x >= width || y >= height || rows[y][x] == '#';
    }
    std::vector<std::string> rows;
    int32_t width = 0, height = 0;
    Qvn::Vector2Int start{}, end{};
    std::shared_ptr<CMPathFindGrid> grid;
};

struct Found {
    Path path;
    float cost = 0;
    bool found = false;
};

// The search returns the end node, and the route hangs off it through Prev. Walking back from the
// end and inserting at the front gives the list in start-to-end order.
Found Search(const TextGrid& t) {
    Found out;
    CMPathNodePtr end = CMPathFindAStar::FindPath(t.grid.get(), t.start.x, t.start.y, t.end.x, t.end.y);
    if (!end) return out;
    out.found = true;
    out.cost = end->G;
    for (const CMPathNode* n = end.get(); n; n = n->Prev.get())
        out.path.insert(out.path.begin(), {n->X, n->Y});
    // Path and cost are copied out before this point, because the nodes go back to the pool here
    // and must not be read afterwards.
    end->Dispose();
    return out;
}

std::string Show(const Path& p) {
    std::string s;
    for (const auto& c : p) s += "(" + std::to_string(c.x) + "," + std::to_string(c.y) + ")";
    return s;
}

TEST(CMPathFindAStarTest, HandDrawnGridsGiveTheirPathAndCost) {
    struct Case {
        const char* name;
        const char* text;
        Path path;
        float cost;
    };
    // Straight steps cost 1 and diagonal ones 1.4. The first case is 1 + 1.4 + 1 + 1 = 4.4, and
    // the last is four diagonals and one straight step, 5.6 + 1 = 6.6.
    const Case cases[] = {
        {"detour under a wall", "S..#\n.#..\n...G", {{0, 0}, {0, 1}, {1, 2}, {2, 2}, {3, 2}}, 4.4f},
        {"open square, diagonal", "S..\n...\n..G", {{0, 0}, {1, 1}, {2, 2}}, 2.8f},
        {"straight corridor", "S...G", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, 4.0f},
        // The diagonal (1,0) -> (2,1) passes between the walls at (2,0) and (1,1). Of the
        // routes of equal estimate the heap's tie rules pick this one.
        {"corner cut and ties", "S.#..\n.#..#\n...#G", {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}, 4.8f},
        // The Manhattan estimate with diagonals of 1.4 is not admissible: a route of 5.8
        // along the top row exists, the search returns one of 6.6.
        {"not the shortest",
         "S....\n..#..\n#..#.\n.#.#G",
         {{0, 0}, {1, 1}, {2, 2}, {3, 1}, {4, 2}, {4, 3}},
         6.6f},
    };
    for (const Case& c : cases) {
        TextGrid t(c.text);
        const Found f = Search(t);
        ASSERT_TRUE(f.found) << c.name;
        EXPECT_EQ(Show(f.path), Show(c.path)) << c.name;
        // 1.4 has no exact float form, so the sum is compared with a small tolerance.
        EXPECT_NEAR(f.cost, c.cost, 1e-4) << c.name;
    }
}

TEST(CMPathFindAStarTest, UnreachableAndOffGridEndsGiveNoPath) {
    const char* texts[] = {
        "S.#.\n..#G\n..#.",  // cut off by a wall
        "S..\n.#.\n..#",     // the end is a wall
    };
    TextGrid cut(texts[0]);
    EXPECT_FALSE(Search(cut).found);
    TextGrid wallEnd(texts[1]);
    EXPECT_EQ(CMPathFindAStar::FindPath(wallEnd.grid.get(), 0, 0, 2, 2), nullptr);
    // The drawing is 3 wide but the layer has 4 columns, so x = 3 is a padding wall inside the
    // layer. The call after this one starts truly outside.
    EXPECT_EQ(CMPathFindAStar::FindPath(wallEnd.grid.get(), 0, 0, 3, 0), nullptr);
    EXPECT_EQ(CMPathFindAStar::FindPath(wallEnd.grid.get(), -1, 0, 2, 0), nullptr);

    Engine::LogCapture log;
    EXPECT_EQ(CMPathFindAStar::FindPath(nullptr, 0, 0, 1, 1), nullptr);
    EXPECT_TRUE(log.Contains("[CMPathFindAStar] FindPath : pGrid is null."));
}

TEST(CMPathFindAStarTest, AStartOnAWallStillExpands) {
    TextGrid t("#..\n...\n..G");
    // The search checks walls when it steps onto a neighbour and does not check the start, so a
    // walker standing on a blocked cell can still leave it.
    t.start = {0, 0};
    const Found f = Search(t);
    ASSERT_TRUE(f.found);
    EXPECT_EQ(Show(f.path), "(0,0)(1,1)(2,2)");
}

TEST(CMPathFindAStarTest, ACutOffEndFloodsEveryCellBeforeGivingUp) {
    // A wall column cuts the end off: the search expands all 20 x 40 cells left of it.
    std::string text;
    // Rows are 20 + 1 + 19 = 40 cells and there are 40 of them. Even sizes mean no padding, so the
    // expected count is exactly 20 * 40 = 800.
    for (int y = 0; y < 40; ++y) text += std::string(20, '.') + "#" + std::string(19, '.') + "\n";
    TextGrid t(text);
    Engine::LogCapture log;
    EXPECT_EQ(CMPathFindAStar::FindPath(t.grid.get(), 0, 0, 39, 0), nullptr);
    EXPECT_EQ(CMPathFindAStar::LastExpandedNodes(), 20 * 40);
    // Giving up after a full flood is an ordinary outcome and must not log a warning.
    EXPECT_EQ(log.Count(Engine::LogType::Warning), 0u);
}

// Reachability by breadth-first search over the same eight moves.
bool Reachable(const TextGrid& t, Qvn::Vector2Int from, Qvn::Vector2Int to) {
    // Cells are marked when queued, not when taken out, so none enters the queue twice. The start
    // is not checked for a wall, which callers must do themselves.
    std::vector<char> seen(static_cast<size_t>(t.width * t.height), 0);
    std::deque<Qvn::Vector2Int> queue{from};
    seen[from.x + from.y * t.width] = 1;
    while (!queue.empty()) {
        const auto c = queue.front();
        queue.pop_front();
        if (c == to) return true;
        // Uses the search's own direction table, so both agree on which moves exist, including a
        // diagonal between two wall corners.
        for (const auto& d : CMPathFindAStar::Dir) {
            const int32_t nx = c.x + d[0], ny = c.y + d[1];
            if (t.Wall(nx, ny) || seen[nx + ny * t.width]) continue;
            seen[nx + ny * t.width] = 1;
            queue.push_back({nx, ny});
        }
    }
    return false;
}

TEST(CMPathFindAStarTest, RandomGridsGiveValidPathsExactlyWhenReachable) {
    // A fixed seed makes the grids the same on every run, so a reported round number can be
    // reproduced.
    std::mt19937 rng(29);
    const int poolBefore = CMPathNode::Count();
    for (int round = 0; round < 200; ++round) {
        const int w = 4 + static_cast<int>(rng() % 20), h = 4 + static_cast<int>(rng() % 20);
        std::string text;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) text += (rng() % 100 < 30) ? '#' : '.';
            text += '\n';
        }
        TextGrid t(text);
        t.start = {static_cast<int32_t>(rng() % w), static_cast<int32_t>(rng() % h)};
        t.end = {static_cast<int32_t>(rng() % w), static_cast<int32_t>(rng() % h)};
        // A start on a wall is skipped here, since that case has its own test.
        if (t.Wall(t.start.x, t.start.y)) continue;
        const Found f = Search(t);
        // Checks both directions: a missing path where one exists fails, and so does a path to a
        // cell that cannot be reached. Start and end may coincide, which gives a path of one cell
        // and cost 0.
        ASSERT_EQ(f.found, !t.Wall(t.end.x, t.end.y) && Reachable(t, t.start, t.end)) << "round " << round;
        if (!f.found) continue;
        ASSERT_EQ(f.path.front(), t.start);
        ASSERT_EQ(f.path.back(), t.end);
        // Adds the cost up again from the steps alone, so a route that is valid but carries a
        // wrong total is caught.
        float cost = 0;
        for (size_t i = 1; i < f.path.size(); ++i) {
            const int dx = std::abs(f.path[i].x - f.path[i - 1].x),
                      dy = std::abs(f.path[i].y - f.path[i - 1].y);
            // Neighbouring entries differ by at most one cell per axis, and dx + dy > 0 rejects a
            // cell listed twice in a row.
            ASSERT_TRUE(dx <= 1 && dy <= 1 && dx + dy > 0) << Show(f.path);
            ASSERT_FALSE(t.Wall(f.path[i].x, f.path[i].y)) << Show(f.path);
            cost += (dx + dy == 2) ? 1.4f : 1.0f;
        }
        EXPECT_NEAR(f.cost, cost, 1e-3) << Show(f.path);
    }
    // Nodes go back to the pool: after the first searches no new ones are made.
    const int afterWarmUp = CMPathNode::Count();
    // The drawing has 12 cells, so the pool already holds enough nodes. A single node lost per
    // search would raise the count over 20 repeats.
    for (int i = 0; i < 20; ++i) {
        TextGrid t("S...\n.##.\n...G");
        EXPECT_TRUE(Search(t).found);
    }
    EXPECT_EQ(CMPathNode::Count(), afterWarmUp);
    EXPECT_GE(afterWarmUp, poolBefore);
}

// The search written plainly with the foundation heap of node objects: the route, the
// cost and the expanded count it gives are the ones the flat search must give, ties
// included.
struct OracleNode {
    // prev is an index into the node list, -1 for the start. open turns false when the node leaves
    // the heap, and after that its cost is final.
    int32_t x, y, prev;
    float g, h;
    bool open = true;
};
struct OracleRef {
    // Refers to a node by list and index, so a cost lowered later is seen by comparisons made
    // while the entry sits in the heap.
    const std::vector<OracleNode>* nodes;
    int32_t at;
    // The order is reversed: the smaller g + h ranks higher, so 4 compared with 6 gives 1. The
    // search relies on Pop handing out the highest rank, which is then the lowest estimate.
    int CompareTo(const OracleRef& o) const {
        const float f = (*nodes)[at].h + (*nodes)[at].g, of = (*o.nodes)[o.at].h + (*o.nodes)[o.at].g;
        return f > of ? -1 : (f < of ? 1 : 0);
    }
};
struct OracleResult {
    Path path;
    float cost = 0;
    int64_t expanded = 0;
};
OracleResult OracleSearch(const TextGrid& t) {
    OracleResult out;
    std::vector<OracleNode> nodes;
    // Maps a cell to its node, with -1 for a cell not reached yet. Sized by the layer rather than
    // the drawing, so padding cells have a slot too.
    std::vector<int32_t> byCell(static_cast<size_t>(t.grid->Width() * t.grid->Height()), -1);
    Qvn::PriorityQueue<OracleRef> open(1);
    const int32_t w = t.grid->Width();
    // The node must be in the list before its reference is pushed, because Push compares through
    // the list.
    auto add = [&](int32_t x, int32_t y, float g, int32_t prev) {
        nodes.push_back({x, y, prev, g, static_cast<float>(std::abs(x - t.end.x) + std::abs(y - t.end.y))});
        byCell[static_cast<size_t>(x + y * w)] = static_cast<int32_t>(nodes.size() - 1);
        open.Push({&nodes, static_cast<int32_t>(nodes.size() - 1)});
    };
    // One slot per cell is enough, since byCell lets a cell be added once.
    nodes.reserve(byCell.size());
    add(t.start.x, t.start.y, 0, -1);
    while (!open.Empty()) {
        const int32_t cur = open.Pop().at;
        nodes[cur].open = false;
        // The end is recognised when it is popped, not when it is first reached, so a cheaper way
        // to it can still be found until then. It is not counted as expanded.
        if (nodes[cur].x == t.end.x && nodes[cur].y == t.end.y) {
            out.cost = nodes[cur].g;
            for (int32_t n = cur; n >= 0; n = nodes[n].prev)
                out.path.insert(out.path.begin(), {nodes[n].x, nodes[n].y});
            return out;
        }
        ++out.expanded;
        for (int k = 0; k < CMPathFindAStar::DirNum; ++k) {
            const int32_t nx = nodes[cur].x + CMPathFindAStar::Dir[k][0],
                          ny = nodes[cur].y + CMPathFindAStar::Dir[k][1];
            // Outside cells read as walls, so this line is also the bounds check for the byCell
            // index below and has to come first.
            if (t.grid->GetGridType(nx, ny) == CMPathFindGrid::TWall) continue;
            const float g = nodes[cur].g + CMPathFindAStar::DirG[k];
            const int32_t known = byCell[static_cast<size_t>(nx + ny * w)];
            if (known >= 0) {
                // A cheaper way lowers the cost in place. The entry is not pushed again or moved
                // in the heap, and closed nodes are never reopened. Both affect which route wins,
                // so changing either would alter the expected results.
                if (nodes[known].open && g < nodes[known].g) {
                    nodes[known].prev = cur;
                    nodes[known].g = g;
                }
                continue;
            }
            add(nx, ny, g, cur);
        }
    }
    return out;
}

TEST(CMPathFindAStarTest, RoutesAndWorkMatchAPlainNodeHeapSearch) {
    std::mt19937 rng(41);
    for (int round = 0; round < 300; ++round) {
        const int w = 6 + static_cast<int>(rng() % 40), h = 6 + static_cast<int>(rng() % 40);
        // Between 10 and 39 percent walls, which ranges from nearly open maps with many ties to
        // maps that are often cut off.
        const unsigned wallPercent = 10 + rng() % 30;
        std::string text;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) text += (rng() % 100 < wallPercent) ? '#' : '.';
            text += '\n';
        }
        TextGrid t(text);
        t.start = {static_cast<int32_t>(rng() % w), static_cast<int32_t>(rng() % h)};
        t.end = {static_cast<int32_t>(rng() % w), static_cast<int32_t>(rng() % h)};
        if (t.Wall(t.start.x, t.start.y) || t.Wall(t.end.x, t.end.y)) continue;
        const OracleResult want = OracleSearch(t);
        const Found got = Search(t);
        ASSERT_EQ(got.path, want.path)
            << "round " << round << ": " << Show(got.path) << " vs " << Show(want.path);
        // Compared exactly, without a tolerance: the same steps added in the same order must give
        // the same float. Without a route both costs are 0.
        ASSERT_EQ(got.cost, want.cost) << "round " << round;
        if (got.found) {
            // Checked for found routes only, so this test sets no expected count for searches that
            // fail.
            ASSERT_EQ(CMPathFindAStar::LastExpandedNodes(), want.expanded) << "round " << round;
        }
    }
}

TEST(CMPathFinderTest, ListFromStartToEndOrUntouched) {
    TextGrid t("S..#\n.#..\n...G");
    CMPathFinder finder;
    ASSERT_TRUE(finder.Init(t.grid));
    // The (9, 9) entry marks the list. A successful search must replace it, not append to it,
    // while the two cases below expect it to stay.
    Path path = {{9, 9}};
    finder.FindPath(0, 0, 3, 2, path);
    EXPECT_EQ(Show(path), "(0,0)(0,1)(1,2)(2,2)(3,2)");

    Path same = {{9, 9}};
    // With start and end equal there is nothing to walk, and the list is left alone rather than
    // cleared, so callers must not read a kept list as a new route.
    finder.FindPath(1, 2, 1, 2, same);
    EXPECT_EQ(Show(same), "(9,9)");

    // Remembered so the setting can be put back for later tests. The checks in between are
    // EXPECTs, which do not leave the function early and skip the restore.
    const bool wasEnabled = Qvn::D::IsEnabled();
    Qvn::D::SetEnable(true);
    Engine::LogCapture log;
    Path none = {{9, 9}};
    finder.FindPath(0, 0, 3, 0, none);  // (3, 0) is a wall
    EXPECT_EQ(Show(none), "(9,9)");
    EXPECT_TRUE(
        log.Contains("[CMPathFinder] FindPath : no valid path. start(0, 0) end(3, 0) path is null? True"));
    EXPECT_TRUE(log.Contains("] [FindPath] "));
    Qvn::D::SetEnable(wasEnabled);

    Engine::LogCapture initLog;
    EXPECT_FALSE(CMPathFinder().Init(nullptr));
    EXPECT_TRUE(initLog.Contains("[CMPathFinder] Init failed. pPathFindGrid is null."));
}

TEST(CMPathFindGridTest, RebuildPaintsRulesObstaclesAndPostProcessesInOrder) {
    CMPathFindGrid grid;
    ASSERT_TRUE(grid.Init(5, 4));
    EXPECT_EQ(grid.Width(), 10);
    // Before the first rebuild every cell reads as a wall.
    EXPECT_EQ(grid.GetGridType(0, 0), CMPathFindGrid::TWall);
    EXPECT_FALSE(grid.IsWalkableInGridPos(0, 0));

    // Here true means the tile is blocked, the reverse of the hotspot grid's rule, where true
    // means it may be used.
    grid.AddCellValidation([](int32_t x, int32_t y) { return x == 0 && y == 3; });
    // Obstacles are painted one cell smaller on each side. One tile is 2 cells wide and 2 - 2
    // leaves none, whereas 3 x 2 tiles, 6 x 4 cells, leave 4 x 2.
    std::vector<std::shared_ptr<const CMRect>> obstacles = {
        std::make_shared<CMRect>(1, 0, 1, 1),  // one tile: nothing to paint, reported
        std::make_shared<CMRect>(2, 1, 3, 2),  // painted although it comes after the bad one
    };
    // Each call hands out a fresh walk from the first obstacle, so a rebuild can go through the
    // list again. The position sits behind a shared pointer so that copies of the returned
    // function advance together, and null ends the walk.
    grid.AddObstacleRectItor([&obstacles]() -> CMPathFindGrid::ObstacleNext {
        auto i = std::make_shared<size_t>(0);
        return [&obstacles, i]() { return *i < obstacles.size() ? obstacles[(*i)++] : nullptr; };
    });
    // A source may hand back an empty function, and the rebuild has to pass over it instead of
    // calling it.
    grid.AddObstacleRectItor([]() { return CMPathFindGrid::ObstacleNext(); });
    std::vector<int> seen;
    grid.AddPostProcess([&seen](CMDyeableGrid& g) {
        // Reads a cell of the second obstacle. Finding a wall there shows that post-processes run
        // after the obstacles are painted.
        seen.push_back(g.GetOneCell(5, 3));
        g.DrawOneCell(9, 7, CMPathFindGrid::TWall);
    });

    grid.NeedUpdate = true;
    Engine::LogCapture log;
    // False reports that something failed, not that the rebuild stopped: the later obstacle and
    // the post-process still take effect, and NeedUpdate is cleared, so the failed rebuild is not
    // repeated by itself.
    EXPECT_FALSE(grid.Update());  // the one-tile obstacle failed
    EXPECT_TRUE(log.Contains("[CMPathFindGrid] Update failed. m_Grid.DrawOneCell error.(2)"));
    EXPECT_FALSE(grid.NeedUpdate);

    // Rule: tile (0, 3) is four wall cells.
    for (int x = 0; x < 2; ++x)
        for (int y = 6; y < 8; ++y) EXPECT_EQ(grid.GetGridType(x, y), CMPathFindGrid::TWall);
    // Obstacle (2, 1, 3, 2) walls cells (5, 3) to (8, 4), leaving a one-cell lane.
    for (int x = 4; x <= 9; ++x) {
        for (int y = 2; y <= 5; ++y) {
            // Tiles (2, 1) to (4, 2) are cells x 4..9 and y 2..5. Taking one cell off each side
            // leaves x 5..8 and y 3..4.
            const bool wall = x >= 5 && x <= 8 && y >= 3 && y <= 4;
            EXPECT_EQ(grid.GetGridType(x, y), wall ? CMPathFindGrid::TWall : CMPathFindGrid::TRoad)
                << x << "," << y;
        }
    }
    EXPECT_EQ(seen, std::vector<int>{CMPathFindGrid::TWall});
    EXPECT_EQ(grid.GetGridType(9, 7), CMPathFindGrid::TWall);
    EXPECT_EQ(grid.GetGridType(10, 0), CMPathFindGrid::TWall);  // outside
    // A tile is judged by its lowest cell: (2, 1) maps to cell (4, 2), on the free lane, and (3,
    // 2) maps to (6, 4), inside the wall.
    EXPECT_TRUE(grid.IsWalkableInGridPos(2, 1));                // lowest corner cell stays road
    EXPECT_FALSE(grid.IsWalkableInGridPos(3, 2));

    // Current: a second Update does nothing.
    EXPECT_FALSE(grid.Update());
    // The post-process did not run a second time, which shows that the false above meant no work
    // rather than another failed rebuild.
    EXPECT_EQ(seen.size(), 1u);
}

}  // namespace
}  // namespace Logic
