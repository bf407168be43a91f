#pragma once
// The configuration the customer-service library is initialised with. The current one
// lives in AicsConstant; its users update it in place and push it with
// SDKAicsManager::UpdateConfig. Main thread.

#include <memory>
#include <string>

#include "sdk/core/Results/TextForm.hpp"

namespace Zel::SDK::AICS {

class AicsParamConfig {
public:
    // Game id, name-service address and character token of this moment.
    AicsParamConfig();

    std::string GameId;
    std::string Udid;
    std::string NameAddress;
    std::string AccountToken;  // a secret: not part of the text form
    std::string GameLanguage;
    std::string GameVersion;
    std::string PlayerId;
    std::string LogFilePath;
    ObjectMap CustomParams;

    // The held configuration, made on first use.
    static std::shared_ptr<AicsParamConfig> Current();
    std::string ToString() const;
};

struct AicsConstant {
    static inline std::shared_ptr<::Zel::SDK::AICS::AicsParamConfig> AicsParamConfig;
};

}  // namespace Zel::SDK::AICS
