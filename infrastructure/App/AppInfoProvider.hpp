#pragma once
// The application's facts as the SDK layer asks for them, read from AppInfos and PlatformInfo
// on every call (the provider keeps no state).

#include <string>
#include <string_view>

#include "sdk/core/Names/Names.hpp"
#include "sdkhost/SDK/SDKProviders.hpp"

namespace Qvn {

class AppInfoProvider : public IAppInfoProvider {
public:
    std::string ChannelIdentifier() const override;
    std::string BundleID() const override;
    std::string NameAddress() const override;
    Zel::Names::Env Env() const override;
    std::string ClientKey() const override;
    std::string GameID() const override;
    std::string UDID() const override;
    std::string GameVersion() const override;
    bool DomesticEdition() const override;
    bool UserPrivacyAuthorized() const override;
    bool X86() const override;
    bool ChromeOS() const override;
    bool Debug() const override;

    // The name server of the game id in the project's names settings for `env`, from the
    // list of this build's edition; "" (and an error logged) when there is none.
    static std::string GetNamesAddress(Zel::Names::Env env);
    // Same, from the list of the given edition.
    static std::string GetNamesAddress(Zel::Names::Env env, bool domestic);
    // "gold", "beta"; any other text is dev.
    static Zel::Names::Env ParseEnv(std::string_view text);
};

}  // namespace Qvn
