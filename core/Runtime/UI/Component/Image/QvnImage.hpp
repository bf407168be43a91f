#pragma once
// The framework's UI image: a grey rendering switched by one flag, a blend mode drawn
// through one shared material per mode (with a mask texture and colour on it), and a fill
// amount that can tween to its target on unscaled time. Images without a material of their
// own share the blend materials, so a mask set on one shows on all images of that mode.

#include <functional>
#include <memory>

#include "core/Runtime/UI/Component/Image/IProgressable.hpp"
#include "core/Runtime/UI/Component/Tween/TweenRunner.hpp"
#include "engine/Bundle/AssetObjects.hpp"
#include "engine/UI/Graphic.hpp"
#include "engine/UI/Image.hpp"
#include "resources/Runtime/Asset/AssetRef.hpp"

namespace Qvn::UI {

class QvnRawImage;

class QvnImage : public Engine::Image, public IProgressable {
public:
    enum class BlendType { Multiply = 0, Overlay = 1 };
    enum class MaterialType { Grey = -1, Multiply = 0, Overlay = 1 };
    using FillAmountTweenEvent = Engine::UnityEvent<float>;
    using MaterialProvider = std::function<std::shared_ptr<Engine::Material>(MaterialType)>;

    QvnImage() = default;
    QvnImage(const QvnImage& other);

    float TweenTime = 0.3f;  // seconds, edited within [0.1, 1]

    BlendType blendType() const { return m_BlendType; }
    void blendType(BlendType type);
    void enabledOpposite(bool disabled) { SetEnabled(!disabled); }
    bool Grey() const { return m_Grey; }
    void Grey(bool grey);
    // On the current material: "_Mask" from the given sprite, the main texture from this
    // image's sprite; a missing sprite sets that texture to none.
    void MaskSprite(const std::shared_ptr<Engine::Sprite>& sprite);
    void MaskColor(Engine::Color color);

    // The material assigned to this image, else the provider's for the blend type, else the
    // engine image's material. The engine's default UI material assigned (as SetSpriteNormal
    // does) does not count as a material of the image's own.
    std::shared_ptr<Engine::Material> GetMaterial() const override;
    void SetMaterial(std::shared_ptr<Engine::Material> m) override;

    float TargetFillAmount() const { return m_TargetFillAmount; }
    void TargetFillAmount(float amount);
    bool TweenFillAmount() const { return m_TweenFillAmount; }
    void TweenFillAmount(bool tween) { m_TweenFillAmount = tween; }
    FillAmountTweenEvent& FillAmountTweenChanged();
    void StartFillAmountTween(float targetFillAmount);
    void StopTween();

    float Progress() const override { return FillAmount(); }
    Engine::RectTransform* FillRect() const override { return GetRectTransform(); }
    bool InProgress() const override;
    Engine::Component* RoutineContainer() override { return this; }
    void SetTargetProgress(float progress) override { TargetFillAmount(progress); }

    static void SetSpriteGrey(Engine::Image* image);
    static void SetSpriteGrey(QvnRawImage* image);
    static void SetSpriteNormal(Engine::Image* image);
    static void SetSpriteNormal(QvnRawImage* image);
    // Replaces the material provider of every image; an empty function restores GetMaterial.
    static void AssignMaterialPipeline(MaterialProvider provider);
    // The default provider: the shared blend and grey materials, made on first request;
    // none (one error line per shader name) when a shader is not registered.
    static std::shared_ptr<Engine::Material> GetMaterial(MaterialType type);
    static int MaskId();
    static int MaskColorId();

private:
    void OnFillAmountTweenChanged(float value);
    static std::shared_ptr<Engine::Material> ProvidedMaterial(MaterialType type);

    bool m_Grey = false;
    BlendType m_BlendType = BlendType::Multiply;
    float m_TargetFillAmount = 0;
    bool m_TweenFillAmount = false;
    bool m_hasOwnMaterial = false;
    Utility::TweenRunner<Utility::FloatTween> m_FillAmountTweenRunner;
    std::unique_ptr<FillAmountTweenEvent> m_FillAmountTweenEvent;
};

// The framework's raw image; no behaviour of its own.
class QvnRawImage : public Engine::RawImage {
public:
    QvnRawImage() = default;
    QvnRawImage(const QvnRawImage& other) = default;
};

// A raw image that takes its texture from an asset reference when it wakes.
class QvnSpriteRawImage : public QvnRawImage {
public:
    QvnSpriteRawImage() = default;
    QvnSpriteRawImage(const QvnSpriteRawImage& other) = default;

    ResourceManagement::TextureRef _texture;

    // Nothing when a texture is already set or the path is empty; otherwise a synchronous
    // sprite load owned by this component, its texture (none without a sprite).
    void SetTextureByPath();
    void OnBeforeSerialize() {}
    void OnAfterDeserialize() {}

protected:
    void Awake() override { SetTextureByPath(); }
};

// The engine's mask under the framework's name.
class QvnMask : public Engine::Mask {
public:
    QvnMask() = default;
    QvnMask(const QvnMask& other) = default;
};

}  // namespace Qvn::UI
