/*
 * Builds the vertices for sprite images and raw textures, and announces sprite atlases to
 * listeners. Setters mark only what their value affects, and the geometry update then calls
 * OnPopulateMesh, which chooses a stretched quad, a nine-cell slice or a partial fill. Positions
 * come from the graphic's rect and texture coordinates from the sprite's uv bounds, stored as
 * minimum in x, y and maximum in z, w; both are always cut by the same share so the picture is
 * cropped, not squeezed.
 */
#include "engine/UI/Image.hpp"

#include <algorithm>
#include <cmath>

#include "engine/Bundle/AssetObjects.hpp"
#include "engine/UI/Canvas.hpp"

namespace Engine {

void Image::SetSprite(std::shared_ptr<Sprite> s) {
    if (s == m_sprite) return;
    m_sprite = std::move(s);
    // A sprite can affect layout, uvs and texture alike, so all three marks are set. The test
    // above compares pointers, so editing the same sprite in place marks nothing.
    SetAllDirty();
}

void Image::SetOverrideSprite(std::shared_ptr<Sprite> s) {
    if (s == m_overrideSprite) return;
    m_overrideSprite = std::move(s);
    SetAllDirty();
}

void Image::SetType(Type t) {
    if (t == m_type) return;
    m_type = t;
    SetVerticesDirty();
}

void Image::SetFillMethod(FillMethod m) {
    if (m == m_fillMethod) return;
    m_fillMethod = m;
    // An origin number names a different edge in each method (1 is right for horizontal, top for
    // vertical), so the old one is dropped. Set the method before the origin.
    m_fillOrigin = 0;
    SetVerticesDirty();
}

void Image::SetFillOrigin(int o) {
    if (o == m_fillOrigin) return;
    m_fillOrigin = o;
    SetVerticesDirty();
}

void Image::SetFillAmount(float f) {
    // Clamping before the comparison means that 1.5 on an already full image changes nothing.
    f = Mathf::Clamp01(f);
    if (f == m_fillAmount) return;
    m_fillAmount = f;
    SetVerticesDirty();
}

void Image::SetFillClockwise(bool v) {
    if (v == m_fillClockwise) return;
    m_fillClockwise = v;
    SetVerticesDirty();
}

void Image::SetFillCenter(bool v) {
    if (v == m_fillCenter) return;
    m_fillCenter = v;
    SetVerticesDirty();
}

void Image::SetPixelsPerUnitMultiplier(float v) {
    // The floor keeps zero and negative values out of PixelsPerUnit, by which GenerateSliced
    // divides.
    m_pixelsPerUnitMultiplier = std::max(0.01f, v);
    SetVerticesDirty();
}

// A sprite at 200 pixels per unit on a canvas with reference 100 gives 2, so a 20 pixel border is
// drawn 10 units wide. A missing sprite or canvas counts as 100.
float Image::PixelsPerUnit() const {
    const float spritePpu = OverrideSprite() ? OverrideSprite()->PixelsPerUnit() : 100.0f;
    const Canvas* c = GetCanvas();
    const float reference = c ? c->ReferencePixelsPerUnit() : 100.0f;
    return spritePpu / reference * m_pixelsPerUnitMultiplier;
}

std::shared_ptr<Object> Image::MainTexture() const {
    // A sprite without a texture falls back to the material's texture, then to white.
    if (const auto& s = OverrideSprite(); s && s->Texture()) return s->Texture();
    return Graphic::MainTexture();
}

namespace {

void Quad(VertexHelper& vh, Vector2 p0, Vector2 p1, Vector2 uv0, Vector2 uv1, Color32 c) {
    // Indices are offset by the vertices already present, so several quads can be appended to one
    // helper.
    const int start = vh.CurrentVertCount();
    vh.AddVert({p0.x, p0.y, 0}, c, {uv0.x, uv0.y, 0, 0});
    vh.AddVert({p0.x, p1.y, 0}, c, {uv0.x, uv1.y, 0, 0});
    vh.AddVert({p1.x, p1.y, 0}, c, {uv1.x, uv1.y, 0, 0});
    vh.AddVert({p1.x, p0.y, 0}, c, {uv1.x, uv0.y, 0, 0});
    vh.AddTriangle(start, start + 1, start + 2);
    vh.AddTriangle(start + 2, start + 3, start);
}

}  // namespace

void Image::OnPopulateMesh(VertexHelper& vh) {
    vh.Clear();
    const Rect r = GetPixelAdjustedRect();
    const Color32 c = Color32::From(GetColor());
    const auto& sprite = OverrideSprite();
    const Vector4 uv = sprite ? sprite->OuterUV() : Vector4{0, 0, 1, 1};
    // GenerateSliced dereferences the sprite unchecked and relies on this test. A sliced image
    // without a sprite or borders becomes a plain quad.
    if (m_type == Type::Sliced && sprite && !(sprite->Border() == Vector4{})) {
        GenerateSliced(vh, r, c);
    } else if (m_type == Type::Filled) {
        GenerateFilled(vh, r, c, uv);
    } else {
        Quad(vh, r.Min(), r.Max(), {uv.x, uv.y}, {uv.z, uv.w}, c);
    }
}

void Image::GenerateSliced(VertexHelper& vh, const Rect& r, Color32 c) const {
    const auto& sprite = OverrideSprite();
    const Vector4 outer = sprite->OuterUV(), inner = sprite->InnerUV();
    Vector4 border = sprite->Border() * (1.0f / PixelsPerUnit());
    // Borders wider than the rect shrink in proportion.
    for (int axis = 0; axis < 2; ++axis) {
        const float size = axis == 0 ? r.width : r.height;
        float& lo = axis == 0 ? border.x : border.y;
        float& hi = axis == 0 ? border.z : border.w;
        // The sum is taken before either side is scaled, so both shrink by the same factor. With
        // width 30 and borders 20 and 40, the factor is 0.5 and they become 10 and 20, leaving no
        // middle column.
        const float combined = lo + hi;
        if (size < combined && combined > 0) {
            lo *= size / combined;
            hi *= size / combined;
        }
    }
    // Four cut positions per axis bound three columns and three rows; the uv arrays use the same
    // indices, so each cell takes its matching part of the sprite.
    const float xs[4] = {r.x, r.x + border.x, r.x + r.width - border.z, r.x + r.width};
    const float ys[4] = {r.y, r.y + border.y, r.y + r.height - border.w, r.y + r.height};
    const float us[4] = {outer.x, inner.x, inner.z, outer.z};
    const float vs[4] = {outer.y, inner.y, inner.w, outer.w};
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y) {
            if (!m_fillCenter && x == 1 && y == 1) continue;
            // Cells without area are dropped, such as the middle column when the borders use up
            // the whole width.
            if (xs[x + 1] <= xs[x] || ys[y + 1] <= ys[y]) continue;
            Quad(vh, {xs[x], ys[y]}, {xs[x + 1], ys[y + 1]}, {us[x], vs[y]}, {us[x + 1], vs[y + 1]}, c);
        }
}

void Image::GenerateFilled(VertexHelper& vh, const Rect& r, Color32 c, Vector4 uv) const {
    if (m_fillAmount < 0.001f) return;
    const float f = m_fillAmount;
    if (m_fillMethod == FillMethod::Horizontal || m_fillMethod == FillMethod::Vertical) {
        Vector2 p0 = r.Min(), p1 = r.Max();
        Vector2 t0{uv.x, uv.y}, t1{uv.z, uv.w};
        const int axis = m_fillMethod == FillMethod::Horizontal ? 0 : 1;
        // Origin 1 holds the maximum edge and moves the minimum one. For x from 0 to 200, u from 0
        // to 1 and a fill of 0.25, the quad starts at x 150 and u 0.75.
        if (m_fillOrigin == 1) {
            p0[axis] = p1[axis] - (p1[axis] - p0[axis]) * f;
            t0[axis] = t1[axis] - (t1[axis] - t0[axis]) * f;
        } else {
            p1[axis] = p0[axis] + (p1[axis] - p0[axis]) * f;
            t1[axis] = t0[axis] + (t1[axis] - t0[axis]) * f;
        }
        Quad(vh, p0, p1, t0, t1, c);
        return;
    }
    // Radial: a fan from the centre over the swept share, with a vertex at every corner it
    // passes so that the rect's edges stay straight. Other radial methods draw as 360.
    const float startDeg[4] = {-90, 0, 90, 180};  // bottom, right, top, left
    // The mask keeps the index inside the four entries whatever origin was set.
    const float start = startDeg[m_fillOrigin & 3];
    // Angles grow counterclockwise, so a clockwise fill sweeps negative.
    const float sweep = 360.0f * f * (m_fillClockwise ? -1.0f : 1.0f);
    auto pointAt = [&](float deg, Vector2& pos, Vector2& tex) {
        const float a = deg * Mathf::Deg2Rad;
        float x = std::cos(a), y = std::sin(a);
        // Dividing by the larger component pushes the direction from the circle out to a square:
        // 45 degrees lands on the top right corner, 0 degrees on the middle of the right edge.
        // Sine and cosine are never both zero, so the divisor is not either.
        const float m = std::max(std::fabs(x), std::fabs(y));
        x /= m;
        y /= m;
        const float nx = (x + 1) / 2, ny = (y + 1) / 2;
        pos = {r.x + nx * r.width, r.y + ny * r.height};
        tex = {uv.x + nx * (uv.z - uv.x), uv.y + ny * (uv.w - uv.y)};
    };
    std::vector<float> angles{start};
    const float lo = std::min(start, start + sweep), hi = std::max(start, start + sweep);
    std::vector<float> corners;
    // Corners lie at 45 degrees plus multiples of 90. This range spans -675 to 765, which covers
    // every start with a full turn either way.
    for (int k = -8; k <= 8; ++k) {
        const float corner = 45.0f + 90.0f * static_cast<float>(k);
        // Strict bounds avoid a duplicate vertex when the sweep ends exactly on a corner.
        if (corner > lo && corner < hi) corners.push_back(corner);
    }
    // The rim must follow the sweep. From the bottom, clockwise at 0.5, the angles become -90,
    // -135, -225, -270: three triangles covering the left half.
    if (sweep < 0) std::reverse(corners.begin(), corners.end());
    angles.insert(angles.end(), corners.begin(), corners.end());
    angles.push_back(start + sweep);
    const int centre = vh.CurrentVertCount();
    vh.AddVert({r.x + r.width / 2, r.y + r.height / 2, 0}, c, {(uv.x + uv.z) / 2, (uv.y + uv.w) / 2, 0, 0});
    for (float a : angles) {
        Vector2 p, t;
        pointAt(a, p, t);
        vh.AddVert({p.x, p.y, 0}, c, {t.x, t.y, 0, 0});
    }
    // Neighbouring rim vertices share the centre, so there is one triangle fewer than angles.
    for (int i = 0; i + 1 < static_cast<int>(angles.size()); ++i)
        vh.AddTriangle(centre, centre + 1 + i, centre + 2 + i);
}

// ---- raw image -----------------------------------------------------------------------------

void RawImage::SetTexture(std::shared_ptr<Object> t) {
    if (t == m_texture) return;
    m_texture = std::move(t);
    SetVerticesDirty();
    SetMaterialDirty();
}

// The uv rect lives only in the vertices. A rect at (0.5, 0) sized 0.5 by 1 shows the right half
// of the texture.
void RawImage::SetUVRect(Rect r) {
    if (r == m_uvRect) return;
    m_uvRect = r;
    SetVerticesDirty();
}

std::shared_ptr<Object> RawImage::MainTexture() const {
    return m_texture ? m_texture : Graphic::MainTexture();
}

void RawImage::OnPopulateMesh(VertexHelper& vh) {
    vh.Clear();
    const Rect r = GetPixelAdjustedRect();
    Quad(vh, r.Min(), r.Max(), m_uvRect.Min(), m_uvRect.Max(), Color32::From(GetColor()));
}

// ---- atlases -------------------------------------------------------------------------------

Event<const std::shared_ptr<SpriteAtlas>&>& SpriteAtlasManager::AtlasRegistered() {
    // Created on first use, so it exists for whoever subscribes first.
    static Event<const std::shared_ptr<SpriteAtlas>&> e;
    return e;
}

void SpriteAtlasManager::Register(const std::shared_ptr<SpriteAtlas>& atlas) {
    // A null atlas is ignored. No atlas is stored here, so a listener must subscribe before
    // registration to hear of it.
    if (atlas) AtlasRegistered().RaiseGuarded(atlas);
}

}  // namespace Engine
