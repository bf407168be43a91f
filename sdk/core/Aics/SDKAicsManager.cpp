#include "sdk/core/Aics/SDKAicsManager.hpp"

#include <limits>

#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "engine/SystemInfo.hpp"
#include "engine/Text/Format.hpp"
#include "sdk/core/Native/NativeCallbacks.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel::SDK::AICS {
namespace {

using Engine::JavaObject;
using Engine::JavaValue;

void Log(const std::string& text) {
    if (auto* log = Utils::LogUtil::I()) log->Log(text, "SDKAicsManager");
}

JavaObject Activity() { return Utils::CommonUtil::GetAndroidCurrentActivity(); }

// A custom parameter as the library takes it: lists and tables as their JSON text, plain
// values unchanged.
JavaValue ToJavaParam(const Object& value) {
    using Kind = Object::Kind;
    switch (value.GetKind()) {
        case Kind::Null:
            return std::monostate{};
        case Kind::Bool:
            return *value.Get<bool>();
        case Kind::Int: {
            const int64_t v = *value.Get<int64_t>();
            if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
                return static_cast<int32_t>(v);
            return v;
        }
        case Kind::UInt: {
            const uint64_t v = *value.Get<uint64_t>();
            if (v <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
                return static_cast<int32_t>(v);
            if (v <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
                return static_cast<int64_t>(v);
            return static_cast<double>(v);
        }
        case Kind::Float:
            return *value.Get<float>();
        case Kind::Double:
            return *value.Get<double>();
        case Kind::List:
        case Kind::Map:
            return Qvn::TMiniJSON::Serialize(value);
        case Kind::Char:
        case Kind::String:
            return value.ToText();
    }
    return std::monostate{};
}

// Runs one library call; a Java failure is logged, never thrown.
template <class... A>
void CallDropped(JavaObject& android, const char* method, const A&... args) {
    try {
        android.Call<JavaValue>(method, args...);
    } catch (const std::exception& e) {
        Log(std::string("SDKAicsManager ") + method + " Exception:" + e.what());
    }
}

}  // namespace

SDKAicsManager::UnreadMessageListener::UnreadMessageListener()
    : Engine::JavaProxy("com.kvo.aics.listener.IUnreadMessageCountListener") {
    On("onResult", [](const std::vector<JavaValue>& args) -> JavaValue {
        const int32_t count = NativeDetail::IntArg(args, 0);
        Log(Engine::Format("Android UnreadMessageListener onResult unreadMessageCount: {0}", count));
        Chat::Utils::ZelThreadMgr::RunInMainThread([count] {
            UnreadMessageCallback callback;
            {
                std::lock_guard lock(s_callbackMutex);
                callback = _unreadMessageCallback;
            }
            if (callback) callback(count);
        });
        return std::monostate{};
    });
}

SDKAicsManager::SilentNetDiagnoseListener::SilentNetDiagnoseListener()
    : Engine::JavaProxy("com.kvo.aics.listener.INetDiagnoseListener") {
    On("onResult", [](const std::vector<JavaValue>& args) -> JavaValue {
        const bool* ok = args.empty() ? nullptr : std::get_if<bool>(&args[0]);
        if (!ok) throw Engine::JavaException("java.lang.IllegalArgumentException", "boolean expected at 0");
        const bool isSuccess = *ok;
        const std::string message = NativeDetail::TextArg(args, 1);
        Log(Engine::Format("Android SilentNetDiagnoseListener onResult isSuccess: {0}, message: {1}",
                           isSuccess, message));
        Chat::Utils::ZelThreadMgr::RunInMainThread([isSuccess, message] {
            SilentNetDiagnoseCallback callback;
            {
                std::lock_guard lock(s_callbackMutex);
                callback = _silentNetDiagnoseCallback;
            }
            if (callback) callback(isSuccess, message);
        });
        return std::monostate{};
    });
}

SDKAicsManager& SDKAicsManager::Instance() {
    static SDKAicsManager* instance = new SDKAicsManager();
    return *instance;
}

JavaObject* SDKAicsManager::GetAndroidAicsInstance() {
    std::lock_guard lock(m_mutex);
    if (!m_android.IsNull()) return &m_android;
    try {
        Engine::JavaClass cls("com.kvo.aics.AiCustomServiceSDK");
        m_android = cls.CallStatic<JavaObject>("getInstance");
    } catch (const std::exception& e) {
        Log(Engine::Format("GetAndroidAicsInstance e: {0}", e.what()));
        return nullptr;
    }
    return m_android.IsNull() ? nullptr : &m_android;
}

void SDKAicsManager::ResetForTests() {
    {
        std::lock_guard lock(m_mutex);
        m_android.Dispose();
    }
    std::lock_guard lock(s_callbackMutex);
    _unreadMessageCallback = nullptr;
    _silentNetDiagnoseCallback = nullptr;
}

bool SDKAicsManager::UpdateConfig(const std::shared_ptr<AicsParamConfig>& config) {
    Log("SDKAicsManager UpdateConfig");
    AicsConstant::AicsParamConfig = config;
    JavaObject* android = GetAndroidAicsInstance();
    if (!android || !config) return false;
    try {
        android->Call<JavaValue>("isUseIjkPlayer", true);
        android->Call<JavaValue>("setDeviceId", Engine::SystemInfo::Get().deviceUniqueIdentifier);
        JavaObject map = JavaObject::New("java.util.HashMap");
        for (const auto& [key, value] : config->CustomParams) {
            map.CallWithArgs("put", {key, ToJavaParam(value)});
        }
        return android->Call<bool>("initWithGameId", Activity(), config->GameId, config->Udid,
                                   config->NameAddress, config->AccountToken, config->GameLanguage,
                                   config->GameVersion, config->PlayerId, config->LogFilePath, map);
    } catch (const std::exception& e) {
        Log(std::string("SDKAicsManager UpdateConfig Exception:") + e.what());
        return false;
    }
}

bool SDKAicsManager::IsAicsShowing() {
    Log("SDKAicsManager IsAicsShowing");
    JavaObject* android = GetAndroidAicsInstance();
    if (!android) return false;
    try {
        return android->Call<bool>("isAicsShowing", Activity());
    } catch (const std::exception& e) {
        Log(std::string("SDKAicsManager isAicsShowing Exception:") + e.what());
        return false;
    }
}

void SDKAicsManager::SetUnreadMessageListener(UnreadMessageCallback callback) {
    Log("SDKAicsManager SetUnreadMessageListener");
    JavaObject* android = GetAndroidAicsInstance();
    if (!android) return;
    {
        std::lock_guard lock(s_callbackMutex);
        _unreadMessageCallback = std::move(callback);
    }
    CallDropped(*android, "setUnreadMessageListener", Activity(), std::make_shared<UnreadMessageListener>());
}

void SDKAicsManager::ShowFaqDetail(const std::optional<std::string>& detailId,
                                   const std::optional<std::string>& launchDiagnoseConfirm) {
    Log("SDKAicsManager ShowFaqDetail");
    JavaObject* android = GetAndroidAicsInstance();
    if (!android) return;
    CallDropped(*android, "openFAQDetail", Activity(), detailId.value_or(""),
                launchDiagnoseConfirm.value_or(""));
}

void SDKAicsManager::ShowFormPage(const std::optional<std::string>& formId,
                                  const std::optional<std::string>& launchDiagnoseConfirm) {
    Log("SDKAicsManager ShowFormPage");
    JavaObject* android = GetAndroidAicsInstance();
    if (!android) return;
    if (IsAicsShowing()) {
        Log("SDKAicsManager ShowFormPage failed, AICS is showing");
        return;
    }
    CallDropped(*android, "openForm", Activity(), formId.value_or(""), launchDiagnoseConfirm.value_or(""));
}

void SDKAicsManager::ShowAllFaqSections(const std::optional<std::string>& launchDiagnoseConfirm) {
    Log("SDKAicsManager ShowAllFaqSections");
    JavaObject* android = GetAndroidAicsInstance();
    if (!android) return;
    CallDropped(*android, "openAiCustomService", Activity(), launchDiagnoseConfirm.value_or(""));
}

void SDKAicsManager::SilentNetDiagnose(SilentNetDiagnoseCallback callback) {
    Log("SDKAicsManager SilentNetDiagnose");
    JavaObject* android = GetAndroidAicsInstance();
    if (!android) return;
    {
        std::lock_guard lock(s_callbackMutex);
        _silentNetDiagnoseCallback = std::move(callback);
    }
    CallDropped(*android, "silentNetDiagnose", Activity(), std::make_shared<SilentNetDiagnoseListener>());
}

void SDKAicsManager::OpenRedemptionCode(const std::string& serverId, const std::string& playerId,
                                        const std::string& configId) {
    Log("SDKAicsManager OpenRedemptionCode");
    JavaObject* android = GetAndroidAicsInstance();
    if (!android) return;
    if (IsBlank(serverId) || IsBlank(playerId) || IsBlank(configId)) {
        Log("SDKAicsManager OpenRedemptionCode error: serverId, playerId or configId is null or empty");
        return;
    }
    CallDropped(*android, "openRedemptionCode", Activity(), serverId, playerId, configId);
}

void SDKAicsManager::OpenQuestionnairePage(const std::optional<std::string>& questionnaireId,
                                           const std::optional<std::string>& distributeId) {
    Log("SDKAicsManager OpenQuestionnairePage");
    JavaObject* android = GetAndroidAicsInstance();
    if (!android) return;
    CallDropped(*android, "openQuestionnaire", Activity(), questionnaireId.value_or(""),
                distributeId.value_or(""), std::string(), std::string(), std::string());
}

}  // namespace Zel::SDK::AICS
