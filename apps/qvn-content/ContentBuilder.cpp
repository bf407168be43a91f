// content.json:
// {
//   "platform": "android",                       (optional, default "android")
//   "sources": [{
//     "name": "Main", "version": "3",             version: decimal digits
//     "updateType": 2, "autoLoad": true,          written to the source manifest
//     "inPackage": true,                          manifest and in-pack bundles go to package/
//     "addresses": {"hd": {"icon": "Assets/UI/Icon_HD.png"}},
//     "bundles": [{
//       "name": "ui.main.ab", "groups": "g1;g2", "inPack": true, "streamed": false,
//       "dependencies": ["common.ab"],
//       "assets": [
//         {"path": "...", "type": "text", "file": "rel/path" | "text": "inline"},
//         {"path": "...", "type": "data", "class": "ResourceSettings", "json": {...}},
//         {"path": "...", "type": "texture", <texture>, "sprites": [<sprite>...]},
//         {"path": "...", "type": "sprite", <texture>, "rect": [x,y,w,h], "pivot": [x,y]},
//         {"path": "....spriteatlas", "type": "atlas", "textures": [{"name": "p0", <texture>}],
//          "sprites": [{"name": "a", "texture": "p0", "rect": [...], "path": "Assets/.../a.png"}]},
//         {"path": "...", "type": "prefab", "template": <object>},
//         {"path": "....mat", "type": "material", "shader": "Custom/Glow",
//          "keywords": ["GLOW_ON"], "floats": {"_Glow": 0.5}, "colors": {"_Color": [r,g,b,a]},
//          "vectors": {"_Offset": [x,y,z,w]}, "textures": {"_MainTex": <texture>}},
//         {"path": "...", "type": "scene", "roots": [<object>...]}]}]}],
//   "builtin": [<asset>...]                       optional: built into the application
// }
// A "data" asset may take its fields from a file ("jsonFile": "rel/path.json") and a "prefab"
// its template ("templateFile"). "builtin" assets are named by resource name ("GameConfigDef",
// "Prefabs/AccountBind") and go to package/Resources.bundle, which the engine reads for its
// built-in resources.
// Downloaded code (text assets named "*.dll.bytes": script assemblies and their metadata
// supplements, "*.patch.bytes": method patches) gets the index the loaders check it against:
// per source, "<folder>/hotfix.index" with one line "<file> <size> <sha256>" for every code
// file of that folder, added to the bundle of the folder's first code file. An index the
// description gives itself at that path is kept, and must vouch for every code file there.
// <texture>: "width", "height", "format" (default RGBA32), and "file" (raw bytes) or "fill"
// ([r,g,b,a], repeated over width x height). <object>: {"name", "active", "components":
// [{"type", "fields": {"k": "v"}}], "children": [...]}.
#include "apps/qvn-content/ContentBuilder.hpp"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "apps/ToolSupport/ToolFiles.hpp"
#include "engine/Bundle/BuiltinResources.hpp"
#include "engine/Bundle/BundleFormat.hpp"
#include "engine/Bundle/Zip.hpp"
#include "engine/File/AtomicFile.hpp"
#include "engine/File/PathSafety.hpp"
#include "engine/Module/ModuleIndex.hpp"
#include "engine/Text/JsonDepth.hpp"
#include "engine/Text/StringCompare.hpp"
#include "resources/Runtime/Bundle/BundleDatas.hpp"
#include "resources/Runtime/Bundle/SourceManifestFile.hpp"
#include "resources/Runtime/Utility/BundleUtility.hpp"
#include "resources/Runtime/Utility/HashHelper.hpp"

namespace QvnContent {

using nlohmann::json;
namespace fs = std::filesystem;
using namespace Qvn::ResourceManagement;

namespace {

struct Context {
    fs::path source;
    std::string where;               // "content.json: source 'Main' bundle 'ui.ab' asset 2"
    uint64_t* totalBytes = nullptr;  // asset bytes read or generated so far
    [[noreturn]] void Fail(const std::string& what) const { throw ContentError(where + ": " + what); }

    const json& Need(const json& j, const char* key) const {
        if (!j.is_object() || !j.contains(key)) Fail(std::string("missing \"") + key + "\"");
        return j.at(key);
    }
    std::string Text(const json& j, const char* key, const std::string& def = "",
                     bool required = false) const {
        if (!j.contains(key)) {
            if (required) Fail(std::string("missing \"") + key + "\"");
            return def;
        }
        if (!j.at(key).is_string()) Fail(std::string("\"") + key + "\" must be a text");
        return j.at(key).get<std::string>();
    }
    bool Bool(const json& j, const char* key, bool def) const {
        if (!j.contains(key)) return def;
        if (!j.at(key).is_boolean()) Fail(std::string("\"") + key + "\" must be true or false");
        return j.at(key).get<bool>();
    }
    int Int(const json& j, const char* key, int def, int lo, int hi) const {
        if (!j.contains(key)) return def;
        if (!j.at(key).is_number_integer()) Fail(std::string("\"") + key + "\" must be an integer");
        // Read wide: a value past 32 bits must not wrap into the range.
        int64_t v = j.at(key).is_number_unsigned() && j.at(key).get<uint64_t>() > INT64_MAX
                        ? INT64_MAX
                        : j.at(key).get<int64_t>();
        if (v < lo || v > hi)
            Fail(std::string("\"") + key + "\" must be in " + std::to_string(lo) + ".." + std::to_string(hi));
        return static_cast<int>(v);
    }
    std::vector<float> Floats(const json& j, const char* key, size_t n, std::vector<float> def) const {
        if (!j.contains(key)) {
            if (def.empty()) Fail(std::string("missing \"") + key + "\"");
            return def;
        }
        const json& a = j.at(key);
        if (!a.is_array() || a.size() != n)
            Fail(std::string("\"") + key + "\" must be " + std::to_string(n) + " numbers");
        std::vector<float> out;
        for (const auto& v : a) {
            if (!v.is_number()) Fail(std::string("\"") + key + "\" must be numbers");
            out.push_back(v.get<float>());
        }
        return out;
    }
    // Counts bytes against the build's cap before they are allocated.
    void Spend(uint64_t bytes) const {
        if (bytes > kMaxBuildBytes - *totalBytes)
            Fail("the build would hold more than " + std::to_string(kMaxBuildBytes >> 20) +
                 " MiB of asset data");
        *totalBytes += bytes;
    }
    // A "file" entry: a relative path that stays inside the content folder, links included.
    std::vector<uint8_t> File(const std::string& rel) const {
        if (rel.empty() || !Engine::PathSafety::IsSafeAssetPath(rel))
            Fail("file '" + rel + "' must be a relative path inside the content folder");
        std::error_code ec;
        const fs::path root = fs::weakly_canonical(source, ec);
        const fs::path p = fs::weakly_canonical(source / rel, ec);
        auto [rootEnd, pathIt] = std::mismatch(root.begin(), root.end(), p.begin(), p.end());
        if (ec || rootEnd != root.end() || pathIt == p.end())
            Fail("file '" + rel + "' leads outside the content folder");
        // Counted by its size before it is read, so that a huge file fails without being loaded.
        const uintmax_t size = fs::is_regular_file(p, ec) ? fs::file_size(p, ec) : 0;
        if (!ec) Spend(size);
        std::string s;
        std::string error = QvnTools::ReadInputFile(p, static_cast<size_t>(size), s);
        if (!error.empty()) Fail("cannot read file '" + rel + "': " + error);
        return {s.begin(), s.end()};
    }
    // A "jsonFile" or "templateFile" entry: a file of the content folder holding one JSON value.
    json JsonFile(const std::string& rel) const {
        const std::vector<uint8_t> bytes = File(rel);
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (Engine::JsonNestingDepth(text) > kMaxJsonDepth)
            Fail("file '" + rel + "' is nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
        json value = json::parse(text, nullptr, false);
        if (value.is_discarded()) Fail("file '" + rel + "' is not JSON");
        return value;
    }
};

// Writes each path once: two bundles with the same bytes share one content-addressed file, and
// the summary counts files on disk, not writes. True when this call wrote it.
bool WriteAtomically(std::set<fs::path>& written, const fs::path& path, const std::vector<uint8_t>& bytes,
                     const BuildOptions& options) {
    if (!written.insert(path).second) return false;
    Engine::AtomicWriteOptions write;
    write.createFolders = true;
    write.sync = options.syncWrites;
    std::string error = Engine::WriteFileAtomic(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), write);
    if (!error.empty()) throw std::runtime_error(error);
    if (options.onWritten) options.onWritten(path, bytes.size());
    return true;
}

Engine::ObjectTemplate ReadTemplate(const Context& c, const json& j, int depth = 0) {
    if (depth > Engine::BundleFormat::kMaxTemplateDepth) c.Fail("object template nested too deep");
    if (!j.is_object()) c.Fail("an object template must be a JSON object");
    Engine::ObjectTemplate t;
    t.name = c.Text(j, "name", "", true);
    t.active = c.Bool(j, "active", true);
    if (j.contains("components")) {
        for (const auto& comp : j.at("components")) {
            Engine::ComponentTemplate ct;
            ct.type = c.Text(comp, "type", "", true);
            if (comp.contains("fields")) {
                if (!comp.at("fields").is_object()) c.Fail("component \"fields\" must be an object");
                for (const auto& [k, v] : comp.at("fields").items())
                    ct.fields.emplace_back(k, v.is_string() ? v.get<std::string>() : v.dump());
            }
            t.components.push_back(std::move(ct));
        }
    }
    if (j.contains("children"))
        for (const auto& child : j.at("children")) t.children.push_back(ReadTemplate(c, child, depth + 1));
    return t;
}

Engine::BundleBuilder::TextureDef ReadTexture(const Context& c, const json& j) {
    Engine::BundleBuilder::TextureDef t;
    t.name = c.Text(j, "name");
    t.width = c.Int(j, "width", 0, 0, 16384);
    t.height = c.Int(j, "height", 0, 0, 16384);
    t.format = c.Text(j, "format", "RGBA32");
    if (j.contains("file")) {
        t.data = c.File(c.Text(j, "file"));
    } else {
        auto fill = c.Floats(j, "fill", 4, {255, 255, 255, 255});
        for (float f : fill)
            if (!(f >= 0 && f <= 255)) c.Fail("\"fill\" values must be 0..255");
        const uint64_t size = static_cast<uint64_t>(t.width) * static_cast<uint64_t>(t.height) * 4;
        if (size > kMaxTextureBytes)
            c.Fail("a filled texture of " + std::to_string(t.width) + "x" + std::to_string(t.height) +
                   " is larger than " + std::to_string(kMaxTextureBytes >> 20) + " MiB");
        c.Spend(size);
        t.data.reserve(static_cast<size_t>(size));
        for (int i = 0; i < t.width * t.height; ++i)
            for (float f : fill) t.data.push_back(static_cast<uint8_t>(f));
    }
    return t;
}

Engine::BundleBuilder::SpriteDef ReadSprite(const Context& c, const json& j, const std::string& defaultName) {
    Engine::BundleBuilder::SpriteDef s;
    s.name = c.Text(j, "name", defaultName);
    if (s.name.empty()) c.Fail("a sprite needs a \"name\"");
    auto r = c.Floats(j, "rect", 4, {});
    s.rect = {r[0], r[1], r[2], r[3]};
    auto p = c.Floats(j, "pivot", 2, {0.5f, 0.5f});
    s.pivot = {p[0], p[1]};
    s.textureName = c.Text(j, "texture");
    return s;
}

Engine::BundleBuilder::MaterialDef ReadMaterial(const Context& c, const json& a) {
    Engine::BundleBuilder::MaterialDef m;
    m.shader = c.Text(a, "shader", "", true);
    if (m.shader.empty()) c.Fail("a material needs a \"shader\"");
    auto object = [&](const char* key) -> const json& {
        static const json kEmpty = json::object();
        if (!a.contains(key)) return kEmpty;
        if (!a.at(key).is_object()) c.Fail(std::string("\"") + key + "\" must be an object");
        return a.at(key);
    };
    if (a.contains("keywords")) {
        if (!a.at("keywords").is_array()) c.Fail("\"keywords\" must be a list of texts");
        for (const auto& k : a.at("keywords")) {
            if (!k.is_string()) c.Fail("\"keywords\" must be a list of texts");
            m.keywords.push_back(k.get<std::string>());
        }
    }
    for (const auto& [name, v] : object("floats").items()) {
        if (!v.is_number()) c.Fail("material float '" + name + "' must be a number");
        m.floats.emplace_back(name, v.get<float>());
    }
    const json& colors = object("colors");
    for (const auto& [name, v] : colors.items()) {
        auto f = c.Floats(colors, name.c_str(), 4, {});
        m.colors.emplace_back(name, Engine::Color{f[0], f[1], f[2], f[3]});
    }
    const json& vectors = object("vectors");
    for (const auto& [name, v] : vectors.items()) {
        auto f = c.Floats(vectors, name.c_str(), 4, {});
        m.vectors.emplace_back(name, Engine::Vector4{f[0], f[1], f[2], f[3]});
    }
    for (const auto& [name, t] : object("textures").items()) {
        if (name.empty()) c.Fail("a material texture needs a property name");
        m.textures.emplace_back(name, ReadTexture(c, t));
    }
    return m;
}

std::string StemOf(const std::string& path) {
    std::string file = path.substr(path.find_last_of('/') + 1);
    return file.substr(0, file.rfind('.'));
}

constexpr std::string_view kIndexFileName = "hotfix.index";

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool IsCodeFile(std::string_view path) {
    return EndsWith(path, ".dll.bytes") || EndsWith(path, ".patch.bytes");
}

// The code files of one source, by folder ("Assets/Domain/", with its slash), and the
// indexes the description gives itself.
struct CodeFiles {
    struct File {
        std::string name;
        uint64_t size = 0;
        std::string sha256;
        size_t bundle = 0;  // position in the source's bundle list
        std::string where;  // the asset, for messages
    };
    std::vector<std::pair<std::string, std::vector<File>>> folders;
    std::map<std::string, std::vector<uint8_t>> declaredIndexes;  // by path

    void Add(const std::string& path, const std::vector<uint8_t>& bytes, size_t bundle,
             const std::string& where) {
        const size_t slash = path.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
        auto it =
            std::find_if(folders.begin(), folders.end(), [&](const auto& f) { return f.first == folder; });
        if (it == folders.end()) it = folders.insert(folders.end(), {folder, {}});
        it->second.push_back(
            {path.substr(folder.size()), bytes.size(), Engine::ModuleIndex::Sha256Hex(bytes), bundle, where});
    }
};

void AddAsset(Context& c, const json& a, Engine::BundleBuilder& b, BundleDatas& manifest,
              const std::string& bundleName, std::set<std::string>& paths, CodeFiles& code, size_t bundle) {
    std::string path = c.Text(a, "path", "", true);
    std::string type = c.Text(a, "type", "", true);
    if (!Engine::PathSafety::IsSafeAssetPath(path) || path.empty())
        c.Fail("unsafe asset path '" + path + "'");
    if (!paths.insert(path).second) c.Fail("asset path '" + path + "' appears twice in the source");
    auto name = std::make_shared<const BundleName>(BundleName{bundleName});
    manifest.Names.Set(path, name);
    try {
        if (type == "text") {
            std::vector<uint8_t> bytes;
            if (a.contains("file")) {
                bytes = c.File(c.Text(a, "file"));
            } else {
                std::string t = c.Text(a, "text", "", true);
                bytes.assign(t.begin(), t.end());
            }
            if (IsCodeFile(path)) code.Add(path, bytes, bundle, c.where);
            if (path == kIndexFileName || EndsWith(path, "/" + std::string(kIndexFileName)))
                code.declaredIndexes[path] = bytes;
            b.AddText(path, std::move(bytes));
        } else if (type == "data") {
            std::string json = a.contains("jsonFile") ? c.JsonFile(c.Text(a, "jsonFile")).dump()
                               : a.contains("json")   ? a.at("json").dump()
                                                      : "{}";
            b.AddData(path, c.Text(a, "class", "", true), json);
        } else if (type == "texture") {
            std::vector<Engine::BundleBuilder::SpriteDef> sprites;
            if (a.contains("sprites"))
                for (const auto& s : a.at("sprites")) sprites.push_back(ReadSprite(c, s, ""));
            b.AddTexture(path, ReadTexture(c, a), sprites);
        } else if (type == "sprite") {
            auto sprite = ReadSprite(c, a, StemOf(path));
            b.AddSprite(path, ReadTexture(c, a), sprite);
            manifest.Sprites.Set(path, std::make_shared<SpriteInfo>(SpriteInfo{"", sprite.name}));
        } else if (type == "atlas") {
            std::string atlasName;
            if (!BundleUtility::ConvertToAtlasName(path, atlasName))
                c.Fail("an atlas path must end with .spriteatlas: " + path);
            // The client looks atlases up by name ignoring case.
            for (const auto& [other, otherPath] : manifest.Atlases)
                if (Engine::EqualsOrdinalIgnoreCase(other, atlasName))
                    c.Fail("atlas name '" + atlasName + "' is already used by " + otherPath);
            std::vector<Engine::BundleBuilder::TextureDef> textures;
            for (const auto& t : c.Need(a, "textures")) {
                textures.push_back(ReadTexture(c, t));
                if (textures.back().name.empty()) c.Fail("an atlas texture needs a \"name\"");
            }
            std::vector<Engine::BundleBuilder::SpriteDef> sprites;
            for (const auto& s : c.Need(a, "sprites")) {
                sprites.push_back(ReadSprite(c, s, ""));
                std::string spritePath = c.Text(s, "path");
                if (spritePath.empty()) continue;
                if (!Engine::PathSafety::IsSafeAssetPath(spritePath))
                    c.Fail("unsafe sprite path '" + spritePath + "'");
                if (!paths.insert(spritePath).second)
                    c.Fail("asset path '" + spritePath + "' appears twice in the source");
                manifest.Names.Set(spritePath, name);
                manifest.Sprites.Set(spritePath,
                                     std::make_shared<SpriteInfo>(SpriteInfo{path, sprites.back().name}));
            }
            b.AddAtlas(path, std::move(textures), sprites);
            manifest.Atlases.Set(atlasName, path);
        } else if (type == "prefab") {
            b.AddPrefab(path,
                        ReadTemplate(c, a.contains("templateFile") ? c.JsonFile(c.Text(a, "templateFile"))
                                                                   : c.Need(a, "template")));
        } else if (type == "material") {
            b.AddMaterial(path, ReadMaterial(c, a));
        } else if (type == "scene") {
            std::vector<Engine::ObjectTemplate> roots;
            for (const auto& r : c.Need(a, "roots")) roots.push_back(ReadTemplate(c, r));
            b.AddScene(path, roots);
        } else {
            c.Fail("unknown asset type '" + type +
                   "' (text, data, texture, sprite, atlas, prefab, material, scene)");
        }
    } catch (const std::invalid_argument& e) {
        c.Fail(e.what());
    }
}

// A bundle whose assets are all added; built and written once the source's code indexes are in.
struct PendingBundle {
    std::shared_ptr<BundleData> record;
    Engine::BundleBuilder builder;
};

// Adds "<folder>/hotfix.index" for every folder of the source that holds code files, or
// checks the one the description gives.
void AddCodeIndexes(Context& c, const CodeFiles& code, std::vector<PendingBundle>& bundles,
                    BundleDatas& manifest, std::set<std::string>& paths) {
    const std::string sourceWhere = c.where;
    for (const auto& [folder, files] : code.folders) {
        const std::string indexPath = folder + std::string(kIndexFileName);
        for (const auto& file : files) {
            c.where = file.where;
            // The index is lines of space-separated fields.
            if (file.name.find_first_of(" \r\n") != std::string::npos)
                c.Fail("the code file name '" + file.name + "' cannot be listed in " + indexPath +
                       ": it holds a space or a line break");
        }
        c.where = sourceWhere + " index '" + indexPath + "'";
        std::string error;
        if (auto declared = code.declaredIndexes.find(indexPath); declared != code.declaredIndexes.end()) {
            const auto index = Engine::ModuleIndex::Parse(declared->second, &error);
            if (!index) c.Fail("the index given in the description is damaged: " + error);
            for (const auto& file : files) {
                const auto* entry = index->Find(file.name);
                if (!entry || entry->size != file.size || entry->sha256 != file.sha256)
                    c.Fail("the index given in the description does not vouch for " + file.name +
                           (entry ? " as packed" : ": not listed"));
            }
            continue;
        }
        if (paths.count(indexPath))
            c.Fail("the path is the code index the tool writes; give it as a text or not at all");
        std::string text;
        for (const auto& file : files)
            text += file.name + " " + std::to_string(file.size) + " " + file.sha256 + "\n";
        const std::vector<uint8_t> bytes(text.begin(), text.end());
        if (!Engine::ModuleIndex::Parse(bytes, &error)) c.Fail("cannot write the index: " + error);
        PendingBundle& target = bundles[files.front().bundle];
        try {
            target.builder.AddText(indexPath, bytes);
        } catch (const std::invalid_argument& e) {
            c.Fail(e.what());
        }
        paths.insert(indexPath);
        manifest.Names.Set(indexPath,
                           std::make_shared<const BundleName>(BundleName{target.record->bundleName}));
    }
    c.where = sourceWhere;
}

}  // namespace

json ReadContentJson(std::string_view text, const std::string& name) {
    // Printing and walking a parsed value recurses, so refuse deep nesting before parsing.
    if (Engine::JsonNestingDepth(text) > kMaxJsonDepth)
        throw ContentError(name + ": nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    json spec = json::parse(text, nullptr, false);
    if (spec.is_discarded() || !spec.is_object()) throw ContentError(name + ": not a JSON object");
    return spec;
}

BuildSummary Build(const BuildOptions& options) {
    uint64_t totalBytes = 0;
    Context c{options.sourceFolder, "content.json", &totalBytes};
    fs::path specPath = options.sourceFolder / "content.json";
    std::string specText;
    std::string readError = QvnTools::ReadInputFile(specPath, kMaxContentJsonBytes, specText);
    if (!readError.empty()) throw ContentError(readError);
    json spec = ReadContentJson(specText, specPath.string());

    std::string platform = c.Text(spec, "platform", "android");
    auto folder = BundleUtility::GetPlatformForAssetBundles(platform == "mac" ? "osx" : platform);
    if (!folder) c.Fail("unknown platform '" + platform + "' (android, ios, windows, mac)");
    const json& sources = c.Need(spec, "sources");
    if (!sources.is_array() || sources.empty()) c.Fail("\"sources\" must be a non-empty list");

    fs::path cdn = options.outFolder / "cdn" / *folder;
    fs::path package = options.outFolder / "package" / "AssetBundles";
    BuildSummary summary;
    std::set<fs::path> written;
    std::set<std::string> allBundles;
    for (const auto& s : sources)
        if (s.contains("bundles"))
            for (const auto& b : s.at("bundles"))
                if (b.contains("name") && b.at("name").is_string())
                    allBundles.insert(b.at("name").get<std::string>());

    // Files of package/AssetBundles besides the bundles: the shipped manifests and the
    // source manifest. Compared ignoring case so that a package also unpacks on a
    // case-insensitive file system.
    OrderedStringMap<bool> packageFiles(true);
    packageFiles.Set(BundleUtility::SourceManifest, true);
    for (const auto& s : sources)
        if (s.is_object() && s.contains("inPackage") && s.at("inPackage").is_boolean() &&
            s.at("inPackage").get<bool>() && s.contains("name") && s.at("name").is_string())
            packageFiles.Set(s.at("name").get<std::string>(), true);

    std::vector<SourceManifestEntry> packaged;
    std::set<std::string> seenVersions;
    for (size_t si = 0; si < sources.size(); ++si) {
        const json& s = sources[si];
        c.where = "content.json: source " + std::to_string(si);
        std::string name = c.Text(s, "name", "", true);
        std::string version = c.Text(s, "version", "", true);
        c.where = "content.json: source '" + name + "'";
        if (!Engine::PathSafety::IsSafeComponent(name)) c.Fail("the source name must be one path component");
        if (!Engine::PathSafety::IsDecimal(version))
            c.Fail("the version must be decimal digits, not '" + version + "'");
        if (!seenVersions.insert(name + "/" + version).second)
            c.Fail("version " + version + " is described twice");
        SourceManifestEntry entry{name, version, static_cast<UpdateType>(c.Int(s, "updateType", 0, 0, 4)),
                                  c.Bool(s, "autoLoad", true)};
        bool inPackage = c.Bool(s, "inPackage", false);

        BundleDatas manifest;
        // The client's merged manifest compares bundle names ignoring case.
        OrderedStringMap<bool> bundleNames(true);
        std::set<std::string> paths;
        CodeFiles code;
        std::vector<PendingBundle> pending;
        for (const auto& bj : c.Need(s, "bundles")) {
            std::string bundleName = c.Text(bj, "name", "", true);
            c.where = "content.json: source '" + name + "' bundle '" + bundleName + "'";
            if (!Engine::PathSafety::IsSafeComponent(bundleName))
                c.Fail("the bundle name must be one path component");
            if (std::any_of(pending.begin(), pending.end(),
                            [&](const PendingBundle& p) { return p.record->bundleName == bundleName; }))
                c.Fail("bundle described twice");
            if (const std::string_view* other = bundleNames.FindKey(bundleName))
                c.Fail("the name differs from bundle '" + std::string(*other) + "' only in letter case");
            bundleNames.Set(bundleName, true);
            auto record = std::make_shared<BundleData>();
            record->bundleName = bundleName;
            record->groups = c.Text(bj, "groups");
            record->bundleInPack = c.Bool(bj, "inPack", false);
            record->isStreamedAssets = c.Bool(bj, "streamed", false);
            if (inPackage && record->bundleInPack)
                if (const std::string_view* file = packageFiles.FindKey(bundleName))
                    c.Fail("the package folder already has a file named '" + std::string(*file) + "'");
            if (bj.contains("dependencies"))
                for (const auto& d : bj.at("dependencies")) {
                    if (!d.is_string()) c.Fail("dependencies must be texts");
                    std::string dep = d.get<std::string>();
                    if (!allBundles.count(dep)) c.Fail("depends on unknown bundle '" + dep + "'");
                    record->bundleDependencies.push_back(dep);
                }
            PendingBundle& bundle =
                pending.emplace_back(PendingBundle{record, Engine::BundleBuilder(bundleName)});
            const json& assets = c.Need(bj, "assets");
            std::string bundleWhere = c.where;
            for (size_t ai = 0; ai < assets.size(); ++ai) {
                c.where = bundleWhere + " asset " + std::to_string(ai);
                AddAsset(c, assets[ai], bundle.builder, manifest, bundleName, paths, code,
                         pending.size() - 1);
            }
        }
        c.where = "content.json: source '" + name + "'";
        AddCodeIndexes(c, code, pending, manifest, paths);
        for (auto& [record, builder] : pending) {
            std::vector<uint8_t> bytes = builder.Build();
            record->bundleHash = HashHelper::MD5Hex(bytes);
            record->bundleCrc = Crc32::Compute(bytes);
            record->bundleSize = static_cast<int64_t>(bytes.size());
            if (WriteAtomically(written,
                                cdn / "content" / record->bundleHash.substr(0, 2) / record->bundleHash, bytes,
                                options))
                ++summary.files;
            if (inPackage && record->bundleInPack &&
                WriteAtomically(written, package / record->bundleName, bytes, options))
                ++summary.files;
            manifest.Datas.Add(record->bundleName, record);
            ++summary.bundles;
        }
        c.where = "content.json: source '" + name + "'";
        if (s.contains("addresses")) {
            const json& book = s.at("addresses");
            if (!book.is_object()) c.Fail("\"addresses\" must be an object of groups");
            OrderedStringMap<bool> groups(true);  // the client's address book ignores case
            for (const auto& [group, entries] : book.items()) {
                if (!entries.is_object()) c.Fail("address group '" + group + "' must be an object");
                if (const std::string_view* other = groups.FindKey(group))
                    c.Fail("address group '" + group + "' differs from '" + std::string(*other) +
                           "' only in letter case");
                groups.Set(group, true);
                for (const auto& [address, path] : entries.items()) {
                    if (!path.is_string() || !paths.count(path.get<std::string>()))
                        c.Fail("address '" + address + "' names no asset of the source");
                    manifest.AddAddress(group, address, path.get<std::string>());
                }
            }
        }
        std::vector<uint8_t> manifestBytes;
        try {
            manifestBytes = BundleDatas::SerializeToBytes(manifest);
        } catch (const std::invalid_argument& e) {
            c.Fail(e.what());
        }
        if (WriteAtomically(written, cdn / "manifest" / name / version, manifestBytes, options))
            ++summary.files;
        ++summary.manifests;
        if (inPackage) {
            if (WriteAtomically(written, package / name, manifestBytes, options)) ++summary.files;
            auto it =
                std::find_if(packaged.begin(), packaged.end(), [&](const auto& e) { return e.name == name; });
            if (it == packaged.end())
                packaged.push_back(entry);
            else
                c.Fail("only one version of a source can ship in the package");
        }
    }
    if (!packaged.empty()) {
        if (WriteAtomically(written, package / "SourceManifest", SourceManifestFile::Write(packaged),
                            options))
            ++summary.files;
    }
    if (spec.contains("builtin")) {
        // What the application has built in, by resource name: one bundle beside the package's
        // AssetBundles folder, read before any bundle source is open.
        c.where = "content.json: builtin";
        const json& assets = spec.at("builtin");
        if (!assets.is_array()) c.Fail("\"builtin\" must be a list of assets");
        Engine::BundleBuilder builder(std::string(Engine::BuiltinResources::PackageBundleName));
        BundleDatas unused;
        std::set<std::string> paths;
        CodeFiles code;
        for (size_t ai = 0; ai < assets.size(); ++ai) {
            c.where = "content.json: builtin asset " + std::to_string(ai);
            AddAsset(c, assets[ai], builder, unused, std::string(Engine::BuiltinResources::PackageBundleName),
                     paths, code, 0);
        }
        if (!code.folders.empty()) c.Fail("downloaded code cannot be built in");
        if (WriteAtomically(written,
                            options.outFolder / "package" / Engine::BuiltinResources::PackageBundleName,
                            builder.Build(), options))
            ++summary.files;
        ++summary.bundles;
    }
    return summary;
}

}  // namespace QvnContent
