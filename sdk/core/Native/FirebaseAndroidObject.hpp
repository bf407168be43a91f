#pragma once
// The push service's Firebase object: the handle of the Java "com.kvo.push.firebase.
// FirebasePush" (none when that class is missing). Every request answers false and does
// nothing else without it; those that take a finish callback then answer it with
// (false, 2007, "Android instance null.", "") at once. Finish and change listeners answer
// later on a Java thread. In sdk/core: the device identity (Foundation) asks it for the
// Firebase instance id.

#include <memory>
#include <mutex>
#include <string>

#include "engine/Java/JavaBridge.hpp"
#include "sdk/core/Results/Callbacks.hpp"
#include "sdk/core/Types/PushMessageReceivedEventArgs.hpp"

namespace Zel {

class FirebaseAndroidObject {
public:
    static FirebaseAndroidObject& Instance();

    bool Initial();
    bool RequestInstanceId(OnZelFinish<std::string> callback);
    bool AuthInitEnabled(bool enable);
    void CheckDependencyAvailable(OnZelFinish<std::string> callback);
    // Each new token reaches the callback (a missing one as empty text).
    bool SetTokenReceivedListener(OnChange<std::string> callback);
    // Each message reaches the callback as a dictionary, or none when its text is blank or
    // not a JSON object.
    bool SetMessageReceivedListener(OnChange<const PushMessageReceivedEventArgs&> callback);
    bool RequestToken(OnZelFinish<std::string> callback = {});
    bool RequestPermission(OnZelFinish<std::string> callback);

    bool HasJavaObject() const;
    // Looks the Java class up again (after a test installed it).
    void Reload();

private:
    FirebaseAndroidObject();
    // A handle of the Java object for one call (null when there is none), so that no lock
    // is held across the bridge: a listener may call back in on this thread.
    Engine::JavaObject Android() const;
    // Calls method(activity, finish listener) and answers the Java flag; without the Java
    // object logs `missingLine` and answers the callback (when given) with 2007.
    bool RequestWithActivity(const char* method, const char* missingLine, OnZelFinish<std::string> callback);
    mutable std::mutex m_mutex;
    Engine::JavaObject m_android;
};

}  // namespace Zel
