#pragma once
// App events and purchases for the social network's app-events SDK. Calls before Init only
// log "Facebook not initialized". Main thread.

#include <string>

#include "sdkhost/Statistics/IPurchaseInfo.hpp"

namespace Qvn {

class FacebookAnalytics {
public:
    // The app id the SDK holds now.
    static std::string AppID();
    static void Init(bool debugMode);
    static bool IsInitialized();
    static void LogEvent(const std::string& name);
    static void TraceEvent(const std::string& name, const std::string& parameterName,
                           const std::string& parameterValue);
    static void TraceEvent(const std::string& name, const std::string& parameterName, double parameterValue);
    static void TracePurchase(const IPurchaseInfo& info);
    static void ResetForTests();
};

}  // namespace Qvn
