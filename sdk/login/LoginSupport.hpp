#pragma once
// What the login implementation's files share: trace lines, milestone records, the
// late-bound calls on adapters a build may lack, and the text form of callback data.

#include <any>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sdk/core/Results/TextForm.hpp"
#include "sdk/core/Types/LoginTypes.hpp"

namespace Zel::LoginSupport {

void Log(const std::string& line);
void LogError(const std::string& line);
// The batch-log record (action, message, platform name).
void Batch(const std::string& action, const std::string& message, Login::Platform platform);
// A single collector record; `platform` is the field as given.
void Upload(const std::string& action, const std::string& code, const std::string& message,
            const std::string& platform);
// The late-bound call on the adapter registered for `adapterPlatform`; nothing when that
// adapter, its class or its method is missing, or the call failed.
std::optional<std::any> LateBound(Login::Platform adapterPlatform, const std::string& className,
                                  const std::string& method, const std::vector<std::any>& args = {});
// A flag result (false for none or another type), a text result, a platform result.
bool LateBoundFlag(Login::Platform adapterPlatform, const std::string& className, const std::string& method);
std::optional<std::string> LateBoundText(Login::Platform adapterPlatform, const std::string& className,
                                         const std::string& method);
std::optional<Login::Platform> LateBoundPlatform(Login::Platform adapterPlatform,
                                                 const std::string& className, const std::string& method);
std::string Lower(std::string text);
std::string Name(Login::Platform platform);
// A request form as a diagnostic text ("a=1&b=2"), without the field that carries a secret.
std::string FormText(const std::vector<std::pair<std::string, std::string>>& form,
                     std::string_view secretField);
// The facade's scope list joined with "," ("" for none).
std::string JoinedScope();
// The parsed text; null for text the reader refuses (and *unreadable set when given).
Object ParseJson(const std::string& text, bool* unreadable = nullptr);

}  // namespace Zel::LoginSupport
