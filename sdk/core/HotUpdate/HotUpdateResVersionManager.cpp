#include "sdk/core/HotUpdate/HotUpdateResVersionManager.hpp"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "common/Runtime/Utils/OutsideJson.hpp"
#include "engine/Application.hpp"
#include "engine/File/AtomicFile.hpp"
#include "engine/Text/JsonDepth.hpp"
#include "sdk/core/SDKAppInfo.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace Zel::HotUpdate {
namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::optional<std::string> Text(const nlohmann::json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return std::nullopt;
    return value.dump();
}

}  // namespace

std::string HotUpdateResVersionManager::VersionInfo::GetDownloadUrl() const {
    const bool mainland = V3SDKManager::Instance().appInfo().IsPublishedOnMainland;
    return (mainland ? DownloadUrlCn : DownloadUrlEn).value_or("");
}

std::optional<HotUpdateResVersionManager::VersionInfo> HotUpdateResVersionManager::VersionInfo::FromJson(
    const std::string& text) {
    nlohmann::json doc = Qvn::ParseOutsideJson(text, 32);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    VersionInfo info;
    for (const auto& [key, value] : doc.items()) {
        const std::string name = Lower(key);
        if (name == "version") info.Version = Text(value).value_or("");
        if (name == "downloadurlen") info.DownloadUrlEn = Text(value);
        if (name == "downloadurlcn") info.DownloadUrlCn = Text(value);
    }
    return info;
}

std::string HotUpdateResVersionManager::VersionFilePath() {
    return Engine::Application::PersistentDataPath() + "/zel/hotupdate/" + VersionFileName;
}

std::optional<HotUpdateResVersionManager::VersionInfo>
HotUpdateResVersionManager::GetCurrentResourceVersionAsync() {
    const std::string path = VersionFilePath();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto info = in ? VersionInfo::FromJson(text.str()) : std::nullopt;
    if (!info) {
        if (auto* log = Utils::LogUtil::I())
            log->LogError("HotUpdateLoader Error reading version file: " + path);
    }
    return info;
}

bool HotUpdateResVersionManager::SaveResourceVersionAsync(const std::string& version) {
    nlohmann::ordered_json doc;
    doc["Version"] = version;
    doc["DownloadUrlEn"] = nullptr;
    doc["DownloadUrlCn"] = nullptr;
    Engine::AtomicWriteOptions options;
    options.createFolders = true;
    const std::string error = Engine::WriteFileAtomic(VersionFilePath(), doc.dump(), options);
    if (!error.empty()) {
        if (auto* log = Utils::LogUtil::I()) log->LogError("Error writing version file: " + error);
        return false;
    }
    return true;
}

}  // namespace Zel::HotUpdate
