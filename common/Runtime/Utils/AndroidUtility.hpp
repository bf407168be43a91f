#pragma once
// Thin bridge to the app's own Java utility class "com.qvn.android.AndroidUtility"
// through the engine's Java bridge: manifest meta-data, baseband version, emulator test
// and strict mode.
//
// The calls differ in what a failure does (a failure is any exception of the bridge or
// of the Java side, including a missing class or a platform without Java):
//   GetBaseBandVersion, IsEmulator        error line in the engine log, then "" / false
//   OpenStrictMode, PollStrictExceptionLog  silent: false / nullopt
//   GetCurrentActivity, GetStringFromMetaData, GetIntFromMetaData  thrown to the caller
// Every Java handle a call opens (the class, the activity) is released when it ends,
// also on failure. Main thread.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/Java/JavaBridge.hpp"

namespace Qvn::Android {

class AndroidUtility {
public:
    static constexpr const char* JavaClassName = "com.qvn.android.AndroidUtility";

    // The current activity from the engine's player class; the caller owns the handle.
    static Engine::JavaObject GetCurrentActivity();
    // The Java answer as it is (none for a Java null); "" after a failure.
    static std::optional<std::string> GetBaseBandVersion();
    static bool IsEmulator();
    // nullopt when the key is absent from the meta-data.
    static std::optional<std::string> GetStringFromMetaData(const std::string& key);
    static int32_t GetIntFromMetaData(const std::string& key);
    // With log true the violations are also collected for PollStrictExceptionLog.
    static bool OpenStrictMode(bool log);
    // The violation text since the last poll (empty or nullopt when there is none).
    static std::optional<std::string> PollStrictExceptionLog();
};

}  // namespace Qvn::Android
