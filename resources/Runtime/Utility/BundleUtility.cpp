/*
 * Builds the names, file paths and addresses under which bundles, manifests and atlases are found,
 * and does so purely as string work: no function checks that anything exists at the result. Bundle
 * and manifest addresses combine a root from an installed provider with a platform folder, and
 * bundle addresses also take a content hash, either passed in or fetched through an installed
 * lookup. PathManager keeps a separate table of roots per asset source, which has to be filled
 * before its full paths resolve. The hooks and that table are the mutable state, each behind its
 * own mutex. Failures mostly show as an empty string, false or the unchanged input, some with a
 * logged error; a missing resRoot throws.
 */
#include "resources/Runtime/Utility/BundleUtility.hpp"

#include <mutex>
#include <stdexcept>
#include <vector>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Application.hpp"
#include "engine/Text/StringCompare.hpp"
#include "engine/Text/Utf16.hpp"
#include "resources/Runtime/Settings/ProjectSettings.hpp"
#include "resources/Runtime/Settings/ResourceSettings.hpp"

namespace Qvn::ResourceManagement {

const char* AssetSourceName(AssetSource source) {
    // There is no default label, so compilers that warn about unhandled enumerators can point at
    // this switch when a source is added. The return after it covers values outside the
    // enumeration.
    switch (source) {
        case AssetSource::Local:
            return "Local";
        case AssetSource::RemoteMain:
            return "RemoteMain";
        case AssetSource::RemoteDynamic:
            return "RemoteDynamic";
    }
    return "Unknown";
}

namespace {

// One mutex guards both callbacks. Readers copy a callback under the lock and call it after
// release, because std::mutex is not recursive and a callback that came back into BundleUtility
// would otherwise deadlock.
struct Hooks {
    std::mutex mutex;
    BundleUtility::RootProvider root;
    BundleUtility::HashLookup hash;
};
Hooks& GetHooks() {
    // Constructed on first use, so the hooks can be set from another translation unit's static
    // initializers.
    static Hooks h;
    return h;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
    // An empty pattern is found at every position, so with an empty replacement the loop below
    // would never advance.
    if (from.empty()) return;
    size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        // Skipping the inserted text keeps a replacement that itself contains the pattern from
        // being replaced again without end.
        pos += to.size();
    }
}

}  // namespace

const std::string& BundleUtility::ManifestCache() {
    // Computed on the first call and kept for the whole run; the returned reference stays valid,
    // and a later change of the persistent path is not picked up.
    static const std::string path = Engine::Application::PersistentDataPath() + "/ManifestCache";
    return path;
}

// Matches exactly and case-sensitively. Only osx is renamed, to mac; an unknown platform gives
// nullopt, which the address builders turn into an empty folder name.
std::optional<std::string> BundleUtility::GetPlatformForAssetBundles(std::string_view platform) {
    if (platform == "android") return std::string("android");
    if (platform == "ios") return std::string("ios");
    if (platform == "windows") return std::string("windows");
    if (platform == "osx") return std::string("mac");
    return std::nullopt;
}

std::optional<std::string> BundleUtility::GetPlatformName() {
    return GetPlatformForAssetBundles(Engine::Application::Platform());
}

void BundleUtility::SetAssetRootPathProvider(RootProvider provider) {
    std::lock_guard<std::mutex> lock(GetHooks().mutex);
    GetHooks().root = std::move(provider);
}

std::optional<std::string> BundleUtility::AssetRootPath() {
    RootProvider p;
    {
        std::lock_guard<std::mutex> lock(GetHooks().mutex);
        p = GetHooks().root;
    }
    // No provider and a provider that returns nullopt look the same to callers.
    return p ? p() : std::nullopt;
}

void BundleUtility::SetBundleHashLookup(HashLookup lookup) {
    std::lock_guard<std::mutex> lock(GetHooks().mutex);
    GetHooks().hash = std::move(lookup);
}

// Guarantees exactly one added separator when the root lacks one: "/data" and "/data/" both end as
// "/data/". An empty root appended to an empty string gives "/".
void BundleUtility::AppendRoot(std::string& out, std::string_view root) {
    out.append(root);
    if (out.empty() || out.back() != '/') out.push_back('/');
}

bool BundleUtility::GetBundleUrlUnsafe(std::string_view bundleName, std::string_view bundleHash,
                                       std::string& out) {
    // Cleared first so that every failure leaves an empty result, which GetBundleUrl passes on as
    // its failure value. For the same reason neither view argument may point into out.
    out.clear();
    if (bundleHash.empty()) {
        D::Error("Bundle hash not found for bundle: " + std::string(bundleName));
        return false;
    }
    if (bundleHash.size() < 2) {
        // The address needs the hash's first two characters; a manifest never has less.
        D::Error("Bundle hash too short for bundle: " + std::string(bundleName));
        return false;
    }
    auto root = AssetRootPath();
    out.reserve(96);
    // With root "/data", platform android and hash "ab12cd" the result is
    // "/data/android/content/ab/ab12cd". The bundle name is used only in the error messages, so
    // bundles with equal hashes share one address.
    AppendRoot(out, root ? std::string_view(*root) : BundleSaveName);
    out.append(GetPlatformName().value_or(""));
    out.append("/content/");
    out.append(bundleHash.substr(0, 2));
    out.push_back('/');
    out.append(bundleHash);
    return true;
}

bool BundleUtility::GetBundleUrlUnsafe(std::string_view bundleName, std::string& out) {
    HashLookup lookup;
    {
        std::lock_guard<std::mutex> lock(GetHooks().mutex);
        lookup = GetHooks().hash;
    }
    // Without a lookup the hash is empty, and the overload above then logs the error and returns
    // false.
    std::string hash = lookup ? lookup(bundleName) : std::string();
    return GetBundleUrlUnsafe(bundleName, hash, out);
}

std::string BundleUtility::GetBundleUrl(std::string_view bundleName, std::string_view bundleHash) {
    std::string out;
    GetBundleUrlUnsafe(bundleName, bundleHash, out);
    return out;
}

std::string BundleUtility::GetBundleUrl(std::string_view bundleName) {
    std::string out;
    GetBundleUrlUnsafe(bundleName, out);
    return out;
}

std::string BundleUtility::GetBundleManifestPath(std::string_view manifestName, std::string_view version) {
    // Unlike bundle addresses, a manifest address has no "AssetBundles" fallback: without
    // a root there is no address.
    auto root = AssetRootPath();
    return root ? GetBundleManifestPath(*root, manifestName, version) : std::string();
}

std::string BundleUtility::GetBundleManifestPath(std::string_view rootPath, std::string_view manifestName,
                                                 std::string_view version) {
    // Any empty part yields an empty address instead of a path with a gap. On ios, "/data", "main"
    // and "12" give "/data/ios/manifest/main/12".
    if (rootPath.empty() || manifestName.empty() || version.empty()) return "";
    std::string out;
    AppendRoot(out, rootPath);
    out.append(GetPlatformName().value_or(""));
    out.append("/manifest/");
    out.append(manifestName);
    out.push_back('/');
    out.append(version);
    return out;
}

std::string BundleUtility::GetBundleManifestCachePath(std::string_view manifestName,
                                                      std::string_view version) {
    return ManifestCache() + "/" + std::string(manifestName) + "/" + std::string(version);
}

// The folder that holds the cached versions of one manifest; the two-argument form appends the
// version to this same path.
std::string BundleUtility::GetBundleManifestCachePath(std::string_view manifestName) {
    return ManifestCache() + "/" + std::string(manifestName);
}

std::string BundleUtility::GetInternalPath(std::string_view path) {
    return Engine::Application::StreamingAssetsPath() + "/AssetBundles/" + std::string(path);
}

std::string BundleUtility::GetDataPath(std::string_view path, bool remote) {
    std::string out;
    // A local path stays relative, "AssetBundles/x". A remote one without a root becomes
    // "/AssetBundles/x", since AppendRoot adds the slash even to nothing.
    if (remote) AppendRoot(out, AssetRootPath().value_or(""));
    out.append("AssetBundles/");
    out.append(path);
    return out;
}

std::string BundleUtility::GetRemoteUrl(std::string_view relativePath) {
    std::string out;
    AppendRoot(out, AssetRootPath().value_or(""));
    out.append(relativePath);
    return out;
}

// Turns an asset path into a flat bundle name. With resRoot "Assets/Res", "Assets/Res/UI/Main
// Panel.prefab" becomes "ui.main_panel.prefab.ab", or "ui.ab" when merging with an empty
// mergeSuffix. Throws std::invalid_argument when the settings or their resRoot are absent.
std::string BundleUtility::ConvertToBundleName(std::string_view assetPath, bool merge,
                                               std::string_view mergeSuffix) {
    auto settings = Settings::ProjectSettings::Get<ResourceSettings>();
    std::string resRoot = settings ? settings->resRoot : std::string();
    if (resRoot.empty()) throw std::invalid_argument("resRoot of the resource settings is empty");
    std::string s(assetPath);
    // Both prefixes are removed before separators and case change, because they are compared in
    // their original spelling.
    ReplaceAll(s, Engine::Application::DataPath(), "");
    ReplaceAll(s, resRoot, "");
    for (char& c : s) {
        if (c == '\\' || c == '/')
            c = '.';
        else if (c == ' ')
            c = '_';
    }
    s = Engine::ToLowerInvariant(s);
    // Removing a prefix leaves its following slash, by now a dot, at the front. A name made only
    // of dots is erased completely.
    size_t lead = s.find_first_not_of('.');
    s.erase(0, lead == std::string::npos ? s.size() : lead);
    if (!merge) return s + ".ab";
    std::vector<std::string_view> pieces;
    std::string_view v(s);
    size_t start = 0;
    while (true) {
        size_t dot = v.find('.', start);
        if (dot == std::string_view::npos) {
            pieces.push_back(v.substr(start));
            break;
        }
        pieces.push_back(v.substr(start, dot - start));
        start = dot + 1;
    }
    // Merging drops the last two pieces, normally file name and extension, so that assets of one
    // folder share a bundle: "ui.login.main.prefab" keeps "ui.login". With one or two pieces the
    // first is kept; the split always yields at least one, so index 0 exists even for an empty
    // name.
    size_t keep = pieces.size() > 2 ? pieces.size() - 2 : 1;
    std::string out;
    for (size_t i = 0; i < keep; ++i) {
        if (i) out.push_back('.');
        out.append(pieces[i]);
    }
    out.append(mergeSuffix.empty() ? ".ab" : ".merge.ab");
    return out;
}

std::string BundleUtility::GetStreamedBundleName(std::string_view bundleName) {
    std::string s(bundleName);
    // A name that already has the streamed ending is returned as it is, so converting twice gives
    // the same result as once.
    if (s.empty() || IsStreamedAssetBundle(s)) return s;
    ReplaceAll(s, ".ab", StreamedAbExt);
    return s;
}

bool BundleUtility::IsStreamedAssetBundle(std::string_view bundleName) {
    return !bundleName.empty() && EndsWith(bundleName, StreamedAbExt);
}

std::string BundleUtility::GetTextAssetExt(std::string_view path) {
    return EndsWith(path, ".lua") ? ".bytes" : "";
}

// Repeating the call is harmless: "a.lua" becomes "a.lua.bytes", which no longer ends with ".lua"
// and gains nothing more.
void BundleUtility::FixTextAssetExt(std::string& path) { path += GetTextAssetExt(path); }

bool BundleUtility::HasTextAssetExt(std::string_view path) { return EndsWith(path, ".lua.bytes"); }

void BundleUtility::TrimTextAssetExt(std::string& path) {
    // The last dot is the one before "bytes", so "a.lua.bytes" returns to "a.lua", while "a.bytes"
    // is left alone.
    if (HasTextAssetExt(path)) path.erase(path.rfind('.'));
}

bool BundleUtility::ConvertToAtlasName(std::string_view atlasPath, std::string& atlasName) {
    atlasName.clear();
    if (!EndsWith(atlasPath, ".spriteatlas")) return false;
    size_t slash = atlasPath.find_last_of("/\\");
    std::string_view file = slash == std::string_view::npos ? atlasPath : atlasPath.substr(slash + 1);
    // The suffix check guarantees a dot here, and the suffix has no slash, so it lies wholly
    // within the file part. "ui/Icons.spriteatlas" gives "Icons"; a bare ".spriteatlas" gives an
    // empty name and false.
    size_t dot = file.rfind('.');
    atlasName = std::string(file.substr(0, dot));
    return !atlasName.empty();
}

// Hashes UTF-16 units rather than UTF-8 bytes, so the encoding step is part of the result.
// Changing the seed, the multiplier or the order of xor and multiply changes every value.
int32_t BundleUtility::CalculateHash(std::string_view input, bool caseSensitive) {
    std::u16string units =
        Engine::Utf16::FromUtf8(caseSensitive ? std::string(input) : Engine::ToLowerInvariant(input));
    uint32_t h = 3;
    // Unsigned arithmetic makes the overflow wrap in a defined way. For "a" this is (3 ^ 97) *
    // 16777619 = 98 * 16777619 = 1644206662; empty input returns the seed 3, and larger values
    // come out negative after the cast.
    for (char16_t c : units) h = (h ^ static_cast<uint32_t>(c)) * 16777619u;
    return static_cast<int32_t>(h);
}

// ---- PathManager ----

namespace {
struct Sources {
    std::mutex mutex;
    // An absent table means not initialized, which differs from a present but empty one.
    std::optional<std::map<AssetSource, std::string>> table;
};
Sources& GetSources() {
    static Sources s;
    return s;
}
}  // namespace

void PathManager::Initialize() {
    std::lock_guard<std::mutex> lock(GetSources().mutex);
    // Replaces any existing table with an empty one, so sources registered before this call are
    // lost.
    GetSources().table.emplace();
}

bool PathManager::IsInitialized() {
    std::lock_guard<std::mutex> lock(GetSources().mutex);
    return GetSources().table.has_value();
}

void PathManager::RegisterAssetSource(AssetSource source, std::string path) {
    std::lock_guard<std::mutex> lock(GetSources().mutex);
    auto& table = GetSources().table;
    // Registering first is allowed and counts as initialization. A repeated source is logged and
    // the later path wins.
    if (!table) table.emplace();
    if (table->count(source)) D::Error("[PathManager] Duplicate register asset source, replace it.");
    (*table)[source] = std::move(path);
}

std::string PathManager::GetFullPath(AssetSource source, std::string_view relativePath) {
    std::optional<std::string> root;
    {
        std::lock_guard<std::mutex> lock(GetSources().mutex);
        auto& table = GetSources().table;
        if (table) {
            auto it = table->find(source);
            // Copied so that the path outlives the lock; a concurrent registration may replace the
            // stored string.
            if (it != table->end()) root = it->second;
        }
    }
    if (!root) {
        D::Error(std::string("[PathManager] Source path for ") + AssetSourceName(source) + " not found");
        // An unregistered source is logged and the relative path comes back unchanged, so callers
        // cannot detect the failure from an empty string. Local needs a registration too, although
        // its path is built from the streaming assets folder.
        return std::string(relativePath);
    }
    switch (source) {
        case AssetSource::Local:
            return GetLocalFullPath(relativePath);
        case AssetSource::RemoteMain:
            return GetRemoteMainFullPath(*root, relativePath);
        case AssetSource::RemoteDynamic:
            return GetRemoteDynamicFullPath(*root, relativePath);
    }
    return std::string(relativePath);
}

std::string PathManager::GetLocalFullPath(std::string_view relativePath) {
    return Engine::Application::StreamingAssetsPath() + "/AssetBundles/" + std::string(relativePath);
}

std::string PathManager::GetRemoteMainFullPath(std::string_view sourcePath, std::string_view relativePath) {
    std::string out(sourcePath);
    if (out.empty() || out.back() != '/') out.push_back('/');
    return out + "AssetBundles/" + std::string(relativePath);
}

// Differs from the main remote path only in its folder, so both kinds can share one root: "/data"
// and "x" give "/data/DynamicLoadAssetBundles/x".
std::string PathManager::GetRemoteDynamicFullPath(std::string_view sourcePath,
                                                  std::string_view relativePath) {
    std::string out(sourcePath);
    if (out.empty() || out.back() != '/') out.push_back('/');
    return out + "DynamicLoadAssetBundles/" + std::string(relativePath);
}

// ---- StringExtentions ----

std::string StringExtentions::ReplaceIgnoreCase(std::string_view str, std::string_view oldValue,
                                                std::string_view newValue) {
    if (str.empty()) return std::string(str);
    // An empty search text counts as found at the start, so the new value is put in front.
    if (oldValue.empty()) return std::string(newValue) + std::string(str);
    // Lengths are compared in code points because upper and lower case forms of a letter can take
    // different numbers of UTF-8 bytes.
    size_t needCodePoints = 0;
    for (size_t p = 0; p < oldValue.size();) {
        Engine::Utf16::DecodeNext(oldValue, p);
        ++needCodePoints;
    }
    // Try each code-point boundary with a window of as many code points as oldValue.
    for (size_t start = 0; start < str.size();) {
        size_t end = start;
        size_t n = 0;
        while (n < needCodePoints && end < str.size()) {
            Engine::Utf16::DecodeNext(str, end);
            ++n;
        }
        // Too few code points remain for a match, and every later start would have fewer still.
        if (n < needCodePoints) break;
        // Only the first match is replaced. In "Foo.TXT" with ".txt" and ".lua", four code points
        // are needed, the window at byte 3 spans bytes 3 to 7, and the result is "Foo.lua".
        if (Engine::EqualsOrdinalIgnoreCase(str.substr(start, end - start), oldValue))
            return std::string(str.substr(0, start)) + std::string(newValue) + std::string(str.substr(end));
        Engine::Utf16::DecodeNext(str, start);
    }
    return std::string(str);
}

}  // namespace Qvn::ResourceManagement
