#include "sdk/core/Names/ZelSwitch.hpp"

#include <nlohmann/json.hpp>

#include "common/Runtime/Utils/OutsideJson.hpp"
#include "engine/Text/Format.hpp"
#include "sdk/core/Collector/UploadLogUtil.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/Utils/UploadLogCacheData.hpp"

namespace Zel {
namespace {

struct State {
    std::mutex mutex;  // read on worker threads too
    ObjectMap switchDict;
    std::map<std::string, bool> CachedSwitchValue;
};

State& TheState() {
    static State* state = new State();
    return *state;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The flag of a log-configuration key, read through its text form: a JSON flag reads as
// its text does, so one mistyped value cannot cut the rest of the configuration off.
std::optional<bool> TextFlag(const ObjectMap& dict, const char* key) {
    auto it = dict.find(key);
    if (it == dict.end() || it->second.IsNull()) return std::nullopt;
    return Lower(TextForm(it->second).value_or("")) == "true";
}

}  // namespace

bool ZelSwitch::GetSwitch(const std::string& key, bool defaultValue) {
    State& state = TheState();
    bool result = defaultValue;
    std::optional<std::string> text;
    {
        std::lock_guard lock(state.mutex);
        if (auto cached = state.CachedSwitchValue.find(key); cached != state.CachedSwitchValue.end()) {
            return cached->second;
        }
        auto it = state.switchDict.find(key);
        if (it != state.switchDict.end()) {
            if (!it->second.IsNull()) {
                text = Lower(TextForm(it->second).value_or(""));
                result = *text == "true";
            }
            state.CachedSwitchValue[key] = result;
        }
    }
    if (auto* log = Utils::LogUtil::I()) {
        log->Log(
            Engine::Format("getSwitch with key={0} , value={1} , result={2}", key, text.value_or(""), result),
            Tag);
    }
    return result;
}

void ZelSwitch::UpdateSwitchFromServer(const ObjectMap* dict) {
    if (!dict) return;
    {
        std::lock_guard lock(TheState().mutex);
        TheState().switchDict = *dict;
    }
    try {
        InitLogConfig(*dict);
    } catch (const std::exception& e) {
        if (auto* log = Utils::LogUtil::I()) {
            log->Log(Engine::Format("update switch from server, failed.{0}", e.what()), Tag);
        }
    }
}

void ZelSwitch::InitLogConfig(const ObjectMap& dict) {
    if (auto on = TextFlag(dict, "enable_log")) UploadLogUtil::Instance().IsEnableLog = *on;
    if (auto on = TextFlag(dict, "enable_batchlog")) UploadLogUtil::Instance().IsEnableBatchLog = *on;
    if (auto on = TextFlag(dict, "enable_collectlog")) Utils::LogUtil::SetCollectLogEnable(*on);

    std::optional<std::string> cacheTasks;
    {
        std::lock_guard lock(TheState().mutex);
        auto it = TheState().switchDict.find("enable_upload_logcache");
        if (it != TheState().switchDict.end() && !it->second.IsNull()) cacheTasks = TextForm(it->second);
    }
    if (cacheTasks) {
        std::vector<Utils::UploadLogCacheData> tasks;
        nlohmann::json doc = Qvn::ParseOutsideJson(*cacheTasks, Qvn::kOutsideJsonDepth);
        if (!doc.is_discarded() && doc.is_object()) {
            auto data = doc.find("data");
            if (data != doc.end() && data->is_array()) {
                for (const auto& item : *data) tasks.push_back(Utils::UploadLogCacheData::FromJson(item));
            }
        }
        Utils::LogCacheUploads::UploadLogCache(tasks);
    }
    Utils::GlobalUtil::sIsWebsocketChat = true;
    UploadLogUtil::Instance().UploadBatchLog();
}

void ZelSwitch::ResetForTests() {
    std::lock_guard lock(TheState().mutex);
    TheState().switchDict.clear();
    TheState().CachedSwitchValue.clear();
}

}  // namespace Zel
