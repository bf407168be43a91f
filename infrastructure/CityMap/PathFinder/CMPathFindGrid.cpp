/*
 * Builds a walk grid with two cells per tile on each axis, so that walls can be placed to half a
 * tile. Init sizes the grid, then rules, obstacle sources and post-processing steps are
 * registered, and Update rebuilds everything when NeedUpdate is set. A rebuild paints road
 * everywhere, then blocked tiles, then obstacles, and hands the result to the post-processing
 * steps; later stages paint over earlier ones.
 */
#include "infrastructure/CityMap/PathFinder/CMPathFindGrid.hpp"

#include <limits>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Log.hpp"

namespace Logic {

bool CMPathFindGrid::Init(int32_t width, int32_t height) {
    if (width < 1 || height < 1) {
        Engine::Log::Error("CMPathFindGrid init failed. width or height le 0.");
        return false;
    }
    // Each tile takes four cells: 100 x 50 tiles count as 20000 against the limit.
    if (int64_t{width} * 2 * (int64_t{height} * 2) > kMaxGridCells) {
        Engine::Log::Error("CMPathFindGrid init failed. grid too large.");
        return false;
    }
    m_Grid = std::make_unique<CMDyeableGrid>(width * 2, height * 2);
    m_Rect.Set(0, 0, width * 2, height * 2);
    m_ScaleRect.Set(0, 0, 2, 2);
    // A successful pass through the checks drops all registered callbacks, so they must be added
    // after Init. A rejected size returns earlier and leaves the previous grid and lists as they
    // were.
    m_Built = false;
    NeedUpdate = false;
    cellValidationList.clear();
    obstacleRectItorList.clear();
    postProcessList.clear();
    return m_Grid->HasCells();
}

void CMPathFindGrid::AddCellValidation(CellValidation rule) {
    if (rule) cellValidationList.push_back(std::move(rule));
}
void CMPathFindGrid::AddObstacleRectItor(ObstacleSource source) {
    if (source) obstacleRectItorList.push_back(std::move(source));
}
void CMPathFindGrid::AddPostProcess(PostProcess action) {
    if (action) postProcessList.push_back(std::move(action));
}

bool CMPathFindGrid::Update() {
    if (!NeedUpdate || !m_Grid) return false;
    // Cleared before the work, so a rebuild that fails is not tried again until the flag is set
    // anew.
    NeedUpdate = false;
    m_Grid->DrawRect(&m_Rect, TRoad);
    m_Built = true;
    m_ScaleRect.Width = 2;
    m_ScaleRect.Height = 2;

    const int32_t tilesX = m_Grid->Width() / 2;
    const int32_t tilesY = m_Grid->Height() / 2;
    for (int32_t x = 0; x < tilesX; ++x) {
        for (int32_t y = 0; y < tilesY; ++y) {
            for (const CellValidation& rule : cellValidationList) {
                // A rule returning true blocks the tile: tile (3, 5) becomes wall in cells 6 to 7
                // by 10 to 11.
                if (!rule(x, y)) continue;
                m_ScaleRect.X = 2 * x;
                m_ScaleRect.Y = 2 * y;
                if (!m_Grid->DrawRect(&m_ScaleRect, TWall)) {
                    Engine::Log::Error("[CMPathFindGrid] Update failed. m_Grid.DrawOneCell error.(1)");
                    return false;
                }
            }
        }
    }

    bool result = true;
    for (const ObstacleSource& source : obstacleRectItorList) {
        ObstacleNext next = source();
        if (!next) continue;
        while (std::shared_ptr<const CMRect> r = next()) {
            // The footprint shrunk by half a tile on every side. A rectangle that cannot
            // be painted (one tile wide, or reaching outside) is reported and skipped;
            // the source's later obstacles are still painted.
            const int64_t x = int64_t{r->X} * 2 + 1, y = int64_t{r->Y} * 2 + 1;
            // X = 3 and Width = 2 cover cells 6 to 9 but wall only 7 and 8. A touching neighbour
            // at X = 5 walls 11 and 12, which leaves 9 and 10 walkable between them.
            const int64_t w = int64_t{r->Width} * 2 - 2, h = int64_t{r->Height} * 2 - 2;
            constexpr int64_t lo = std::numeric_limits<int32_t>::min(),
                              hi = std::numeric_limits<int32_t>::max();
            // Tested before the casts, which could wrap onto the grid: X = -2147483648 gives x =
            // -4294967295, and that would become 1.
            const bool representable =
                x >= lo && x <= hi && y >= lo && y <= hi && w >= lo && w <= hi && h >= lo && h <= hi;
            const CMRect wall = representable ? CMRect(static_cast<int32_t>(x), static_cast<int32_t>(y),
                                                       static_cast<int32_t>(w), static_cast<int32_t>(h))
                                              : CMRect();
            if (!m_Grid->DrawRect(&wall, TWall)) {
                Qvn::D::Error("[CMPathFindGrid] Update failed. m_Grid.DrawOneCell error.(2)");
                result = false;
            }
        }
    }

    // These steps also run when an obstacle could not be painted, but not when a blocked tile
    // failed above.
    for (const PostProcess& action : postProcessList) action(*m_Grid);
    return result;
}

int32_t CMPathFindGrid::GetGridTypeInGridPos(int32_t GridX, int32_t GridY) {
    Update();
    // Reads the tile's lowest cell only. An obstacle at (3, 5) sized 2 x 2 leaves cell (6, 10) of
    // its first tile unpainted, while tile (4, 6) reads cell (8, 12), a wall.
    return GetGridType(int64_t{GridX} * 2, int64_t{GridY} * 2);
}

}  // namespace Logic
