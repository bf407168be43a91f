#pragma once
// The asset bundle container: a ZIP archive whose first entry, "__bundle", is a binary
// index of the bundle's assets, and one deflated entry per payload ("p/<n>").
//
// Index body (little-endian; texts are 7-bit length + UTF-8 as in the manifests):
//   "QVNB", u32 format (1), text bundle name, u8 flags (1 = scene bundle),
//   i32 asset count, per asset: record, i32 sub-asset count, sub-asset records.
//   record: text name, u8 kind, text payload entry ("" = none), then by kind:
//     Texture2D: i32 width, i32 height, text format
//     Sprite:    f32 x, y, width, height, pivot x, pivot y, text texture name
//     Data:      text type name
// Prefab payload: one object template; scene payload: i32 count + templates. Template:
//   text name, bool active, i32 component count, per component (text type, i32 field
//   count, (text key, text value) pairs), i32 child count, children.
//
// A main asset and its sub-assets form one group: a sprite sheet (texture + sprites), a
// sprite (sprite + its texture), an atlas (atlas + textures + sprites). Sprites name their
// texture among the group's textures.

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
inline constexpr uint32_t kFormatVersion = 1;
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
