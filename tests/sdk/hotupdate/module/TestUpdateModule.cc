// A tiny SDK update for the self-update tests: its entry installs a version provider.
// Built as a loadable module; the SDK symbols it uses come from the test executable.

#include <memory>
#include <string>

#include "engine/Module/ModuleAbi.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace {

class TestUpdate : public Zel::IV3SDKManager {
public:
    std::string HotUpdateVersion() override { return QVN_TEST_UPDATE_VERSION; }
};

void Start() { Zel::V3SDKManager::Instance().ISDKManager = std::make_shared<TestUpdate>(); }

const QvnModuleEntry kEntries[] = {{"Zel.HotUpdate.Other", "Start", nullptr},
                                   {"Zel.HotUpdate.HotUpdateManager", "Start", &Start}};

}  // namespace

extern "C" QVN_MODULE_EXPORT const QvnModuleEntry* qvn_module_entries(size_t* count) {
    *count = sizeof(kEntries) / sizeof(kEntries[0]);
    return kEntries;
}
