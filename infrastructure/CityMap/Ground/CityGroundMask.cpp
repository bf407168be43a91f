/*
 * Keeps a small pixel mask that marks areas as hidden, opening or open, and computes the values of
 * the stacked cloud layers. Init paints the starting state and creates the queue that OpenArea
 * fills; Tick then advances the running area's clock and calls Finish to paint it open. Before the
 * first Init, opening, finishing, resetting and ticking do nothing. Each repaint is followed by a
 * rise of the upload counter, which tells the reader to fetch the pixels.
 */
#include "infrastructure/CityMap/Ground/CityGroundMask.hpp"

#include <algorithm>

namespace Logic {

int CityGroundMask::LastArea() const {
    // 5 areas give 4, 12 give 8, and none gives -1, which OpenArea rejects before clamping because
    // a clamp needs low <= high.
    return std::min<int>(MaxAreaIndex, static_cast<int>(CityAreas.size()) - 1);
}

void CityGroundMask::Paint(int area, MaskPixel colour) {
    if (area < 0 || area >= static_cast<int>(CityAreas.size())) return;
    const CMRect& r = CityAreas[static_cast<size_t>(area)];
    // Either sign of size spans the same pixels; the span is kept inside the mask.
    const int64_t x0 = std::max<int64_t>(0, std::min<int64_t>(r.X, int64_t{r.X} + r.Width));
    const int64_t x1 = std::min<int64_t>(MaskSize, std::max<int64_t>(r.X, int64_t{r.X} + r.Width));
    const int64_t y0 = std::max<int64_t>(0, std::min<int64_t>(r.Y, int64_t{r.Y} + r.Height));
    const int64_t y1 = std::min<int64_t>(MaskSize, std::max<int64_t>(r.Y, int64_t{r.Y} + r.Height));
    // X = 5 with Width = -3 paints columns 2 to 4. X = 40 with Width = 3 gives x0 = 40 and x1 =
    // 32, so nothing is painted.
    for (int64_t y = y0; y < y1; ++y)
        for (int64_t x = x0; x < x1; ++x) m_Pixels[static_cast<size_t>(x + MaskSize * y)] = colour;
}

void CityGroundMask::PaintAll(MaskPixel colour) { m_Pixels.fill(colour); }

void CityGroundMask::Init(int areaIdx) {
    if (m_Initialized) return;
    if (areaIdx + 1 == static_cast<int>(CityAreas.size())) {
        m_Keywords.ExploredMaskOff = true;
        m_Keywords.ExploredMaskOn = false;
    } else {
        m_Keywords.ExploredMaskOn = true;
    }
    m_OpeningArea = std::make_unique<std::vector<int>>();
    PaintAll(Open);
    // Set before the range check, so areas can be opened even after an Init whose index was out of
    // range.
    m_Created = true;
    if (areaIdx < 0 || areaIdx > MaxAreaIndex) {
        PaintAll(Hidden);
        Upload();
        return;
    }
    const int areas = static_cast<int>(CityAreas.size());
    for (int a = 0; a <= areaIdx && a < areas; ++a) Paint(a, Open);
    // Hidden areas are painted last, so a pixel shared with an explored area ends hidden. Pixels
    // in no rectangle keep the Open fill.
    for (int a = areaIdx + 1; a < areas; ++a) Paint(a, Hidden);
    Upload();
    m_Initialized = true;
}

void CityGroundMask::OpenArea(int areaIdx) {
    if (!m_Created || LastArea() < 0) return;
    areaIdx = std::clamp(areaIdx, 0, LastArea());
    if (std::find(m_OpeningArea->begin(), m_OpeningArea->end(), areaIdx) == m_OpeningArea->end()) {
        m_OpeningArea->push_back(areaIdx);
    }
    Paint(areaIdx, Opening);
    const Engine::Vector2 centre = areaIdx < static_cast<int>(UVCenters.size())
                                       ? UVCenters[static_cast<size_t>(areaIdx)]
                                       : Engine::Vector2{};
    m_Shader.UVPos = {centre.x, centre.y, 0, 0};
    Upload();
    // A reveal already running stays the running one, but its clock restarts.
    if (m_AreaIdx < 0) m_AreaIdx = areaIdx;
    m_RunTime = 0;
}

void CityGroundMask::Finish() {
    if (!m_Created || m_AreaIdx < 0) return;
    Paint(m_AreaIdx, Open);
    m_Shader.UpdataTime = 0;
    Upload();
}

void CityGroundMask::ResetArea() {
    if (!m_Created) return;
    PaintAll(Hidden);
    Upload();
}

void CityGroundMask::Tick(float deltaTime, bool debugMode) {
    if (!m_OpeningArea || m_OpeningArea->empty()) return;
    if (debugMode && m_OpeningArea->size() >= 2) {
        if (m_AreaIdx >= 0) {
            m_Shader.UpdataTime = 0;
            Finish();
            m_AreaIdx = -1;
        }
        for (int area : *m_OpeningArea) {
            m_AreaIdx = area;
            m_Shader.UpdataTime = 0;
            Finish();
        }
        m_OpeningArea->clear();
        return;
    }
    // A timed reveal leaves its entry queued. Outside debug mode, opening 3 and then 4 from idle
    // runs 3 for its full time; the next frame removes 3, and the one after opens 4 without
    // animation.
    if (m_AreaIdx < 0) {
        m_AreaIdx = m_OpeningArea->front();
        m_OpeningArea->erase(m_OpeningArea->begin());
        Finish();
        m_AreaIdx = -1;
        return;
    }
    m_RunTime += deltaTime;
    // Written before the check, so that Finish can put it back to 0 on the last frame.
    m_Shader.UpdataTime = m_RunTime;
    if (m_RunTime >= MaxTickTime) {
        Finish();
        m_AreaIdx = -1;
        m_RunTime = 0;
    }
}

VolumeCloudLayers VolumeCloudLayers::Build(int drawLayer, float alphaEnhance, float cloudStartHgiht,
                                           float cloudHgiht, Engine::Vector3 position,
                                           Engine::Vector3 localScale) {
    VolumeCloudLayers layers;
    layers.Position = position;
    layers.Rotation = Engine::Quaternion::AngleAxis(135.0f, {0, 1, 0});
    layers.Scale = localScale;
    if (drawLayer < 1) return layers;
    const float offset = cloudHgiht / static_cast<float>(drawLayer);
    for (int i = 0; i < drawLayer; ++i) {
        const float fi = static_cast<float>(i);
        layers.AlphaClipThresholds.push_back(alphaEnhance * fi);
        // With 4 layers, start 0 and height 0.43 the step is 0.1075, giving 0, 0.1075, 0.215 and
        // 0.3225. Layer 0 stays at 0 whatever the start is.
        layers.Heights.push_back(i == 0 ? 0.0f : cloudStartHgiht + offset * fi);
        layers.MeshIDs.push_back(fi);
    }
    return layers;
}

}  // namespace Logic
