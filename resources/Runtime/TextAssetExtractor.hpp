#pragma once
// Writes the text assets of a fixed set of bundles (config, localization, audio bank
// descriptions) out as plain files in "<persistent data>/extract", records each bundle's
// content hash in "BundleHashes", and on later runs extracts again only the bundles whose
// hash changed or whose files are missing. While Enable is set, LoadTextStream reads those
// files instead of the bundles.
//
// A run loads assets on the main thread for about 10 ms a frame and hands them to one
// writer thread. Files are written through temporary files and renamed, and a bundle's hash
// is recorded only once every one of its files was written, so a crash or a failed write
// is repaired by the next run. One run at a time: a second ExtractAsync while one runs
// fails with std::logic_error.
//
// Main thread, except the writer and the hash-file steps, which run on workers.

#include <cstdint>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Task.hpp"

namespace Qvn::ResourceManagement {

struct BundleHash {
    std::string name;
    std::string hash;  // 32 hex digits
};

// Little-endian: Int32 count, then per entry two strings, each a 7-bit varint byte length
// and UTF-8 bytes. Reading throws std::runtime_error on a damaged file.
struct BundleHashes {
    std::vector<BundleHash> hashes;
    bool Contains(std::string_view bundleName) const;
    const BundleHash* Find(std::string_view bundleName) const;
    static BundleHashes Read(std::istream& in, std::vector<BundleHash>* partial = nullptr);
    std::string Write() const;
};

struct BundleAssetPattern {
    std::string bundleName;
    std::vector<std::string> extensions;
};

// A description of extraction sets, in the same encodings: Int32 pattern count, per
// pattern the bundle name and its extension list, then the asset list (a list is an Int32
// count and that many strings). Read appends patterns; each list is emptied first.
struct BundleTextAssetExtractPatterns {
    std::vector<BundleAssetPattern> patterns;
    std::vector<std::string> assets;
    void Read(std::istream& in);
    std::string Write() const;
    static void ReadListString(std::istream& in, std::vector<std::string>& list);
    static void WriteListString(std::string& out, const std::vector<std::string>& list);
};

class BundleTextAssetExtractor {
public:
    static constexpr int AssetLoadingTimePerFrame = 10;  // milliseconds
    // The bytes of a text asset, or null when it cannot be loaded.
    using AssetLoader =
        std::function<std::shared_ptr<const std::vector<uint8_t>>(const std::string& assetPath)>;

    static bool Enable();
    static void SetEnable(bool value);
    // Where assets come from; by default the bundle that holds the asset (BundleManager).
    static void SetAssetLoader(AssetLoader loader);

    // The bundles to extract with their filters (an asset passes when its path ends with
    // the filter; empty takes all), in table order.
    static const std::vector<std::pair<std::string, std::string>>& ExtractingAssetBundlePatterns();

    static Engine::Task<void> ExtractAsync(std::function<void(float)> onProgress);
    // With Enable off the path is opened as given (a file path of the caller's choosing);
    // with it on, the asset's extracted file; a missing one throws std::filesystem::filesystem_error.
    static std::unique_ptr<std::istream> LoadTextStream(const std::string& assetPath);
    static bool IsExtracted(const std::string& assetPath);
    // Empty for an asset path whose file name would not be one plain path component.
    static std::string AssetPathToExtractedFilePath(std::string_view assetPath);
    static std::string TargetDirectory();
    static std::string BundleHashesFile();
    // Deletes the extraction folder with everything in it; throws on an I/O failure.
    static void ClearExtractedFiles();
    static BundleHashes ReadBundleHashes();
    // Records the current hash of every table bundle except those named in `skip`.
    static void WriteBundleHashes(const std::vector<std::string>& skip = {});

    static void GetExtractingAssets(std::vector<std::string>& assets);
    static void GetExtractingAssets(std::string_view bundleName, std::vector<std::string>& assets);
    static void GetExtractingAssets(std::string_view bundleName, std::string_view filter,
                                    std::vector<std::string>& assets);
    static void GetExtractingAssets(const std::vector<std::string>& bundleNames,
                                    std::vector<std::string>& assets);

    static Engine::Task<void> StartExtracting(std::vector<std::string> assets,
                                              std::function<void(float)> onProgress);

    // Forgets the known extracted files and the enable switch (tests, a repaired install).
    static void ResetForTests();
};

}  // namespace Qvn::ResourceManagement
