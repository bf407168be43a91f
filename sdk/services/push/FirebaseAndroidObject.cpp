/*
 * Holds the handle of the Java push object behind a mutex and forwards instance-id requests to it,
 * answering the callback itself when there is no handle.
 */
#include "sdk/services/push/FirebaseAndroidObject.hpp"

#include "sdk/core/Native/NativeCallbacks.hpp"
#include "sdk/core/Results/Codes.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel {

FirebaseAndroidObject& FirebaseAndroidObject::Instance() {
    static FirebaseAndroidObject* instance = new FirebaseAndroidObject();
    return *instance;
}

FirebaseAndroidObject::FirebaseAndroidObject() { Reload(); }

// Does the Java lookup before taking the lock and stores its result either way, so a failed lookup
// also clears a handle found earlier.
void FirebaseAndroidObject::Reload() {
    Engine::JavaObject found;
    try {
        Engine::JavaClass cls("com.kvo.push.firebase.FirebasePush");
        found = cls.CallStatic<Engine::JavaObject>("getInstance");
    } catch (const std::exception& e) {
        if (auto* log = Utils::LogUtil::I())
            log->Log(std::string("FirebaseAndroidObject init failed: ") + e.what());
    }
    std::lock_guard lock(m_mutex);
    m_android = std::move(found);
}

bool FirebaseAndroidObject::HasJavaObject() const {
    std::lock_guard lock(m_mutex);
    return !m_android.IsNull();
}

bool FirebaseAndroidObject::RequestInstanceId(OnZelFinish<std::string> callback) {
    std::unique_lock lock(m_mutex);
    if (m_android.IsNull()) {
        // Released before the callback runs, since m_mutex is not recursive and the callback may
        // call HasJavaObject or Reload.
        lock.unlock();
        if (auto* log = Utils::LogUtil::I())
            log->Log("Fail request firebase instance id while android instance null.");
        if (callback) callback(false, Codes::CODE_ERROR, "Android instance null.", std::string());
        return false;
    }
    Engine::JavaObject activity = Utils::CommonUtil::GetAndroidCurrentActivity();
    auto proxy = std::make_shared<OnAndroidNativeSDKFinish>(std::move(callback));
    // The lock is still held here, so Reload can't replace m_android during the call.
    return m_android.Call<bool>("requestInstanceId", activity, proxy);
}

}  // namespace Zel
