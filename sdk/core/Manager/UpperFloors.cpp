#include "sdk/core/Manager/UpperFloors.hpp"

#include <atomic>
#include <string>

#include "engine/Log.hpp"

namespace Zel {
namespace {

// A program that never installed the floors above the core hears of each call it lost.
class Missing final : public IUpperFloors {
public:
    void StartChannelSdk() override { Lost("StartChannelSdk"); }
    void LoadChannelParameters() override { Lost("LoadChannelParameters"); }
    void ClearBadgeNumber() override { Lost("ClearBadgeNumber"); }
    bool HasChannelExitDialog() override {
        Lost("HasChannelExitDialog");
        return false;
    }
    void ExitGame(V3SDKManager::ManagerCallback) override { Lost("ExitGame"); }
    void SetExitCallback(Login::ExitCallBack) override { Lost("SetExitCallback"); }
    void SetOnLogoutRequestedCallback(Login::LogoutRequestedCallback) override {
        Lost("SetOnLogoutRequestedCallback");
    }
    void SubmitRoleInfo(int32_t, const SDKCharacterInfo&) override { Lost("SubmitRoleInfo"); }

private:
    static void Lost(const char* call) {
        Engine::Log::Error(std::string("SDK floors above the core not installed: ") + call);
    }
};

std::shared_ptr<IUpperFloors>& Installed() {
    static std::shared_ptr<IUpperFloors> floors;
    return floors;
}

}  // namespace

void InstallUpperFloors(std::shared_ptr<IUpperFloors> floors) { std::atomic_store(&Installed(), floors); }

std::shared_ptr<IUpperFloors> UpperFloors() {
    static const auto missing = std::make_shared<Missing>();
    if (auto floors = std::atomic_load(&Installed())) return floors;
    return missing;
}

bool UpperFloorsInstalled() { return std::atomic_load(&Installed()) != nullptr; }

}  // namespace Zel
