#pragma once
// The push service's Firebase object: the handle of the Java "com.kvo.push.firebase.
// FirebasePush" (none when that class is missing) and its instance-id request.

#include <memory>
#include <mutex>
#include <string>

#include "engine/Java/JavaBridge.hpp"
#include "sdk/core/Results/Callbacks.hpp"

namespace Zel {

class FirebaseAndroidObject {
public:
    static FirebaseAndroidObject& Instance();
    // Calls requestInstanceId(activity, listener) and answers the Java flag; the callback
    // later gets (true, code, message, id) on a Java thread. Without the Java object it
    // answers (false, 2007, "Android instance null.", "") at once and false.
    bool RequestInstanceId(OnZelFinish<std::string> callback);
    bool HasJavaObject() const;
    // Looks the Java class up again (after a test installed it).
    void Reload();

private:
    FirebaseAndroidObject();
    mutable std::mutex m_mutex;
    Engine::JavaObject m_android;
};

}  // namespace Zel
