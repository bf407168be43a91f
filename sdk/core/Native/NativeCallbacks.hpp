#pragma once
// Proxies of the maker's Java callback interfaces, forwarding to the SDK's result
// callbacks on the Java thread that called them (receivers move to the main thread
// themselves). The success flag is always true: Java reports the outcome in the code.
// A proxy without a callback ignores the call.

#include <memory>
#include <mutex>
#include <string>

#include "engine/Java/JavaBridge.hpp"
#include "sdk/core/Results/Callbacks.hpp"

namespace Zel {

namespace NativeDetail {
int32_t IntArg(const std::vector<Engine::JavaValue>& args, size_t i);
std::string TextArg(const std::vector<Engine::JavaValue>& args, size_t i);
}  // namespace NativeDetail

// "com.kvo.sdk.core.OnAndroidNativeCallback": OnAndroidNativeCallback(int, String, String).
class AndroidNativeCallback : public Engine::JavaProxy {
public:
    static constexpr const char* JavaInterface = "com.kvo.sdk.core.OnAndroidNativeCallback";
    explicit AndroidNativeCallback(OnZelSDKFinish<std::string> callback = {});
    std::shared_ptr<AndroidNativeCallback> SetCallback(OnZelSDKFinish<std::string> callback);

private:
    std::mutex m_mutex;
    OnZelSDKFinish<std::string> _callback;
};

// "com.kvo.sdk.core.OnSDKFinish": onSdkFinish(int, String, String).
class AndroidNativeSDKCallback : public Engine::JavaProxy {
public:
    static constexpr const char* JavaInterface = "com.kvo.sdk.core.OnSDKFinish";
    explicit AndroidNativeSDKCallback(OnZelSDKFinish<std::string> callback = {});
    std::shared_ptr<AndroidNativeSDKCallback> SetCallback(OnZelSDKFinish<std::string> callback);

private:
    std::mutex m_mutex;
    OnZelSDKFinish<std::string> _callback;
};

// "com.kvo.sdk.core.OnSDKFinish": its own OnNativeSdkFinish first, then the callback.
class OnAndroidNativeSDKFinish : public Engine::JavaProxy {
public:
    static constexpr const char* JavaInterface = "com.kvo.sdk.core.OnSDKFinish";
    explicit OnAndroidNativeSDKFinish(OnZelFinish<std::string> callback = {});
    void SetCallback(OnZelFinish<std::string> callback);

protected:
    // For the store listeners that read the answer themselves.
    virtual void OnNativeSdkFinish(int32_t code, const std::string& errorMessage, const std::string& data) {}

private:
    std::mutex m_mutex;
    OnZelFinish<std::string> callback;
};

// "com.kvo.sdk.core.OnSDKChange": onSdkChanged(String).
class OnAndroidNativeChange : public Engine::JavaProxy {
public:
    static constexpr const char* JavaInterface = "com.kvo.sdk.core.OnSDKChange";
    explicit OnAndroidNativeChange(OnChange<std::string> callback = {});
    void SetCallback(OnChange<std::string> callback);

private:
    std::mutex m_mutex;
    OnChange<std::string> callback;
};

}  // namespace Zel
