#pragma once
// The first main game state. Its first entry in the process waits for the resource hot
// update, loads the downloaded script assemblies (deferring those whose download group is not
// on the device yet) and then asks the app shell for the next state, which the just-loaded
// gameplay has registered. Later entries (restarts) only ask for the next state; an entry
// whose update or loading failed leaves the loading to the next entry.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Cancellation.hpp"
#include "engine/Event.hpp"
#include "engine/Task.hpp"
#include "infrastructure/GameState/GSBase.hpp"

namespace Qvn::GameState {

class GSHotfix : public GSBase, public std::enable_shared_from_this<GSHotfix> {
public:
    // Also load the assemblies' debug symbols.
    static bool LoadPdb;

    explicit GSHotfix(std::optional<Engine::Task<void>> hotResourcesTask = std::nullopt);
    ~GSHotfix() override;

    Engine::Task<void> Prepare() override;
    Engine::Task<void> Enter() override;

    Engine::Task<void> HotFixImp();
    // True without a resource task or when it succeeded; false when it failed or was cancelled.
    Engine::Task<bool> WaitForHotResourcesFinished();
    Engine::Task<void> InitializeHotfixMgrFromCache();
    Engine::Task<void> InitializeHotfixMgr();
    bool IsDynamicAssembly(const std::string& assemblyName, std::vector<std::string>& groups);
    std::vector<std::string> GetAssemblyGroups(const std::string& assemblyName);
    std::string GetAssemblyPath(const std::string& assemblyName);
    void OnGroupRetrieveCompleted(const std::string& groupName);

    const std::map<std::string, std::vector<std::string>>& DynamicLoadAssemblies() const {
        return m_DynamicLoadAssemblies;
    }

    // A new process: the next entry loads again, LoadPdb off, the state kept for its
    // deferred assemblies let go.
    static void ResetForTests();

private:
    Engine::Task<void> InitializeHotfixMgr(bool fromCache, const char* memberName);
    bool Filter(const std::string& name, const char* memberName);

    static bool m_FirstEnter;
    // The last HotFixImp ran to its end (the update succeeded and the assemblies loaded).
    bool m_Loaded = false;
    std::optional<Engine::Task<void>> m_HotResourcesTask;
    std::optional<Engine::CancellationTokenSource> m_CancelToken;
    std::map<std::string, std::vector<std::string>> m_DynamicLoadAssemblies;
    Engine::EventHandle m_GroupSubscription = 0;
    // The subscription holds this state: it is gone when the state is destroyed.
    bool m_SubscriptionHoldsState = false;
    // The last subscription made, which a new process (tests) drops with its state.
    static inline Engine::EventHandle s_LastGroupSubscription = 0;
};

}  // namespace Qvn::GameState
