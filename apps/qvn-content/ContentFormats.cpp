// JSON forms, one per kind ("kind" is optional in a build description):
//   manifest:        {"version", "bundles": [{"name", "hash", "crc", "inPack", "streamed", "groups",
//                     "dependencies": [..], "size"}], "names": [{"path", "bundle"}],
//                     "sprites": [{"path", "atlasPath", "spriteName"}], "atlases": [{"name", "path"}],
//                     "addresses": [{"group", "entries": [{"address", "path"}]}]}
//                    lists keep the file's order; texts are shown resolved from the string pool,
//                    which build derives again
//   source-manifest: {"sources": [{"name", "version", "updateType", "autoLoad"}]}
//   web-assets:      {"entries": [{"url", "version", "cacheTime", "expiration"}]}
#include "apps/qvn-content/ContentFormats.hpp"

#include <cstdint>

#include "engine/Bundle/ByteStream.hpp"
#include "resources/Runtime/Bundle/BundleDatas.hpp"
#include "resources/Runtime/Bundle/SourceManifestFile.hpp"
#include "resources/Runtime/WebAssets/WebAssetsCaching.hpp"

namespace QvnContent {

namespace {

using nlohmann::json;
using Out = nlohmann::ordered_json;
using QvnTools::JsonIn;
using namespace Qvn::ResourceManagement;

// Turns each map of the record into a JSON array of objects rather than into a JSON object, so the
// entries keep the order in which the record walks them. The keys are the ones BuildManifest
// reads, so a dump can serve as a description again.
Out DumpManifest(std::span<const uint8_t> bytes) {
    auto record = BundleDatas::Deserialize(bytes);
    // A braced list whose elements are all pairs that start with a string becomes a JSON object,
    // not an array. The ordered type keeps the keys as inserted, so kind and version come first.
    Out out = {{"kind", "manifest"}, {"version", record->Version}};
    Out bundles = Out::array(), names = Out::array(), sprites = Out::array(), atlases = Out::array(),
        addresses = Out::array();
    for (const auto& [name, b] : record->Datas)
        bundles.push_back({{"name", name},
                           {"hash", b->bundleHash},
                           {"crc", b->bundleCrc},
                           {"inPack", b->bundleInPack},
                           {"streamed", b->isStreamedAssets},
                           {"groups", b->groups},
                           {"dependencies", b->bundleDependencies.ToVector()},
                           {"size", b->bundleSize}});
    for (const auto& [path, bundle] : record->Names)
        names.push_back({{"path", path}, {"bundle", bundle->bundleName}});
    for (const auto& [path, sprite] : record->Sprites)
        sprites.push_back(
            {{"path", path}, {"atlasPath", sprite->atlasPath}, {"spriteName", sprite->spriteName}});
    for (const auto& [name, path] : record->Atlases) atlases.push_back({{"name", name}, {"path", path}});
    // A group without an entry table still gets an empty "entries" array. Building that dump again
    // gives the group an empty table in place of none.
    for (const auto& [group, entries] : record->Address) {
        Out list = Out::array();
        if (entries)
            for (const auto& [address, path] : *entries)
                list.push_back({{"address", address}, {"path", path}});
        addresses.push_back({{"group", group}, {"entries", list}});
    }
    // Assignment copies the array as it is at that moment, so the lists are attached only after
    // the loops have filled them.
    out["bundles"] = bundles;
    out["names"] = names;
    out["sprites"] = sprites;
    out["atlases"] = atlases;
    out["addresses"] = addresses;
    return out;
}

// Adds one value under its key and reports a key that is already there through the JSON entry
// being read, so the message points at the second of the two. Two names with the path "ui/a" give
// "'ui/a' appears twice" and do not silently keep one of them.
template <class Map, class Value>
void AddUnique(const JsonIn& where, Map& map, const std::string& key, Value value) {
    if (!map.TryAdd(key, std::move(value))) where.Fail("'" + key + "' appears twice");
}

// Fills a record from the description, serializes it and proves the bytes readable before
// returning them. Problems in the description are reported by JsonIn outside the try block, so
// they keep their own message; only failures of writing or reading back get the "cannot write"
// prefix.
std::vector<uint8_t> BuildManifest(const json& description) {
    JsonIn in = QvnTools::Described(description, "manifest");
    BundleDatas record;
    // A description without a version gets kNewVersion. The bounds are those of int32_t, so a
    // value within them survives the cast unchanged.
    record.Version =
        static_cast<int32_t>(in.IntOr("version", BundleDatas::kNewVersion, INT32_MIN, INT32_MAX));
    for (const JsonIn& b : in.List("bundles")) {
        auto data = std::make_shared<BundleData>();
        data->bundleName = b.Text("name");
        data->bundleHash = b.Text("hash");
        // Read as a wide integer with the bounds of uint32_t: 4294967295 is the largest value
        // allowed, and no checksum in range is cut by the cast.
        data->bundleCrc = static_cast<uint32_t>(b.Int("crc", 0, UINT32_MAX));
        data->bundleInPack = b.BoolOr("inPack", false);
        data->isStreamedAssets = b.BoolOr("streamed", false);
        data->groups = b.TextOr("groups", "");
        // A missing list means no dependencies. The empty vector is spelled out because both
        // branches of the conditional need one type.
        data->bundleDependencies =
            b.Has("dependencies") ? b.Texts("dependencies") : std::vector<std::string>{};
        data->bundleSize = b.Int("size", 0, INT64_MAX);
        // The bundle's name is both the map key and a field of the data. DumpManifest prints the
        // key, so the two must stay equal.
        AddUnique(b, record.Datas, data->bundleName, data);
    }
    for (const JsonIn& n : in.List("names"))
        AddUnique(n, record.Names, n.Text("path"),
                  std::make_shared<const BundleName>(BundleName{n.Text("bundle")}));
    for (const JsonIn& s : in.List("sprites"))
        AddUnique(s, record.Sprites, s.Text("path"),
                  std::make_shared<SpriteInfo>(SpriteInfo{s.TextOr("atlasPath", ""), s.Text("spriteName")}));
    for (const JsonIn& a : in.List("atlases")) AddUnique(a, record.Atlases, a.Text("name"), a.Text("path"));
    for (const JsonIn& g : in.List("addresses")) {
        const std::string group = g.Text("group");
        // Groups go in through AddGroup and not through AddUnique, so a repeated group is looked
        // for here, before its entries are read.
        if (record.Address.FindGroup(group)) g.Fail("group '" + group + "' appears twice");
        auto entries = std::make_shared<AddressableNames>();
        // Addresses have to be unique within their group only: each group fills a table of its
        // own, so the same address may appear in two groups.
        for (const JsonIn& e : g.List("entries")) AddUnique(e, *entries, e.Text("address"), e.Text("path"));
        record.Address.AddGroup(group, entries);
    }
    try {
        auto bytes = BundleDatas::SerializeToBytes(record);
        // What is written must read back: the reader's checks (hashes, names that become paths)
        // are stricter than the writer's.
        BundleDatas::Deserialize(bytes);
        // These are the bytes of the first serialization. The record read back is dropped; only
        // whether reading it throws matters.
        return bytes;
    } catch (const std::exception& e) {
        throw QvnTools::FormatError(std::string("cannot write this manifest: ") + e.what());
    }
}

// Prints the update type as its number, the form BuildSourceManifest expects.
Out DumpSourceManifest(std::span<const uint8_t> bytes) {
    Out sources = Out::array();
    for (const auto& s : SourceManifestFile::Read(bytes))
        sources.push_back({{"name", s.name},
                           {"version", s.version},
                           {"updateType", static_cast<int32_t>(s.update_type)},
                           {"autoLoad", s.autoLoad}});
    return {{"kind", "source-manifest"}, {"sources", sources}};
}

std::vector<uint8_t> BuildSourceManifest(const json& description) {
    JsonIn in = QvnTools::Described(description, "source-manifest");
    std::vector<SourceManifestEntry> sources;
    // The update type must lie between 0 and 255 and is cast without a check against the enum's
    // named values. Sources keep the order of the description.
    for (const JsonIn& s : in.List("sources"))
        sources.push_back({s.Text("name"), s.Text("version"),
                           static_cast<UpdateType>(s.Int("updateType", 0, 255)),
                           s.BoolOr("autoLoad", false)});
    try {
        auto bytes = SourceManifestFile::Write(sources);
        // Same read-back as in BuildManifest: the result is unused, and an exception from it
        // becomes the FormatError below.
        SourceManifestFile::Read(bytes);
        return bytes;
    } catch (const std::exception& e) {
        throw QvnTools::FormatError(std::string("cannot write this source manifest: ") + e.what());
    }
}

// Reads the count, then that many entries, and accepts the file only if nothing follows them.
Out DumpWebAssets(std::span<const uint8_t> bytes) {
    // Strict, unlike the cache's own reader, which reads a damaged index as an empty one.
    Engine::ByteReader reader(bytes);
    const int32_t count = reader.ReadCount(Qvn::WebAssetsCachingManifest::MinEntryBytes, "entry");
    Out entries = Out::array();
    for (int32_t i = 0; i < count; ++i) {
        Qvn::WebAssetCache entry;
        // Each Read moves the shared reader to the start of the next entry, so the entries can
        // only be taken one after another in file order.
        entry.Read(reader);
        entries.push_back({{"url", entry.url},
                           {"version", entry.version},
                           {"cacheTime", entry.cacheTime},
                           {"expiration", entry.expiration}});
    }
    // Leftover bytes mean that the count and the content disagree. With three bytes left the
    // message is "3 bytes after the last entry".
    if (!reader.AtEnd())
        throw QvnTools::FormatError(std::to_string(reader.Remaining()) + " bytes after the last entry");
    return {{"kind", "web-assets"}, {"entries", entries}};
}

// Appends the entries in the order given, so a url listed twice gives two entries. Only url and
// version have no default; cacheTime and expiration fall back to 0.
std::vector<uint8_t> BuildWebAssets(const json& description) {
    JsonIn in = QvnTools::Described(description, "web-assets");
    Qvn::WebAssetsCachingManifest index;
    for (const JsonIn& e : in.List("entries"))
        index.assetCaches.push_back({e.Text("url"), e.Text("version"),
                                     e.IntOr("cacheTime", 0, INT64_MIN, INT64_MAX),
                                     static_cast<int32_t>(e.IntOr("expiration", 0, INT32_MIN, INT32_MAX))});
    return index.Write();
}

}  // namespace

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference. In each row the dump function stands before the build function.
const std::vector<QvnTools::FormatKind>& ContentFormats() {
    static const std::vector<QvnTools::FormatKind> kinds = {
        {"manifest", "a bundle manifest (cdn/<platform>/manifest/<source>/<version>)", DumpManifest,
         BuildManifest},
        {"source-manifest", "the source manifest (package/AssetBundles/SourceManifest)", DumpSourceManifest,
         BuildSourceManifest},
        {"web-assets", "the web-assets index (WebAssets/WebAssetsManifest)", DumpWebAssets, BuildWebAssets},
    };
    return kinds;
}

}  // namespace QvnContent
