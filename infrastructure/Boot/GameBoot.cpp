#include "infrastructure/Boot/GameBoot.hpp"

#include <filesystem>
#include <system_error>

#include "core/Runtime/Localization/LocalizationMgr.hpp"
#include "core/Runtime/Utils/CommonTimestamps.hpp"
#include "engine/Application.hpp"
#include "engine/Prefs.hpp"

namespace Qvn {

GameBoot::~GameBoot() {
    if (s_Instance == this) {
        s_Instance = nullptr;
        s_LogoRoot = nullptr;
    }
}

void GameBoot::Awake() {
    s_Instance = this;
    s_LogoRoot = GetSceneObject();
}

void GameBoot::OnDestroy() {
    if (s_Instance == this) {
        s_Instance = nullptr;
        s_LogoRoot = nullptr;
    }
}

void GameBoot::SetFixAssetButtonActive(bool active) {
    if (auto button = m_FixAssetButton.lock(); button && Engine::IsAlive(button)) button->SetActive(active);
}

int64_t GameBoot::DurationSinceLastAppPause() const {
    const int64_t now = Common::GetLocalTimestamp();
    // Before the first pause the stored time is the int64 maximum: the difference is
    // negative (never an overflow, since now is not negative) and reads as 0.
    if (now <= m_LastPauseTimestamp) return 0;
    return now - m_LastPauseTimestamp;
}

bool GameBoot::EnableLog() { return Engine::Prefs::GetInt(EnableLogPrefKey, 1) == 1; }

void GameBoot::SetEnableLog(bool value) { Engine::Prefs::SetInt(EnableLogPrefKey, value ? 1 : 0); }

int32_t GameBoot::LanguageID() const { return Localization::LocalizationMgr::LanguageID(); }

void GameBoot::SetLanguageID(int32_t value) {
    Localization::LocalizationMgr::LanguageID(static_cast<int32_t>(static_cast<uint32_t>(value) + 1u));
    m_Language = Localization::LocalizationMgr::Language();
}

std::string GameBoot::FixAssetsFlagFile() {
    return Engine::Application::PersistentDataPath() + "/FIX_ASSET_FLAG";
}

bool GameBoot::HasFixAssetFlag() {
    std::error_code error;
    return std::filesystem::exists(FixAssetsFlagFile(), error);
}

}  // namespace Qvn
