/*
 * Registers scripted Java classes with JavaBridge, so that code calling them gets the answers a
 * test chose and the test can read back what was passed in. The Install functions turn their
 * settings into static and instance methods; listener replies travel through Answer to the Java
 * thread, while a scripted throw hits the caller at once. What the methods record lands in one
 * State behind a mutex, keyed by object id where several objects can exist. The getters hand out
 * copies of those records, and an install function that uses State clears its own part before
 * registering anything.
 */
#include "apps/DemoPhone/ChannelFakes.hpp"

#include <future>
#include <mutex>

#include "apps/DemoPhone/JavaFakes.hpp"

using namespace Engine;

namespace DemoPhone::ChannelFakes {
namespace {

using Args = std::vector<JavaValue>;

// The mutex covers the fields below it, because fake methods can run on the Java thread while the
// test thread reads. The outer keys of roleFields, maps, resultTexts and updates are JavaRef ids,
// so two objects of the same Java class keep their data apart.
struct State {
    std::mutex mutex;
    std::map<uint64_t, std::map<std::string, JavaValue>> roleFields;
    std::optional<RoleSubmit> lastRole;
    std::optional<std::string> uid;
    std::vector<std::pair<bool, std::string>> realNameResults;
    // Pairs in a vector keep the order of the put calls, and a key put twice appears twice.
    std::map<uint64_t, std::vector<std::pair<std::string, JavaValue>>> maps;
    uint64_t lastMap = 0;
    std::vector<std::shared_ptr<JavaProxy>> diagnoses;
    std::map<uint64_t, std::string> resultTexts;
    std::map<uint64_t, std::vector<std::string>> updates;
};

// Created on first use and not destroyed at exit, so a call still arriving from another thread
// during shutdown finds a live mutex and live maps.
State& Fakes() {
    static State* state = new State();
    return *state;
}

// Reads a string argument strictly: Java null becomes an empty string, but a missing argument or
// another type throws into the calling code. With the arguments ("a", null), index 0 gives "a",
// index 1 gives an empty string and index 2 throws.
std::string Text(const Args& args, size_t i) {
    if (i < args.size()) {
        if (auto* v = std::get_if<std::string>(&args[i])) return *v;
        if (std::holds_alternative<std::monostate>(args[i])) return {};
    }
    throw JavaException("java.lang.IllegalArgumentException", "String expected at " + std::to_string(i));
}

// Unlike ListenerArg, insists on the position: a proxy elsewhere in the list does not count, and a
// Java null at this index throws as well.
std::shared_ptr<JavaProxy> ProxyAt(const Args& args, size_t i) {
    if (i < args.size()) {
        if (auto* p = std::get_if<std::shared_ptr<JavaProxy>>(&args[i])) return *p;
    }
    throw JavaException("java.lang.IllegalArgumentException", "listener expected at " + std::to_string(i));
}

// The listener: the first proxy among the arguments.
std::shared_ptr<JavaProxy> ListenerArg(const Args& args) {
    for (const auto& arg : args) {
        if (auto* p = std::get_if<std::shared_ptr<JavaProxy>>(&arg)) return *p;
    }
    throw JavaException("java.lang.IllegalArgumentException", "no listener given");
}

// The library answers later, on its own thread; a proxy that fails is the library's problem.
void Answer(std::shared_ptr<JavaProxy> proxy, std::string method, Args args) {
    // The task owns the proxy, the method name and the arguments, since the locals of the faked
    // call may be gone by the time it runs.
    JavaThreads::Post([proxy = std::move(proxy), method = std::move(method), args = std::move(args)] {
        try {
            proxy->Invoke(method, args);
        } catch (const std::exception&) {
        }
    });
}

// Being noreturn is what lets the Throw cases in the reply switches stand without a break: control
// cannot run on into the next case.
[[noreturn]] void Fail(const std::string& method) {
    throw JavaException("java.lang.IllegalStateException", method + " failed");
}

// Accepts whatever arguments come and answers Java null. The call is still listed by the bridge,
// so LastProxy can find a listener handed to such a method.
JavaNativeClass::InstanceMethod Nothing() {
    return [](const JavaRef&, const Args&) -> JavaValue { return std::monostate{}; };
}

// Absence means a null instance, not a missing class: the class stays registered either way. The
// name is captured as a bare pointer and must outlive the registered method, which holds for the
// header's constants that the callers pass. When present, each getInstance call makes a new
// reference, so do not tie recorded data to its id.
void Singleton(JavaNativeClass& cls, const char* className, bool present) {
    if (present) {
        cls.SetMethod("getInstance",
                      [className](const Args&) -> JavaValue { return JavaBridge::NewRef(className); });
    } else {
        cls.SetResult("getInstance", std::monostate{});
    }
}

// A listener method answered with (code, message, data) as the reply says.
JavaNativeClass::InstanceMethod SdkFinish(Reply reply, std::string name, int32_t okCode,
                                          std::string okMessage, std::string okData, JavaValue result) {
    // The result goes back at once, whatever the listener is told later. For init with
    // Reply::Failure the caller first sees true, then onSdkFinish(2001, "init failed", "") arrives
    // on the Java thread. With Throw there is neither a result nor a listener call. The listener
    // is looked up before the switch, so a call without one throws even when the script says
    // Never.
    return [=](const JavaRef&, const Args& args) -> JavaValue {
        auto proxy = ListenerArg(args);
        switch (reply) {
            case Reply::Success:
                Answer(proxy, "onSdkFinish", {okCode, okMessage, okData});
                break;
            case Reply::Failure:
                Answer(proxy, "onSdkFinish", {int32_t{2001}, name + " failed", std::string()});
                break;
            case Reply::Throw:
                Fail(name);
            case Reply::Never:
                break;
        }
        return result;
    };
}

}  // namespace

// Walks the recorded calls from newest to oldest and passes over those without a matching proxy.
// After a setter was called with a listener and then with null, the earlier listener is therefore
// still found. An empty javaInterface matches any proxy, and an unregistered class gives nullptr.
std::shared_ptr<JavaProxy> LastProxy(const std::string& className, const std::string& method,
                                     const std::string& javaInterface) {
    auto cls = JavaBridge::Find(className);
    if (!cls) return nullptr;
    auto calls = cls->Calls();
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
        if (it->method != method) continue;
        for (const auto& arg : it->args) {
            auto* p = std::get_if<std::shared_ptr<JavaProxy>>(&arg);
            if (p && *p && (javaInterface.empty() || (*p)->Interface() == javaInterface)) return *p;
        }
    }
    return nullptr;
}

JavaValue CallOnJavaThread(const std::shared_ptr<JavaProxy>& proxy, const std::string& method, Args args) {
    // Shared with the posted task, which may outlive this call: after a timeout, a late set_value
    // still finds its promise.
    auto done = std::make_shared<std::promise<JavaValue>>();
    auto answer = done->get_future();
    JavaThreads::Post([proxy, method, args = std::move(args), done] {
        try {
            done->set_value(proxy->Invoke(method, args));
        } catch (...) {
            // Carries the proxy's exception to the waiting thread, where answer.get() throws it
            // again.
            done->set_exception(std::current_exception());
        }
    });
    // Call this from a thread other than the Java thread and without holding the State mutex.
    // Otherwise the task, or a fake method it reaches, waits for this very caller until the ten
    // seconds are over.
    if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        throw JavaException("", "the Java thread did not run " + method);
    }
    return answer.get();
}

// ---------------------------------------------------------------- channel SDK

void InstallZelSdk(const ZelSdkScript& script) {
    {
        // Clearing comes before registering, so the getters report what happened since this
        // install. The block ends before the bridge is called, which keeps the lock out of bridge
        // code.
        std::lock_guard lock(Fakes().mutex);
        Fakes().roleFields.clear();
        Fakes().lastRole.reset();
        Fakes().uid.reset();
    }
    auto cls = JavaBridge::Register(ZelSdkClass);
    Singleton(*cls, ZelSdkClass, script.present);
    cls->SetInstanceResult("getCcn", script.ccn ? JavaValue(*script.ccn) : JavaValue());
    // The map is copied because the script may be a temporary. The key is argument 0 here but
    // argument 1 in the global channel's method of the same name. An unknown key answers null, not
    // an empty string.
    cls->SetInstanceMethod("getCustomParams",
                           [params = script.customParams](const JavaRef&, const Args& args) -> JavaValue {
                               auto it = params.find(Text(args, 0));
                               return it == params.end() ? JavaValue() : JavaValue(it->second);
                           });
    cls->SetInstanceResult("getLoginExtraInfo", script.loginExtraInfo);
    cls->SetInstanceResult("getPayExtraInfo", script.payExtraInfo);
    cls->SetInstanceResult("IsChannelHasExitDialog", script.hasExitDialog);
    // Makes Init and Exit alike, with the listener required at argument 1. onSuccess gets no
    // arguments and onFailed gets failMessage alone; the method name is used just for the text of
    // a scripted throw.
    auto listenerReply = [message = script.failMessage](Reply reply, std::string name) {
        return [=](const JavaRef&, const Args& args) -> JavaValue {
            auto proxy = ProxyAt(args, 1);
            switch (reply) {
                case Reply::Success:
                    Answer(proxy, "onSuccess", {});
                    break;
                case Reply::Failure:
                    Answer(proxy, "onFailed", {message});
                    break;
                case Reply::Throw:
                    Fail(name);
                case Reply::Never:
                    break;
            }
            return std::monostate{};
        };
    };
    cls->SetInstanceMethod("Init", listenerReply(script.init, "Init"));
    cls->SetInstanceMethod("Exit", listenerReply(script.exit, "Exit"));
    // These need to exist and be recorded, nothing more. The fake does not call the listeners
    // passed to the set...Listener methods; a test fetches them with LastProxy and plays the call
    // through CallOnJavaThread.
    for (const char* action :
         {"LoginInit", "Login", "LoginRefreshToken", "Logout", "PayInit", "PayBuyItem", "PayConsume",
          "PayProductList", "QueryPurchase", "SetLoginExtraInfo", "SetPayExtraInfo", "setPayListener",
          "setLoginListener", "setAntiAddictionListener", "setMustUpdateListener", "setRejectPrivacyListener",
          "setOnLogoutRequestedListener"}) {
        cls->SetInstanceMethod(action, Nothing());
    }
    cls->SetInstanceMethod("submitRoleInfo", [](const JavaRef&, const Args& args) -> JavaValue {
        const JavaRef* role = args.size() > 1 ? std::get_if<JavaRef>(&args[1]) : nullptr;
        if (!role) throw JavaException("java.lang.NullPointerException", "role info");
        std::lock_guard lock(Fakes().mutex);
        // Copies the fields as they stand, so setters called after the submit do not alter
        // lastRole. For example, setRoleLevel(12) on object 7 stores 12 under
        // roleFields[7]["setRoleLevel"], and submitting object 7 copies that whole map. A role
        // without setter calls gives an empty map, and a missing type is recorded as null.
        Fakes().lastRole = RoleSubmit{Fakes().roleFields[role->id], args.size() > 2 ? args[2] : JavaValue()};
        return std::monostate{};
    });
    // Each call answers a new object, but setUid writes one shared uid, so the latest setUid
    // counts whichever object it was called on.
    cls->SetInstanceMethod("getUserInfo", [](const JavaRef&, const Args&) -> JavaValue {
        return JavaBridge::NewRef("com.kvozel.bean.UserInfo");
    });
    auto user = JavaBridge::Register("com.kvozel.bean.UserInfo");
    user->SetInstanceMethod("setUid", [](const JavaRef&, const Args& args) -> JavaValue {
        std::lock_guard lock(Fakes().mutex);
        Fakes().uid = Text(args, 0);
        return std::monostate{};
    });
    auto role = JavaBridge::Register(RoleInfoClass);
    for (const char* setter :
         {"setRoleId", "setRoleName", "setRoleLevel", "setRoleCreateTime", "setServerId", "setServerName"}) {
        role->SetInstanceMethod(
            setter, [name = std::string(setter)](const JavaRef& self, const Args& args) -> JavaValue {
                std::lock_guard lock(Fakes().mutex);
                // The key is the setter's name. Calling the same setter again replaces the value,
                // and a call without arguments records null.
                Fakes().roleFields[self.id][name] = args.empty() ? JavaValue() : args[0];
                return std::monostate{};
            });
    }
}

std::optional<RoleSubmit> LastRoleInfo() {
    std::lock_guard lock(Fakes().mutex);
    return Fakes().lastRole;
}

// Empty until setUid has run since the last InstallZelSdk. After setUid(null) it holds an empty
// string, because Text turns null into one.
std::optional<std::string> UserInfoUid() {
    std::lock_guard lock(Fakes().mutex);
    return Fakes().uid;
}

// ---------------------------------------------------------------- domestic SDK

void InstallInternalSDK(const InternalScript& script) {
    {
        std::lock_guard lock(Fakes().mutex);
        Fakes().realNameResults.clear();
    }
    auto cls = JavaBridge::Register(InternalSdkClass);
    Singleton(*cls, InternalSdkClass, script.present);
    for (const char* method :
         {"showMinorsPayTips", "notifyGetPhoneCodeResult", "notifyAccountBindRelation",
          "notifyPhoneCodeLoginSuccess", "notifyPhoneCodeLoginFailed", "showToast", "realName"}) {
        cls->SetInstanceMethod(method, Nothing());
    }
    cls->SetInstanceMethod("notifyRealNameResult", [](const JavaRef&, const Args& args) -> JavaValue {
        // The outcome is argument 1 and the message argument 2. A wrong type in either throws
        // before anything is appended, so the list holds complete entries; a null message is kept
        // as an empty string.
        const bool* ok = args.size() > 1 ? std::get_if<bool>(&args[1]) : nullptr;
        if (!ok) throw JavaException("java.lang.IllegalArgumentException", "boolean expected at 1");
        std::lock_guard lock(Fakes().mutex);
        Fakes().realNameResults.emplace_back(*ok, Text(args, 2));
        return std::monostate{};
    });
    // One setting, script.dialogs, steers all the anti-addiction dialogs below. The name tells
    // them apart in a failure: the time-up dialog answers code -1 with
    // "showAntiAddictionTimeUpDialog failed".
    auto dialog = [script](std::string name, JavaValue result) {
        return [=](const JavaRef&, const Args& args) -> JavaValue {
            auto proxy = ListenerArg(args);
            switch (script.dialogs) {
                case Reply::Success:
                    Answer(proxy, "onAlertDialogInvoked",
                           {script.dialogCode, script.dialogMessage, script.dialogData});
                    break;
                case Reply::Failure:
                    Answer(proxy, "onAlertDialogInvoked", {int32_t{-1}, name + " failed", std::string()});
                    break;
                case Reply::Throw:
                    Fail(name);
                case Reply::Never:
                    break;
            }
            return result;
        };
    };
    cls->SetInstanceMethod("showAntiAddictionNotPlayAllowTimeDialog",
                           dialog("showAntiAddictionNotPlayAllowTimeDialog", std::monostate{}));
    // durationShown is returned at once and independently of the reply: when it is false and
    // dialogs is Success, the listener is called all the same.
    cls->SetInstanceMethod("showAntiAddictionDurationDialog",
                           dialog("showAntiAddictionDurationDialog", script.durationShown));
    cls->SetInstanceMethod("showAntiAddictionCountDownDialog",
                           dialog("showAntiAddictionCountDownDialog", std::monostate{}));
    cls->SetInstanceMethod("showAntiAddictionTimeUpDialog",
                           dialog("showAntiAddictionTimeUpDialog", std::monostate{}));

    auto sp = JavaBridge::Register(SpUtilClass);
    // A scripted throw wins over lastAccountInfo. Without a throw, a missing lastAccountInfo
    // answers null.
    if (script.spUtilThrows) {
        sp->SetFailure("getLastAccountInfo", "java.lang.IllegalStateException", "no cache");
    } else {
        sp->SetResult("getLastAccountInfo",
                      script.lastAccountInfo ? JavaValue(*script.lastAccountInfo) : JavaValue());
    }
}

std::vector<std::pair<bool, std::string>> RealNameResults() {
    std::lock_guard lock(Fakes().mutex);
    return Fakes().realNameResults;
}

// ---------------------------------------------------------------- global channel

void InstallGlobalSDK(const GlobalScript& script) {
    auto cls = JavaBridge::Register(GlobalSdkClass);
    Singleton(*cls, GlobalSdkClass, script.present);
    // The values after the name are the success code, message and data, then the immediate return
    // value. A successful init thus returns true and later calls onSdkFinish(2000, "init ok", "").
    cls->SetInstanceMethod("init", SdkFinish(script.init, "init", 2000, "init ok", "", true));
    cls->SetInstanceResult("getPayProvider", script.payProvider);
    if (script.customParamsThrow) {
        cls->SetInstanceFailure("getCustomParams", "java.lang.IllegalStateException", "config not loaded");
    } else {
        cls->SetInstanceMethod("getCustomParams",
                               [params = script.customParams](const JavaRef&, const Args& args) -> JavaValue {
                                   auto it = params.find(Text(args, 1));
                                   return it == params.end() ? JavaValue() : JavaValue(it->second);
                               });
    }
    if (script.xmlConfigThrows) {
        cls->SetInstanceFailure("getXmlConfigString", "java.io.IOException", "config unreadable");
    } else {
        cls->SetInstanceResult("getXmlConfigString",
                               script.xmlConfig ? JavaValue(*script.xmlConfig) : JavaValue());
    }
    cls->SetInstanceResult("toast", true);
    cls->SetInstanceMethod("selectLoginPlatform", SdkFinish(script.picker, "selectLoginPlatform", 2000, "",
                                                            script.pickedPlatform, true));
    cls->SetInstanceResult("dismissLoginPlatforms", true);
    cls->SetInstanceMethod("callGetCodeListener", Nothing());
    cls->SetInstanceMethod("zelLaunchBillingFlow", SdkFinish(script.billing, "zelLaunchBillingFlow", 2000, "",
                                                             script.purchaseJson, true));
    cls->SetInstanceMethod(
        "zelQueryProductDetailsAsync",
        SdkFinish(script.details, "zelQueryProductDetailsAsync", 2000, "", script.detailsJson, true));
    // consumeCode is what Success sends, so a test can deliver an unusual code together with the
    // message "consumed". Reply::Failure ignores it and sends 2001.
    cls->SetInstanceMethod("consumePurchaseProduct", SdkFinish(script.consume, "consumePurchaseProduct",
                                                               script.consumeCode, "consumed", "", true));
    // The purchase JSON carries the store's purchase token.
    cls->SetSecretArguments("consumePurchaseProduct", {0});
}

// ---------------------------------------------------------------- customer service

void InstallAics(const AicsScript& script) {
    {
        std::lock_guard lock(Fakes().mutex);
        Fakes().maps.clear();
        Fakes().lastMap = 0;
    }
    auto cls = JavaBridge::Register(AicsClass);
    Singleton(*cls, AicsClass, script.present);
    cls->SetInstanceResult("isAicsShowing", script.showing);
    for (const char* method :
         {"setUnreadMessageListener", "openFAQDetail", "openForm", "openAiCustomService", "silentNetDiagnose",
          "openRedemptionCode", "openQuestionnaire", "isUseIjkPlayer", "setDeviceId"}) {
        cls->SetInstanceMethod(method, Nothing());
    }
    cls->SetInstanceResult("initWithGameId", script.initResult);
    cls->SetSecretArguments("initWithGameId", {4});  // the character token

    auto map = JavaBridge::Register(HashMapClass);
    map->SetConstructor([](const JavaRef& self, const Args&) {
        std::lock_guard lock(Fakes().mutex);
        Fakes().maps[self.id];
        // Follows construction, not use: with two maps built, LastHashMap reads the second even if
        // the first was written to last.
        Fakes().lastMap = self.id;
    });
    map->SetInstanceMethod("put", [](const JavaRef& self, const Args& args) -> JavaValue {
        std::lock_guard lock(Fakes().mutex);
        // Appends where a real HashMap would replace: putting "a" as 1 and then as 2 leaves both
        // pairs, so a test sees each call. A key must be a string or null, and a missing value is
        // recorded as null.
        Fakes().maps[self.id].emplace_back(Text(args, 0), args.size() > 1 ? args[1] : JavaValue());
        return std::monostate{};
    });
}

// An empty result can mean that no map was built since InstallAics or that the last one got no
// entries.
std::vector<std::pair<std::string, JavaValue>> LastHashMap() {
    std::lock_guard lock(Fakes().mutex);
    auto it = Fakes().maps.find(Fakes().lastMap);
    return it == Fakes().maps.end() ? std::vector<std::pair<std::string, JavaValue>>{} : it->second;
}

void InstallDiagnose(const DiagnoseScript& script) {
    {
        std::lock_guard lock(Fakes().mutex);
        Fakes().diagnoses.clear();
        Fakes().resultTexts.clear();
        Fakes().updates.clear();
    }
    // Absence differs from the singleton libraries: the methods here are static, so the class
    // itself is taken away instead of an instance being null.
    if (!script.present) {
        JavaBridge::Unregister(DiagnoseManagerClass);
        return;
    }
    auto cls = JavaBridge::Register(DiagnoseManagerClass);
    cls->SetMethod("addDiagnose", [ok = script.addResult](const Args& args) -> JavaValue {
        // Called for its check alone: argument 0 must be a string or null, and its value is not
        // kept.
        Text(args, 0);
        auto listener = ProxyAt(args, 1);
        // A refused diagnose is not stored, so the indexes of RunDiagnose count accepted
        // listeners: the first accepted one is 0, the next 1.
        if (ok) {
            std::lock_guard lock(Fakes().mutex);
            Fakes().diagnoses.push_back(listener);
        }
        return ok;
    });
    // Fixed answers without effect: removeDiagnose leaves the stored listeners in place and
    // startDiagnose runs none of them. A test runs one through RunDiagnose.
    cls->SetResult("removeDiagnose", true);
    cls->SetResult("setConfig", true);
    cls->SetResult("startDiagnose", true);
    if (script.config) {
        cls->SetMethod("getConfig", [](const Args&) -> JavaValue {
            return JavaBridge::NewRef("com.kvo.aics.diagnose.DiagnoseConfig");
        });
        JavaBridge::Register("com.kvo.aics.diagnose.DiagnoseConfig")
            ->SetInstanceResult("toString", *script.config);
    } else {
        cls->SetResult("getConfig", std::monostate{});
    }
    auto result = JavaBridge::Register(DiagnoseResultClass);
    result->SetConstructor([](const JavaRef& self, const Args& args) {
        std::lock_guard lock(Fakes().mutex);
        // Kept by object id, because the update method below receives a reference to the Result
        // and has to find its text again.
        Fakes().resultTexts[self.id] = Text(args, 0);
    });
    auto update = JavaBridge::Register(DiagnoseUpdateClass);
    update->SetInstanceMethod(
        "onDiagnoseResultUpdate", [](const JavaRef& self, const Args& args) -> JavaValue {
            const JavaRef* item = args.empty() ? nullptr : std::get_if<JavaRef>(&args[0]);
            std::lock_guard lock(Fakes().mutex);
            // A null or an argument that is no object is recorded as the text "null", so it keeps
            // its place in the order of reports.
            Fakes().updates[self.id].push_back(item ? Fakes().resultTexts[item->id] : std::string("null"));
            return std::monostate{};
        });
}

// Each run gets a new updater object, whose id keeps its reports apart from those of other runs.
// Reports made before onExecuteDiagnose returns are collected. An empty vector means the diagnose
// ran and reported nothing, while nullopt means the index is out of range; an exception from the
// listener passes through.
std::optional<std::vector<std::string>> RunDiagnose(size_t index) {
    std::shared_ptr<JavaProxy> listener;
    {
        std::lock_guard lock(Fakes().mutex);
        if (index >= Fakes().diagnoses.size()) return std::nullopt;
        // Copied out so that the lock is free during the call. onDiagnoseResultUpdate takes the
        // same mutex, and holding it here would block the Java thread until the wait gave up.
        listener = Fakes().diagnoses[index];
    }
    const JavaRef updater = JavaBridge::NewRef(DiagnoseUpdateClass);
    CallOnJavaThread(
        listener, "onExecuteDiagnose",
        {JavaBridge::NewRef(JavaFakes::ActivityClass), std::string("{}"), std::monostate{}, updater});
    std::lock_guard lock(Fakes().mutex);
    return Fakes().updates[updater.id];
}

// ---------------------------------------------------------------- consent and audio

void InstallAdPermissions(const ConsentScript& script) {
    auto cls = JavaBridge::Register(AdPermissionsClass);
    // The listener must be argument 1. Success and Failure reach the same callback and differ in
    // the text alone: granted goes over as one comma-separated string, a failure as an empty one.
    cls->SetMethod("show", [script](const Args& args) -> JavaValue {
        auto proxy = ProxyAt(args, 1);
        switch (script.dialog) {
            case Reply::Success:
                Answer(proxy, "adPermissionsCallback", {script.granted});
                break;
            case Reply::Failure:
                Answer(proxy, "adPermissionsCallback", {std::string()});
                break;
            case Reply::Throw:
                Fail("show");
            case Reply::Never:
                break;
        }
        return std::monostate{};
    });
}

// isRecording answers the given value throughout; startRecording and stopRecording do not change
// it.
void InstallAudioRecord(bool recording) {
    auto cls = JavaBridge::Register(AudioRecordClass);
    for (const char* method : {"startRecording", "stopRecording", "playRecording", "stopPlaying"}) {
        cls->SetResult(method, std::monostate{});
    }
    cls->SetResult("isRecording", recording);
}

// Takes the default settings: singletons exist, scripted listeners get success, custom parameters
// are empty and getConfig answers null.
void InstallAll() {
    InstallZelSdk();
    InstallInternalSDK();
    InstallGlobalSDK();
    InstallAics();
    InstallDiagnose();
    InstallAdPermissions();
    InstallAudioRecord();
}

}  // namespace DemoPhone::ChannelFakes
