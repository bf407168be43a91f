/*
 * Assembles the identifier from the preferences and the SDK on the first GetUDID and returns the
 * cached text afterwards. The instance methods that store a new part also empty the cache, so the
 * next read rebuilds it.
 */
#include "infrastructure/App/PlatformInfo.hpp"

#include "common/Runtime/Debug/D.hpp"
#include "engine/Log.hpp"
#include "engine/Prefs.hpp"
#include "sdk/core/Device/Foundation.hpp"
#include "sdk/core/Device/ZqOpenUDID.hpp"

namespace Qvn {

void PlatformInfo::MarkUDIDAvailable(bool available) { UDIDAvailable = available; }

void PlatformInfo::SetUniversalUdid(const std::string& udid) {
    Engine::Prefs::SetString(UniversalUdidKey, udid);
    Engine::Prefs::Save();
    m_Udid.clear();
}

std::string PlatformInfo::GetUdidSuffix() { return Engine::Prefs::GetString(UdidSuffixKey, ""); }

// Being static, this can't reach the cached identifier: a new suffix shows in GetUDID only once
// the cache is emptied, which CreateNewUDIDSuffix does as well.
void PlatformInfo::SaveUDIDSuffix(const std::string& suffix) {
    Engine::Prefs::SetString(UdidSuffixKey, suffix);
    Engine::Prefs::Save();
}

void PlatformInfo::CreateNewUDIDSuffix(const std::string& suffix) {
    SaveUDIDSuffix(suffix);
    m_Udid.clear();
}

void PlatformInfo::ClearUDID() { m_Udid.clear(); }

std::string PlatformInfo::GetUniversalUDID() { return Engine::Prefs::GetString(UniversalUdidKey, ""); }

std::string PlatformInfo::GetUDID() {
    if (!UDIDAvailable) {
        D::Error("UDID service not available for now");
        return "";
    }
    if (!m_Udid.empty()) return m_Udid;
    // A missing advertising id is only logged; the identifier is still built and cached.
    if (Engine::Prefs::GetString(Zel::ZqOpenUDID::KEY_ADID, "").empty())
        Engine::Log::Error("Google 广告ID还未正确初始化");
    const std::string universal = GetUniversalUDID();
    // A stored universal identifier is used as it is. Otherwise device id "abc" and suffix "_1"
    // give "abc_1@0077".
    m_Udid = !universal.empty() ? universal : Zel::Foundation::GetUDID() + GetUdidSuffix() + UdidTail;
    return m_Udid;
}

bool PlatformInfo::TryGetUDID(std::string& udid) {
    // Checked here first so that an early call fails quietly, without the error GetUDID logs.
    if (!UDIDAvailable) {
        udid = "";
        return false;
    }
    udid = GetUDID();
    return true;
}

std::string PlatformInfo::GetAndroidID() { return Zel::ZqOpenUDID::GetAndroidID(); }
std::string PlatformInfo::GetGUID() { return Zel::ZqOpenUDID::GetGUID(); }
std::string PlatformInfo::GetADID() { return Zel::ZqOpenUDID::GetADID(); }
std::string PlatformInfo::GetGoogleAID() { return Zel::ZqOpenUDID::GetGAID(); }

}  // namespace Qvn
