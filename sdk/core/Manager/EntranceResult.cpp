#include "sdk/core/Manager/EntranceResult.hpp"

#include <limits>
#include <stdexcept>

#include "common/Runtime/Utils/OutsideJson.hpp"
#include "engine/Text/JsonFields.hpp"
#include "engine/Text/NumberParse.hpp"

namespace sdkzel::Runtime::Manager {
namespace {

using Json = nlohmann::json;

void ReadText(const Json& json, const char* key, std::optional<std::string>& out) {
    const Json* v = Engine::JsonFields::Find(json, key);
    if (!v) return;
    // the JSON reader turns primitive tokens into their text
    auto text = Engine::JsonFields::PrimitiveText(*v);
    if (!text) throw std::invalid_argument(std::string(key) + ": a text expected");
    out = std::move(*text);
}

template <class T>
void ReadInteger(const Json& json, const char* key, T& out) {
    const Json* it = Engine::JsonFields::Find(json, key);
    if (!it) return;
    if (it->is_number_integer()) {
        if (it->is_number_unsigned()) {
            const uint64_t v = it->get<uint64_t>();
            if (v > static_cast<uint64_t>(std::numeric_limits<T>::max())) {
                throw std::invalid_argument(std::string(key) + ": value out of range");
            }
            out = static_cast<T>(v);
            return;
        }
        const int64_t v = it->get<int64_t>();
        if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) {
            throw std::invalid_argument(std::string(key) + ": value out of range");
        }
        out = static_cast<T>(v);
        return;
    }
    if (it->is_string()) {
        // a numeric text converts, as the JSON reader allows
        auto v = Engine::TryParseInt64(it->get<std::string>());
        if (v && *v >= std::numeric_limits<T>::min() && *v <= std::numeric_limits<T>::max()) {
            out = static_cast<T>(*v);
            return;
        }
    }
    throw std::invalid_argument(std::string(key) + ": an integer expected");
}

BundleSourceItem ReadItem(const Json& json) {
    if (!json.is_object()) throw std::invalid_argument("bundle_source: objects expected");
    BundleSourceItem item;
    ReadText(json, "name", item.Name);
    ReadInteger(json, "update_type", item.UpdateType);
    ReadText(json, "version", item.Version);
    return item;
}

template <class J>
J TextOrNull(const std::optional<std::string>& text) {
    return text ? J(*text) : J(nullptr);
}

}  // namespace

EntranceResult EntranceResult::FromJson(const Json& json) {
    if (!json.is_object()) throw std::invalid_argument("an object expected");
    EntranceResult r;
    ReadText(json, "battle_report_cdn_url", r.BattleReportCdnUrl);
    ReadText(json, "bundle_id", r.BundleId);
    if (auto it = json.find("bundle_source"); it != json.end() && !it->is_null()) {
        if (!it->is_array()) throw std::invalid_argument("bundle_source: a list expected");
        std::vector<BundleSourceItem> items;
        items.reserve(it->size());
        for (const Json& item : *it) items.push_back(ReadItem(item));
        r.BundleSource = std::move(items);
    }
    ReadText(json, "cdn_url", r.CdnUrl);
    ReadText(json, "channel", r.Channel);
    ReadText(json, "client_ip", r.ClientIp);
    ReadText(json, "client_version", r.ClientVersion);
    ReadText(json, "download_url", r.DownloadUrl);
    ReadText(json, "flag_debug", r.FlagDebug);
    ReadText(json, "gate_addr", r.GateAddr);
    ReadInteger(json, "hotfix", r.Hotfix);
    ReadText(json, "iso_code", r.IsoCode);
    ReadText(json, "min_compatible_version", r.MinCompatibleVersion);
    ReadInteger(json, "mt_end_at_ts", r.MtEndAtTs);
    ReadText(json, "mt_reason", r.MtReason);
    ReadInteger(json, "mt_start_at_ts", r.MtStartAtTs);
    ReadInteger(json, "now_ts", r.NowTs);
    ReadInteger(json, "open_ts", r.OpenTs);
    ReadText(json, "remote_dyn_res_version", r.RemoteDynResVersion);
    ReadText(json, "res_version", r.ResVersion);
    ReadText(json, "sdk_config", r.SdkConfig);
    ReadInteger(json, "server_now_ts_millisecond", r.ServerNowTsMillisecond);
    ReadText(json, "sign", r.Sign);
    return r;
}

std::optional<EntranceResult> EntranceResult::Parse(std::string_view text,
                                                    std::optional<std::string>* errorMsg) {
    Json json = Qvn::ParseOutsideJson<Json>(text, Qvn::kOutsideJsonDepth);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    if (json.contains("error_code")) {
        if (errorMsg) {
            auto it = json.find("error_msg");
            *errorMsg = it != json.end() && it->is_string()
                            ? std::optional<std::string>(it->get<std::string>())
                            : std::nullopt;
        }
        return std::nullopt;
    }
    try {
        return FromJson(json);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

nlohmann::ordered_json EntranceResult::ToJson() const {
    using OJson = nlohmann::ordered_json;
    OJson out = OJson::object();
    out["battle_report_cdn_url"] = TextOrNull<OJson>(BattleReportCdnUrl);
    out["bundle_id"] = TextOrNull<OJson>(BundleId);
    if (BundleSource) {
        OJson items = OJson::array();
        for (const auto& item : *BundleSource) {
            OJson o = OJson::object();
            o["name"] = TextOrNull<OJson>(item.Name);
            o["update_type"] = item.UpdateType;
            o["version"] = TextOrNull<OJson>(item.Version);
            items.push_back(std::move(o));
        }
        out["bundle_source"] = std::move(items);
    } else {
        out["bundle_source"] = nullptr;
    }
    out["cdn_url"] = TextOrNull<OJson>(CdnUrl);
    out["channel"] = TextOrNull<OJson>(Channel);
    out["client_ip"] = TextOrNull<OJson>(ClientIp);
    out["client_version"] = TextOrNull<OJson>(ClientVersion);
    out["download_url"] = TextOrNull<OJson>(DownloadUrl);
    out["flag_debug"] = TextOrNull<OJson>(FlagDebug);
    out["gate_addr"] = TextOrNull<OJson>(GateAddr);
    out["hotfix"] = Hotfix;
    out["iso_code"] = TextOrNull<OJson>(IsoCode);
    out["min_compatible_version"] = TextOrNull<OJson>(MinCompatibleVersion);
    out["mt_end_at_ts"] = MtEndAtTs;
    out["mt_reason"] = TextOrNull<OJson>(MtReason);
    out["mt_start_at_ts"] = MtStartAtTs;
    out["now_ts"] = NowTs;
    out["open_ts"] = OpenTs;
    out["remote_dyn_res_version"] = TextOrNull<OJson>(RemoteDynResVersion);
    out["res_version"] = TextOrNull<OJson>(ResVersion);
    out["sdk_config"] = TextOrNull<OJson>(SdkConfig);
    out["server_now_ts_millisecond"] = ServerNowTsMillisecond;
    out["sign"] = TextOrNull<OJson>(Sign);
    return out;
}

}  // namespace sdkzel::Runtime::Manager
