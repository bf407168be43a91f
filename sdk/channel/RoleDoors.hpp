#pragma once
// The bridges' three calls up into the roles above them: the domestic SDK's real-name
// listener submits to the login facade's certification, the global library's invoker reads
// the login configuration and has a purchase verified by the payment facade. The bridges
// include neither login nor pay: each role sets its door from a registrar beside the
// function it opens, so every program that holds the role has the door set before main.
// A door nobody set logs and answers nothing.

#include <map>
#include <optional>
#include <string>

#include "sdk/core/Results/Callbacks.hpp"
#include "sdk/core/Types/AuthV3CallbackCode.hpp"

namespace Zel::RoleDoors {

// SDKAuth::makeCertification.
using Certification = void (*)(const std::string& name, const std::string& idCard, AuthV3CallBack callBack);
// SDKAuthParameterTool::GetValueWithKey.
using ConfigValue = std::string (*)(const std::optional<std::string>& key);
// SDKPayV3::HandleVerifyOrder.
using VerifyOrder = void (*)(const std::string& data, const std::string& provider,
                             OnZelFinish<std::string> callback,
                             const std::map<std::string, std::string>& headers);

bool SetCertification(Certification door);
bool SetConfigValue(ConfigValue door);
bool SetVerifyOrder(VerifyOrder door);

void MakeCertification(const std::string& name, const std::string& idCard, AuthV3CallBack callBack);
std::string GetConfigValue(const std::optional<std::string>& key);
void HandleVerifyOrder(const std::string& data, const std::string& provider,
                       OnZelFinish<std::string> callback, const std::map<std::string, std::string>& headers);

// Closes every door (a new process, for tests).
void ResetForTests();

}  // namespace Zel::RoleDoors
