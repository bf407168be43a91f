#pragma once
// Sprite packs for rich texts: a pack holds one texture and named groups of sprites with
// their texture coordinates; a text manager above the rich texts owns one sprite graphic per
// pack and registers the packs' groups once per process (the first registration of a pack
// number wins). The graphic draws in one mesh every quad the texts under the manager want
// from its pack; the manager holds the texts by weak handle, so the quads of a destroyed
// text are dropped at the next merge.

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Bundle/AssetObjects.hpp"
#include "engine/Component.hpp"
#include "engine/Math.hpp"
#include "engine/Object.hpp"
#include "engine/UI/Graphic.hpp"
#include "resources/Runtime/Asset/AssetRef.hpp"

namespace Qvn::UI {

class QvnRichText;

struct SpriteInfor {
    int Id = 0;
    std::string Name;
    Engine::Vector2 Pivot{};
    Engine::Rect Rect{};
    std::shared_ptr<Engine::Sprite> Sprite;
    std::string Tag;
    std::vector<Engine::Vector2> Uv;  // one per quad corner
};

struct SpriteInforGroup {
    std::string Tag;
    std::vector<SpriteInfor> ListSpriteInfor;
    float Width = 1;
    float Size = 24;
    int YOffset = 0;
    int XOffset = 0;
    bool ContainsSprite(std::string_view name) const;
};

class QvnSpriteAsset : public std::enable_shared_from_this<QvnSpriteAsset> {
public:
    static constexpr const char* kClassName = "QvnSpriteAsset";
    // A pack stored as a data asset of its class: id, isStatic, texSource (the texture's
    // asset path, a text or {"assetPath": ...}) and listSpriteGroup. Nothing (one error line)
    // for another class or a damaged record.
    static std::shared_ptr<QvnSpriteAsset> FromData(const Engine::DataAsset& data);

    int id = 0;
    bool isStatic = false;
    ResourceManagement::AssetRef texSource;
    std::vector<SpriteInforGroup> listSpriteGroup;

    // The cached texture while it lives; else texSource resolved for the pack as owner and
    // cached: as a sprite sheet (its texture taken) unless the resource system loads local
    // assets, then as a texture. Nothing when the reference resolves to nothing.
    const std::shared_ptr<Engine::Texture2D>& TexSource() const;
    void SetTexSource(std::shared_ptr<Engine::Texture2D> texture) { _textureSource = std::move(texture); }
    bool TryFindTagBySpriteName(std::string_view spriteName, std::string& tag) const;
    // Each group's tag becomes its 1-based position with at least two digits ("01", "02", ...).
    void ConvertHexadecimalTag();

private:
    mutable std::shared_ptr<Engine::Texture2D> _textureSource;
};

// One sprite occurrence in a rich text.
struct SpriteTagInfo {
    int index = 0;  // placeholder position in the output text x 4
    int id = 0;
    std::string tag;
    Engine::Vector2 size{};
    std::array<Engine::Vector3, 4> positions{};
    std::array<Engine::Vector2, 4> uvs{};
    float xOffset = 0, yOffset = 0;
};

// Whole quads: vertices 4k..4k+3 form quad k.
struct MeshInfo {
    std::vector<Engine::Vector3> vertices;
    std::vector<Engine::Vector2> uvs;
    std::vector<Engine::Color> colors;
    std::vector<int> triangles;
    void Clear() {
        vertices.clear();
        uvs.clear();
        colors.clear();
        triangles.clear();
    }
};

class QvnSpriteGraphic : public Engine::MaskableGraphic {
public:
    std::shared_ptr<QvnSpriteAsset> MQvnSpriteAsset;

    int ID() const { return MQvnSpriteAsset ? MQvnSpriteAsset->id : 0; }
    const std::shared_ptr<MeshInfo>& GetMeshInfo() const { return m_MeshInfo; }
    // Null empties the current mesh info (and keeps it).
    void SetMeshInfo(std::shared_ptr<MeshInfo> info);
    std::shared_ptr<Engine::Object> MainTexture() const override;
    // The engine's rebuild, then at the late pre-render stage the geometry once more (unless
    // the renderer is culled): quads that rich texts recorded earlier in this rebuild draw in
    // this frame.
    void Rebuild(Engine::CanvasUpdate executing) override;

protected:
    void OnPopulateMesh(Engine::VertexHelper& vh) override;

private:
    std::shared_ptr<MeshInfo> m_MeshInfo;
};

class QvnTextManager : public Engine::Component {
public:
    using GroupMap = std::map<std::string, SpriteInforGroup, std::less<>>;
    static std::map<int, GroupMap>& IndexSpriteInfo();

    std::vector<Engine::Ref<QvnSpriteGraphic>> m_spriteGraphics;

    void Initialize();
    bool TryGetSpriteGraphic(int id, QvnSpriteGraphic*& graphic) const;
    // Records (or, with no tags, removes) the quads of one text for one pack, in the text's
    // current colour.
    void UpdateTextInfo(QvnRichText* textComponent, int id, const std::vector<SpriteTagInfo>* spriteTags);
    void UpdateRenderIndicesNew();
    void UpdateRenderIndices();
    void IterateAllSpriteGraphic(const std::function<void(QvnSpriteGraphic*)>& cb) const;

    // The quads recorded for a pack (texts still alive), for inspection.
    std::size_t RecordedTexts(int id) const;

protected:
    void OnEnable() override { Initialize(); }

private:
    struct Entry {
        std::weak_ptr<Engine::Object> text;
        std::shared_ptr<MeshInfo> mesh;
    };
    std::shared_ptr<MeshInfo> Merged(int id);

    std::map<int, std::vector<Entry>> m_GraphicMeshes;
    std::vector<int> m_RenderIndices;
};

}  // namespace Qvn::UI
