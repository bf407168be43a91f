/*
 * Decides which advertising and analytics consents apply and hands them, as bit flags, to the one
 * callback kept in the instance. RequestPermission keeps the callback, then answers at once from a
 * stored choice or by granting all four, or opens the Java dialog for an EU country. The dialog's
 * reply comes back through the proxy into OnDialogAnswer, which stores the text and answers.
 * Stored text is a comma-separated list that GetPermissionTypes turns into flags. The mutex guards
 * the callback and the kept activity.
 */
#include "sdk/core/Consent/ADPermissionsUtil.hpp"

#include <array>
#include <cctype>

#include "engine/Log.hpp"
#include "engine/Prefs.hpp"
#include "sdk/core/Native/NativeCallbacks.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel::Utils {
namespace {

void Log(const std::string& text) {
    if (auto* log = LogUtil::I()) log->Log(text, "ADPermissionsUtil");
}

// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char can hold for bytes above 0x7F.
std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

ADPermissionsUtil::ZelADPermissionsInterface::ZelADPermissionsInterface()
    : Engine::JavaProxy("com.kvo.ad.permissions.ZelADPermissionsInterface") {
    On("adPermissionsCallback", [](const std::vector<Engine::JavaValue>& args) -> Engine::JavaValue {
        ADPermissionsUtil::Instance().OnDialogAnswer(NativeDetail::TextArg(args, 0));
        return std::monostate{};
    });
}

ADPermissionsUtil& ADPermissionsUtil::Instance() {
    static ADPermissionsUtil* instance = new ADPermissionsUtil();
    return *instance;
}

void ADPermissionsUtil::ResetForTests() {
    std::lock_guard lock(m_mutex);
    _callback = nullptr;
    m_activity.Dispose();
}

// Copies the callback under the lock and calls it after release, so a callback that starts another
// request does not deadlock on the same mutex.
void ADPermissionsUtil::Answer(ADPermissionType type) {
    Callback callback;
    {
        std::lock_guard lock(m_mutex);
        callback = _callback;
    }
    if (callback) callback(type);
}

void ADPermissionsUtil::RequestPermission(const std::string& countryCode, Callback callback) {
    Log("Start RequestADPermission");
    ADPermissionsUtil& self = Instance();
    {
        // Must come before the branches below, since Answer reads the callback from the instance.
        // A later request replaces the callback kept here.
        std::lock_guard lock(self.m_mutex);
        self._callback = std::move(callback);
    }
    if (countryCode.empty()) {
        Log("RequestADPermission failed, countryCode is null or empty");
        self.Answer(ADPermissionType::None);
        return;
    }
    // A stored choice wins over the country, so a player who has answered the dialog is not asked
    // again.
    const std::string stored = Engine::Prefs::GetString(_adPermissionKey);
    if (!stored.empty()) {
        self.Answer(GetPermissionTypes(stored));
        return;
    }
    if (IsEU(countryCode)) {
        self.RequestAndroidPermission();
        return;
    }
    // Joined with commas and no spaces, the form GetPermissionTypes splits, so the next start
    // reads the same four flags back.
    Engine::Prefs::SetString(_adPermissionKey, std::string(ADStorageStr) + "," + AnalyticsStorageStr + "," +
                                                   ADUserDataStr + "," + ADPersonalizationStr);
    Engine::Prefs::Save();
    // 15 is 1 + 2 + 4 + 8, the four consents together.
    self.Answer(static_cast<ADPermissionType>(15));
}

// Names must match exactly; unknown parts add nothing. For example "ad_storage,ad_user_data" gives
// 1 | 4 = 5, and an empty text gives None.
ADPermissionType ADPermissionsUtil::GetPermissionTypes(const std::string& permissions) {
    int flags = 0;
    size_t start = 0;
    while (start <= permissions.size()) {
        size_t end = permissions.find(',', start);
        if (end == std::string::npos) end = permissions.size();
        const std::string part = permissions.substr(start, end - start);
        if (part == ADStorageStr) flags |= static_cast<int>(ADPermissionType::ADStorage);
        if (part == AnalyticsStorageStr) flags |= static_cast<int>(ADPermissionType::AnalyticsStorage);
        if (part == ADUserDataStr) flags |= static_cast<int>(ADPermissionType::ADUserData);
        if (part == ADPersonalizationStr) flags |= static_cast<int>(ADPermissionType::ADPersonalization);
        start = end + 1;
    }
    return static_cast<ADPermissionType>(flags);
}

bool ADPermissionsUtil::IsEU(const std::string& countryCode) {
    static constexpr std::array<const char*, 27> codes = {
        "AT", "BE", "BG", "HR", "CY", "CZ", "DK", "EE", "FI", "FR", "DE", "GR", "HU", "IE",
        "IT", "LV", "LT", "LU", "MT", "NL", "PL", "PT", "RO", "SK", "SI", "ES", "SE"};
    const std::string upper = Upper(countryCode);
    for (const char* code : codes) {
        if (upper == code) return true;
    }
    return false;
}

void ADPermissionsUtil::RequestAndroidPermission() {
    Engine::JavaRef activity;
    {
        std::lock_guard lock(m_mutex);
        if (m_activity.IsNull()) {
            // A failure is logged and leaves the member null, so the next request tries again;
            // this one goes on with a null activity.
            try {
                Engine::JavaClass player(Engine::JavaBridge::PlayerClassName);
                m_activity = player.GetStatic<Engine::JavaObject>(Engine::JavaBridge::CurrentActivityField);
            } catch (const std::exception& e) {
                Engine::Log::Error(std::string("ADPermissionsUtil get current activity failed.") + e.what());
            }
        }
        activity = m_activity.Ref();
    }
    Engine::JavaObject dialog = Engine::JavaObject::New("com.kvo.ad.permissions.ZelADPermissionsManager");
    dialog.CallStaticWithArgs("show",
                              {activity.id ? Engine::JavaValue(activity) : Engine::JavaValue(),
                               Engine::JavaDetail::ToJava(std::make_shared<ZelADPermissionsInterface>())});
}

void ADPermissionsUtil::OnDialogAnswer(const std::string& permissions) {
    Log("permission callback value = " + permissions);
    if (permissions.empty()) {
        // Nothing granted: remember that the player was asked, grant nothing.
        Engine::Prefs::SetString(_adPermissionKey, NothingGrantedMarker);
        Engine::Prefs::Save();
        Answer(ADPermissionType::None);
        return;
    }
    // Stored before the answer, so a request made from within the callback already finds the
    // choice.
    Engine::Prefs::SetString(_adPermissionKey, permissions);
    Engine::Prefs::Save();
    Answer(GetPermissionTypes(permissions));
}

}  // namespace Zel::Utils
