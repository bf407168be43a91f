#pragma once
// The city scene's two rendering components over the engine stand-in.
//
// CityGroundCtrl sits on the ground's scene object: it keeps the explored-ground mask
// (CityGroundMask) and, whenever the mask changes, writes it into a 32 x 32 RGBA texture,
// sets it as "_ExploredMask" in the ground renderer's value block with "_UVPos" and
// "_UpdataTime", and switches the global keywords "ExploredMask_ON" / "ExploredMask_OFF".
// In a debug client (AppInfos::IsDebug) areas opened together all finish on the next frame.
//
// VolumeClouds sits on a cloud mesh: it takes the renderer's material, turns the renderer off
// and draws the mesh itself each frame, drawLayer instances in one instanced draw, with the
// per-layer heights, alpha thresholds and ids ("_Height2", "_AlphaClipThreshold", "_MeshID").
//
// Main thread, as components are.

#include <memory>
#include <vector>

#include "engine/Bundle/AssetObjects.hpp"
#include "engine/Component.hpp"
#include "engine/UI/Material.hpp"
#include "engine/UI/Renderer.hpp"
#include "infrastructure/CityMap/Ground/CityGroundMask.hpp"

namespace Logic {

class CityGroundCtrl : public Engine::Component {
public:
    // Scene values: one rectangle per area, one reveal centre per area, the reveal time.
    std::vector<CMRect>& CityAreas() { return m_Mask.CityAreas; }
    std::vector<Engine::Vector2>& UVCenters() { return m_Mask.UVCenters; }
    float& MaxTickTime() { return m_Mask.MaxTickTime; }

    void Init(int areaIdx);
    void OpenArea(int areaIdx);
    void ResetArea();
    void Finish();

    const CityGroundMask& Mask() const { return m_Mask; }
    // The mask texture (null before the first Init).
    const std::shared_ptr<Engine::Texture2D>& MaskTexture() const { return m_Texture; }

protected:
    void Update() override;
    std::shared_ptr<Engine::Component> Clone() const override;

private:
    // Pushes what the mask changed to the texture, the value block and the keywords.
    void Sync();

    CityGroundMask m_Mask;
    std::shared_ptr<Engine::Texture2D> m_Texture;
    Engine::MaterialPropertyBlock m_Block;
    int m_UploadedCount = 0;
    bool m_BlockRead = false;
};

class VolumeClouds : public Engine::Component {
public:
    int drawLayer = 4;
    float alphaEnhance = 0.19f;
    float cloudStartHgiht = 0;
    float cloudHgiht = 0.43f;
    std::shared_ptr<Engine::Material> meshMat;

    // The per-layer values and transforms, and the value block; sets the ready flag.
    void BuildVolumetrixCloud();
    bool Ready() const { return m_Ready; }
    const std::vector<Engine::Matrix4x4>& LayerMatrices() const { return m_Matrices; }
    const Engine::MaterialPropertyBlock& Block() const { return m_Block; }

protected:
    void Start() override;
    void Update() override;

private:
    std::shared_ptr<Engine::Mesh> m_Mesh;
    Engine::MeshRenderer* m_Renderer = nullptr;
    Engine::MaterialPropertyBlock m_Block;
    std::vector<Engine::Matrix4x4> m_Matrices;
    bool m_Ready = false;
};

}  // namespace Logic
