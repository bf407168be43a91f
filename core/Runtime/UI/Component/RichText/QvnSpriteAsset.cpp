/*
 * Loads sprite packs from JSON and draws the inline sprites of many texts through one graphic per
 * pack. FromData builds a pack, whose texture is fetched on first use. Initialize copies the
 * packs' groups into a registry that all managers share. UpdateTextInfo stores each text's quads
 * under a pack id and queues that id; nothing reaches a graphic until UpdateRenderIndices or
 * UpdateRenderIndicesNew merges the stored quads, hands them over and empties the queue. The
 * graphic then turns its merged lists into quads when its mesh is populated.
 */
#include "core/Runtime/UI/Component/RichText/QvnSpriteAsset.hpp"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "engine/ComponentFields.hpp"
#include "engine/Log.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Text/JsonDepth.hpp"
#include "engine/UI/Mesh.hpp"
#include "resources/Runtime/Asset/MultipleSprite.hpp"

namespace Qvn::UI {

namespace {

// A missing coordinate counts as 0, so {"x": 3} gives (3, 0). A value that is not an object makes
// the JSON library throw, which FromData catches.
Engine::Vector2 Vec2(const nlohmann::json& j) { return {j.value("x", 0.0f), j.value("y", 0.0f)}; }

}  // namespace

// Yields a complete pack or null, never a partly filled one. Missing fields take the defaults
// given here, while a field of the wrong type throws and refuses the whole pack with the library's
// message in the log.
std::shared_ptr<QvnSpriteAsset> QvnSpriteAsset::FromData(const Engine::DataAsset& data) {
    auto refuse = [&](const std::string& why) -> std::shared_ptr<QvnSpriteAsset> {
        Engine::Log::Error("Sprite pack '" + data.Name() + "' refused: " + why);
        return nullptr;
    };
    if (data.TypeName() != kClassName) return refuse("class " + data.TypeName());
    // The deepest record (a point of a sprite's Uv list) nests seven deep; a deeper pack is
    // damaged or hostile and would overflow the stack when its lists are copied.
    Engine::JsonRefused why = Engine::JsonRefused::No;
    const auto root = Engine::ParseOutsideJson(data.Json(), 16, &why);
    // Tested before the object check so that the log names the depth as the reason.
    if (why == Engine::JsonRefused::TooDeep) return refuse("nested too deep");
    if (!root.is_object()) return refuse("not a JSON object");
    try {
        auto pack = std::make_shared<QvnSpriteAsset>();
        pack->id = root.value("id", 0);
        pack->isStatic = root.value("isStatic", false);
        for (const auto& g : root.value("listSpriteGroup", nlohmann::json::array())) {
            SpriteInforGroup group;
            group.Tag = g.value("Tag", "");
            group.Width = g.value("Width", 1.0f);
            group.Size = g.value("Size", 24.0f);
            group.YOffset = g.value("YOffset", 0);
            group.XOffset = g.value("XOffset", 0);
            for (const auto& s : g.value("ListSpriteInfor", nlohmann::json::array())) {
                SpriteInfor info;
                info.Id = s.value("Id", 0);
                info.Name = s.value("Name", "");
                info.Tag = s.value("Tag", "");
                info.Pivot = Vec2(s.value("Pivot", nlohmann::json::object()));
                const auto r = s.value("Rect", nlohmann::json::object());
                info.Rect = {r.value("x", 0.0f), r.value("y", 0.0f), r.value("width", 0.0f),
                             r.value("height", 0.0f)};
                for (const auto& uv : s.value("Uv", nlohmann::json::array())) info.Uv.push_back(Vec2(uv));
                group.ListSpriteInfor.push_back(std::move(info));
            }
            pack->listSpriteGroup.push_back(std::move(group));
        }
        // A plain string is taken as the path, and an object may carry a path and an ID. When the
        // entry is absent or null the path is left as constructed, and the pack still loads.
        if (auto t = root.find("texSource"); t != root.end()) {
            if (t->is_string()) {
                pack->texSource.assetPath = t->get<std::string>();
            } else if (t->is_object()) {
                pack->texSource.assetPath = t->value("assetPath", "");
                pack->texSource.assetID = t->value("assetID", "");
            } else if (!t->is_null()) {
                return refuse("texSource is neither a path nor a reference");
            }
        }
        return pack;
    } catch (const nlohmann::json::exception& e) {
        return refuse(e.what());
    }
}

// Resolves the texture on demand and keeps it in _textureSource. A live texture is returned at
// once; a dead or missing one is resolved again on the next call, so a failed load is retried each
// time. With an empty path nothing is resolved and the result may be null.
const std::shared_ptr<Engine::Texture2D>& QvnSpriteAsset::TexSource() const {
    if (Engine::IsAlive(_textureSource) || texSource.assetPath.empty()) return _textureSource;
    // The owner is the pack itself (bound weakly); a pack held by no shared pointer binds to none.
    const auto self = weak_from_this().lock();
    const AssetOwner owner = self ? AssetOwner(self) : AssetOwner(nullptr);
    // Outside local asset mode the path is resolved as a MultipleSprite and the texture is taken
    // from it; in local mode the path leads to the texture itself.
    if (ResourceMgr::LoadType() != AssetType::LocalAsset) {
        auto sheet = texSource.Resolve<ResourceManagement::MultipleSprite>(owner);
        _textureSource = sheet ? sheet->texture : nullptr;
    } else {
        _textureSource = texSource.Resolve<Engine::Texture2D>(owner);
    }
    return _textureSource;
}

bool SpriteInforGroup::ContainsSprite(std::string_view name) const {
    return std::any_of(ListSpriteInfor.begin(), ListSpriteInfor.end(),
                       [&](const SpriteInfor& s) { return s.Name == name; });
}

// The first group in list order wins when several hold the name. On failure the tag is emptied,
// but a group's own tag may be empty too, so rely on the return value.
bool QvnSpriteAsset::TryFindTagBySpriteName(std::string_view spriteName, std::string& tag) const {
    for (const auto& group : listSpriteGroup)
        if (group.ContainsSprite(spriteName)) {
            tag = group.Tag;
            return true;
        }
    tag.clear();
    return false;
}

// Overwrites every tag with the group's position, counted from 1 and written in decimal with at
// least two digits: the first group becomes "01", the tenth "10". Initialize keys groups by the
// tag they have when it runs, so a later call here does not change keys already registered.
void QvnSpriteAsset::ConvertHexadecimalTag() {
    for (std::size_t i = 0; i < listSpriteGroup.size(); ++i) {
        char buf[24];
        std::snprintf(buf, sizeof buf, "%02zu", i + 1);
        listSpriteGroup[i].Tag = buf;
    }
}

// Null means "draw nothing": the mesh held now is cleared in place. That does not touch the quads
// recorded per text, because Merged hands out a freshly built mesh.
void QvnSpriteGraphic::SetMeshInfo(std::shared_ptr<MeshInfo> info) {
    if (info)
        m_MeshInfo = std::move(info);
    else if (m_MeshInfo)
        m_MeshInfo->Clear();
}

// Asking for the texture may trigger its load. The white texture stands in while there is no pack
// or its texture cannot be had.
std::shared_ptr<Engine::Object> QvnSpriteGraphic::MainTexture() const {
    if (MQvnSpriteAsset && MQvnSpriteAsset->TexSource()) return MQvnSpriteAsset->TexSource();
    return WhiteTexture();
}

void QvnSpriteGraphic::Rebuild(Engine::CanvasUpdate executing) {
    Engine::MaskableGraphic::Rebuild(executing);
    // The base class handles every stage first; the extra geometry update happens only in the last
    // stage before rendering, and not for a destroyed graphic or a culled renderer.
    if (executing != Engine::CanvasUpdate::LatePreRender || IsDestroyed()) return;
    if (Engine::CanvasRenderer* renderer = GetCanvasRenderer(); renderer && !renderer->Cull())
        UpdateGeometry();
}

void QvnSpriteGraphic::OnPopulateMesh(Engine::VertexHelper& vh) {
    vh.Clear();
    if (!m_MeshInfo) return;
    const MeshInfo& m = *m_MeshInfo;
    // The three lists are filled separately, so only the length they all reach is read.
    const std::size_t n = std::min({m.vertices.size(), m.uvs.size(), m.colors.size()});
    Engine::UIVertex quad[4];
    for (std::size_t i = 0; i < n; ++i) {
        Engine::UIVertex& v = quad[i % 4];
        v = Engine::UIVertex{};
        v.position = m.vertices[i];
        v.uv0 = Engine::Vector4{m.uvs[i].x, m.uvs[i].y, 0, 0};
        // Only the alpha of the text's colour is used, so sprites fade with the text but keep
        // their own colours. An alpha of 0.5 gives 127.
        v.color = Engine::Color32{255, 255, 255,
                                  static_cast<std::uint8_t>(std::clamp(m.colors[i].a, 0.0f, 1.0f) * 255)};
        // Four vertices in a row make one quad, and an incomplete last group is dropped: with 10
        // entries, quads are added at i = 3 and i = 7, and the last two are ignored.
        if (i % 4 == 3) vh.AddUIVertexQuad(quad);
    }
}

std::map<int, QvnTextManager::GroupMap>& QvnTextManager::IndexSpriteInfo() {
    static std::map<int, GroupMap> registry;
    return registry;
}

void QvnTextManager::Initialize() {
    auto& registry = IndexSpriteInfo();
    for (const auto& ref : m_spriteGraphics) {
        QvnSpriteGraphic* graphic = ref.Get();
        if (!graphic || !graphic->MQvnSpriteAsset) continue;
        const QvnSpriteAsset& pack = *graphic->MQvnSpriteAsset;
        // The first pack registered under an id stays, even if another manager brought it, so
        // running this again adds only new ids.
        if (registry.count(pack.id)) continue;
        GroupMap groups;
        for (const auto& group : pack.listSpriteGroup) {
            // Within a pack the first non-empty group with a given tag is kept; later ones with
            // that tag are passed over.
            if (groups.count(group.Tag) || group.ListSpriteInfor.empty()) continue;
            groups.emplace(group.Tag, group);
        }
        registry.emplace(pack.id, std::move(groups));
    }
}

bool QvnTextManager::TryGetSpriteGraphic(int id, QvnSpriteGraphic*& graphic) const {
    for (const auto& ref : m_spriteGraphics) {
        QvnSpriteGraphic* g = ref.Get();
        if (g && g->MQvnSpriteAsset && g->MQvnSpriteAsset->id == id) {
            graphic = g;
            return true;
        }
    }
    graphic = nullptr;
    return false;
}

// Replaces what one text has recorded for one pack. A null or empty list removes the text's entry;
// otherwise its mesh is cleared and refilled, so repeated calls do not pile up quads. If no
// graphic shows the pack, nothing is recorded.
void QvnTextManager::UpdateTextInfo(Engine::Component* textComponent, Engine::Color color, int id,
                                    const std::vector<SpriteTagInfo>* spriteTags) {
    const Engine::Object* key = textComponent;
    auto sameText = [key](const Entry& e) {
        auto alive = e.text.lock();
        // The weak reference must still lock, so a new text placed at a dead one's address does
        // not take over the old entry.
        return alive && alive.get() == key;
    };
    QvnSpriteGraphic* graphic = nullptr;
    if (!spriteTags || spriteTags->empty()) {
        if (auto it = m_GraphicMeshes.find(id); it != m_GraphicMeshes.end())
            std::erase_if(it->second, sameText);
    } else if (TryGetSpriteGraphic(id, graphic)) {
        auto& entries = m_GraphicMeshes[id];
        auto it = std::find_if(entries.begin(), entries.end(), sameText);
        if (it == entries.end()) {
            entries.push_back({Engine::Weak<Engine::Object>(textComponent), std::make_shared<MeshInfo>()});
            // Adding to the vector may move its storage, so the iterator is taken anew.
            it = entries.end() - 1;
        }
        MeshInfo& mesh = *it->mesh;
        mesh.Clear();
        Engine::SceneObject* space = graphic->GetSceneObject();
        for (const auto& tag : *spriteTags) {
            for (const auto& p : tag.positions) {
                // Texts with different transforms share this graphic, so each point is brought
                // into the graphic's local space.
                mesh.vertices.push_back(space ? space->InverseTransformPoint(p) : p);
                mesh.colors.push_back(color);
            }
            for (const auto& uv : tag.uvs) mesh.uvs.push_back(uv);
        }
    }
    // Queued after a removal too, since the graphic must be rebuilt without those quads. An id is
    // held once, however many texts change.
    if (std::find(m_RenderIndices.begin(), m_RenderIndices.end(), id) == m_RenderIndices.end())
        m_RenderIndices.push_back(id);
}

// Joins the quads in the order the texts were first recorded, or returns null when none are left,
// which makes SetMeshInfo empty the graphic. Since the lists are joined separately, each text must
// bring equal numbers of vertices, uvs and colours, in fours; otherwise the quads of later texts
// shift.
std::shared_ptr<MeshInfo> QvnTextManager::Merged(int id) {
    auto it = m_GraphicMeshes.find(id);
    if (it == m_GraphicMeshes.end()) return nullptr;
    // Texts that are gone leave with their quads.
    std::erase_if(it->second, [](const Entry& e) {
        auto alive = e.text.lock();
        return !alive || alive->Destroyed();
    });
    if (it->second.empty()) return nullptr;
    auto merged = std::make_shared<MeshInfo>();
    for (const auto& e : it->second) {
        merged->vertices.insert(merged->vertices.end(), e.mesh->vertices.begin(), e.mesh->vertices.end());
        merged->uvs.insert(merged->uvs.end(), e.mesh->uvs.begin(), e.mesh->uvs.end());
        merged->colors.insert(merged->colors.end(), e.mesh->colors.begin(), e.mesh->colors.end());
    }
    return merged;
}

// Walks the graphics instead of the queued ids, so two graphics with the same id each get their
// own merged mesh, where UpdateRenderIndices serves only the first.
void QvnTextManager::UpdateRenderIndicesNew() {
    if (m_RenderIndices.empty()) return;
    for (const auto& ref : m_spriteGraphics) {
        QvnSpriteGraphic* g = ref.Get();
        if (!g) continue;
        const bool updated =
            std::find(m_RenderIndices.begin(), m_RenderIndices.end(), g->ID()) != m_RenderIndices.end();
        auto merged = updated ? Merged(g->ID()) : nullptr;
        g->SetMeshInfo(merged);
        g->SetVerticesDirty();
    }
    m_RenderIndices.clear();
}

void QvnTextManager::UpdateRenderIndices() {
    if (m_RenderIndices.empty()) return;
    for (int id : m_RenderIndices) {
        QvnSpriteGraphic* g = nullptr;
        // An id without a graphic is skipped and still leaves the queue below.
        if (!TryGetSpriteGraphic(id, g)) continue;
        g->SetMeshInfo(Merged(id));
        g->SetVerticesDirty();
    }
    m_RenderIndices.clear();
}

void QvnTextManager::IterateAllSpriteGraphic(const std::function<void(QvnSpriteGraphic*)>& cb) const {
    if (!cb) return;
    for (const auto& ref : m_spriteGraphics)
        if (QvnSpriteGraphic* g = ref.Get()) cb(g);
}

// Counts living texts without erasing dead entries; that cleanup is left to Merged.
std::size_t QvnTextManager::RecordedTexts(int id) const {
    auto it = m_GraphicMeshes.find(id);
    if (it == m_GraphicMeshes.end()) return 0;
    return static_cast<std::size_t>(std::count_if(it->second.begin(), it->second.end(), [](const Entry& e) {
        auto alive = e.text.lock();
        return alive && !alive->Destroyed();
    }));
}

}  // namespace Qvn::UI
