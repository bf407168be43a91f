#pragma once
// Headless stand-in of the crash-report SDK of the analytics family: records the identity,
// custom keys, log lines and caught exceptions a crash report would carry, in call order.
// Safe from any thread.

#include <string>
#include <vector>

#include "engine/Analytics/VendorSdks.hpp"

namespace Engine::Vendor {

class CrashReportSdk {
public:
    static void SetUserId(const std::string& id);
    static void SetCustomKey(const std::string& key, const std::string& value);
    static void Log(const std::string& message);
    // A non-fatal report of a caught exception.
    static void LogException(const std::string& what);
    // Whether crash reports are sent (on at start); the switch is recorded as a call too.
    static void SetCrashlyticsCollectionEnabled(bool enabled);
    static bool IsCrashlyticsCollectionEnabled();

    // ---- test side ----
    static std::vector<Call> Calls();
    static void Reset();
};

}  // namespace Engine::Vendor
