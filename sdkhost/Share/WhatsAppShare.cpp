/*
 * Sends a link to one Android app by an intent and infers the outcome, since the intent itself
 * brings no answer back here. A share under way lives in three file-wide variables: a flag, the
 * callback and a countdown. ShareLinkUrl sets them, then looks for the app and opens the chooser.
 * The share ends through a missing app, an exception, the countdown or the resume seen by
 * OnApplicationPause.
 */
#include "sdkhost/Share/WhatsAppShare.hpp"

#include <utility>

#include "common/Runtime/Debug/D.hpp"
#include "common/Runtime/Timer/TimerManager.hpp"
#include "common/Runtime/Utils/AndroidUtility.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "sdkhost/Analytics/VendorPlatform.hpp"

namespace Qvn {

namespace {

bool m_IsSharing = false;
SDKShare::Callback m_OnShared;
TimerManager::Handle m_Timer;

constexpr const char* kIntentClass = "android.content.Intent";

void DestroyTimer() {
    // Destroy comes before the reset, because dropping the handle alone is not relied on to stop
    // the countdown.
    if (m_Timer) m_Timer->Destroy();
    m_Timer.reset();
}

// Ends the share under way before the callback runs, so that the callback may start the
// next one.
void Finish(const SDKShare::Callback& cb, SDKShare::ResultCode code) {
    m_IsSharing = false;
    m_OnShared = nullptr;
    if (cb) cb(code);
}

}  // namespace

bool WhatsAppShare::Available() { return !VendorPlatform::IsEditor(); }

void WhatsAppShare::ShareLinkUrl(const std::string& title, const std::string& desc, const std::string& url,
                                 int32_t, SDKShare::Callback cb) {
    if (m_IsSharing || !Available()) return;
    m_OnShared = cb;
    m_IsSharing = true;
    // A share that ended with AppNotInstall leaves its countdown running. Without this call that
    // old countdown could clear the flag of the new share.
    DestroyTimer();
    // A share that never comes back is simply forgotten.
    m_Timer = TimerManager::CountDown(kShareTimeoutSeconds, [] { m_IsSharing = false; });
    ShareLinkUrlInner(title, desc, url, cb);
}

void WhatsAppShare::ShareLinkUrlInner(const std::string& title, const std::string& desc,
                                      const std::string& url, const SDKShare::Callback& cb) {
    try {
        if (!CheckAppInstalled()) {
            D::Error("WhatsApp应用程序没有安装！");
            Finish(cb, SDKShare::ResultCode::AppNotInstall);
            return;
        }
        ShareToAndroid(title, desc, url);
    } catch (...) {
        // The chooser never opened: the failure reaches the caller, and no return to the
        // game may report it as shared.
        DestroyTimer();
        m_IsSharing = false;
        m_OnShared = nullptr;
        throw;
    }
}

bool WhatsAppShare::CheckAppInstalled() {
    Engine::JavaObject activity = Android::AndroidUtility::GetCurrentActivity();
    Engine::JavaObject manager = activity.Call<Engine::JavaObject>("getPackageManager");
    Engine::JavaObject packages = manager.Call<Engine::JavaObject>("getInstalledPackages", int32_t{1});
    const int32_t count = packages.Call<int32_t>("size");
    for (int32_t i = 0; i < count; ++i) {
        Engine::JavaObject info = packages.Call<Engine::JavaObject>("get", i);
        // An absent package name compares unequal and the search goes on.
        if (info.Get<std::optional<std::string>>("packageName") == PackageName) return true;
    }
    return false;
}

void WhatsAppShare::ShareToAndroid(const std::string& title, const std::string& desc,
                                   const std::string& url) {
    if (VendorPlatform::IsEditor()) return;
    Engine::JavaClass intentClass(kIntentClass);
    Engine::JavaObject intent = Engine::JavaObject::New(kIntentClass);
    intent.Call<Engine::JavaValue>("setAction", intentClass.GetStatic<std::string>("ACTION_SEND"));
    intent.Call<Engine::JavaValue>("setType", "text/plain");
    intent.Call<Engine::JavaValue>("putExtra", intentClass.GetStatic<std::string>("EXTRA_SUBJECT"), title);
    // The text is the description, an empty line and then the link.
    intent.Call<Engine::JavaValue>("putExtra", intentClass.GetStatic<std::string>("EXTRA_TEXT"),
                                   desc + "\n\n" + url);
    // Limits the intent to this one package, so the chooser does not offer other apps.
    intent.Call<Engine::JavaValue>("setPackage", PackageName);
    Engine::JavaObject chooser = intentClass.CallStatic<Engine::JavaObject>("createChooser", intent, title);
    Engine::JavaObject activity = Android::AndroidUtility::GetCurrentActivity();
    activity.Call<Engine::JavaValue>("startActivity", chooser);
}

void WhatsAppShare::OnApplicationPause(bool isPause) {
    // The pause caused by leaving for the other app is ignored; only the resume counts. After the
    // countdown the flag is already false, so a late return reports nothing.
    if (isPause || !m_IsSharing) return;
    // Back in the game after the intent: taken as shared.
    const SDKShare::Callback cb = std::move(m_OnShared);
    // Stopped before Finish, whose callback may start a new share with a countdown of its own that
    // must survive.
    DestroyTimer();
    Finish(cb, SDKShare::ResultCode::Success);
}

bool WhatsAppShare::IsSharing() { return m_IsSharing; }

void WhatsAppShare::ResetForTests() {
    m_IsSharing = false;
    m_OnShared = nullptr;
    m_Timer.reset();
}

}  // namespace Qvn
