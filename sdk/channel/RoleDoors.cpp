/*
 * Forwards calls from the channel bridges to functions that higher roles have registered, so the
 * bridges need no dependency on those roles. Each door is one atomic function pointer, written by
 * its setter and read on each call. Setting a door again replaces the earlier function.
 */
#include "sdk/channel/RoleDoors.hpp"

#include <atomic>

#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel::RoleDoors {
namespace {

// Constant-initialized, so a registrar running before main finds them ready.
constinit std::atomic<Certification> g_certification{nullptr};
constinit std::atomic<ConfigValue> g_configValue{nullptr};
constinit std::atomic<VerifyOrder> g_verifyOrder{nullptr};

// Logging is itself skipped when there is no log instance.
void Missing(const char* door) {
    if (auto* log = Utils::LogUtil::I())
        log->LogError(std::string("No role behind the channel door ") + door);
}

}  // namespace

// The constant true lets a registrar call a setter from the initializer of a static variable.
bool SetCertification(Certification door) {
    g_certification.store(door);
    return true;
}
bool SetConfigValue(ConfigValue door) {
    g_configValue.store(door);
    return true;
}
bool SetVerifyOrder(VerifyOrder door) {
    g_verifyOrder.store(door);
    return true;
}

void MakeCertification(const std::string& name, const std::string& idCard, AuthV3CallBack callBack) {
    // The pointer is loaded once into a local, so a reset between the test and the call cannot
    // make it null. With no door set, callBack is never invoked, and a caller waiting for it gets
    // no answer.
    if (auto door = g_certification.load()) return door(name, idCard, std::move(callBack));
    Missing("certification");
}

std::string GetConfigValue(const std::optional<std::string>& key) {
    if (auto door = g_configValue.load()) return door(key);
    Missing("configuration");
    return "";
}

void HandleVerifyOrder(const std::string& data, const std::string& provider,
                       OnZelFinish<std::string> callback, const std::map<std::string, std::string>& headers) {
    // As with certification, an unset door drops the callback without calling it.
    if (auto door = g_verifyOrder.load()) return door(data, provider, std::move(callback), headers);
    Missing("verification");
}

void ResetForTests() {
    g_certification.store(nullptr);
    g_configValue.store(nullptr);
    g_verifyOrder.store(nullptr);
}

}  // namespace Zel::RoleDoors
