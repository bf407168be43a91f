#pragma once
// The login configuration: the channel configuration (a JSON object text from the
// global-channel library) kept as key -> text. The Java side reads it through the invoker
// on its own threads, so the table is behind a lock.

#include <string>

namespace Zel {

class SDKAuthParameterTool {
public:
    // Reads GlobalSDK::GetXmlConfigString and stores each top-level member (its text form),
    // replacing a parameter of the same key. Logs; never throws.
    static void LoadZelConfig();
    // The value stored under key; "" when the key is blank or absent. Any thread.
    static std::string GetValueWithKey(const std::string& key);
    // A new process (for tests).
    static void Reset();
};

}  // namespace Zel
