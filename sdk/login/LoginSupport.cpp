#include "sdk/login/LoginSupport.hpp"

#include <cctype>
#include <memory>

#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "sdk/core/Collector/UploadLogUtil.hpp"
#include "sdk/core/Results/TextForm.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/Utils/ReflectionUtils.hpp"
#include "sdk/login/LoginProxy.hpp"
#include "sdk/login/SDKAuthImplement.hpp"

namespace Zel {

namespace LoginSupport {

void Log(const std::string& line) {
    if (auto* log = Utils::LogUtil::I()) log->Log(line);
}

void LogError(const std::string& line) {
    if (auto* log = Utils::LogUtil::I()) log->LogError(line);
}

void Batch(const std::string& action, const std::string& message, Login::Platform platform) {
    UploadLogUtil::Instance().SaveBatchLog(action, message, Login::PlatformName(platform));
}

void Upload(const std::string& action, const std::string& code, const std::string& message,
            const std::string& platform) {
    UploadLogUtil::Instance().UploadCallback(action, code, message, platform, "");
}

std::optional<std::any> LateBound(Login::Platform adapterPlatform, const std::string& className,
                                  const std::string& method, const std::vector<std::any>& args) {
    Login::Proxy* proxy = Login::Proxy::P(adapterPlatform);
    if (!proxy) return std::nullopt;
    return Utils::ReflectionUtils::Instance().ExecuteReflection(proxy, className, method, args);
}

bool LateBoundFlag(Login::Platform adapterPlatform, const std::string& className, const std::string& method) {
    auto result = LateBound(adapterPlatform, className, method);
    const bool* flag = result ? std::any_cast<bool>(&*result) : nullptr;
    return flag && *flag;
}

std::optional<std::string> LateBoundText(Login::Platform adapterPlatform, const std::string& className,
                                         const std::string& method) {
    auto result = LateBound(adapterPlatform, className, method);
    if (!result) return std::nullopt;
    if (const auto* text = std::any_cast<std::string>(&*result)) return *text;
    if (const auto* maybe = std::any_cast<std::optional<std::string>>(&*result)) return *maybe;
    return std::nullopt;
}

std::optional<Login::Platform> LateBoundPlatform(Login::Platform adapterPlatform,
                                                 const std::string& className, const std::string& method) {
    auto result = LateBound(adapterPlatform, className, method);
    const auto* platform = result ? std::any_cast<Login::Platform>(&*result) : nullptr;
    if (!platform) return std::nullopt;
    return *platform;
}

std::string Lower(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Name(Login::Platform platform) { return Login::PlatformName(platform); }

std::string FormText(const std::vector<std::pair<std::string, std::string>>& form,
                     std::string_view secretField) {
    std::string out;
    for (const auto& [name, value] : form) {
        if (name == secretField) continue;
        if (!out.empty()) out += "&";
        out += name + "=" + value;
    }
    return out;
}

std::string JoinedScope() {
    const auto& scope = SDKAuthImplement::Instance().DefaultScope;
    if (!scope) return {};
    std::string out;
    for (size_t i = 0; i < scope->size(); ++i) out += (i ? "," : "") + (*scope)[i];
    return out;
}

Object ParseJson(const std::string& text, bool* unreadable) {
    if (unreadable) *unreadable = false;
    try {
        return Qvn::TMiniJSON::Deserialize(text);
    } catch (const std::exception&) {
        if (unreadable) *unreadable = true;
        return Object();
    }
}

}  // namespace LoginSupport

std::string DataText(const std::any& data) {
    if (!data.has_value()) return {};
    if (const auto* text = std::any_cast<std::string>(&data)) return *text;
    if (const auto* maybe = std::any_cast<std::optional<std::string>>(&data)) return maybe->value_or("");
    if (const auto* chars = std::any_cast<const char*>(&data)) return *chars ? *chars : "";
    if (const auto* value = std::any_cast<Object>(&data)) return TextForm(*value).value_or("");
    if (const auto* map = std::any_cast<ObjectMap>(&data)) return Qvn::TMiniJSON::Serialize(Object(*map));
    if (const auto* flag = std::any_cast<bool>(&data)) return *flag ? "True" : "False";
    if (const auto* i32 = std::any_cast<int>(&data)) return std::to_string(*i32);
    if (const auto* i64 = std::any_cast<int64_t>(&data)) return std::to_string(*i64);
    if (const auto* real = std::any_cast<double>(&data)) return TextForm(*real).value_or("");
    return {};
}

}  // namespace Zel
