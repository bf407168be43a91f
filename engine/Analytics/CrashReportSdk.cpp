/*
 * Appends each reporting call to a mutex-guarded, process-wide list and keeps the collection
 * switch beside it, for tests to read back and reset.
 */
#include "engine/Analytics/CrashReportSdk.hpp"

#include <mutex>

namespace Engine::Vendor {

namespace {

struct State {
    std::mutex mutex;
    std::vector<Call> calls;
    bool collecting = true;
};

State& S() {
    static State state;
    return state;
}

// Does not look at the collecting flag, so calls are recorded while collection is off too.
void Record(std::string op, std::string args) {
    std::lock_guard lock(S().mutex);
    S().calls.push_back({std::move(op), std::move(args)});
}

}  // namespace

void CrashReportSdk::SetUserId(const std::string& id) { Record("SetUserId", id); }
void CrashReportSdk::SetCustomKey(const std::string& key, const std::string& value) {
    Record("SetCustomKey", key + "=" + value);
}
void CrashReportSdk::Log(const std::string& message) { Record("Log", message); }
void CrashReportSdk::LogException(const std::string& what) { Record("LogException", what); }

void CrashReportSdk::SetCrashlyticsCollectionEnabled(bool enabled) {
    // Flag and entry change under one lock, so no reader sees one without the other. Record would
    // lock the same mutex again and deadlock.
    std::lock_guard lock(S().mutex);
    S().collecting = enabled;
    S().calls.push_back({"SetCrashlyticsCollectionEnabled", enabled ? "true" : "false"});
}

bool CrashReportSdk::IsCrashlyticsCollectionEnabled() {
    std::lock_guard lock(S().mutex);
    return S().collecting;
}

std::vector<Call> CrashReportSdk::Calls() {
    std::lock_guard lock(S().mutex);
    return S().calls;
}

void CrashReportSdk::Reset() {
    std::lock_guard lock(S().mutex);
    S().calls.clear();
    S().collecting = true;
}

}  // namespace Engine::Vendor
