#pragma once
// Drops config tables that nobody looked up for two ticks. Every 10 s (a repeating timer
// of the timer manager) InUse tables become NotInUse and NotInUse tables leave the list;
// DontRelease tables stay. The list holds each table strongly and the row classes only
// weakly, so a table that left the list is gone once no caller holds it, and the
// free-stream callbacks registered per table name then release its file.
// The list is locked (re-entrantly); ticks, loads and lookups run on the main thread.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/Runtime/Collection/Singleton.hpp"
#include "common/Runtime/Timer/TimerManager.hpp"
#include "core/Runtime/Config/CfgTable.hpp"

namespace Qvn::Cfg {

class CfgRecycle : public Qvn::Utility::Singleton<CfgRecycle> {
public:
    static constexpr float GC_CYCLE = 10;

    CfgRecycle() = default;
    ~CfgRecycle();
    CfgRecycle(const CfgRecycle&) = delete;
    CfgRecycle& operator=(const CfgRecycle&) = delete;

    // Starts (or restarts) the repeating tick.
    void Init();
    // Stops the tick and empties the list; the free-stream callbacks stay registered.
    void DeInit();
    // Lists the table (replacing an entry of the same name, which is logged) and sets the
    // free-stream callback of its name.
    void AddCfg(std::shared_ptr<ICfgStatus> cfg, std::function<void()> tryFreeStream);
    // Removes the table (by identity).
    void ClearCfg(const std::shared_ptr<ICfgStatus>& cfg);

    // The tick, public so that tools can recycle by hand.
    void OnGCTick();

    size_t LoadedCount() const;
    bool IsRunning() const { return m_RecycleTimer != nullptr; }

private:
    mutable std::recursive_mutex m_Lock;
    std::vector<std::shared_ptr<ICfgStatus>> m_LoadedCfgs;
    std::vector<std::pair<std::string, std::function<void()>>> m_FreeStreamActions;
    TimerManager::Handle m_RecycleTimer;
};

}  // namespace Qvn::Cfg
