/*
 * Creates the persistent UI root, starts mesh merging with assets owned by that root, and batches
 * text re-layout for dynamic fonts. Initialize has to come before InitMergeUI, which passes the
 * root as owner of what it loads. The tracker on the root works in two steps: the font event only
 * marks a node as due, and LateUpdate re-lays the texts and clears the mark.
 */
#include "core/Runtime/UI/Window/UIMgr.hpp"

#include <map>

#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/Config/GameConfig.hpp"
#include "core/Runtime/MergeUI/MergeUIMgr.hpp"
#include "core/Runtime/Scene/Common.hpp"
#include "engine/Bundle/AssetObjects.hpp"
#include "engine/Log.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Font.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"

namespace Qvn {

void UIMgr::Initialize() {
    if (m_UIRoot) return;
    auto root = Engine::SceneObject::Create("UIRoot");
    if (!root) return;
    m_UIRoot = root.get();
    Engine::DontDestroyOnLoad(root.get());
    root->SetLocalPosition({0, 0, 0});
    root->AddComponent<DynamicFontTextureRebuildTracker>();
}

bool UIMgr::InitMergeUI() {
    using MergeUI::MergeUIMaterial;
    using MergeUI::MergeUISetting;
    MergeUISetting::RegisterAssetTypes();
    // Made once, kept for the run.
    static const MergeUI::MaterialProvider provider = [](const std::string& atlasName) {
        // The materials stay loaded for as long as the root, which owns them.
        static std::map<std::string, std::shared_ptr<MergeUIMaterial>> kept;
        // The root is read at each call, not captured. A failed load gives null and leaves any
        // earlier entry in the map as it was.
        auto asset = ResourceMgr::Load<MergeUIMaterial>(AssetOwner(m_UIRoot.Get()), atlasName);
        if (asset) kept[atlasName] = asset;
        return asset ? asset->material : nullptr;
    };
    const std::string path = QvnConfig::GameConfig::ResRoot() + "UI/MergeUI/MergeUI.asset";
    auto setting = ResourceMgr::Load<MergeUISetting>(AssetOwner(m_UIRoot.Get()), path);
    return MergeUI::MergeUIMgr::Init(false, setting, provider);
}

Engine::SceneObject* UIMgr::GetChildByPath(Engine::SceneObject* root, std::string_view path, bool fuzzy) {
    return Common::FindChildByPath(root, path, fuzzy);
}

// The weak pointer tells whether the font still lives, the raw one is the key for comparing.
// Validate marks a new node as due at once.
DynamicFontTextureRebuildTracker::FontUpdateNode::FontUpdateNode(Engine::Font* font)
    : m_FontRebuilt(font ? font->weak_from_this() : std::weak_ptr<const Engine::Object>{}), m_FontKey(font) {
    Validate();
}

// Hands out the raw pointer only while the weak one locks and the object is not marked destroyed;
// callers must test for null.
Engine::Font* DynamicFontTextureRebuildTracker::FontUpdateNode::Font() const {
    auto alive = m_FontRebuilt.lock();
    return alive && !alive->Destroyed() ? const_cast<Engine::Font*>(m_FontKey) : nullptr;
}

bool DynamicFontTextureRebuildTracker::FontUpdateNode::NeedUpdate() const {
    return m_FontTextureRebuilt && Font() != nullptr;
}

void DynamicFontTextureRebuildTracker::FontUpdateNode::Validate() {
    if (!Font()) {
        m_FontTextureRebuilt = false;
        D::Warning("You need a actual font to validate!");
        return;
    }
    m_FontTextureRebuilt = true;
}

void DynamicFontTextureRebuildTracker::Awake() {
    if (m_Instance && m_Instance != this) {
        Engine::Log::Error("There is only one DynamicFontTextureRebuildTracker instance allowed!");
        // The whole scene object of a second tracker goes, not just the component; m_Instance
        // keeps the first.
        Engine::Destroy(GetSceneObject());
        return;
    }
    m_Instance = this;
}

void DynamicFontTextureRebuildTracker::Start() {
    if (m_Instance != this) return;
    // The event is static and can outlive this component, so the handler holds it weakly.
    auto self = Engine::Weak(this);
    m_subscription = Engine::Font::TextureRebuilt().Add([self](Engine::Font* font) {
        if (auto tracker = self.lock()) tracker->OnFontTextureRebuilt(font);
    });
    m_RebuildForFont = [](Engine::Font& font) { font.RelayoutTexts(); };
    D::Log("Get RebuildForFont method is: Void Engine::Font::RelayoutTexts()");
}

// A match needs the same address and a live font: a new font at a dead one's address gets its own
// node, and the dead node is skipped from then on.
void DynamicFontTextureRebuildTracker::OnFontTextureRebuilt(Engine::Font* font) {
    for (auto& node : m_FontUpdateList)
        if (node.m_FontKey == font && node.Font()) {
            node.Validate();
            return;
        }
    m_FontUpdateList.emplace_back(font);
}

void DynamicFontTextureRebuildTracker::LateUpdate() {
    if (!m_RebuildForFont) return;
    for (auto& node : m_FontUpdateList) {
        // Several rebuilds of one font before this point share one flag and cost a single
        // re-layout.
        if (!node.NeedUpdate()) continue;
        Engine::Font* font = node.Font();
        m_RebuildForFont(*font);
        const auto& atlas = font->Atlas();
        D::Log(Engine::Format("Texture of dynamic font \"{0}\" is enlarged to {1}x{2}.", font->Name(),
                              atlas ? atlas->Width() : 0, atlas ? atlas->Height() : 0));
        node.Invalidate();
    }
}

void DynamicFontTextureRebuildTracker::OnDestroy() {
    // Zero means not subscribed, as for a tracker refused in Awake, which also leaves m_Instance
    // alone.
    if (m_subscription) Engine::Font::TextureRebuilt().Remove(m_subscription);
    m_subscription = 0;
    if (m_Instance == this) m_Instance = nullptr;
}

}  // namespace Qvn
