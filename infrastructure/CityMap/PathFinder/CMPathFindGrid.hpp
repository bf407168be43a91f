#pragma once
// The walk layer: two walk cells per tile in each direction, so that a blocking building
// can leave a half-tile lane free along its footprint. Rebuilt from its rules, obstacle
// sources and post-processes on the first query after it was marked (NeedUpdate).

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "infrastructure/CityMap/GridLayer/CMDyeableGrid.hpp"

namespace Logic {

class CMPathFindGrid {
public:
    static constexpr int32_t TRoad = 0;
    static constexpr int32_t TWall = 1;

    // (tileX, tileY) -> true when the tile is a wall.
    using CellValidation = std::function<bool(int32_t tileX, int32_t tileY)>;
    // One obstacle rectangle in tiles per call, null when there are no more.
    using ObstacleNext = std::function<std::shared_ptr<const CMRect>()>;
    // Starts a pass over its obstacles; an empty function skips the source.
    using ObstacleSource = std::function<ObstacleNext()>;
    // Paints the rebuilt walk grid further.
    using PostProcess = std::function<void(CMDyeableGrid&)>;

    // The layer must be rebuilt before its next query.
    bool NeedUpdate = false;

    virtual ~CMPathFindGrid() = default;

    // Sizes in tiles. Below 1, or a walk grid above kMaxGridCells cells, logs an error and
    // fails. The grid is not built yet: until the first rebuild every cell reads TWall.
    bool Init(int32_t width, int32_t height);

    void AddCellValidation(CellValidation rule);
    void AddObstacleRectItor(ObstacleSource source);
    void AddPostProcess(PostProcess action);

    // Rebuilds when NeedUpdate is set; false when nothing was to be done or a paint
    // failed.
    virtual bool Update();

    // Walk-grid sizes (twice the tiles).
    int32_t Width() const { return m_Grid ? m_Grid->Width() : 0; }
    int32_t Height() const { return m_Grid ? m_Grid->Height() : 0; }

    // The walk cell's value; a cell outside, or any cell before the first rebuild, reads
    // TWall.
    int32_t GetGridType(int64_t x, int64_t y) const {
        if (!m_Built || !m_Grid->IsInside(x, y)) return TWall;
        return m_Grid->GetOneCell(x, y);
    }
    // For a tile: rebuilds if needed, then reads the tile's lowest walk cell.
    int32_t GetGridTypeInGridPos(int32_t GridX, int32_t GridY);
    bool IsWalkableInGridPos(int32_t GridX, int32_t GridY) {
        return GetGridTypeInGridPos(GridX, GridY) != TWall;
    }

    const CMDyeableGrid* Grid() const { return m_Grid.get(); }
    // False until the first rebuild (every cell reads TWall until then).
    bool IsBuilt() const { return m_Built && m_Grid; }

private:
    std::unique_ptr<CMDyeableGrid> m_Grid;
    CMRect m_Rect;
    CMRect m_ScaleRect;
    bool m_Built = false;
    std::vector<CellValidation> cellValidationList;
    std::vector<ObstacleSource> obstacleRectItorList;
    std::vector<PostProcess> postProcessList;
};

}  // namespace Logic
