#include "sdkhost/Analytics/FirebaseGlobal.hpp"

#include "common/Runtime/Debug/D.hpp"

namespace Qvn {

namespace {
std::mutex m_ActionsLock;
std::vector<FirebaseGlobal::Callback> m_Actions;
bool s_Checking = false;

void Note(const std::string& line) { QVN_D_LOG(line); }
}  // namespace

bool FirebaseGlobal::IsCheckDependenciesing() {
    std::lock_guard<std::mutex> lock(m_ActionsLock);
    return s_Checking;
}

void FirebaseGlobal::CheckDependenciesAsync(Callback callback) {
    {
        std::lock_guard<std::mutex> lock(m_ActionsLock);
        m_Actions.push_back(std::move(callback));
        Note(std::string("CheckDependenciesAsync.......IsCheckDependenciesing = ") +
             (s_Checking ? "True" : "False"));
        if (s_Checking) return;
        // Set under the lock, so that a second caller cannot start a second check.
        s_Checking = true;
    }
    Engine::Vendor::AnalyticsSdk::CheckDependenciesAsync([](Engine::Vendor::DependencyStatus status) {
        Note("CheckDependenciesAsync.......end.....");
        CheckDependenciesAsyncEnd(status);
    });
}

void FirebaseGlobal::CheckDependenciesAsyncEnd(Engine::Vendor::DependencyStatus task) {
    std::vector<Callback> callbacks;
    {
        std::lock_guard<std::mutex> lock(m_ActionsLock);
        Note("CheckDependenciesAsyncEnd.......Actions Count: " + std::to_string(m_Actions.size()));
        callbacks.swap(m_Actions);
        s_Checking = false;
    }
    // Outside the lock: a callback may ask for another check.
    for (auto& callback : callbacks)
        if (callback) callback(task);
}

}  // namespace Qvn
