/*
 * Turns a bundle's index, object templates, scenes and materials into bytes, reads the index,
 * templates and materials back, and builds whole archives. The format has no field tags, so a
 * writer and its reader must handle the same fields in the same order, and a change to one needs
 * the matching change in the other. The builder's Add methods gather records in m_index and bytes
 * in m_payloads, tied together by entry names; Build then writes the index followed by the
 * payloads. Bad input to the readers raises BinaryReadError, while misuse of the builder raises
 * std::invalid_argument.
 */
#include "engine/Bundle/BundleFormat.hpp"

#include <set>
#include <string_view>

#include "engine/Bundle/ByteStream.hpp"
#include "engine/Bundle/Zip.hpp"

namespace Engine {

const char* AssetKindName(AssetKind kind) {
    switch (kind) {
        case AssetKind::Object:
            return "Object";
        case AssetKind::TextAsset:
            return "TextAsset";
        case AssetKind::Texture2D:
            return "Texture2D";
        case AssetKind::Sprite:
            return "Sprite";
        case AssetKind::SpriteAtlas:
            return "SpriteAtlas";
        case AssetKind::Prefab:
            return "Prefab";
        case AssetKind::Scene:
            return "Scene";
        case AssetKind::Data:
            return "Data";
        case AssetKind::Material:
            return "Material";
    }
    // Reached by a value that has no case above, such as a number cast to the enum.
    return "Unknown";
}

namespace BundleFormat {
namespace {

constexpr uint8_t kMagic[4] = {'Q', 'V', 'N', 'B'};
// Smallest encodings, for bounding counts by the bytes that remain.
constexpr size_t kMinRecord = 3;  // name, kind, entry
// A record plus the i32 sub-asset count, so 7 bytes: with 20 bytes left, a count of 3 groups
// cannot be true.
constexpr size_t kMinGroup = kMinRecord + 4;
// An empty text is one length byte, so this is 1 + 1 + 4 + 4. Raising any of these minimums above
// the real smallest encoding would make valid bundles fail to load.
constexpr size_t kMinTemplate = 10;  // name, active, two counts
// An empty type text (1) and the i32 field count (4).
constexpr size_t kMinComponent = 5;
// An empty key and an empty value, one length byte each.
constexpr size_t kMinField = 2;

// Name, kind and entry come first for every kind, because the reader needs the kind to know which
// fields follow. A kind without extra fields ends after those three. ReadRecord mirrors this
// switch case by case.
void WriteRecord(ByteWriter& w, const BundleAssetRecord& r) {
    w.WriteString(r.name);
    w.WriteU8(static_cast<uint8_t>(r.kind));
    w.WriteString(r.entry);
    switch (r.kind) {
        case AssetKind::Texture2D:
            w.WriteI32(r.width);
            w.WriteI32(r.height);
            w.WriteString(r.format);
            break;
        case AssetKind::Sprite:
            w.WriteF32(r.rect.x);
            w.WriteF32(r.rect.y);
            w.WriteF32(r.rect.width);
            w.WriteF32(r.rect.height);
            w.WriteF32(r.pivot.x);
            w.WriteF32(r.pivot.y);
            w.WriteString(r.textureName);
            break;
        case AssetKind::Data:
            w.WriteString(r.typeName);
            break;
        case AssetKind::Material:
            w.WriteString(r.shaderName);
            break;
        default:
            break;
    }
}

// The highest kind each format knows.
AssetKind LastKindOf(uint32_t format) {
    // Format 1 stops at Data, so a material record inside a format 1 index is refused as an
    // unknown kind. The comparison in ReadRecord relies on the numeric order of the enumerators.
    return format >= kMaterialFormatVersion ? AssetKind::Material : AssetKind::Data;
}

BundleAssetRecord ReadRecord(ByteReader& r, uint32_t format) {
    BundleAssetRecord rec;
    rec.name = r.ReadString();
    uint8_t kind = r.ReadU8();
    // Checked as a plain number before the cast, so that no value outside the known range, 0
    // included, ever becomes an AssetKind.
    if (kind < 1 || kind > static_cast<uint8_t>(LastKindOf(format)))
        throw BinaryReadError("Unknown asset kind " + std::to_string(kind));
    rec.kind = static_cast<AssetKind>(kind);
    rec.entry = r.ReadString();
    switch (rec.kind) {
        case AssetKind::Texture2D:
            rec.width = r.ReadI32();
            rec.height = r.ReadI32();
            if (rec.width < 0 || rec.height < 0) throw BinaryReadError("Negative texture size");
            rec.format = r.ReadString();
            break;
        case AssetKind::Sprite:
            // Braces evaluate their elements from left to right, which keeps the reads in stream
            // order: x, y, width, height. Ordinary call arguments would carry no such guarantee.
            rec.rect = {r.ReadF32(), r.ReadF32(), r.ReadF32(), r.ReadF32()};
            rec.pivot = {r.ReadF32(), r.ReadF32()};
            rec.textureName = r.ReadString();
            break;
        case AssetKind::Data:
            rec.typeName = r.ReadString();
            break;
        case AssetKind::Material:
            rec.shaderName = r.ReadString();
            break;
        default:
            break;
    }
    return rec;
}

// Looks through sub-assets as well as main ones, since a material in either place is refused by
// the reader under format 1.
bool HoldsMaterial(const BundleIndex& index) {
    for (const auto& g : index.assets) {
        if (g.main.kind == AssetKind::Material) return true;
        for (const auto& sub : g.subs)
            if (sub.kind == AssetKind::Material) return true;
    }
    return false;
}

// The parameters are simply the first to fourth value in stream order; d, not a, carries a color's
// alpha. Vectors share the layout, passing x, y, z, w.
void WriteColor(ByteWriter& w, float a, float b, float c, float d) {
    w.WriteF32(a);
    w.WriteF32(b);
    w.WriteF32(c);
    w.WriteF32(d);
}

}  // namespace

// Writes depth first: a child's whole subtree comes before its next sibling. Nothing records a
// subtree's length, so a reader has to decode one child to find where the next begins.
void EncodeTemplate(ByteWriter& w, const ObjectTemplate& t) {
    w.WriteString(t.name);
    w.WriteBool(t.active);
    w.WriteCount(t.components.size());
    for (const auto& c : t.components) {
        w.WriteString(c.type);
        w.WriteCount(c.fields.size());
        for (const auto& [k, v] : c.fields) {
            w.WriteString(k);
            w.WriteString(v);
        }
    }
    w.WriteCount(t.children.size());
    for (const auto& child : t.children) EncodeTemplate(w, child);
}

// The root is depth 0 and each child level adds one, so depth 64 is still read and 65 throws. The
// limit bounds the recursion, and with it the stack that nested input can use up.
ObjectTemplate DecodeTemplate(ByteReader& r, int depth) {
    if (depth > kMaxTemplateDepth) throw BinaryReadError("Object template nested too deep");
    ObjectTemplate t;
    t.name = r.ReadString();
    t.active = r.ReadBool();
    // The count is checked against the remaining bytes before the reserve below, so a damaged
    // count cannot ask for a huge allocation.
    int32_t nc = r.ReadCount(kMinComponent, "component");
    t.components.reserve(static_cast<size_t>(nc));
    for (int32_t i = 0; i < nc; ++i) {
        ComponentTemplate c;
        c.type = r.ReadString();
        int32_t nf = r.ReadCount(kMinField, "field");
        c.fields.reserve(static_cast<size_t>(nf));
        for (int32_t j = 0; j < nf; ++j) {
            // The key is read in a statement of its own because the order in which call arguments
            // are evaluated is unspecified; two reads inside one call could swap key and value.
            std::string k = r.ReadString();
            c.fields.emplace_back(std::move(k), r.ReadString());
        }
        t.components.push_back(std::move(c));
    }
    int32_t nchild = r.ReadCount(kMinTemplate, "child");
    t.children.reserve(static_cast<size_t>(nchild));
    for (int32_t i = 0; i < nchild; ++i) t.children.push_back(DecodeTemplate(r, depth + 1));
    return t;
}

std::vector<uint8_t> EncodeTemplateBytes(const ObjectTemplate& t) {
    ByteWriter w;
    EncodeTemplate(w, t);
    return w.Take();
}

// Roots follow the count back to back, each in the same encoding a prefab payload has for its
// single root.
std::vector<uint8_t> EncodeSceneBytes(const std::vector<ObjectTemplate>& roots) {
    ByteWriter w;
    w.WriteCount(roots.size());
    for (const auto& t : roots) EncodeTemplate(w, t);
    return w.Take();
}

// Five counted lists in fixed order: keywords, floats, colors, vectors, textures. An empty list
// still writes its zero count, which DecodeMaterial expects.
std::vector<uint8_t> EncodeMaterialBytes(const MaterialValues& v) {
    ByteWriter w;
    w.WriteCount(v.keywords.size());
    for (const auto& k : v.keywords) w.WriteString(k);
    w.WriteCount(v.floats.size());
    for (const auto& [name, f] : v.floats) {
        w.WriteString(name);
        w.WriteF32(f);
    }
    w.WriteCount(v.colors.size());
    for (const auto& [name, c] : v.colors) {
        w.WriteString(name);
        WriteColor(w, c.r, c.g, c.b, c.a);
    }
    w.WriteCount(v.vectors.size());
    for (const auto& [name, x] : v.vectors) {
        w.WriteString(name);
        WriteColor(w, x.x, x.y, x.z, x.w);
    }
    w.WriteCount(v.textures.size());
    for (const auto& [name, texture] : v.textures) {
        w.WriteString(name);
        w.WriteString(texture);
    }
    return w.Take();
}

// Reads the five lists in the order EncodeMaterialBytes writes them. The number given to ReadCount
// is the smallest size of one element: 1 for an empty keyword, 5 for an empty name and one float.
MaterialValues DecodeMaterial(std::span<const uint8_t> payload) {
    ByteReader r(payload);
    MaterialValues v;
    int32_t n = r.ReadCount(1, "keyword");
    for (int32_t i = 0; i < n; ++i) v.keywords.push_back(r.ReadString());
    n = r.ReadCount(5, "float property");
    for (int32_t i = 0; i < n; ++i) {
        std::string name = r.ReadString();
        v.floats.emplace_back(std::move(name), r.ReadF32());
    }
    // One length byte and four floats of 4 bytes make 17, for colors here and vectors below.
    n = r.ReadCount(17, "color property");
    for (int32_t i = 0; i < n; ++i) {
        std::string name = r.ReadString();
        Color c;
        c.r = r.ReadF32();
        c.g = r.ReadF32();
        c.b = r.ReadF32();
        c.a = r.ReadF32();
        v.colors.emplace_back(std::move(name), c);
    }
    n = r.ReadCount(17, "vector property");
    for (int32_t i = 0; i < n; ++i) {
        std::string name = r.ReadString();
        Vector4 x;
        x.x = r.ReadF32();
        x.y = r.ReadF32();
        x.z = r.ReadF32();
        x.w = r.ReadF32();
        v.vectors.emplace_back(std::move(name), x);
    }
    n = r.ReadCount(2, "texture property");
    for (int32_t i = 0; i < n; ++i) {
        std::string name = r.ReadString();
        v.textures.emplace_back(std::move(name), r.ReadString());
    }
    // Leftover bytes mean the lists were not laid out as read, so the values are rejected rather
    // than partly believed.
    if (!r.AtEnd()) throw BinaryReadError("Trailing bytes in material payload");
    return v;
}

std::vector<uint8_t> EncodeIndex(const BundleIndex& index) {
    ByteWriter w;
    w.WriteBytes(std::span<const uint8_t>(kMagic, 4));
    // The version follows from the content, so adding the first material to a bundle changes this
    // field and removing the last one changes it back.
    w.WriteU32(HoldsMaterial(index) ? kMaterialFormatVersion : kFormatVersion);
    w.WriteString(index.bundleName);
    w.WriteU8(index.scenes ? 1 : 0);
    w.WriteCount(index.assets.size());
    for (const auto& g : index.assets) {
        WriteRecord(w, g.main);
        w.WriteCount(g.subs.size());
        for (const auto& s : g.subs) WriteRecord(w, s);
    }
    return w.Take();
}

// Checks the magic and version before anything else, since the version decides which kinds
// ReadRecord accepts. The result is returned only when the whole body was consumed and no payload
// entry was named twice.
BundleIndex ParseIndex(std::span<const uint8_t> body) {
    ByteReader r(body);
    auto magic = r.ReadBytes(4);
    if (!std::equal(magic.begin(), magic.end(), kMagic)) throw BinaryReadError("Not a bundle index");
    uint32_t format = r.ReadU32();
    if (format != kFormatVersion && format != kMaterialFormatVersion)
        throw BinaryReadError("Unsupported bundle format " + std::to_string(format));
    BundleIndex index;
    index.bundleName = r.ReadString();
    // Only the lowest bit is looked at; the other flag bits are ignored.
    index.scenes = (r.ReadU8() & 1) != 0;
    int32_t n = r.ReadCount(kMinGroup, "asset");
    index.assets.reserve(static_cast<size_t>(n));
    // Each payload belongs to one record, as the builder writes it: a small archive could
    // otherwise make one load inflate its largest entry again for every record naming it.
    std::set<std::string_view> entries;
    // An empty entry is exempt, because sprites and atlases have no payload of their own and
    // several may occur in one bundle.
    auto claim = [&](const BundleAssetRecord& rec) {
        if (!rec.entry.empty() && !entries.insert(rec.entry).second)
            throw BinaryReadError("Payload entry " + rec.entry + " named by two records");
    };
    for (int32_t i = 0; i < n; ++i) {
        BundleAssetGroup g;
        g.main = ReadRecord(r, format);
        int32_t ns = r.ReadCount(kMinRecord, "sub-asset");
        g.subs.reserve(static_cast<size_t>(ns));
        for (int32_t j = 0; j < ns; ++j) g.subs.push_back(ReadRecord(r, format));
        index.assets.push_back(std::move(g));
    }
    // Claimed in a second pass because the set holds views into the records' strings. Claiming
    // inside the loop above would leave views into a group that is then moved, and a short
    // string's characters move with it.
    for (const auto& g : index.assets) {
        claim(g.main);
        for (const auto& sub : g.subs) claim(sub);
    }
    if (!r.AtEnd()) throw BinaryReadError("Trailing bytes after the bundle index");
    return index;
}

}  // namespace BundleFormat

// Starts a new group and returns its main record. The checks come before any change, so a refused
// path leaves the index as it was. Only main names are compared; sub-assets may repeat names
// across groups. The reference points into the assets vector, so the next Begin may invalidate it.
BundleAssetRecord& BundleBuilder::Begin(const std::string& path, AssetKind kind, bool scene) {
    if (path.empty()) throw std::invalid_argument("empty asset path");
    for (const auto& g : m_index.assets)
        if (g.main.name == path) throw std::invalid_argument("asset added twice: " + path);
    // An empty bundle accepts either sort, and its first asset settles which one the later ones
    // must be.
    if (!m_index.assets.empty() && m_index.scenes != scene)
        throw std::invalid_argument("scenes and other assets cannot share bundle " + m_index.bundleName);
    m_index.scenes = scene;
    m_index.assets.emplace_back();
    BundleAssetRecord& r = m_index.assets.back().main;
    r.name = path;
    r.kind = kind;
    return r;
}

// The name is the count before the append, giving p/0, p/1 and so on. Payloads are never removed,
// so the names stay unique, as ParseIndex demands.
std::string BundleBuilder::AddPayload(std::vector<uint8_t> bytes) {
    std::string name = "p/" + std::to_string(m_payloads.size());
    m_payloads.emplace_back(name, std::move(bytes));
    return name;
}

// Moves the pixel data out of tex into a new payload, hence the non-const reference. Call it once
// per texture. The name and size remain usable afterwards, which AddAtlas relies on.
BundleAssetRecord BundleBuilder::TextureRecord(TextureDef& tex) {
    if (tex.width < 0 || tex.height < 0) throw std::invalid_argument("negative texture size: " + tex.name);
    BundleAssetRecord r;
    r.name = tex.name;
    r.kind = AssetKind::Texture2D;
    r.width = tex.width;
    r.height = tex.height;
    r.format = tex.format;
    r.entry = AddPayload(std::move(tex.data));
    return r;
}

namespace {
// Leaves entry empty: a sprite holds no bytes itself and reaches its pixels through textureName.
BundleAssetRecord SpriteRecord(const BundleBuilder::SpriteDef& s, const std::string& textureName) {
    BundleAssetRecord r;
    r.name = s.name;
    r.kind = AssetKind::Sprite;
    r.rect = s.rect;
    r.pivot = s.pivot;
    r.textureName = textureName;
    return r;
}
}  // namespace

void BundleBuilder::AddText(const std::string& path, std::vector<uint8_t> bytes) {
    std::string entry = AddPayload(std::move(bytes));
    Begin(path, AssetKind::TextAsset, false).entry = entry;
}

void BundleBuilder::AddData(const std::string& path, const std::string& typeName, const std::string& json) {
    // The text is stored byte for byte, without being parsed or checked.
    std::string entry = AddPayload(std::vector<uint8_t>(json.begin(), json.end()));
    auto& r = Begin(path, AssetKind::Data, false);
    r.entry = entry;
    r.typeName = typeName;
}

void BundleBuilder::AddTexture(const std::string& path, TextureDef texture,
                               const std::vector<SpriteDef>& sprites) {
    // Comes before the payload is added, so a repeated path throws without leaving bytes behind.
    Begin(path, AssetKind::Texture2D, false);
    // Replaces whatever name the caller gave, so that the path the sprites get as their texture
    // name matches this record. A textureName in a SpriteDef is not used here.
    texture.name = path;
    BundleAssetRecord tex = TextureRecord(texture);
    auto& group = m_index.assets.back();
    // Overwrites the record Begin filled in; TextureRecord has set the same name and kind again.
    group.main = tex;
    for (const auto& s : sprites) group.subs.push_back(SpriteRecord(s, path));
}

void BundleBuilder::AddSprite(const std::string& path, TextureDef texture, const SpriteDef& sprite) {
    Begin(path, AssetKind::Sprite, false);
    // An unnamed texture borrows the sprite's name, as the sprite needs a name to refer to. For
    // path ui/ok.png and sprite ok, the main record is ui/ok.png with texture name ok, and the
    // sub-asset is ok.
    if (texture.name.empty()) texture.name = sprite.name;
    BundleAssetRecord tex = TextureRecord(texture);
    auto& group = m_index.assets.back();
    group.main = SpriteRecord(sprite, tex.name);
    // SpriteRecord used the sprite's own name, but the main asset has to be found by its path.
    group.main.name = path;
    group.subs.push_back(std::move(tex));
}

void BundleBuilder::AddAtlas(const std::string& path, std::vector<TextureDef> textures,
                             const std::vector<SpriteDef>& sprites) {
    Begin(path, AssetKind::SpriteAtlas, false);
    // The names must be unique because sprites refer to their texture by name alone.
    std::set<std::string> names;
    std::vector<BundleAssetRecord> subs;
    for (auto& t : textures) {
        if (!names.insert(t.name).second) throw std::invalid_argument("atlas texture named twice: " + t.name);
        subs.push_back(TextureRecord(t));
    }
    for (const auto& s : sprites) {
        // A sprite that names no texture gets the atlas's first one. With no textures at all the
        // empty name stays, and the check below rejects it.
        std::string tex = s.textureName.empty() && !textures.empty() ? textures.front().name : s.textureName;
        if (!names.count(tex))
            throw std::invalid_argument("sprite " + s.name + " names no texture of atlas " + path);
        subs.push_back(SpriteRecord(s, tex));
    }
    // Textures come first, then sprites, each in the order given.
    m_index.assets.back().subs = std::move(subs);
}

void BundleBuilder::AddPrefab(const std::string& path, const ObjectTemplate& root) {
    std::string entry = AddPayload(BundleFormat::EncodeTemplateBytes(root));
    Begin(path, AssetKind::Prefab, false).entry = entry;
}

void BundleBuilder::AddScene(const std::string& path, const std::vector<ObjectTemplate>& roots) {
    std::string entry = AddPayload(BundleFormat::EncodeSceneBytes(roots));
    // Passing true marks the whole bundle as a scene bundle, after which the other Add methods are
    // refused by Begin.
    Begin(path, AssetKind::Scene, true).entry = entry;
}

void BundleBuilder::AddMaterial(const std::string& path, MaterialDef material) {
    if (material.shader.empty()) throw std::invalid_argument("material without a shader: " + path);
    BundleFormat::MaterialValues values;
    values.keywords = std::move(material.keywords);
    values.floats = std::move(material.floats);
    values.colors = std::move(material.colors);
    values.vectors = std::move(material.vectors);
    std::set<std::string> properties;
    // Done before Begin and before any payload is added, so a bad property list leaves the builder
    // unchanged.
    for (const auto& [property, texture] : material.textures)
        if (property.empty() || !properties.insert(property).second)
            throw std::invalid_argument("material texture property empty or named twice: " + path);
    Begin(path, AssetKind::Material, false);
    std::vector<BundleAssetRecord> subs;
    for (auto& [property, texture] : material.textures) {
        // The property name is unique within the material, so it doubles as the texture's name,
        // and the stored pair below holds the same text twice.
        texture.name = property;
        subs.push_back(TextureRecord(texture));
        values.textures.emplace_back(property, property);
    }
    auto& group = m_index.assets.back();
    group.main.shaderName = std::move(material.shader);
    // Encoded after the loop, since values.textures is filled there. A first asset with two
    // textures therefore gets p/0 and p/1 for them and p/2 for the material's values.
    group.main.entry = AddPayload(BundleFormat::EncodeMaterialBytes(values));
    group.subs = std::move(subs);
}

// Copies the payloads and leaves the builder as it was, so more assets can be added and Build
// called again.
std::vector<uint8_t> BundleBuilder::Build() const {
    std::vector<Zip::Entry> entries;
    entries.reserve(m_payloads.size() + 1);
    // The index goes in first, as the container layout requires, and is encoded here so that it
    // covers every record added so far.
    entries.push_back({BundleFormat::kIndexEntry, BundleFormat::EncodeIndex(m_index), true});
    for (const auto& [name, bytes] : m_payloads) entries.push_back({name, bytes, true});
    return Zip::Write(entries);
}

}  // namespace Engine
