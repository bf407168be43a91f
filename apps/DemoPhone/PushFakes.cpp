/*
 * Plays the push vendors towards the app: the Install functions register Java classes whose
 * methods keep the listener proxies handed to them, and the Report functions send tokens and
 * messages back through those proxies. The proxies sit in one process-wide object behind a mutex.
 * A report copies its proxy under the lock and posts the call to the Java thread, so the listener
 * runs without the lock held and may register again. Reset drops the proxies but leaves the
 * classes registered.
 */
#include "apps/DemoPhone/PushFakes.hpp"

#include <map>
#include <memory>
#include <mutex>

#include "apps/DemoPhone/JavaFakes.hpp"
#include "engine/Java/JavaBridge.hpp"

using namespace Engine;

namespace DemoPhone::PushFakes {

namespace {

// Vendor listeners are keyed by the name given to InstallVendorPushSdk. A missing entry or a null
// slot means that no listener was handed over since the last Reset.
struct Listeners {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<JavaProxy>> vendors;
    std::shared_ptr<JavaProxy> firebaseToken, firebaseMessage, huawei;
};
// Created on first use and not destroyed at exit, so a thread that still runs then finds a live
// mutex.
Listeners& L() {
    static auto* listeners = new Listeners();
    return *listeners;
}

// A missing argument, an argument of another type and a null proxy end in the same Java exception,
// so a stored listener is not null.
std::shared_ptr<JavaProxy> ProxyArg(const std::vector<JavaValue>& args, size_t i) {
    if (i < args.size())
        if (auto* p = std::get_if<std::shared_ptr<JavaProxy>>(&args[i]); p && *p) return *p;
    throw JavaException("java.lang.NullPointerException", "listener");
}

// The slot is a pointer to member, which lets one function serve the Firebase and Huawei
// listeners. True means that the call was posted, not that the listener has run.
bool Report(std::shared_ptr<JavaProxy> Listeners::*slot, const std::string& method,
            std::vector<JavaValue> args) {
    std::shared_ptr<JavaProxy> proxy;
    {
        std::lock_guard lock(L().mutex);
        proxy = L().*slot;
    }
    if (!proxy) return false;
    // The closure owns its own copy of the proxy, so a Reset before it runs does not cancel the
    // call.
    JavaThreads::Post([proxy, method, args = std::move(args)] { proxy->Invoke(method, args); });
    return true;
}

constexpr const char* kFirebase = "com.kvo.push.firebase.FirebasePush";
constexpr const char* kHuawei = "com.kvo.push.huaweihms.HuaweiHmsPush";

}  // namespace

void InstallPluginFolder(std::optional<std::vector<std::string>> entries) {
    const JavaRef assets = JavaBridge::NewRef("android.content.res.AssetManager");
    auto manager = JavaBridge::Register("android.content.res.AssetManager");
    manager->SetInstanceMethod(
        "list", [entries](const JavaRef&, const std::vector<JavaValue>& args) -> JavaValue {
            const auto* path = args.empty() ? nullptr : std::get_if<std::string>(&args[0]);
            if (!path) throw JavaException("java.lang.NullPointerException", "path");
            // Another path answers null, and so does the plug-in path when entries is nullopt; an
            // empty vector answers an empty list instead.
            if (*path != "zel-plugin/push" || !entries) return std::monostate{};
            return *entries;
        });
    auto activity = JavaBridge::Find(JavaFakes::ActivityClass);
    if (!activity) throw JavaException("", "install the player first");
    activity->SetInstanceResult("getAssets", assets);
}

void InstallVendorPushSdk(const std::string& name) {
    auto cls = JavaBridge::Register("com.zel.plugin.push." + name + ".PushSDK");
    cls->SetMethod("setPushTokenListener", [name](const std::vector<JavaValue>& args) -> JavaValue {
        auto proxy = ProxyArg(args, 0);
        std::lock_guard lock(L().mutex);
        L().vendors[name] = proxy;
        return std::monostate{};
    });
    cls->SetResult("init", std::monostate{});
}

// The name only selects the listener and must match the installed one; platform is passed on to
// the listener unchecked and may differ from it.
bool ReportVendorToken(const std::string& name, const std::string& platform, const std::string& token,
                       const std::string& extraInfo) {
    std::shared_ptr<JavaProxy> proxy;
    {
        std::lock_guard lock(L().mutex);
        if (auto it = L().vendors.find(name); it != L().vendors.end()) proxy = it->second;
    }
    if (!proxy) return false;
    JavaThreads::Post([proxy, platform, token, extraInfo] {
        proxy->Invoke("getPushToken", {platform, token, extraInfo});
    });
    return true;
}

void InstallFirebase(Firebase firebase) {
    auto cls = JavaBridge::Register(kFirebase);
    cls->SetResult("getInstance", JavaBridge::NewRef(kFirebase));
    cls->SetInstanceMethod(
        "checkDependencyAvailable",
        [firebase](const JavaRef&, const std::vector<JavaValue>& args) -> JavaValue {
            auto proxy = ProxyArg(args, 1);
            JavaThreads::Post([proxy, code = firebase.dependencyCode] {
                proxy->Invoke("onSdkFinish", {code, std::string("dependencies checked"), std::string()});
            });
            return std::monostate{};
        });
    cls->SetInstanceResult("authInitEnabled", true);
    cls->SetInstanceMethod("setTokenUpdateListener", [](const JavaRef&, const std::vector<JavaValue>& args) {
        auto proxy = ProxyArg(args, 0);
        std::lock_guard lock(L().mutex);
        L().firebaseToken = proxy;
        return JavaValue(true);
    });
    cls->SetInstanceMethod("setMessageReceivedListener",
                           [](const JavaRef&, const std::vector<JavaValue>& args) {
                               auto proxy = ProxyArg(args, 0);
                               std::lock_guard lock(L().mutex);
                               L().firebaseMessage = proxy;
                               return JavaValue(true);
                           });
    // These requests report success with a fixed code, whatever dependencyCode was installed. They
    // carry no token: that arrives separately through ReportFirebaseToken.
    for (const char* method : {"requestToken", "requestPermission", "requestInstanceId"})
        cls->SetInstanceMethod(method, [](const JavaRef&, const std::vector<JavaValue>& args) -> JavaValue {
            auto proxy = ProxyArg(args, 1);
            JavaThreads::Post([proxy] {
                proxy->Invoke("onSdkFinish", {int32_t{2000}, std::string("success"), std::string()});
            });
            return true;
        });
    cls->SetInstanceResult("initial", true);
}

bool ReportFirebaseToken(const std::string& token) {
    return Report(&Listeners::firebaseToken, "onSdkChanged", {token});
}
bool ReportFirebaseMessage(const std::string& text) {
    return Report(&Listeners::firebaseMessage, "onSdkChanged", {text});
}

void InstallHuawei() {
    auto cls = JavaBridge::Register(kHuawei);
    cls->SetMethod("init", [](const std::vector<JavaValue>& args) -> JavaValue {
        auto proxy = ProxyArg(args, 2);
        std::lock_guard lock(L().mutex);
        L().huawei = proxy;
        return std::monostate{};
    });
}

// Huawei has one listener for both kinds of report, told apart by the method invoked; Firebase has
// two listeners that share the method name onSdkChanged.
bool ReportHuaweiToken(const std::string& token) {
    return Report(&Listeners::huawei, "receiveToken", {token});
}
bool ReportHuaweiMessage(const std::string& text) {
    return Report(&Listeners::huawei, "receiveMessage", {text});
}

void Reset() {
    std::lock_guard lock(L().mutex);
    L().vendors.clear();
    L().firebaseToken.reset();
    L().firebaseMessage.reset();
    L().huawei.reset();
}

}  // namespace DemoPhone::PushFakes
