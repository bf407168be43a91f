#pragma once
// The SDK's Java-object handle. The instance calls let a Java failure reach the caller;
// the static "safe" calls never do: they log through the SDK logger (empty tag) and answer
// false or the given default.

#include <string>
#include <string_view>
#include <type_traits>

#include "engine/Java/JavaBridge.hpp"
#include "engine/Text/Format.hpp"
#include "sdk/core/Results/TextForm.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace sdkzel::Runtime::Native {

namespace AndroidObjectDetail {
void LogFailure(std::string_view format, const std::exception& e, std::string_view method);
void LogFailureWithDef(std::string_view format, const std::exception& e, std::string_view method,
                       const std::string& def);
template <class T>
std::string DefText(const T& def) {
    if constexpr (requires { Zel::TextForm(def); }) {
        return Zel::TextForm(def).value_or("");
    } else {
        return "";  // an object default prints as null does: nothing
    }
}
}  // namespace AndroidObjectDetail

class AndroidObject : public Engine::JavaObject {
public:
    // Creates the Java object: its class's constructor with these arguments (texts,
    // handles, classes, proxies, runnables or plain values). Throws JavaException.
    template <class... A>
    explicit AndroidObject(std::string_view className, const A&... args)
        : Engine::JavaObject(Engine::JavaObject::New(className, args...)) {}
    AndroidObject(std::string_view className, std::vector<Engine::JavaValue> args)
        : Engine::JavaObject(Engine::JavaObject::NewWithArgs(className, std::move(args))) {}
    // Takes over an existing handle.
    explicit AndroidObject(Engine::JavaObject&& handle) : Engine::JavaObject(std::move(handle)) {}

    // Instance method (a typed array passes as one argument). Failures reach the caller.
    template <class T = void, class... A>
    T CallSafe(std::string_view methodName, const A&... args) {
        return Call<T>(methodName, args...);
    }
    template <class T = void, class... A>
    T CallStaticSafe(std::string_view methodName, const A&... args) {
        return CallStatic<T>(methodName, args...);
    }

    // ---- safe calls: never throw ----
    template <class... A>
    static bool CallSafe(Engine::JavaObject* androidObject, std::string_view methodName, const A&... args) {
        if (!androidObject || androidObject->IsNull()) return false;
        try {
            androidObject->Call<Engine::JavaValue>(methodName, args...);
            return true;
        } catch (const std::exception& e) {
            AndroidObjectDetail::LogFailure("Exception call android object void method.e={0} methodName={1}",
                                            e, methodName);
            return false;
        }
    }
    template <class... A>
    static bool CallStaticSafe(Engine::JavaClass* androidClass, std::string_view methodName,
                               const A&... args) {
        if (!androidClass || androidClass->IsNull()) return false;
        try {
            androidClass->CallStatic<Engine::JavaValue>(methodName, args...);
            return true;
        } catch (const std::exception& e) {
            AndroidObjectDetail::LogFailure("Exception call android static void method.e={0} methodName={1}",
                                            e, methodName);
            return false;
        }
    }
    template <class T, class... A>
    static T CallSafeWithDef(Engine::JavaObject* androidObject, std::string_view methodName, T def,
                             const A&... args) {
        if (!androidObject || androidObject->IsNull()) return def;
        try {
            return androidObject->Call<T>(methodName, args...);
        } catch (const std::exception& e) {
            AndroidObjectDetail::LogFailureWithDef(
                "Exception call android object method.e={0} methodName={1} def={2}", e, methodName,
                AndroidObjectDetail::DefText(def));
            return def;
        }
    }
    template <class T, class... A>
    static T CallStaticSafeWithDef(Engine::JavaClass* androidClass, std::string_view methodName, T def,
                                   const A&... args) {
        if (!androidClass || androidClass->IsNull()) return def;
        try {
            return androidClass->CallStatic<T>(methodName, args...);
        } catch (const std::exception& e) {
            AndroidObjectDetail::LogFailureWithDef(
                "Exception call android static method.e={0} methodName={1} def={2}", e, methodName,
                AndroidObjectDetail::DefText(def));
            return def;
        }
    }
};

}  // namespace sdkzel::Runtime::Native
