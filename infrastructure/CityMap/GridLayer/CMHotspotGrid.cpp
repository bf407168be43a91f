/*
 * Finds where a building of a given size fits best near a hotspot tile. GetRecommendPlace repaints
 * one grid in passes whose order matters: reset, mark refused tiles dead, weight the rest by
 * squared distance, build prefix sums, then score each footprint. Init must come first and the
 * rules after it, because Init empties the rule list. The grid and both tables belong to the
 * object and are overwritten by the next request, so two requests must not overlap.
 */
#include "infrastructure/CityMap/GridLayer/CMHotspotGrid.hpp"

#include <string>

#include "common/Runtime/Collection/ListPool.hpp"
#include "common/Runtime/Debug/D.hpp"
#include "engine/Log.hpp"

namespace Logic {

namespace {

struct WeightBand {
    int32_t upTo;  // the band holds r < upTo
    float intercept;
    float slope;
};

// This file is built with -ffp-contract=off: the product and the sum round separately.
constexpr WeightBand kBands[] = {
    {11, 3986.0f, -37.9f},  {26, 3941.0f, -33.6f}, {51, 3785.0f, -27.6f},
    {201, 2830.0f, -12.4f}, {451, 819.0f, -1.88f}, {5001, 34.1f, -0.0067f},
};

}  // namespace

// Picks the first band whose limit exceeds r, evaluates its line and truncates toward zero: r 26
// falls in the third band, 3785 - 27.6 * 26 = 3067.4, so 3067. The fifth band dips below zero near
// its end but skips -1 (r 436 gives 0, r 437 gives -2). New coefficients must keep that gap, since
// a weight of -1 would read as TDeadPlace.
int32_t CMHotspotGrid::WeightValue(int32_t r) {
    if (r < 1) return 0;
    for (const WeightBand& band : kBands) {
        if (r < band.upTo) {
            const float product = band.slope * static_cast<float>(r);
            const float weight = band.intercept + product;
            return static_cast<int32_t>(weight);  // |weight| < 4000: always in range
        }
    }
    return 0;
}

bool CMHotspotGrid::Init(int32_t width, int32_t height) {
    if (width < 1 || height < 1) {
        Engine::Log::Error("CMHotspotGrid init failed. args error.");
        return false;
    }
    m_Grid = std::make_unique<CMDyeableGrid>(width, height);
    // Kept so that each request can reset the whole grid with one DrawRect.
    m_Rect.Set(0, 0, width, height);
    cellValidationList.clear();
    // Fails for a size the grid refused as too large, because it then has no cells.
    return m_Grid->DrawRect(&m_Rect, TNormal);
}

void CMHotspotGrid::AddCellValidation(CellValidation rule) {
    // An empty std::function would throw when the marking pass calls it.
    if (rule) cellValidationList.push_back(std::move(rule));
}

// Entry (x + 1, y + 1) holds the sum over tiles 0..x by 0..y. The extra zero row and column spare
// the border tests, and diag is subtracted because left and down both contain it.
void CMHotspotGrid::BuildPrefixSums() {
    const int32_t w = m_Grid->Width();
    const int32_t h = m_Grid->Height();
    const size_t stride = static_cast<size_t>(h) + 1;
    m_SumTable.assign((static_cast<size_t>(w) + 1) * stride, 0);
    m_DeadTable.assign(m_SumTable.size(), 0);
    for (int32_t x = 0; x < w; ++x) {
        for (int32_t y = 0; y < h; ++y) {
            const int32_t v = m_Grid->GetOneCell(x, y);
            const size_t at = (static_cast<size_t>(x) + 1) * stride + static_cast<size_t>(y) + 1;
            const size_t left = at - stride, down = at - 1, diag = at - stride - 1;
            m_SumTable[at] =
                static_cast<uint32_t>(v) + m_SumTable[left] + m_SumTable[down] - m_SumTable[diag];
            m_DeadTable[at] =
                (v == TDeadPlace ? 1u : 0u) + m_DeadTable[left] + m_DeadTable[down] - m_DeadTable[diag];
        }
    }
}

uint32_t CMHotspotGrid::AreaSum(const std::vector<uint32_t>& table, const CMRect& f) const {
    // Modular arithmetic: the four-corner difference equals the wrapped 32-bit sum.
    const size_t stride = static_cast<size_t>(m_Grid->Height()) + 1;
    const size_t x0 = static_cast<size_t>(f.X), y0 = static_cast<size_t>(f.Y);
    const size_t x1 = x0 + static_cast<size_t>(f.Width), y1 = y0 + static_cast<size_t>(f.Height);
    // With Height 4 the stride is 5, so a 2 x 2 footprint at (1, 1) reads entries 18 - 8 - 16 + 6.
    return table[x1 * stride + y1] - table[x0 * stride + y1] - table[x1 * stride + y0] +
           table[x0 * stride + y0];
}

CMPlaceholderPtr CMHotspotGrid::GetRecommendPlace(const CMRect* hotspot, const CMRect* buildingRect,
                                                  const CMRect* viewRect) {
    if (!hotspot || !buildingRect || !viewRect) {
        Engine::Log::Error("[GetDefPlace] failed. args error.");
        return nullptr;
    }
    if (!m_Grid || !m_Grid->DrawRect(&m_Rect, TNormal)) {
        Engine::Log::Error("[GetDefPlace] failed. ClearGrid() failed.");
        return nullptr;
    }
    const int32_t width = m_Grid->Width();
    const int32_t height = m_Grid->Height();

    // Marking pass: the first rule that refuses a tile makes it dead.
    for (int32_t x = 0; x < width; ++x) {
        for (int32_t y = 0; y < height; ++y) {
            // Without rules every tile stays TNormal and may be built on.
            for (const CellValidation& rule : cellValidationList) {
                if (rule(x, y)) continue;
                if (!m_Grid->DrawOneCell(x, y, TDeadPlace)) {
                    Qvn::D::Error("[ProcessGrid] m_Grid.DrawOneCell failed. x:" + std::to_string(x) +
                                  " ,y:" + std::to_string(y));
                    return nullptr;
                }
                break;
            }
        }
    }

    auto notPlaceable = std::make_shared<CMPlaceholder>(
        false, std::make_shared<CMRect>(hotspot->X, hotspot->Y, buildingRect->Width, buildingRect->Height));

    // Weight pass.
    for (int32_t x = 0; x < width; ++x) {
        for (int32_t y = 0; y < height; ++y) {
            // A refused tile stays dead even when it is the hotspot itself.
            if (m_Grid->GetOneCell(x, y) == TDeadPlace) continue;
            // No other weight exceeds 3948 (r 1), so the hotspot tile outweighs 25 such tiles
            // together (98700).
            const int32_t weight = (x == hotspot->X && y == hotspot->Y)
                                       ? HotspotWeight
                                       : WeightValue(CMRect::DistanceSquare(hotspot->X, hotspot->Y, x, y));
            if (!m_Grid->DrawOneCell(x, y, weight)) {
                Qvn::D::Error("[TryToFindRecommendedPlace] m_Grid.DrawOneCell failed. x:" +
                              std::to_string(x) + " ,y:" + std::to_string(y));
                return notPlaceable;
            }
        }
    }

    // Candidate pass. A footprint must lie wholly in the grid, hold no dead tile and lie
    // in the view.
    const int32_t fw = buildingRect->Width;
    const int32_t fh = buildingRect->Height;
    // With the footprint no larger than the grid, x + fw and y + fh below cannot overflow.
    if (fw < 1 || fh < 1 || fw > width || fh > height) return notPlaceable;
    BuildPrefixSums();
    auto candidates = Qvn::Utility::ListPool<CMRect>::Get();
    for (int32_t x = 0; x + fw <= width; ++x) {
        for (int32_t y = 0; y + fh <= height; ++y) {
            if (m_Grid->GetOneCell(x, y) == TDeadPlace) continue;
            CMRect footprint(x, y, fw, fh);
            // Dead tiles enter the weight sums as -1, so a footprint holding one is ruled out here
            // before its score is read.
            if (AreaSum(m_DeadTable, footprint) != 0 || !viewRect->IsContained(&footprint)) continue;
            footprint.Value = static_cast<int32_t>(AreaSum(m_SumTable, footprint));
            candidates->push_back(std::move(footprint));
        }
    }

    CMPlaceholderPtr answer = notPlaceable;
    if (!candidates->empty()) {
        // The highest score; among equal scores the first anchor in column-by-column order.
        CMRect* best = &candidates->front();
        for (CMRect& c : *candidates) {
            // The strict comparison is what keeps the earlier candidate on a tie.
            if (c.Value > best->Value) best = &c;
        }
        // Moved, not copied: the answer is the candidate itself, its score included.
        answer = std::make_shared<CMPlaceholder>(true, std::make_shared<CMRect>(std::move(*best)));
    }
    // The answer owns its rectangle by now, so the list can go back to the pool.
    Qvn::Utility::ListPool<CMRect>::Release(std::move(candidates));
    return answer;
}

}  // namespace Logic
