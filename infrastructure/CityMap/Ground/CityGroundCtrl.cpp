/*
 * Connects the ground mask and the cloud layers to the engine's renderers. The ground component
 * passes each call to its mask object and then runs Sync, which compares upload counters to decide
 * whether the texture must be rewritten and refreshes the shader values either way. Nothing
 * reaches the renderer until Init has made the texture. The cloud component takes its mesh and
 * material in Start, then rebuilds its instance data before each draw.
 */
#include "infrastructure/CityMap/Ground/CityGroundCtrl.hpp"

#include "engine/SceneObject.hpp"
#include "engine/Time.hpp"
#include "infrastructure/App/AppInfos.hpp"

namespace Logic {
namespace {

constexpr const char* kMaskName = "_ExploredMask";
constexpr const char* kUVPos = "_UVPos";
constexpr const char* kUpdataTime = "_UpdataTime";
constexpr const char* kMaskOn = "ExploredMask_ON";
constexpr const char* kMaskOff = "ExploredMask_OFF";

}  // namespace

std::shared_ptr<Engine::Component> CityGroundCtrl::Clone() const {
    // A copy takes the scene values and starts uninitialised, as a fresh component does.
    auto copy = std::make_shared<CityGroundCtrl>();
    copy->m_Mask.CityAreas = m_Mask.CityAreas;
    copy->m_Mask.UVCenters = m_Mask.UVCenters;
    copy->m_Mask.MaxTickTime = m_Mask.MaxTickTime;
    return copy;
}

void CityGroundCtrl::Init(int areaIdx) {
    // Read before the mask's own Init, which may set the flag. An out-of-range index leaves it
    // false, so the steps below run again on a later call.
    const bool wasInitialized = m_Mask.IsInitialized();
    m_Mask.Init(areaIdx);
    if (wasInitialized) return;
    const auto& keywords = m_Mask.Keywords();
    if (keywords.ExploredMaskOff) {
        Engine::Shader::EnableKeyword(kMaskOff);
        Engine::Shader::DisableKeyword(kMaskOn);
    } else if (keywords.ExploredMaskOn) {
        Engine::Shader::EnableKeyword(kMaskOn);
    }
    // The value block starts from the renderer's current one; the texture is made here.
    auto* renderer = GetComponent<Engine::MeshRenderer>();
    // Taken once only: a repeated Init would otherwise load the renderer's block over the values
    // already gathered in m_Block.
    if (renderer && !m_BlockRead) renderer->GetPropertyBlock(m_Block);
    m_BlockRead = true;
    if (!m_Texture)
        m_Texture = std::make_shared<Engine::Texture2D>("ExploredMask", CityGroundMask::MaskSize,
                                                        CityGroundMask::MaskSize);
    Sync();
}

void CityGroundCtrl::OpenArea(int areaIdx) {
    m_Mask.OpenArea(areaIdx);
    Sync();
}

void CityGroundCtrl::ResetArea() {
    m_Mask.ResetArea();
    Sync();
}

void CityGroundCtrl::Finish() {
    m_Mask.Finish();
    Sync();
}

void CityGroundCtrl::Update() {
    m_Mask.Tick(static_cast<float>(Engine::Time::DeltaTime()), Qvn::AppInfos::IsDebug);
    Sync();
}

void CityGroundCtrl::Sync() {
    if (!m_Texture) return;
    // Several mask changes between two syncs cost one texture write: a count of 4 against a stored
    // 1 uploads once and stores 4.
    const bool upload = m_Mask.UploadCount() != m_UploadedCount;
    if (upload) {
        std::vector<Engine::Color32> pixels;
        pixels.reserve(m_Mask.Pixels().size());
        for (const auto& p : m_Mask.Pixels()) pixels.push_back({p.r, p.g, p.b, p.a});
        m_Texture->SetPixels32(std::move(pixels));
        m_Texture->Apply();
        m_Block.SetTexture(kMaskName, m_Texture);
        m_UploadedCount = m_Mask.UploadCount();
    }
    const auto& values = m_Mask.Shader();
    m_Block.SetVector(kUVPos, values.UVPos);
    m_Block.SetFloat(kUpdataTime, values.UpdataTime);
    // Sent even without an upload, since the reveal time moves while the pixels stay the same.
    if (auto* renderer = GetComponent<Engine::MeshRenderer>()) renderer->SetPropertyBlock(m_Block);
}

void VolumeClouds::Start() {
    m_Renderer = GetComponent<Engine::MeshRenderer>();
    if (auto* filter = GetComponent<Engine::MeshFilter>()) m_Mesh = filter->SharedMesh();
    if (m_Renderer) {
        meshMat = m_Renderer->SharedMaterial();
        m_Renderer->SetEnabled(false);  // the component draws the mesh itself
    }
    BuildVolumetrixCloud();
}

void VolumeClouds::BuildVolumetrixCloud() {
    auto* object = GetSceneObject();
    const Engine::Vector3 position = object ? object->Position() : Engine::Vector3{};
    const Engine::Vector3 scale = object ? object->LocalScale() : Engine::Vector3{1, 1, 1};
    const auto layers =
        VolumeCloudLayers::Build(drawLayer, alphaEnhance, cloudStartHgiht, cloudHgiht, position, scale);
    m_Block = Engine::MaterialPropertyBlock();
    // The instances share one transform; what differs between them is in the arrays below, where
    // the index is the layer. A drawLayer below 1 leaves matrices and arrays empty.
    m_Matrices.assign(static_cast<size_t>(std::max(drawLayer, 0)),
                      Engine::Matrix4x4::TRS(layers.Position, layers.Rotation, layers.Scale));
    m_Block.SetFloatArray("_Height2", layers.Heights);
    m_Block.SetFloatArray("_AlphaClipThreshold", layers.AlphaClipThresholds);
    m_Block.SetFloatArray("_MeshID", layers.MeshIDs);
    m_Ready = true;
}

void VolumeClouds::Update() {
    // Rebuilt each frame so that a moved or scaled object, or a changed layer setting, shows in
    // the very next draw.
    BuildVolumetrixCloud();
    if (m_Ready && m_Mesh && meshMat)
        Engine::Graphics::DrawMeshInstanced(m_Mesh, 0, meshMat, m_Matrices, drawLayer, &m_Block);
}

}  // namespace Logic
