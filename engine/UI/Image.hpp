#pragma once
// Images: a sprite drawn simple (the sprite's rect stretched over the graphic's rect),
// sliced (borders kept at their size, the middle stretched), or filled (a share of the
// image shown, horizontally, vertically or radially around the centre); raw images draw a
// texture through a uv rect. Sprite atlases announce themselves when registered.

#include <memory>

#include "engine/Event.hpp"
#include "engine/UI/Graphic.hpp"

namespace Engine {

class Sprite;
class SpriteAtlas;

class Image : public MaskableGraphic {
public:
    enum class Type { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
    enum class FillMethod { Horizontal = 0, Vertical = 1, Radial90 = 2, Radial180 = 3, Radial360 = 4 };
    // Horizontal: Left 0, Right 1. Vertical: Bottom 0, Top 1. Radial360: Bottom 0, Right 1,
    // Top 2, Left 3.
    enum class Origin { Origin0 = 0, Origin1 = 1, Origin2 = 2, Origin3 = 3 };

    Image() = default;
    Image(const Image& other) = default;

    const std::shared_ptr<Sprite>& GetSprite() const { return m_sprite; }
    void SetSprite(std::shared_ptr<Sprite> s);
    // Shown instead of the sprite while set.
    const std::shared_ptr<Sprite>& OverrideSprite() const {
        return m_overrideSprite ? m_overrideSprite : m_sprite;
    }
    void SetOverrideSprite(std::shared_ptr<Sprite> s);
    Type GetType() const { return m_type; }
    void SetType(Type t);
    FillMethod GetFillMethod() const { return m_fillMethod; }
    void SetFillMethod(FillMethod m);
    int FillOrigin() const { return m_fillOrigin; }
    void SetFillOrigin(int o);
    // Clamped to 0..1.
    float FillAmount() const { return m_fillAmount; }
    void SetFillAmount(float f);
    bool FillClockwise() const { return m_fillClockwise; }
    void SetFillClockwise(bool v);
    bool FillCenter() const { return m_fillCenter; }
    void SetFillCenter(bool v);
    float PixelsPerUnitMultiplier() const { return m_pixelsPerUnitMultiplier; }
    void SetPixelsPerUnitMultiplier(float v);
    // Sprite pixels per canvas unit: the sprite's pixels per unit over the canvas's
    // reference, times the multiplier.
    float PixelsPerUnit() const;

    std::shared_ptr<Object> MainTexture() const override;

protected:
    void OnPopulateMesh(VertexHelper& vh) override;

private:
    void GenerateSliced(VertexHelper& vh, const Rect& r, Color32 c) const;
    void GenerateFilled(VertexHelper& vh, const Rect& r, Color32 c, Vector4 uv) const;

    std::shared_ptr<Sprite> m_sprite;
    std::shared_ptr<Sprite> m_overrideSprite;
    Type m_type = Type::Simple;
    FillMethod m_fillMethod = FillMethod::Radial360;
    int m_fillOrigin = 0;
    float m_fillAmount = 1;
    bool m_fillClockwise = true;
    bool m_fillCenter = true;
    float m_pixelsPerUnitMultiplier = 1;
};

class RawImage : public MaskableGraphic {
public:
    RawImage() = default;
    RawImage(const RawImage& other) = default;
    const std::shared_ptr<Object>& Texture() const { return m_texture; }
    void SetTexture(std::shared_ptr<Object> t);
    Rect UVRect() const { return m_uvRect; }
    void SetUVRect(Rect r);
    std::shared_ptr<Object> MainTexture() const override;

protected:
    void OnPopulateMesh(VertexHelper& vh) override;

private:
    std::shared_ptr<Object> m_texture;
    Rect m_uvRect{0, 0, 1, 1};
};

class SpriteAtlasManager {
public:
    // Raised with each atlas registered.
    static Event<const std::shared_ptr<SpriteAtlas>&>& AtlasRegistered();
    static void Register(const std::shared_ptr<SpriteAtlas>& atlas);
};

}  // namespace Engine
