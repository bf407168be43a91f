#include "sdk/channel/RoleDoors.hpp"

#include <atomic>

#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel::RoleDoors {
namespace {

std::atomic<Certification>& TheCertification() {
    static std::atomic<Certification> door{nullptr};
    return door;
}
std::atomic<ConfigValue>& TheConfigValue() {
    static std::atomic<ConfigValue> door{nullptr};
    return door;
}
std::atomic<VerifyOrder>& TheVerifyOrder() {
    static std::atomic<VerifyOrder> door{nullptr};
    return door;
}

void Missing(const char* door) {
    if (auto* log = Utils::LogUtil::I())
        log->LogError(std::string("No role behind the channel door ") + door);
}

}  // namespace

bool SetCertification(Certification door) {
    TheCertification().store(door);
    return true;
}
bool SetConfigValue(ConfigValue door) {
    TheConfigValue().store(door);
    return true;
}
bool SetVerifyOrder(VerifyOrder door) {
    TheVerifyOrder().store(door);
    return true;
}

void MakeCertification(const std::string& name, const std::string& idCard, AuthV3CallBack callBack) {
    if (auto door = TheCertification().load()) return door(name, idCard, std::move(callBack));
    Missing("certification");
}

std::string GetConfigValue(const std::optional<std::string>& key) {
    if (auto door = TheConfigValue().load()) return door(key);
    Missing("configuration");
    return "";
}

void HandleVerifyOrder(const std::string& data, const std::string& provider,
                       OnZelFinish<std::string> callback, const std::map<std::string, std::string>& headers) {
    if (auto door = TheVerifyOrder().load()) return door(data, provider, std::move(callback), headers);
    Missing("verification");
}

void ResetForTests() {
    TheCertification().store(nullptr);
    TheConfigValue().store(nullptr);
    TheVerifyOrder().store(nullptr);
}

}  // namespace Zel::RoleDoors
