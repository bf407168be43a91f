#pragma once
// The asset bundle container: a ZIP archive whose first entry, "__bundle", is a binary
// index of the bundle's assets, and one deflated entry per payload ("p/<n>").
//
// Index body (little-endian; texts are 7-bit length + UTF-8 as in the manifests):
//   "QVNB", u32 format (1, or 2 when the bundle holds a material), text bundle name,
//   u8 flags (1 = scene bundle), i32 asset count, per asset: record, i32 sub-asset count,
//   sub-asset records.
//   record: text name, u8 kind, text payload entry ("" = none), then by kind:
//     Texture2D: i32 width, i32 height, text format
//     Sprite:    f32 x, y, width, height, pivot x, pivot y, text texture name
//     Data:      text type name
//     Material:  text shader name (format 2 only)
// Prefab payload: one object template; scene payload: i32 count + templates. Template:
//   text name, bool active, i32 component count, per component (text type, i32 field
//   count, (text key, text value) pairs), i32 child count, children.
// Material payload: i32 keyword count + texts; i32 float count + (text property, f32);
//   i32 color count + (text property, f32 r, g, b, a); i32 vector count + (text property,
//   f32 x, y, z, w); i32 texture count + (text property, text texture name).
//
// A main asset and its sub-assets form one group: a sprite sheet (texture + sprites), a
// sprite (sprite + its texture), an atlas (atlas + textures + sprites), a material
// (material + its textures). Sprites and materials name their textures among the group's.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Bundle/AssetObjects.hpp"

namespace Engine {

class ByteReader;
class ByteWriter;

struct BundleAssetRecord {
    std::string name;
    AssetKind kind = AssetKind::TextAsset;
    std::string entry;
    int32_t width = 0, height = 0;
    std::string format;
    Rect rect;
    Vector2 pivot;
    std::string textureName;
    std::string typeName;
    std::string shaderName;
};

struct BundleAssetGroup {
    BundleAssetRecord main;
    std::vector<BundleAssetRecord> subs;
};

struct BundleIndex {
    std::string bundleName;
    bool scenes = false;
    std::vector<BundleAssetGroup> assets;
};

namespace BundleFormat {
inline constexpr const char* kIndexEntry = "__bundle";
// Written only when a bundle holds a kind that format 1 lacks, so bundles without one keep
// their bytes (and hashes); both are read.
inline constexpr uint32_t kFormatVersion = 1;
inline constexpr uint32_t kMaterialFormatVersion = 2;
inline constexpr size_t kMaxIndexBytes = 64u << 20;
inline constexpr size_t kMaxPayloadBytes = 256u << 20;
inline constexpr size_t kMaxEntries = 1u << 18;
inline constexpr int kMaxTemplateDepth = 64;

// Throws BinaryReadError on a damaged or hostile index.
BundleIndex ParseIndex(std::span<const uint8_t> body);
std::vector<uint8_t> EncodeIndex(const BundleIndex& index);

void EncodeTemplate(ByteWriter& w, const ObjectTemplate& t);
ObjectTemplate DecodeTemplate(ByteReader& r, int depth = 0);
std::vector<uint8_t> EncodeTemplateBytes(const ObjectTemplate& t);
std::vector<uint8_t> EncodeSceneBytes(const std::vector<ObjectTemplate>& roots);

// A material's stored values; textures are named by the group's texture records.
struct MaterialValues {
    std::vector<std::string> keywords;
    std::vector<std::pair<std::string, float>> floats;
    std::vector<std::pair<std::string, Color>> colors;
    std::vector<std::pair<std::string, Vector4>> vectors;
    std::vector<std::pair<std::string, std::string>> textures;  // property, texture name
    bool operator==(const MaterialValues&) const = default;
};
std::vector<uint8_t> EncodeMaterialBytes(const MaterialValues& values);
// Throws BinaryReadError on a damaged payload.
MaterialValues DecodeMaterial(std::span<const uint8_t> payload);
}  // namespace BundleFormat

// Builds one bundle file. Paths are kept exactly as given (loads match them exactly).
class BundleBuilder {
public:
    struct SpriteDef {
        std::string name;
        Rect rect;
        Vector2 pivot{0.5f, 0.5f};
        std::string textureName;  // atlases: which of the atlas's textures
    };
    struct TextureDef {
        std::string name;
        int32_t width = 0, height = 0;
        std::string format = "RGBA32";
        std::vector<uint8_t> data;
    };

    explicit BundleBuilder(std::string bundleName) { m_index.bundleName = std::move(bundleName); }

    // Each Add throws std::invalid_argument on a repeated path, or when scenes and other
    // assets would share the bundle.
    void AddText(const std::string& path, std::vector<uint8_t> bytes);
    void AddData(const std::string& path, const std::string& typeName, const std::string& json);
    // A texture, with the sprites cut from it as sub-assets (none for a plain texture).
    void AddTexture(const std::string& path, TextureDef texture, const std::vector<SpriteDef>& sprites = {});
    // A single sprite with its texture as a sub-asset.
    void AddSprite(const std::string& path, TextureDef texture, const SpriteDef& sprite);
    void AddAtlas(const std::string& path, std::vector<TextureDef> textures,
                  const std::vector<SpriteDef>& sprites);
    void AddPrefab(const std::string& path, const ObjectTemplate& root);
    void AddScene(const std::string& path, const std::vector<ObjectTemplate>& roots);
    // A material of that shader; each texture property's texture is a sub-asset named after
    // the property.
    struct MaterialDef {
        std::string shader;
        std::vector<std::string> keywords;
        std::vector<std::pair<std::string, float>> floats;
        std::vector<std::pair<std::string, Color>> colors;
        std::vector<std::pair<std::string, Vector4>> vectors;
        std::vector<std::pair<std::string, TextureDef>> textures;  // property, texture
    };
    void AddMaterial(const std::string& path, MaterialDef material);

    const BundleIndex& Index() const { return m_index; }
    // The archive bytes; equal input gives equal bytes.
    std::vector<uint8_t> Build() const;

private:
    BundleAssetRecord& Begin(const std::string& path, AssetKind kind, bool scene);
    std::string AddPayload(std::vector<uint8_t> bytes);
    BundleAssetRecord TextureRecord(TextureDef& tex);

    BundleIndex m_index;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> m_payloads;
};

}  // namespace Engine
