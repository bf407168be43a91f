/*
 * Starts the vendor push SDKs through the Java bridge and turns their listener calls into handler
 * calls. Each Init answers its callback with OK or Error, and OK means that the start went
 * through, not that a token has come. Tokens arrive later on a Java thread and go to the handlers
 * of that channel, so handlers have to be added before Init to get the first one. The Android and
 * Huawei handler lists are process-wide statics that their Java lambdas reach without an object,
 * while Firebase keeps its lists as members and captures this.
 */
#include "sdk/services/push/PushChannels.hpp"

#include "engine/Text/Format.hpp"
#include "sdk/core/Native/FirebaseAndroidObject.hpp"
#include "sdk/core/Threading/ThreadManager.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel {

namespace {

void Log(const std::string& line) {
    if (auto* log = Utils::LogUtil::I()) log->Log(line);
}
void LogError(const std::string& line) {
    if (auto* log = Utils::LogUtil::I()) log->LogError(line);
}

// Answers a channel's Init; an empty callback is skipped, and data is nullptr for every answer
// given here.
void Answer(const SDKPush::InitCallBack& cb, SDKPush::ResultCode code, const std::string& msg) {
    if (cb) cb(code, msg, nullptr);
}

// Reads a listener argument as text. An index past the end or a value that is not a string gives
// "", so an unexpected argument list doesn't throw inside a call from Java.
std::string TextArg(const std::vector<Engine::JavaValue>& args, size_t i) {
    if (i >= args.size()) return {};
    if (auto* s = std::get_if<std::string>(&args[i])) return *s;
    return {};
}

// The plug-in folder of the app's assets, listed through the current activity.
Engine::JavaValue ListPluginFolder() {
    Engine::JavaObject activity = Utils::CommonUtil::GetAndroidCurrentActivity();
    Engine::JavaObject assets = activity.Call<Engine::JavaObject>("getAssets");
    return assets.CallWithArgs("list", {std::string(AndroidPushProxy::PluginFolder) + "/push"});
}

// The first entry of the listing; throws for an empty folder.
std::optional<std::string> FirstEntry(const Engine::JavaValue& listing) {
    // A listing that is not a string array gives nullopt, which callers must keep apart from the
    // exception for an empty array.
    const auto* names = std::get_if<std::vector<std::string>>(&listing);
    if (!names) return std::nullopt;
    if (names->empty()) throw std::runtime_error("The push plug-in folder is empty.");
    return names->front();
}

// The Android and Huawei channels' handler lists live for the process.
Push::TokenHandlers& AndroidTokens() {
    static auto* list = new Push::TokenHandlers();
    return *list;
}
Push::TokenHandlers& HuaweiTokens() {
    static auto* list = new Push::TokenHandlers();
    return *list;
}
Push::MessageHandlers& HuaweiMessages() {
    static auto* list = new Push::MessageHandlers();
    return *list;
}

// Guards PluginNameStore. Both objects are made on first use and not deleted, so a late call from
// another thread still finds them.
std::mutex& PluginMutex() {
    static auto* m = new std::mutex();
    return *m;
}
std::string& PluginNameStore() {
    static auto* name = new std::string();
    return *name;
}

// Hands a token to the handlers on the main thread, reading the list again when it runs.
void QueueToken(Push::TokenHandlers& handlers, PushTokenReceivedEventArgs args) {
    // A token that comes while no handler is added is dropped, not kept for a handler added later.
    if (handlers.Empty()) return;
    // The list is captured by reference, which holds only for lists that live for the process; the
    // arguments are moved in, because the Java call is over when this runs.
    ThreadManager::RunInMainThread([&handlers, args = std::move(args)] {
        if (!handlers.Empty()) handlers.Raise(static_cast<const Push::Proxy*>(nullptr), args);
    });
}

}  // namespace

// ---- Android vendor plug-ins ----

AndroidPushProxy::AndroidPushProxy() : Proxy(SDKPush::Mode::Android) { Register(this); }

// Gives "" until Initialize has read the plug-in folder.
std::string AndroidPushProxy::PluginName() {
    std::lock_guard lock(PluginMutex());
    return PluginNameStore();
}

void AndroidPushProxy::Init(SDKPush::InitCallBack cb, const std::optional<std::string>&,
                            const std::optional<std::string>&, bool) {
    Log("Initial android push sdk");
    try {
        // Initialize reports trouble by throwing, so this is where an empty folder or a failed
        // Java call becomes an Error answer; the return keeps the callback from being answered
        // twice.
        Initialize();
    } catch (const std::exception& e) {
        Answer(cb, SDKPush::ResultCode::Error, e.what());
        return;
    }
    Answer(cb, SDKPush::ResultCode::OK, "");
}

void AndroidPushProxy::Initialize() {
    const std::optional<std::string> name = FirstEntry(ListPluginFolder());
    if (!name) throw std::runtime_error("The push plug-in folder gives no listing.");
    {
        std::lock_guard lock(PluginMutex());
        PluginNameStore() = *name;
    }
    Log("AndroidPushInitialize start...pluginName: " + *name);
    // The folder's first entry picks the Java package: an entry "abc" gives
    // com.zel.plugin.push.abc.PushSDK and com.zel.plugin.push.abc.listener.IPushTokenListener.
    // Renaming the asset folder therefore changes the class that is loaded.
    const std::string package = "com.zel.plugin.push." + *name;
    Engine::JavaObject sdk = Engine::JavaObject::NewWithArgs(package + ".PushSDK", {});
    auto listener = std::make_shared<Engine::JavaProxy>(package + ".listener.IPushTokenListener");
    // The arguments are read by position: platform, token, extra info. The lambda captures
    // nothing, so it doesn't depend on the proxy object.
    listener->On("getPushToken", [](const std::vector<Engine::JavaValue>& args) -> Engine::JavaValue {
        // The token itself stays out of the log.
        Log("android push token received, platform: " + TextArg(args, 0) + " extraInfo: " + TextArg(args, 2));
        PushTokenReceivedEventArgs token;
        token.Token = TextArg(args, 1);
        QueueToken(AndroidTokens(), std::move(token));
        return std::monostate{};
    });
    // Set before init, so that a token brought by the start of the SDK finds the listener in
    // place.
    sdk.CallStatic("setPushTokenListener", listener);
    Engine::JavaObject activity = Utils::CommonUtil::GetAndroidCurrentActivity();
    sdk.CallStatic("init", activity);
}

// Lists the folder anew on each call instead of reading PluginName, so it also works before Init.
std::optional<std::string> AndroidPushProxy::GetDeviceType() { return FirstEntry(ListPluginFolder()); }

void AndroidPushProxy::AddTokenReceived(SDKPush::OnTokenReceived handler) {
    Log("android AddTokenReceived");
    AndroidTokens().Add(handler);
}

void AndroidPushProxy::RemoveTokenReceived(SDKPush::OnTokenReceived handler) {
    Log("android RemoveTokenReceived");
    AndroidTokens().Remove(handler);
}

// ---- Firebase ----

FirebasePushProxy::FirebasePushProxy() : Proxy(SDKPush::Mode::FCM) { Register(this); }

void FirebasePushProxy::Init(SDKPush::InitCallBack cb, const std::optional<std::string>&,
                             const std::optional<std::string>&, bool) {
    Log("Initial firebase push sdk.");
    // The rest of the start runs in this answer, after Init may have returned. Capturing this is
    // sound because BootstrapInit keeps the channel for the process.
    FirebaseAndroidObject::Instance().CheckDependencyAvailable(
        [this, cb](bool requestSucceed, int errorCode, const std::string& errMsg, std::string data) {
            // The flag and the code must both fit: (true, 2001) fails just as (false, 2000) does,
            // and then no listener is set and no token is requested.
            if (!requestSucceed || errorCode != 2000) {
                const std::string message =
                    Engine::Format("Could not resolve all Firebase dependencies.code={0} errMsg={1} data={2}",
                                   errorCode, errMsg, data);
                LogError(message);
                Answer(cb, SDKPush::ResultCode::Error, message);
                return;
            }
            Log("Succeed initialed firebase push sdk.");
            Answer(cb, SDKPush::ResultCode::OK, "");
            auto& firebase = FirebaseAndroidObject::Instance();
            firebase.AuthInitEnabled(true);
            // Both listeners are set before RequestToken, so the token it brings has a receiver.
            firebase.SetTokenReceivedListener([this](const std::string& token) { OnToken(token); });
            firebase.SetMessageReceivedListener([this](const PushMessageReceivedEventArgs& message) {
                m_messages.Raise(static_cast<const Push::Proxy*>(this), message);
            });
            firebase.RequestToken();
            // The permission result is only logged; a refusal doesn't change the answer already
            // given to cb.
            firebase.RequestPermission(
                [](bool success, int code, const std::string& msg, std::string permission) {
                    Log(Engine::Format("Finish request firebase push permission.{0} {1} {2} {3}", success,
                                       code, msg, permission));
                });
        });
}

// Passes a token first to the lasting handlers, then to the one-shot callback. With two tokens in
// a row the handlers see both and the callback only the first. A blank token returns early and so
// leaves the callback waiting.
void FirebasePushProxy::OnToken(const std::string& token) {
    if (IsBlank(token)) return;
    Log("firebase push token received");
    PushTokenReceivedEventArgs args;
    args.Token = token;
    m_tokens.Raise(static_cast<const Push::Proxy*>(this), args);
    if (auto once = SDKPush::TakeReceivedTokenCallback()) once(token);
}

// ---- Huawei ----

HuaweiHmsPush::HuaweiHmsPush() : Proxy(SDKPush::Mode::HuaweiHms) { Register(this); }

void HuaweiHmsPush::Init(SDKPush::InitCallBack cb, const std::optional<std::string>& appId,
                         const std::optional<std::string>&, bool) {
    Log("Initial huaweihms push sdk");
    if (!appId || appId->empty()) {
        Log("Initial huaweihms failed,app id is null");
        Answer(cb, SDKPush::ResultCode::Error, "Initial huaweihms failed,app id is null");
        return;
    }
    try {
        Initialize(*appId);
    } catch (const std::exception& e) {
        Answer(cb, SDKPush::ResultCode::Error, e.what());
        return;
    }
    Answer(cb, SDKPush::ResultCode::OK, "");
}

// Looks the activity up at most once. An empty optional means not tried yet; a failed lookup is
// stored as an empty reference and isn't repeated.
Engine::JavaRef HuaweiHmsPush::Activity() {
    std::lock_guard lock(m_mutex);
    if (!m_activity) {
        try {
            m_activity = Utils::CommonUtil::GetAndroidCurrentActivity().Ref();
        } catch (const std::exception& e) {
            LogError(std::string("huawehms activity lookup failed: ") + e.what());
            m_activity = Engine::JavaRef{};
        }
    }
    return *m_activity;
}

void HuaweiHmsPush::Initialize(const std::string& appId) {
    Log("HuaweiHms PushInitialize start");
    Engine::JavaObject push = Engine::JavaObject::NewWithArgs("com.kvo.push.huaweihms.HuaweiHmsPush", {});
    auto listener = std::make_shared<Engine::JavaProxy>("com.kvo.push.huaweihms.HuaweiHmsPushListener");
    listener->On("receiveToken", [](const std::vector<Engine::JavaValue>& args) -> Engine::JavaValue {
        Log("huawehms OnTokenReceived");
        PushTokenReceivedEventArgs token;
        token.Token = TextArg(args, 0);
        QueueToken(HuaweiTokens(), std::move(token));
        return std::monostate{};
    });
    listener->On("receiveMessage", [](const std::vector<Engine::JavaValue>& args) -> Engine::JavaValue {
        Log("huawehms OnMessageReceived");
        PushMessageReceivedEventArgs message;
        message.Message = TextArg(args, 0);
        // One check is enough here: if the last handler is removed before the main thread gets to
        // it, Raise walks an empty list.
        if (!HuaweiMessages().Empty())
            ThreadManager::RunInMainThread(
                [message] { HuaweiMessages().Raise(static_cast<const Push::Proxy*>(nullptr), message); });
        return std::monostate{};
    });
    const Engine::JavaRef activity = Activity();
    // Id 0 stands for no activity, and Java then gets an empty value in that place instead of a
    // reference.
    Engine::JavaValue activityValue = activity.id == 0 ? Engine::JavaValue() : Engine::JavaValue(activity);
    // The listener goes in with init itself, so there is no separate order to keep as with the
    // Android plug-ins.
    push.CallStaticWithArgs("init", {appId, activityValue, std::shared_ptr<Engine::JavaProxy>(listener)});
}

void HuaweiHmsPush::AddTokenReceived(SDKPush::OnTokenReceived handler) {
    Log("huawehms AddTokenReceived");
    HuaweiTokens().Add(handler);
}
void HuaweiHmsPush::RemoveTokenReceived(SDKPush::OnTokenReceived handler) {
    Log("huawehms RemoveTokenReceived");
    HuaweiTokens().Remove(handler);
}
void HuaweiHmsPush::AddMessageReceived(SDKPush::OnMessageReceived handler) {
    Log("huawehms AddMessageReceived");
    HuaweiMessages().Add(handler);
}
void HuaweiHmsPush::RemoveMessageReceived(SDKPush::OnMessageReceived handler) {
    Log("huawehms RemoveMessageReceived");
    HuaweiMessages().Remove(handler);
}

}  // namespace Zel
