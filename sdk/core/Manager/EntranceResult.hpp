#pragma once
// The typed entrance answer: the bootstrap configuration the back end hands to a client
// before it boots. Plain data; missing keys leave their defaults (none for texts and
// lists, 0 for numbers), unknown keys are ignored.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sdkzel::Runtime::Manager {

struct BundleSourceItem {
    std::optional<std::string> Name;
    int32_t UpdateType = 0;
    std::optional<std::string> Version;

    bool operator==(const BundleSourceItem&) const = default;
};

struct EntranceResult {
    std::optional<std::string> BattleReportCdnUrl;
    std::optional<std::string> BundleId;
    std::optional<std::vector<BundleSourceItem>> BundleSource;
    std::optional<std::string> CdnUrl;
    std::optional<std::string> Channel;
    std::optional<std::string> ClientIp;
    std::optional<std::string> ClientVersion;
    std::optional<std::string> DownloadUrl;
    std::optional<std::string> FlagDebug;
    std::optional<std::string> GateAddr;
    int32_t Hotfix = 0;
    std::optional<std::string> IsoCode;
    std::optional<std::string> MinCompatibleVersion;
    int64_t MtEndAtTs = 0;
    std::optional<std::string> MtReason;
    int64_t MtStartAtTs = 0;
    int64_t NowTs = 0;
    int64_t OpenTs = 0;
    std::optional<std::string> RemoteDynResVersion;
    std::optional<std::string> ResVersion;
    std::optional<std::string> SdkConfig;
    int64_t ServerNowTsMillisecond = 0;
    std::optional<std::string> Sign;

    bool operator==(const EntranceResult&) const = default;

    // Reads a JSON object. Throws std::invalid_argument for a value of the wrong kind (a
    // text where a number belongs, a number out of range), as the JSON reader does.
    static EntranceResult FromJson(const nlohmann::json& json);
    // Reads answer text: nothing when it is no JSON object, holds "error_code" (with
    // *errorMsg set to "error_msg" when that is a text), or fails to read.
    static std::optional<EntranceResult> Parse(std::string_view text,
                                               std::optional<std::string>* errorMsg = nullptr);
    // Every property under its key; absent texts and lists as null.
    nlohmann::ordered_json ToJson() const;
};

}  // namespace sdkzel::Runtime::Manager
