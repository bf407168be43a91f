#include "sdk/core/Utils/ReflectionUtils.hpp"

#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel::Utils {

ReflectionUtils& ReflectionUtils::Instance() {
    static ReflectionUtils* instance = new ReflectionUtils();
    return *instance;
}

void ReflectionUtils::RegisterMethod(const std::string& className, const std::string& funcName,
                                     Method method) {
    m_methods[className][funcName] = std::move(method);
}

void ReflectionUtils::UnregisterClass(const std::string& className) { m_methods.erase(className); }

std::optional<std::any> ReflectionUtils::ExecuteReflection(void* proxy, const std::string& className,
                                                           const std::string& funcName,
                                                           const std::vector<std::any>& param) {
    try {
        auto cls = m_methods.find(className);
        if (cls == m_methods.end()) return std::nullopt;
        auto method = cls->second.find(funcName);
        if (method == cls->second.end() || !method->second) return std::nullopt;
        return method->second(proxy, param);
    } catch (const std::exception& e) {
        if (auto* log = LogUtil::I())
            log->Log(std::string("ReflectionInvoke cause exception, e = ") + e.what());
        return std::nullopt;
    }
}

}  // namespace Zel::Utils
