#pragma once
// The explored-ground mask of the city scene: a 32 x 32 RGBA mask over numbered areas,
// hidden until explored, an opened area revealed by a timed animation. This is the mask's
// logic; the component CityGroundCtrl (CityGroundCtrl.hpp: texture upload, per-renderer shader
// values, global shader keywords) reads Pixels(), Shader() and Keywords() after each change (UploadCount()
// counts the changes that would upload the mask).

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Math.hpp"
#include "infrastructure/CityMap/GridLayer/CMRect.hpp"

namespace Logic {

struct MaskPixel {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const MaskPixel&, const MaskPixel&) = default;
};

class CityGroundMask {
public:
    static constexpr int MaskSize = 32;
    static constexpr int MaxAreaIndex = 8;
    static constexpr MaskPixel Hidden{255, 255, 0, 0};
    static constexpr MaskPixel Opening{255, 0, 0, 0};
    static constexpr MaskPixel Open{0, 0, 0, 0};

    // Values the ground shader reads ("_UVPos", "_UpdataTime").
    struct ShaderValues {
        Engine::Vector4 UVPos;
        float UpdataTime = 0;
    };
    // Global keywords "ExploredMask_ON" and "ExploredMask_OFF".
    struct MaskKeywords {
        bool ExploredMaskOn = false;
        bool ExploredMaskOff = false;
    };

    // Scene values: one rectangle (mask pixels) and one reveal centre per area.
    std::vector<CMRect> CityAreas;
    std::vector<Engine::Vector2> UVCenters;
    float MaxTickTime = 10;

    // areaIdx: the highest area already explored. Outside 0..8 every pixel is hidden and
    // the component stays uninitialised (a later Init runs again).
    void Init(int areaIdx);
    // Clamped to the areas there are (at most 0..8); nothing before Init.
    void OpenArea(int areaIdx);
    void ResetArea();
    void Finish();
    // The per-frame step; debugMode is the client's debug flag.
    void Tick(float deltaTime, bool debugMode);

    bool IsInitialized() const { return m_Initialized; }
    int RunningArea() const { return m_AreaIdx; }
    float RunTime() const { return m_RunTime; }
    // Null before the first Init.
    const std::vector<int>* OpeningAreas() const { return m_OpeningArea.get(); }
    const std::array<MaskPixel, MaskSize * MaskSize>& Pixels() const { return m_Pixels; }
    MaskPixel PixelAt(int x, int y) const { return m_Pixels[static_cast<size_t>(x + MaskSize * y)]; }
    const ShaderValues& Shader() const { return m_Shader; }
    const MaskKeywords& Keywords() const { return m_Keywords; }
    int UploadCount() const { return m_UploadCount; }

private:
    void Paint(int area, MaskPixel colour);
    void PaintAll(MaskPixel colour);
    void Upload() { ++m_UploadCount; }
    int LastArea() const;

    std::unique_ptr<std::vector<int>> m_OpeningArea;
    int m_AreaIdx = -1;
    float m_RunTime = 0;
    bool m_Initialized = false;
    bool m_Created = false;
    std::array<MaskPixel, MaskSize * MaskSize> m_Pixels{};
    ShaderValues m_Shader;
    MaskKeywords m_Keywords;
    int m_UploadCount = 0;
};

// The per-layer values of the stacked cloud mesh (its drawing is the rendering layer's).
struct VolumeCloudLayers {
    std::vector<float> Heights;              // "_Height2"
    std::vector<float> AlphaClipThresholds;  // "_AlphaClipThreshold"
    std::vector<float> MeshIDs;              // "_MeshID"
    // Every layer's transform: the object's position, 135 degrees about y, its scale.
    Engine::Vector3 Position;
    Engine::Quaternion Rotation;
    Engine::Vector3 Scale;

    // A layer count below 1 gives no layers.
    static VolumeCloudLayers Build(int drawLayer, float alphaEnhance, float cloudStartHgiht, float cloudHgiht,
                                   Engine::Vector3 position, Engine::Vector3 localScale);
};

}  // namespace Logic
