/*
 * Answers the SDK layer's questions by forwarding each one to AppInfos or PlatformInfo, so a
 * changed debug flag or environment shows on the next call. The one real lookup is the name server
 * address, which combines the environment, the edition and the game id with the NamesSettings
 * asset.
 */
#include "infrastructure/App/AppInfoProvider.hpp"

#include "common/Runtime/Debug/D.hpp"
#include "infrastructure/App/AppInfos.hpp"
#include "infrastructure/App/PlatformInfo.hpp"
#include "resources/Runtime/Settings/ProjectSettings.hpp"
#include "sdkhost/Settings/NamesSettings.hpp"

namespace Qvn {

std::string AppInfoProvider::ChannelIdentifier() const { return AppInfos::ChannelIdentifier(); }
std::string AppInfoProvider::BundleID() const { return AppInfos::BundleID(); }
std::string AppInfoProvider::NameAddress() const { return GetNamesAddress(Env()); }
// AppInfos::Env gives lower-case text, which ParseEnv turns into the SDK's own enum.
Zel::Names::Env AppInfoProvider::Env() const { return ParseEnv(AppInfos::Env()); }
// Lets the std::out_of_range from AppInfos::ClientKey through when the table has no matching key.
std::string AppInfoProvider::ClientKey() const { return AppInfos::ClientKey(); }
std::string AppInfoProvider::GameID() const { return AppInfos::GameID(); }
std::string AppInfoProvider::UDID() const {
    auto info = PlatformInfo::I();
    return info ? info->GetUDID() : std::string();
}
std::string AppInfoProvider::GameVersion() const { return AppInfos::ResVersion(); }
bool AppInfoProvider::DomesticEdition() const { return AppInfos::IsDomesticEdition; }
bool AppInfoProvider::UserPrivacyAuthorized() const { return AppInfos::IsUserPrivacyAuthorized(); }
// IsPC forwards to IsGooglePC, so this asks the same question as ChromeOS.
bool AppInfoProvider::X86() const { return AppInfos::IsPC(); }
bool AppInfoProvider::ChromeOS() const { return AppInfos::IsGooglePC(); }
bool AppInfoProvider::Debug() const { return AppInfos::IsDebug; }

std::string AppInfoProvider::GetNamesAddress(Zel::Names::Env env) {
    return GetNamesAddress(env, AppInfos::IsDomesticEdition);
}

std::string AppInfoProvider::GetNamesAddress(Zel::Names::Env env, bool domestic) {
    if (auto settings = Settings::ProjectSettings::Get<NamesSettings>()) {
        const auto& games = domestic ? settings->DomesticNamesAddresses : settings->NamesAddresses;
        std::string gameId = AppInfos::GameID();
        for (const auto& game : games) {
            if (game.gameID != gameId) continue;
            for (const auto& address : game.namesAddresses)
                if (address.env == env) return address.namesAddress;
            // Only the first entry with this game id counts. If it lacks the environment, the
            // search ends here and falls through to the error, even if a later entry repeats the
            // id.
            break;
        }
    }
    D::Error("Failed to resolve names address, env: {0}, domestic: {1}", Zel::Names::EnvName(env), domestic);
    return "";
}

Zel::Names::Env AppInfoProvider::ParseEnv(std::string_view text) {
    if (text == "gold") return Zel::Names::Env::gold;
    if (text == "beta") return Zel::Names::Env::beta;
    return Zel::Names::Env::dev;
}

}  // namespace Qvn
