/*
 * Picks the material an image is drawn with and moves its fill amount, at once or through a tween.
 * Materials, provider and the list of missing shaders live in one shared state for all images; a
 * lookup asks the provider if one is set, else GetMaterial(type), which creates materials through
 * Ensure. Grey works by assigning a material, so it takes the place of the blend material until
 * the default UI material is assigned again. Tween steps pass through OnFillAmountTweenChanged,
 * which sets the fill before it tells listeners.
 */
#include "core/Runtime/UI/Component/Image/QvnImage.hpp"

#include <algorithm>
#include <limits>
#include <set>
#include <string>

#include "common/Runtime/Debug/D.hpp"
#include "engine/UI/Material.hpp"

namespace Qvn::UI {

namespace {

constexpr const char* kBlendShader = "K5/UI/Image";
constexpr const char* kGreyShader = "Qvn/ImageGray";

struct SharedMaterials {
    // Overlay and multiply use the same shader but need separate materials, because their keywords
    // differ.
    std::shared_ptr<Engine::Material> grey, overlay, multiply;
    QvnImage::MaterialProvider provider;
    std::set<std::string> missingShaders;  // each reported once
};

SharedMaterials& Shared() {
    static SharedMaterials shared;
    return shared;
}

// The material made from `shader` on first request; none while the shader is missing.
std::shared_ptr<Engine::Material> Ensure(std::shared_ptr<Engine::Material>& slot, const char* shader) {
    if (slot) return slot;
    // A failed search is not remembered, so a shader registered later is found by the next
    // request.
    auto found = Engine::Shader::Find(shader);
    if (!found) {
        // emplace reports true only for a new name, so the two blend modes, which share a shader,
        // log one line between them.
        if (Shared().missingShaders.emplace(shader).second)
            D::Error(std::string("QvnImage: shader not found: ") + shader);
        return nullptr;
    }
    slot = std::make_shared<Engine::Material>(std::move(found), shader);
    return slot;
}

}  // namespace

// The tween runner and the event are not copied, so the copy starts without a running tween or
// listeners.
QvnImage::QvnImage(const QvnImage& other)
    : Image(other),
      IProgressable(),
      TweenTime(other.TweenTime),
      m_BlendType(other.m_BlendType),
      m_TargetFillAmount(other.m_TargetFillAmount),
      m_TweenFillAmount(other.m_TweenFillAmount),
      m_hasOwnMaterial(other.m_hasOwnMaterial) {}

int QvnImage::MaskId() {
    static const int id = Engine::Shader::PropertyToID("_Mask");
    return id;
}

int QvnImage::MaskColorId() {
    static const int id = Engine::Shader::PropertyToID("_MaskColor");
    return id;
}

std::shared_ptr<Engine::Material> QvnImage::GetMaterial(MaterialType type) {
    SharedMaterials& s = Shared();
    switch (type) {
        case MaterialType::Overlay:
            if (auto m = Ensure(s.overlay, kBlendShader)) {
                m->EnableKeyword("OVERLAY");
                m->DisableKeyword("MULTIPLY");
                return m;
            }
            return nullptr;
        case MaterialType::Multiply:
            if (auto m = Ensure(s.multiply, kBlendShader)) {
                m->EnableKeyword("MULTIPLY");
                m->DisableKeyword("OVERLAY");
                return m;
            }
            return nullptr;
        case MaterialType::Grey:
            return Ensure(s.grey, kGreyShader);
    }
    return nullptr;
}

void QvnImage::AssignMaterialPipeline(MaterialProvider provider) { Shared().provider = std::move(provider); }

std::shared_ptr<Engine::Material> QvnImage::ProvidedMaterial(MaterialType type) {
    const MaterialProvider& provider = Shared().provider;
    return provider ? provider(type) : GetMaterial(type);
}

std::shared_ptr<Engine::Material> QvnImage::GetMaterial() const {
    if (m_hasOwnMaterial) return Image::GetMaterial();
    // The cast relies on BlendType and MaterialType giving Multiply and Overlay the same numbers;
    // keep both enums in step.
    if (auto m = ProvidedMaterial(static_cast<MaterialType>(m_BlendType))) return m;
    return Image::GetMaterial();
}

void QvnImage::SetMaterial(std::shared_ptr<Engine::Material> m) {
    // Must run before the move below, which would leave m empty. Null or the default UI material
    // clears the flag, and the blend material is used again.
    m_hasOwnMaterial = m && m != Engine::Material::DefaultUI();
    Image::SetMaterial(std::move(m));
}

void QvnImage::blendType(BlendType type) {
    if (type == m_BlendType) return;
    m_BlendType = type;
    SetVerticesDirty();
    // A vertex rebuild alone keeps the renderer on the old mode's material.
    SetMaterialDirty();
}

// The grey material counts as the image's own, so GetMaterial returns it ahead of the blend one.
// Switching back assigns the default UI material, not one that was set before.
void QvnImage::Grey(bool grey) {
    if (grey == m_Grey) return;
    m_Grey = grey;
    if (grey)
        SetSpriteGrey(this);
    else
        SetSpriteNormal(this);
}

void QvnImage::MaskSprite(const std::shared_ptr<Engine::Sprite>& sprite) {
    auto m = GetMaterial();
    if (!m) return;
    m->SetTexture(MaskId(), sprite ? sprite->Texture() : nullptr);
    const auto& own = GetSprite();
    m->SetMainTexture(own ? own->Texture() : nullptr);
}

void QvnImage::MaskColor(Engine::Color color) {
    if (auto m = GetMaterial()) m->SetColor(MaskColorId(), color);
}

void QvnImage::TargetFillAmount(float amount) {
    // Clamped before use, so a request for 1.4 ends at 1 and InProgress compares with a value the
    // fill can reach.
    m_TargetFillAmount = std::clamp(amount, 0.0f, 1.0f);
    if (m_TweenFillAmount)
        StartFillAmountTween(m_TargetFillAmount);
    else
        SetFillAmount(m_TargetFillAmount);
}

QvnImage::FillAmountTweenEvent& QvnImage::FillAmountTweenChanged() {
    // Created on first request; until then the tween steps find no event and skip the call.
    if (!m_FillAmountTweenEvent) m_FillAmountTweenEvent = std::make_unique<FillAmountTweenEvent>();
    return *m_FillAmountTweenEvent;
}

void QvnImage::StartFillAmountTween(float targetFillAmount) {
    // The runner's owner is this image; bound here because a component has no handle of
    // itself while it is being constructed.
    m_FillAmountTweenRunner.Init(this);
    Utility::FloatTween tween;
    // Starts from the fill shown now, so a new target set halfway continues from there without a
    // jump.
    tween.startValue(FillAmount());
    tween.targetValue(targetFillAmount);
    tween.duration(TweenTime);
    tween.ignoreTimeScale(true);
    tween.AddOnChangedCallback([this](float v) { OnFillAmountTweenChanged(v); });
    m_FillAmountTweenRunner.StartTween(std::move(tween));
}

void QvnImage::StopTween() { m_FillAmountTweenRunner.StopTween(); }

void QvnImage::OnFillAmountTweenChanged(float value) {
    SetFillAmount(value);
    if (m_FillAmountTweenEvent) m_FillAmountTweenEvent->Invoke(value);
}

bool QvnImage::InProgress() const {
    // The tolerance is the smallest positive float, so this is close to an exact comparison: a
    // fill of 0.4999 with target 0.5 still counts as in progress.
    return std::abs(FillAmount() - m_TargetFillAmount) > std::numeric_limits<float>::denorm_min();
}

void QvnImage::SetSpriteGrey(Engine::Image* image) {
    // SetMaterial is virtual, so a QvnImage passed as its base still updates its own-material
    // flag.
    if (image) image->SetMaterial(ProvidedMaterial(MaterialType::Grey));
}

void QvnImage::SetSpriteGrey(QvnRawImage* image) {
    if (image) image->SetMaterial(ProvidedMaterial(MaterialType::Grey));
}

void QvnImage::SetSpriteNormal(Engine::Image* image) {
    if (image) image->SetMaterial(Engine::Material::DefaultUI());
}

void QvnImage::SetSpriteNormal(QvnRawImage* image) {
    if (image) image->SetMaterial(Engine::Material::DefaultUI());
}

void QvnSpriteRawImage::SetTextureByPath() {
    // A texture that is already set is kept, which also makes a call after a successful load do
    // nothing.
    if (Texture() || _texture.assetPath.empty()) return;
    auto sprite = _texture.Resolve<Engine::Sprite>(AssetOwner(this));
    SetTexture(sprite ? sprite->Texture() : nullptr);
}

}  // namespace Qvn::UI
