/*
 * Reaches the Java push object through a handle that the constructor looks up and Reload looks up
 * again. A request takes its own handle from Android(), answers at once when that is null, and
 * otherwise calls the Java method by name. Callbacks travel as shared proxies:
 * OnAndroidNativeSDKFinish for a request's result, OnAndroidNativeChange for repeated reports. The
 * mutex guards the stored handle, not the Java calls. Outside Reload nothing here catches an
 * exception, so one thrown by the bridge reaches the caller.
 */
#include "sdk/core/Native/FirebaseAndroidObject.hpp"

#include "sdk/core/Native/NativeCallbacks.hpp"
#include "sdk/core/Results/Codes.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel {

namespace {

// Without a logger the line is dropped.
void Log(const std::string& line) {
    if (auto* log = Utils::LogUtil::I()) log->Log(line);
}

// Runs the callback on the caller's thread before the request returns, so a caller must not hold a
// lock that its own callback takes.
void AnswerMissing(const OnZelFinish<std::string>& callback) {
    if (callback) callback(false, Codes::CODE_ERROR, "Android instance null.", std::string());
}

}  // namespace

// Built on first use, which also does the first Java lookup; C++ runs this initialization once
// even when several threads arrive together. The object is never deleted, so late calls during
// process exit still find it.
FirebaseAndroidObject& FirebaseAndroidObject::Instance() {
    static FirebaseAndroidObject* instance = new FirebaseAndroidObject();
    return *instance;
}

FirebaseAndroidObject::FirebaseAndroidObject() { Reload(); }

void FirebaseAndroidObject::Reload() {
    Engine::JavaObject found;
    try {
        Engine::JavaClass cls("com.kvo.push.firebase.FirebasePush");
        found = cls.CallStatic<Engine::JavaObject>("getInstance");
        if (found.IsNull()) Log("Fail new firebase push android instance.");
    } catch (const std::exception& e) {
        Log(std::string("Exception new firebase push android instance.") + e.what());
    }
    // Reached after a failed lookup too: a Reload that finds nothing replaces an earlier handle
    // with null.
    std::lock_guard lock(m_mutex);
    m_android = std::move(found);
}

bool FirebaseAndroidObject::HasJavaObject() const {
    std::lock_guard lock(m_mutex);
    return !m_android.IsNull();
}

Engine::JavaObject FirebaseAndroidObject::Android() const {
    std::lock_guard lock(m_mutex);
    return Engine::JavaObject(m_android.Ref());
}

bool FirebaseAndroidObject::RequestWithActivity(const char* method, const char* missingLine,
                                                OnZelFinish<std::string> callback) {
    Engine::JavaObject android = Android();
    // Checked before the callback is moved into the proxy; after the move there would be nothing
    // left to answer with.
    if (android.IsNull()) {
        Log(missingLine);
        AnswerMissing(callback);
        return false;
    }
    Engine::JavaObject activity = Utils::CommonUtil::GetAndroidCurrentActivity();
    auto proxy = std::make_shared<OnAndroidNativeSDKFinish>(std::move(callback));
    return android.Call<bool>(method, activity, proxy);
}

bool FirebaseAndroidObject::Initial() {
    Engine::JavaObject android = Android();
    if (android.IsNull()) return false;
    Engine::JavaObject activity = Utils::CommonUtil::GetAndroidCurrentActivity();
    // A null stands where the requests pass their finish listener, so the returned flag is the
    // only answer.
    return android.Call<bool>("initial", activity, nullptr);
}

bool FirebaseAndroidObject::RequestInstanceId(OnZelFinish<std::string> callback) {
    return RequestWithActivity("requestInstanceId",
                               "Fail request firebase instance id while android instance null.",
                               std::move(callback));
}

bool FirebaseAndroidObject::AuthInitEnabled(bool enable) {
    Engine::JavaObject android = Android();
    if (android.IsNull()) return false;
    return android.Call<bool>("authInitEnabled", enable);
}

// Returns nothing, so a caller learns of a missing Java object through the callback alone.
void FirebaseAndroidObject::CheckDependencyAvailable(OnZelFinish<std::string> callback) {
    Engine::JavaObject android = Android();
    if (android.IsNull()) {
        Log("Fail check firebase dependency available while android instance null.");
        AnswerMissing(callback);
        return;
    }
    Engine::JavaObject activity = Utils::CommonUtil::GetAndroidCurrentActivity();
    auto proxy = std::make_shared<OnAndroidNativeSDKFinish>(std::move(callback));
    android.Call("checkDependencyAvailable", activity, proxy);
}

// Without the Java object this answers false, with no log line and no call to the callback. An
// empty callback still registers a proxy, which then ignores the tokens.
bool FirebaseAndroidObject::SetTokenReceivedListener(OnChange<std::string> callback) {
    Engine::JavaObject android = Android();
    if (android.IsNull()) return false;
    auto proxy = std::make_shared<OnAndroidNativeChange>([callback](std::string token) {
        if (callback) callback(std::move(token));
    });
    return android.Call<bool>("setTokenUpdateListener", proxy);
}

bool FirebaseAndroidObject::SetMessageReceivedListener(
    OnChange<const PushMessageReceivedEventArgs&> callback) {
    Engine::JavaObject android = Android();
    if (android.IsNull()) return false;
    auto proxy = std::make_shared<OnAndroidNativeChange>([callback](const std::string& text) {
        // Lives for this one report: the callback gets a reference and must copy what it wants to
        // keep. It runs even when no dictionary could be read.
        PushMessageReceivedEventArgs args;
        if (!IsBlank(text))
            if (auto dict = Utils::CommonUtil::String2dict(text, std::nullopt))
                args.Message = std::move(*dict);
        if (callback) callback(args);
    });
    return android.Call<bool>("setMessageReceivedListener", proxy);
}

bool FirebaseAndroidObject::RequestToken(OnZelFinish<std::string> callback) {
    Engine::JavaObject android = Android();
    if (android.IsNull()) {
        Log("Fail request firebase push token while android instance null.");
        AnswerMissing(callback);
        return false;
    }
    Engine::JavaObject activity = Utils::CommonUtil::GetAndroidCurrentActivity();
    auto proxy = std::make_shared<OnAndroidNativeSDKFinish>(std::move(callback));
    return android.Call<bool>("requestToken", activity, proxy);
}

bool FirebaseAndroidObject::RequestPermission(OnZelFinish<std::string> callback) {
    return RequestWithActivity("requestPermission",
                               "Fail request firebase permission id while android instance null.",
                               std::move(callback));
}

}  // namespace Zel
