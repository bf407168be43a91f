#include "sdk/core/Diagnose/SDKDiagnose.hpp"

#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "engine/Text/Format.hpp"
#include "sdk/core/Device/ZqOpenUDID.hpp"
#include "sdk/core/Http/QueryBuilder.hpp"
#include "sdk/core/Names/Names.hpp"
#include "sdk/core/SDKAppInfo.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace sdkzel::Runtime::Diagnose {
namespace {

using Engine::JavaObject;
using Engine::JavaValue;

void Log(const std::string& text) {
    if (auto* log = Zel::Utils::LogUtil::I()) log->Log(text, "SDKDiagnose");
}

std::string Json(const ObjectMap& map) { return Qvn::TMiniJSON::Serialize(Object(map)); }

std::string HostOf(const std::string& url) {
    const size_t start = url.find("://");
    const size_t from = start == std::string::npos ? 0 : start + 3;
    const size_t end = url.find_first_of(":/?", from);
    return url.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

ObjectList ToList(const std::vector<DiagnoseKeyValue>& items) {
    ObjectList list;
    for (const auto& item : items) list.emplace_back(ObjectMap(item));
    return list;
}

}  // namespace

// ---------------------------------------------------------------- records

DiagnoseKeyValue& DiagnoseKeyValue::SetTitle(const std::optional<std::string>& title) {
    if (title) Set(std::string(SDKDiagnose::LabelTitle), Object(*title));
    return *this;
}
DiagnoseKeyValue& DiagnoseKeyValue::SetKey(const std::optional<std::string>& key) {
    if (key) Set(std::string(SDKDiagnose::LabelKey), Object(*key));
    return *this;
}
DiagnoseKeyValue& DiagnoseKeyValue::SetValue(const Object& value) {
    Set(std::string(SDKDiagnose::LabelData), value);
    return *this;
}
std::optional<std::string> DiagnoseKeyValue::GetTitle() const { return GetText(SDKDiagnose::LabelTitle); }
std::optional<std::string> DiagnoseKeyValue::GetKey() const { return GetText(SDKDiagnose::LabelKey); }
Object DiagnoseKeyValue::GetValue() const { return Get(SDKDiagnose::LabelData); }

DiagnoseConfig& DiagnoseConfig::SetZelServerUrls(bool enable) {
    mZelServerUrlsEnable = enable;
    return *this;
}

DiagnoseConfig& DiagnoseConfig::RefreshZelServerUrls() {
    const auto servers = Zel::Names::SharedInstance().GetUsingServers();
    if (!mZelServerUrlsEnable || !servers) {
        Erase(SDKDiagnose::LabelUrls);
        return *this;
    }
    const std::string clientId = Zel::V3SDKManager::Instance().appInfo().ClientId();
    std::vector<DiagnoseKeyValue> urls;
    for (const auto& [name, addresses] : *servers) {
        if (addresses.empty()) continue;
        const std::string& address = addresses.front();
        if (Zel::IsBlank(address) || address.rfind("http", 0) != 0) continue;
        if (address.find("/zel/collector") != std::string::npos) continue;
        if (name.rfind(ChatServerHostPrefix, 0) == 0 || HostOf(address).rfind(ChatServerHostPrefix, 0) == 0)
            continue;
        DiagnoseKeyValue entry;
        entry.SetTitle(name).SetValue(
            Object(Zel::QueryBuilder::Append(address + "/ping", {{"client_id", clientId}})));
        urls.push_back(std::move(entry));
    }
    if (urls.empty()) {
        Erase(SDKDiagnose::LabelUrls);
    } else {
        InsertOrAssign(SDKDiagnose::LabelUrls, Object(ToList(urls)));
    }
    return *this;
}

std::optional<std::vector<DiagnoseKeyValue>> DiagnoseConfig::GetZelServerUrls() const {
    auto it = find(SDKDiagnose::LabelUrls);
    if (it == end()) return std::nullopt;
    const ObjectList* list = it->second.GetList();
    if (!list) return std::nullopt;
    std::vector<DiagnoseKeyValue> out;
    for (const auto& item : *list) {
        if (const ObjectMap* map = item.GetMap()) out.emplace_back(*map);
    }
    return out;
}

DiagnoseConfig& DiagnoseConfig::AddInnerUrlDiagnose(const std::optional<std::string>& type,
                                                    const std::string& name,
                                                    const std::vector<DiagnoseKeyValue>& values) {
    if (!type || Zel::IsBlank(*type)) {
        Log("Fail add inner url diagnose while type invalid." + type.value_or("") + " " + name);
        return *this;
    }
    DiagnoseKeyValue entry;
    entry.SetTitle(name).SetKey(*type).SetValue(Object(ToList(values)));
    ObjectList list;
    if (auto it = find(SDKDiagnose::LabelDiagnose); it != end() && it->second.GetList())
        list = *it->second.GetList();
    list.emplace_back(ObjectMap(entry));
    InsertOrAssign(SDKDiagnose::LabelDiagnose, Object(std::move(list)));
    return *this;
}

DiagnoseConfig& DiagnoseConfig::RemoveInnerUrlDiagnose(
    const std::function<bool(const DiagnoseKeyValue&)>& predicate) {
    auto it = find(SDKDiagnose::LabelDiagnose);
    if (!predicate || it == end() || !it->second.GetList()) return *this;
    ObjectList kept;
    for (const auto& item : *it->second.GetList()) {
        const ObjectMap* map = item.GetMap();
        if (map && predicate(DiagnoseKeyValue(*map))) continue;
        kept.push_back(item);
    }
    InsertOrAssign(SDKDiagnose::LabelDiagnose, Object(std::move(kept)));
    return *this;
}

DiagnoseResult& DiagnoseResult::SetData(const Object& data) {
    Set(std::string(SDKDiagnose::LabelData), data);
    return *this;
}
Object DiagnoseResult::GetData() const { return Get(SDKDiagnose::LabelData); }
DiagnoseResult& DiagnoseResult::SetSucceed(bool succeed) {
    Set(std::string(SDKDiagnose::LabelSucceed), Object(succeed));
    return *this;
}
bool DiagnoseResult::IsSucceed(bool def) const { return GetBool(SDKDiagnose::LabelSucceed, def); }
DiagnoseResult& DiagnoseResult::SetType(const std::optional<std::string>& type) {
    if (type) Set(std::string(SDKDiagnose::LabelType), Object(*type));
    return *this;
}
std::string DiagnoseResult::GetType(const std::string& def) const {
    return GetString(SDKDiagnose::LabelType, def);
}
DiagnoseResult& DiagnoseResult::SetSource(const std::optional<std::string>& source) {
    if (source) Set(std::string(SDKDiagnose::LabelSource), Object(*source));
    return *this;
}
std::string DiagnoseResult::GetSource(const std::string& def) const {
    return GetString(SDKDiagnose::LabelSource, def);
}
DiagnoseResult& DiagnoseResult::SetUiData(const std::optional<ObjectMap>& ui) {
    if (ui) Set(std::string(SDKDiagnose::LabelUI), Object(*ui));
    return *this;
}
std::optional<ObjectMap> DiagnoseResult::GetUiData() const {
    return Zel::Utils::CommonUtil::Object2dict(Get(SDKDiagnose::LabelUI), std::nullopt);
}
DiagnoseResult& DiagnoseResult::PutUiData(const std::optional<std::string>& key,
                                          const std::optional<std::string>& value) {
    if (!key || key->empty()) return *this;
    ObjectMap ui = GetUiData().value_or(ObjectMap());
    if (value) {
        ui.InsertOrAssign(*key, Object(*value));
    } else {
        ui.Erase(*key);
    }
    InsertOrAssign(SDKDiagnose::LabelUI, Object(std::move(ui)));
    return *this;
}
DiagnoseResult& DiagnoseResult::SetMessage(const std::optional<std::string>& message) {
    if (message) Set(std::string(SDKDiagnose::LabelMessage), Object(*message));
    return *this;
}
std::string DiagnoseResult::GetMessage(const std::string& def) const {
    return GetString(SDKDiagnose::LabelMessage, def);
}
DiagnoseResult& DiagnoseResult::SetDuration(int64_t duration) {
    Set(std::string(SDKDiagnose::LabelDuration), Object(duration));
    return *this;
}
int64_t DiagnoseResult::GetDuration(int64_t def) const { return GetLong(SDKDiagnose::LabelDuration, def); }
DiagnoseResult& DiagnoseResult::SetEndTime(int64_t time) {
    const int64_t start = GetStartTime(-1);
    if (time > 0 && start > 0) SetDuration(time - start);
    return *this;
}
DiagnoseResult& DiagnoseResult::SetStartTime(int64_t startTime) {
    Set(std::string(SDKDiagnose::LabelStartTime), Object(startTime));
    return *this;
}
int64_t DiagnoseResult::GetStartTime(int64_t def) const { return GetLong(SDKDiagnose::LabelStartTime, def); }

// ---------------------------------------------------------------- diagnoses

std::string Diagnose::NativeIdentifyId() {
    std::lock_guard lock(m_idMutex);
    if (m_id.empty()) {
        std::string guid = Zel::ZqOpenUDID::NewGuid();
        for (size_t at : {8u, 13u, 18u, 23u}) guid.insert(at, "-");
        m_id = "Diagnose_" + std::to_string(std::hash<const void*>{}(this)) + guid;
    }
    return m_id;
}

ObjectMap Diagnose::ToDict() {
    ObjectMap dict;
    dict.InsertOrAssign(SDKDiagnose::LabelSize, Object(Total));
    dict.InsertOrAssign(SDKDiagnose::LabelSort, Object(ExecuteOrder));
    dict.InsertOrAssign(SDKDiagnose::LabelTitle, Object(Name.value_or("")));
    dict.InsertOrAssign(SDKDiagnose::LabelDuration, Object(Duration));
    dict.InsertOrAssign(SDKDiagnose::LabelID, Object(NativeIdentifyId()));
    return dict;
}

FixedResultDiagnose::FixedResultDiagnose(const std::vector<DiagnoseResult>* results) {
    if (results) m_results = *results;
    Total = static_cast<int32_t>(m_results.size());
}

void FixedResultDiagnose::OnExecute(const DiagnoseUpdate& diagnoseUpdate) {
    if (!diagnoseUpdate) return;
    for (const auto& result : m_results) diagnoseUpdate(&result);
}

// ---------------------------------------------------------------- bridge

SDKDiagnose::AndroidDiagnoseExecuteListener::AndroidDiagnoseExecuteListener(
    std::shared_ptr<Diagnose> diagnose)
    : Engine::JavaProxy("com.kvo.aics.diagnose.listener.IDiagnoseExecuteListener"),
      m_diagnose(std::move(diagnose)) {
    On("onExecuteDiagnose", [this](const std::vector<JavaValue>& args) -> JavaValue {
        const Engine::JavaRef* updater = args.size() > 3 ? std::get_if<Engine::JavaRef>(&args[3]) : nullptr;
        if (!updater) throw Engine::JavaException("java.lang.NullPointerException", "onUpdate");
        JavaObject onUpdate(*updater);
        m_diagnose->OnExecute([&onUpdate](const DiagnoseResult* result) {
            JavaObject item =
                JavaObject::New("com.kvo.aics.diagnose.Result", result ? Json(*result) : std::string());
            onUpdate.Call<JavaValue>("onDiagnoseResultUpdate", item);
        });
        return std::monostate{};
    });
}

SDKDiagnose& SDKDiagnose::Instance() {
    static SDKDiagnose* instance = new SDKDiagnose();
    return *instance;
}

void SDKDiagnose::ResetForTests() {
    std::lock_guard lock(m_mutex);
    m_tool.reset();
}

Engine::JavaClass* SDKDiagnose::Tool() {
    std::lock_guard lock(m_mutex);
    if (m_tool) return &*m_tool;
    try {
        m_tool.emplace(JavaClassName);
    } catch (const std::exception& e) {
        Log(Engine::Format("Exception get android diagnose sdk instance.{0}", e.what()));
        return nullptr;
    }
    return &*m_tool;
}

bool SDKDiagnose::AddDiagnose(const std::shared_ptr<Diagnose>& diagnose) {
    if (!diagnose) return false;
    if (diagnose->Total <= 0) {
        Log(Engine::Format("Fail add diagnose while total of diagnose is less than 0.{0}", diagnose->Total));
        return false;
    }
    Engine::JavaClass* tool = Tool();
    if (!tool) return false;
    const std::string json = Json(diagnose->ToDict());
    Log("Add diagnose into native." + json);
    return tool->CallStatic<bool>("addDiagnose", json,
                                  std::make_shared<AndroidDiagnoseExecuteListener>(diagnose));
}

bool SDKDiagnose::RemoveDiagnose(const std::shared_ptr<Diagnose>& diagnose) {
    Engine::JavaClass* tool = Tool();
    if (!tool) return false;
    return tool->CallStatic<bool>("removeDiagnose", diagnose ? diagnose->NativeIdentifyId() : std::string());
}

bool SDKDiagnose::SetConfig(DiagnoseConfig* config) {
    Engine::JavaClass* tool = Tool();
    if (!tool) return false;
    std::string json;
    if (config) json = Json(config->RefreshZelServerUrls());
    return tool->CallStatic<bool>("setConfig", json);
}

std::optional<DiagnoseConfig> SDKDiagnose::GetConfig() {
    Engine::JavaClass* tool = Tool();
    if (!tool) return std::nullopt;
    JavaObject answer = tool->CallStatic<JavaObject>("getConfig");
    if (answer.IsNull()) return std::nullopt;
    const std::string text = answer.Call<std::optional<std::string>>("toString").value_or("");
    if (Zel::IsBlank(text)) return std::nullopt;
    Object parsed = Qvn::TMiniJSON::Deserialize(text);
    const ObjectMap* map = parsed.GetMap();
    if (!map) return std::nullopt;
    return DiagnoseConfig(map);
}

bool SDKDiagnose::StartDiagnose(bool showConfirm) {
    Engine::JavaClass* tool = Tool();
    if (!tool) return false;
    JavaObject activity = Zel::Utils::CommonUtil::GetAndroidCurrentActivity();
    return tool->CallStatic<bool>("startDiagnose", activity, showConfirm);
}

}  // namespace sdkzel::Runtime::Diagnose
