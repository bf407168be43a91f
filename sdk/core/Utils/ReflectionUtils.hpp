#pragma once
// Late-bound calls on login adapters that a build may lack: a method is found by its
// class's full name and its own name in a table that the adapters fill at start-up (the
// engine has no reflection). Missing class or method, or a throwing method: nothing.

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Zel::Utils {

class ReflectionUtils {
public:
    using Method = std::function<std::any(void* proxy, const std::vector<std::any>& param)>;

    static ReflectionUtils& Instance();
    void RegisterMethod(const std::string& className, const std::string& funcName, Method method);
    void UnregisterClass(const std::string& className);

    // The method's result, or nothing (logged "ReflectionInvoke cause exception, e = ..."
    // when it threw). proxy is null for a static method.
    std::optional<std::any> ExecuteReflection(void* proxy, const std::string& className,
                                              const std::string& funcName,
                                              const std::vector<std::any>& param);
    // With the adapter registered for `platform` in `proxies` (nothing when absent).
    template <class K, class P>
    std::optional<std::any> ExecuteReflection(const std::map<K, P*>* proxies, const K& platform,
                                              const std::string& className, const std::string& funcName,
                                              const std::vector<std::any>& param) {
        if (!proxies) return std::nullopt;
        auto it = proxies->find(platform);
        if (it == proxies->end()) return std::nullopt;
        return ExecuteReflection(it->second, className, funcName, param);
    }

private:
    ReflectionUtils() = default;
    std::map<std::string, std::map<std::string, Method>> m_methods;
};

}  // namespace Zel::Utils
