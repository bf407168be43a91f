#pragma once
// The asset objects that bundles hold: texts and bytes, textures, sprites, sprite atlases,
// templates of scene objects, scenes, data objects and materials (engine/UI/Material.hpp). Each is an engine
// object with a name and the engine's destroyed flag: unloading a bundle with its objects destroys them, and
// code that kept a pointer sees Engine::IsAlive() false.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Math.hpp"
#include "engine/Object.hpp"
#include "engine/UI/ImageCodec.hpp"

namespace Engine {

// Stored as one byte in the container index; 0 asks for any kind in typed loads.
enum class AssetKind : uint8_t {
    Object = 0,
    TextAsset = 1,
    Texture2D = 2,
    Sprite = 3,
    SpriteAtlas = 4,
    Prefab = 5,
    Scene = 6,
    Data = 7,
    Material = 8,
};

const char* AssetKindName(AssetKind kind);

class AssetObject : public Object {
public:
    AssetObject(AssetKind kind, std::string name) : m_kind(kind), m_name(std::move(name)) {}

    AssetKind Kind() const { return m_kind; }
    const std::string& Name() const override { return m_name; }
    bool IsAlive() const { return !Destroyed(); }
    // Frees what the object holds and marks it destroyed; idempotent.
    void Destroy() {
        if (Destroyed()) return;
        OnDestroy();
        MarkDestroyed();
    }
    bool Is(AssetKind kind) const { return kind == AssetKind::Object || kind == m_kind; }

protected:
    virtual void OnDestroy() {}
    void SetAssetName(std::string name) { m_name = std::move(name); }

private:
    AssetKind m_kind;
    std::string m_name;
};

// Text and binary assets alike (".txt", ".json", ".bytes", ...): the raw bytes.
class TextAsset : public AssetObject {
public:
    TextAsset(std::string name, std::vector<uint8_t> bytes)
        : AssetObject(AssetKind::TextAsset, std::move(name)),
          m_bytes(std::make_shared<const std::vector<uint8_t>>(std::move(bytes))) {}
    std::span<const uint8_t> Bytes() const {
        return m_bytes ? std::span<const uint8_t>(*m_bytes) : std::span<const uint8_t>();
    }
    std::string_view Text() const {
        auto b = Bytes();
        return {reinterpret_cast<const char*>(b.data()), b.size()};
    }
    // Shares the byte buffer so a reader can outlive the object's unload.
    std::shared_ptr<const std::vector<uint8_t>> SharedBytes() const { return m_bytes; }

protected:
    void OnDestroy() override { m_bytes.reset(); }

private:
    std::shared_ptr<const std::vector<uint8_t>> m_bytes;
};

class Texture2D : public AssetObject {
public:
    Texture2D(std::string name, int32_t width, int32_t height, std::string format, std::vector<uint8_t> data)
        : AssetObject(AssetKind::Texture2D, std::move(name)),
          m_width(width),
          m_height(height),
          m_format(std::move(format)),
          m_data(std::move(data)) {}
    // A blank (transparent) texture of that size, for pixels written by code.
    Texture2D(std::string name, int32_t width, int32_t height);
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    const std::string& Format() const { return m_format; }
    std::span<const uint8_t> Data() const { return m_data; }

    // Decoded pixels, bottom row first: raw "RGBA32", "RGB565" and "ARGB4444" data of the
    // header's size, or PNG or JPEG bytes through the image decoder. nullptr (one error
    // line) when the data cannot be decoded or its size does not match.
    const PixelImage* Pixels() const;
    Color GetPixel(int x, int y) const;
    // Writes pixels (out-of-range ones are ignored); they are what Pixels() gives from then on.
    void SetPixel(int x, int y, Color c);
    // False when the count is not width x height.
    bool SetPixels32(std::vector<Color32> pixels);
    // Kept for callers: pixel writes take effect at once here.
    void Apply() {}
    // Copies a rect of the active render target (the screen image when none is active) to
    // (destX, destY) of this texture; parts outside either are skipped.
    void ReadPixels(Rect source, int destX, int destY);

protected:
    void OnDestroy() override {
        m_data = {};
        m_pixels.reset();
    }

private:
    PixelImage& Writable();

    int32_t m_width, m_height;
    std::string m_format;
    std::vector<uint8_t> m_data;
    mutable std::shared_ptr<PixelImage> m_pixels;
    mutable bool m_decodeFailed = false;
};

class Sprite : public AssetObject {
public:
    Sprite(std::string name, std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot)
        : AssetObject(AssetKind::Sprite, std::move(name)),
          m_texture(std::move(texture)),
          m_rect(rect),
          m_pivot(pivot) {}
    const std::shared_ptr<Texture2D>& Texture() const { return m_texture; }
    const Rect& GetRect() const { return m_rect; }
    const Vector2& Pivot() const { return m_pivot; }
    // Left, bottom, right, top borders in pixels (nine-slicing).
    Vector4 Border() const { return m_border; }
    void SetBorder(Vector4 b) { m_border = b; }
    float PixelsPerUnit() const { return m_pixelsPerUnit; }
    void SetPixelsPerUnit(float ppu) { m_pixelsPerUnit = ppu > 0 ? ppu : 100.0f; }
    // The sprite's rect in texture coordinates (xMin, yMin, xMax, yMax); the whole texture
    // without one.
    Vector4 OuterUV() const;
    // The same inside the borders.
    Vector4 InnerUV() const;

private:
    std::shared_ptr<Texture2D> m_texture;
    Rect m_rect;
    Vector2 m_pivot;
    Vector4 m_border{};
    float m_pixelsPerUnit = 100;
};

class SpriteAtlas : public AssetObject {
public:
    SpriteAtlas(std::string name, std::vector<std::shared_ptr<Sprite>> sprites)
        : AssetObject(AssetKind::SpriteAtlas, std::move(name)), m_sprites(std::move(sprites)) {}
    int SpriteCount() const { return static_cast<int>(m_sprites.size()); }
    // The packed sprite of that name, or nothing.
    std::shared_ptr<Sprite> GetSprite(std::string_view name) const {
        for (const auto& s : m_sprites)
            if (s->Name() == name) return s;
        return nullptr;
    }
    const std::vector<std::shared_ptr<Sprite>>& Sprites() const { return m_sprites; }

private:
    std::vector<std::shared_ptr<Sprite>> m_sprites;
};

// The stored form of one scene object: name, active flag, components with their serialized
// fields (text values), and children. Templates and scenes are trees of these; the scene
// layer turns them into live objects.
struct ComponentTemplate {
    std::string type;
    std::vector<std::pair<std::string, std::string>> fields;
    bool operator==(const ComponentTemplate&) const = default;
};
struct ObjectTemplate {
    std::string name;
    bool active = true;
    std::vector<ComponentTemplate> components;
    std::vector<ObjectTemplate> children;
    bool operator==(const ObjectTemplate&) const = default;
};

class PrefabAsset : public AssetObject {
public:
    PrefabAsset(std::string name, ObjectTemplate root)
        : AssetObject(AssetKind::Prefab, std::move(name)), m_root(std::move(root)) {}
    const ObjectTemplate& Root() const { return m_root; }

private:
    ObjectTemplate m_root;
};

class SceneAsset : public AssetObject {
public:
    SceneAsset(std::string path, std::vector<ObjectTemplate> roots)
        : AssetObject(AssetKind::Scene, std::move(path)), m_roots(std::move(roots)) {}
    const std::vector<ObjectTemplate>& Roots() const { return m_roots; }

private:
    std::vector<ObjectTemplate> m_roots;
};

// A serialized data object (settings and other authored records): its class name and its
// fields as JSON text, turned into a typed object by the layer that knows the class.
class DataAsset : public AssetObject {
public:
    DataAsset(std::string name, std::string typeName, std::string json)
        : AssetObject(AssetKind::Data, std::move(name)),
          m_typeName(std::move(typeName)),
          m_json(std::move(json)) {}
    const std::string& TypeName() const { return m_typeName; }
    const std::string& Json() const { return m_json; }

private:
    std::string m_typeName;
    std::string m_json;
};

}  // namespace Engine
