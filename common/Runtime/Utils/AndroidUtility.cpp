#include "common/Runtime/Utils/AndroidUtility.hpp"

#include <exception>

#include "engine/Log.hpp"
#include "engine/Text/Format.hpp"

namespace Qvn::Android {

namespace {

std::string FailureMessage(std::exception_ptr failure) {
    try {
        std::rethrow_exception(std::move(failure));
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown failure";
    }
}

}  // namespace

Engine::JavaObject AndroidUtility::GetCurrentActivity() {
    Engine::JavaClass player(Engine::JavaBridge::PlayerClassName);
    return player.GetStatic<Engine::JavaObject>(Engine::JavaBridge::CurrentActivityField);
}

std::optional<std::string> AndroidUtility::GetBaseBandVersion() {
    try {
        Engine::JavaClass utility(JavaClassName);
        return utility.CallStatic<std::optional<std::string>>("getBaseBandVersion");
    } catch (...) {
        Engine::Log::Error(
            Engine::Format("Failed to get base band version: {0}", FailureMessage(std::current_exception())));
        return std::string();
    }
}

bool AndroidUtility::IsEmulator() {
    try {
        Engine::JavaClass utility(JavaClassName);
        return utility.CallStatic<bool>("isEmulator");
    } catch (...) {
        Engine::Log::Error(
            Engine::Format("Failed to invoke isEmulator: {0}", FailureMessage(std::current_exception())));
        return false;
    }
}

std::optional<std::string> AndroidUtility::GetStringFromMetaData(const std::string& key) {
    Engine::JavaObject activity = GetCurrentActivity();
    Engine::JavaClass utility(JavaClassName);
    return utility.CallStatic<std::optional<std::string>>("getStringFromMetaData", activity, key);
}

int32_t AndroidUtility::GetIntFromMetaData(const std::string& key) {
    Engine::JavaObject activity = GetCurrentActivity();
    Engine::JavaClass utility(JavaClassName);
    return utility.CallStatic<int32_t>("getIntFromMetaData", activity, key);
}

bool AndroidUtility::OpenStrictMode(bool log) {
    try {
        // Taken and released like the other calls, though the Java side does not need it.
        Engine::JavaObject activity = GetCurrentActivity();
        Engine::JavaClass utility(JavaClassName);
        return utility.CallStatic<bool>("openStrictMode", log);
    } catch (...) {
        return false;
    }
}

std::optional<std::string> AndroidUtility::PollStrictExceptionLog() {
    try {
        Engine::JavaObject activity = GetCurrentActivity();
        Engine::JavaClass utility(JavaClassName);
        return utility.CallStatic<std::optional<std::string>>("pollViolationLog");
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace Qvn::Android
