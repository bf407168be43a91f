#pragma once
// The source manifest file (the packaged "AssetBundles/SourceManifest" and the cached
// "ManifestCache/sourceManifest_<app version>"): a ZIP archive with one deflated entry
// "BundleDatas" (the reader takes the first entry) holding
//   i32 count, then per source: text name, text version, u8 update type, u8 autoLoad.
// The reader refuses source names that are not one path component and version pieces
// (split at ';' and ',') that could leave the cache folder; throws ManifestFormatError.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "resources/Runtime/Bundle/UpdateType.hpp"

namespace Qvn::ResourceManagement {

struct SourceManifestEntry {
    std::string name;
    std::string version;
    UpdateType update_type = UpdateType::UpdateDisabled;
    bool autoLoad = false;
    bool operator==(const SourceManifestEntry&) const = default;
};

namespace SourceManifestFile {
std::vector<uint8_t> WriteBody(const std::vector<SourceManifestEntry>& sources);
std::vector<uint8_t> Write(const std::vector<SourceManifestEntry>& sources);
// Through a temporary file and a rename.
void WriteFile(const std::filesystem::path& path, const std::vector<SourceManifestEntry>& sources);
std::vector<SourceManifestEntry> ReadBody(std::span<const uint8_t> body);
std::vector<SourceManifestEntry> Read(std::span<const uint8_t> archive);
std::vector<SourceManifestEntry> ReadFile(const std::filesystem::path& path);
// Each piece of a version list (trimmed) is empty or one safe path component.
bool IsSafeVersionList(const std::string& version);
}  // namespace SourceManifestFile

}  // namespace Qvn::ResourceManagement
