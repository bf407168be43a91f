/*
 * Ages the listed config tables and drops those not marked in use again between two ticks. Init
 * starts the timer that runs OnGCTick, which first ages the list AddCfg fills and then calls the
 * stored callbacks. ClearCfg and DeInit touch only the list, so a callback stays registered by
 * name after its table has gone.
 */
#include "core/Runtime/Config/CfgRecycle.hpp"

#include <algorithm>

#include "engine/Log.hpp"

namespace Qvn::Cfg {

void CfgRecycle::Init() {
    if (m_RecycleTimer) m_RecycleTimer->Destroy();
    m_RecycleTimer =
        TimerManager::Tick(static_cast<double>(TimerManager::Inf), GC_CYCLE, [this]() { OnGCTick(); });
}

CfgRecycle::~CfgRecycle() {
    // The timer's lambda captures this, so it must not fire after the object is gone.
    if (m_RecycleTimer) m_RecycleTimer->Destroy();
}

void CfgRecycle::DeInit() {
    if (m_RecycleTimer) m_RecycleTimer->Destroy();
    m_RecycleTimer.reset();
    // Declared outside the locked block, so the list's references are released after the lock is.
    std::vector<std::shared_ptr<ICfgStatus>> dropped;
    {
        std::lock_guard lock(m_Lock);
        dropped.swap(m_LoadedCfgs);
    }
}

void CfgRecycle::AddCfg(std::shared_ptr<ICfgStatus> cfg, std::function<void()> tryFreeStream) {
    if (!cfg) return;
    std::lock_guard lock(m_Lock);
    for (size_t i = m_LoadedCfgs.size(); i-- > 0;) {
        if (m_LoadedCfgs[i]->TableName() == cfg->TableName()) {
            Engine::Log::Error(m_LoadedCfgs[i]->TableName() + " Not Remove");
            m_LoadedCfgs.erase(m_LoadedCfgs.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    // Copied now because cfg is moved from on the next line.
    const std::string name = cfg->TableName();
    m_LoadedCfgs.push_back(std::move(cfg));
    auto it = std::find_if(m_FreeStreamActions.begin(), m_FreeStreamActions.end(),
                           [&](const auto& e) { return e.first == name; });
    if (it != m_FreeStreamActions.end())
        it->second = std::move(tryFreeStream);
    else
        m_FreeStreamActions.emplace_back(name, std::move(tryFreeStream));
}

void CfgRecycle::ClearCfg(const std::shared_ptr<ICfgStatus>& cfg) {
    std::lock_guard lock(m_Lock);
    auto it = std::find(m_LoadedCfgs.begin(), m_LoadedCfgs.end(), cfg);
    if (it != m_LoadedCfgs.end()) m_LoadedCfgs.erase(it);
}

void CfgRecycle::OnGCTick() {
    std::lock_guard lock(m_Lock);
    // Backwards, so an erase shifts only entries already visited. A table marked InUse turns
    // NotInUse at one tick and leaves at the next.
    for (size_t i = m_LoadedCfgs.size(); i-- > 0;) {
        auto& cfg = m_LoadedCfgs[i];
        switch (cfg->GetStatus()) {
            case CfgTableStatus::InUse:
                cfg->SetStatus(CfgTableStatus::NotInUse);
                break;
            case CfgTableStatus::NotInUse:
                m_LoadedCfgs.erase(m_LoadedCfgs.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            case CfgTableStatus::DontRelease:
                break;
        }
    }
    // A callback may register a table again; walk a copy.
    auto actions = m_FreeStreamActions;
    // m_Lock is still held here; being recursive, it lets a callback call AddCfg on this thread.
    for (auto& [name, action] : actions)
        if (action) action();
}

size_t CfgRecycle::LoadedCount() const {
    std::lock_guard lock(m_Lock);
    return m_LoadedCfgs.size();
}

}  // namespace Qvn::Cfg
