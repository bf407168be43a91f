#pragma once
// The version of the stored SDK update, in "<data>/zel/hotupdate/resource_version.json",
// and the self-update service's answer of the same shape.

#include <optional>
#include <string>

namespace Zel::HotUpdate {

class HotUpdateResVersionManager {
public:
    static constexpr const char* VersionFileName = "resource_version.json";

    struct VersionInfo {
        std::string Version;
        std::optional<std::string> DownloadUrlEn;
        std::optional<std::string> DownloadUrlCn;
        // DownloadUrlCn for a mainland build, else DownloadUrlEn ("" when absent).
        std::string GetDownloadUrl() const;
        // The keys in any letter case; nothing for text that is no JSON object.
        static std::optional<VersionInfo> FromJson(const std::string& text);
    };

    static std::string VersionFilePath();
    // Nothing when there is no file or it cannot be read (logged as an error).
    static std::optional<VersionInfo> GetCurrentResourceVersionAsync();
    // {"Version":"...","DownloadUrlEn":null,"DownloadUrlCn":null}, replaced atomically; an
    // error is logged, not passed on.
    static bool SaveResourceVersionAsync(const std::string& version);
};

}  // namespace Zel::HotUpdate
