/*
 * Connects the push channels with the message service: it fills an argument record, starts a
 * channel and registers the tokens the channel reports. PushAutoInit picks the modes and calls
 * Init, which puts a token handler on the channel through AutoUploadToken before starting it. A
 * reported token then passes the stored upload record and a random delay on its way to
 * RegisterPushTokenToSNS, and a success writes a new record. Channels are looked up by mode, so
 * Push::BootstrapInit has to run first. S() holds the shared state under one mutex; a second mutex
 * guards the argument records.
 */
#include "sdk/services/push/SDKPush.hpp"

#include <ctime>
#include <random>

#include "engine/Java/JavaBridge.hpp"
#include "engine/Prefs.hpp"
#include "engine/Text/Format.hpp"
#include "sdk/channel/GlobalSDK.hpp"
#include "sdk/core/Collector/UploadLogUtil.hpp"
#include "sdk/core/Device/Foundation.hpp"
#include "sdk/core/Http/SDKCore.hpp"
#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/Names/ZelSwitch.hpp"
#include "sdk/core/SDKAppInfo.hpp"
#include "sdk/core/Threading/ThreadManager.hpp"
#include "sdk/core/Threading/ZELCoroutineMgr.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "sdk/services/push/PushProxy.hpp"
#include "sdk/services/push/PushRecords.hpp"

namespace Zel {

namespace {

constexpr const char* kUploadedKey = "uploadedPushToken";
constexpr const char* kEventAction = "push_register";

void Log(const std::string& line) {
    if (auto* log = Utils::LogUtil::I()) log->Log(line);
}

void Event(const std::string& code, const std::string& message, const std::string& platform) {
    UploadLogUtil::Instance().UploadCallback(kEventAction, code, message, platform, "");
}

// The engine's editor on Windows or macOS.
bool InEditor() {
    const int platform = Foundation::Platform();
    return platform == 0 || platform == 7;
}

std::string Flag(bool value) { return value ? "True" : "False"; }

bool Blank(const std::optional<std::string>& text) { return !text || IsBlank(*text); }

void Answer(const SDKPush::InitCallBack& cb, SDKPush::ResultCode code, const std::string& msg) {
    if (cb) cb(code, msg, nullptr);
}

// The facade's shared state. Functions here copy or move a value out under the mutex and call
// callbacks or channels after releasing it, so those may come back into SDKPush.
struct State {
    std::mutex mutex;
    // At most one packet per mode. It keeps the handler that was added to the channel, because
    // removal goes by the handler's identity.
    std::map<SDKPush::Mode, SDKPush::AutoTokenPacket> packets;
    // The record PushAutoInit hands to Init; while it is null, each Init makes a record of its
    // own.
    SDKPush::ArgsPtr presetArgs;
    // A one-shot callback for the next device token, emptied when it is taken.
    std::function<void(const std::optional<std::string>&)> receivedToken;
    std::function<int()> delayDraw;
};
State& S() {
    static State* state = new State();
    return *state;
}

// The packets' argument objects are shared between modes and written from the Java thread
// (the Firebase handler), so every field access goes through this lock.
std::mutex& ArgsMutex() {
    static auto* m = new std::mutex();
    return *m;
}

// Picks the wait before a registration: the test hook's value if one is set, otherwise a random
// whole number from 0 to 5, both ends included.
int DrawDelay() {
    std::function<int()> draw;
    {
        std::lock_guard lock(S().mutex);
        draw = S().delayDraw;
    }
    if (draw) return draw();
    // One generator per thread, since token handlers can run on a Java thread as well as on the
    // main thread and a shared generator would need a lock.
    static thread_local std::mt19937 rng{std::random_device{}()};
    return std::uniform_int_distribution<int>(0, 5)(rng);
}

// Whole minutes from 1970-01-01 00:00 local time to now, local time.
int64_t LocalMinutesNow() {
    const std::time_t now = std::time(nullptr);
    // localtime_r fills this local variable, so calls on several threads don't share a result.
    std::tm local{};
    localtime_r(&now, &local);
    // Adds the zone's offset before dividing: 1700000000 s at UTC+8 is 1700028800 / 60 = 28333813,
    // with the remaining seconds cut off. A change of time zone thus shifts the value.
    return (static_cast<int64_t>(now) + local.tm_gmtoff) / 60;
}

// The device type the message service gets for a mode. Most are fixed names; Android takes the
// plug-in's name from its channel, which goes to Java and may throw.
std::string DeviceTypeOf(SDKPush::Mode mode) {
    switch (mode) {
        case SDKPush::Mode::FCM:
            return "fcm";
        case SDKPush::Mode::APNS:
            return "apns";
        case SDKPush::Mode::BaiduSpp:
            return "baiduspp";
        case SDKPush::Mode::HuaweiHms:
            return "huaweihms";
        case SDKPush::Mode::Android:
            if (auto* p = Push::Proxy::P(mode)) return p->GetDeviceType().value_or("");
            return "";
    }
    return "";
}

std::string AutoInitLine(SDKPush::Mode mode, SDKPush::ResultCode code, const std::string& msg,
                         const std::string* data) {
    return Engine::Format("SDKPush {0} auto Init complete, code:{1}, msg:{2}, data:{3}",
                          SDKPush::ModeName(mode), SDKPush::ResultCodeName(code), msg,
                          data ? *data : std::string());
}

// Makes the callback for the automatic start. Every result is logged, but only a result other than
// OK is uploaded as an event. data may be null and is used only during the call.
SDKPush::InitCallBack AutoInitCallback(SDKPush::Mode mode) {
    return [mode](SDKPush::ResultCode code, const std::string& msg, const std::string* data) {
        Log(AutoInitLine(mode, code, msg, data));
        if (code != SDKPush::ResultCode::OK)
            Event(SDKPush::ResultCodeName(code),
                  "SDKPush " + SDKPush::ModeName(mode) + " auto Init complete.msg=" + msg,
                  data ? *data : std::string());
    };
}

// True when a stored record says this token went up for this character less than
// `duration` minutes ago.
bool UploadedWithin(const std::string& token, const std::string& characterId, int64_t duration, int64_t now) {
    Log("Check push token duration." + std::to_string(duration));
    using Outcome = PushRecords::UploadRecord::Outcome;
    const PushRecords::UploadRecord record =
        PushRecords::ReadUploadRecord(Engine::Prefs::GetString(kUploadedKey), token, characterId);
    // An unreadable record counts as not uploaded, so the token is registered again and a success
    // replaces the bad record.
    if (record.outcome == Outcome::NotObject) {
        Log("Exception parse cached push token.e=the record is not a JSON object");
        return false;
    }
    if (record.outcome == Outcome::BadTime) {
        Log("Exception parse cached push token.e=the upload time is not a number");
        return false;
    }
    // An empty preference, another character or another token lands here without a log line, as
    // these are ordinary cases.
    if (record.outcome != Outcome::Found) return false;
    const int64_t elapsed = now - record.minutes;
    // With a duration of 1440, a record 30 minutes old holds the upload back, while one of exactly
    // 1440 doesn't. An elapsed time of 0 or below, as after the clock was set back, also lets the
    // upload go on.
    if (elapsed > 0 && elapsed < duration) {
        Log("Not need update same token which has been uploaded within duration time." +
            std::to_string(elapsed));
        return true;
    }
    return false;
}

// The preference holds a single record, so a new token or character replaces the one before.
void StoreUploaded(const std::string& token, const std::string& characterId, int64_t now) {
    Engine::Prefs::SetString(kUploadedKey, PushRecords::WriteUploadRecord(token, characterId, now));
    Engine::Prefs::Save();
}

// The registration of one reported token, on the main thread.
// `now` is the report's time: the stored record names the minute the token was reported in.
void RegisterToken(SDKPush::ArgsPtr args, std::string token, std::string characterId, int64_t now) {
    Log("To register push token.Start");
    // Only an OK result is recorded. After a failure the old record stays, and the next report of
    // the token tries again.
    auto done = [token, characterId, now](SDKPush::ResultCode code, const std::string&, const std::string*) {
        if (code == SDKPush::ResultCode::OK) StoreUploaded(token, characterId, now);
    };
    // Copied first, so the call below works on the same object that the condition tested.
    auto hotUpdate = SDKPush::Instance().HotUpdate;
    // Both the switch and the object are needed; if either is missing, the static
    // RegisterPushTokenToSNS does the work.
    if (ZelSwitch::GetSwitch("enable_hotupdate", false) && hotUpdate) {
        Log("To register push token form HotUpdate");
        hotUpdate->RegisterPushTokenToSNS(std::move(args), done);
    } else {
        Log("To register push token form AOT");
        SDKPush::RegisterPushTokenToSNS(std::move(args), done);
    }
}

// Builds the handler for a mode's tokens. The shared pointer it returns is also the handler's
// identity for removal. characterId is fixed at this point: a later change of args->UserID doesn't
// alter which character the upload record names. It runs on the thread the channel raises it on,
// which for Firebase is a Java thread.
SDKPush::OnTokenReceived MakeTokenHandler(SDKPush::ArgsPtr args, std::string characterId) {
    return std::make_shared<const std::function<void(const Push::Proxy*, const PushTokenReceivedEventArgs&)>>(
        [args, characterId](const Push::Proxy*, const PushTokenReceivedEventArgs& e) {
            // The token itself never reaches a log or an event.
            Log("Token received callback.");
            const std::string token = e.Token.value_or("");
            {
                std::lock_guard lock(ArgsMutex());
                // This is how the token reaches the request: RegisterPushTokenToSNS reads it from
                // args, not from a parameter. It is written before the blank check, so a blank
                // report also overwrites the token stored earlier.
                args->DeviceToken = e.Token;
            }
            if (IsBlank(token)) {
                Log("Can't auto upload push token while token null or empty.");
                Event("Error", "Can't auto upload push token while token null or empty.", "");
                return;
            }
            // Stays 0 when there is no gateway result, and 0 skips the check of the stored record,
            // so the token is registered on every report.
            int64_t duration = 0;
            if (auto gateway = V3SDKManager::Instance().GateWayResultInfo())
                duration = gateway->device_token_duration;
            Log("Device push token duration." + std::to_string(duration));
            const int64_t now = LocalMinutesNow();
            Log("Device push token current time." + std::to_string(now));
            if (duration != 0) {
                // A negative duration means one day: -1 becomes 1440 minutes.
                if (duration < 0) duration = 1440;
                if (UploadedWithin(token, characterId, duration, now)) return;
            }
            const int delay = DrawDelay();
            Log(Engine::Format("To register push token.delayTime: {0}", delay));
            // The wait counts on the main loop; the registration runs there.
            ThreadManager::RunInMainThread([args, token, characterId, delay, now] {
                ZELCoroutineMgr::DelayCall(
                    delay, [args, token, characterId, now] { RegisterToken(args, token, characterId, now); });
            });
        });
}

}  // namespace

std::string SDKPush::ModeName(Mode mode) {
    switch (mode) {
        case Mode::FCM:
            return "FCM";
        case Mode::APNS:
            return "APNS";
        case Mode::BaiduSpp:
            return "BaiduSpp";
        case Mode::Android:
            return "Android";
        case Mode::HuaweiHms:
            return "HuaweiHms";
    }
    // Reached for a number cast to Mode that matches no case; it is shown as its digits, so 9
    // gives "9".
    return std::to_string(static_cast<int32_t>(mode));
}

std::string SDKPush::ResultCodeName(ResultCode code) {
    switch (code) {
        case ResultCode::OK:
            return "OK";
        case ResultCode::Error:
            return "Error";
    }
    return std::to_string(static_cast<int32_t>(code));
}

SDKPush& SDKPush::Instance() {
    static SDKPush* instance = new SDKPush();
    return *instance;
}

// Keeps the pointer, not a copy of the record, so Init later fills the blank fields in the
// caller's own object. Call it before PushAutoInit, which reads the pointer once at its start.
void SDKPush::SetPushArgs(ArgsPtr args) {
    std::lock_guard lock(S().mutex);
    S().presetArgs = std::move(args);
}

// Chooses the modes for this platform and starts each through Init with a logging callback. On
// platform 11 a mainland build starts two modes and another build one; platform 8 starts APNS; the
// rest start nothing.
void SDKPush::PushAutoInit() {
    Log("PushAutoInit");
    ArgsPtr preset;
    {
        std::lock_guard lock(S().mutex);
        preset = S().presetArgs;
    }
    const int platform = Foundation::Platform();
    if (platform == 11) {
        const SDKAppInfo& info = V3SDKManager::Instance().appInfo();
        if (info.IsPublishedOnMainland) {
            Init(Mode::BaiduSpp, preset, AutoInitCallback(Mode::BaiduSpp), info.BaiduSppAppKey,
                 info.BaiduSppAppSec, false);
            // No texts are passed, since AndroidPushProxy finds its plug-in from the assets and
            // ignores them.
            Init(Mode::Android, preset, AutoInitCallback(Mode::Android), std::nullopt, std::nullopt, false);
            return;
        }
        // The app's settings decide: only with "huaweihms" among the supported platforms is the
        // Huawei channel used, otherwise Firebase.
        const Mode mode = IsContainHmsLogin() ? Mode::HuaweiHms : Mode::FCM;
        std::optional<std::string> appId;
        try {
            appId = GlobalSDK::Instance().GetCustomParams(std::string("hms_app_id"));
        } catch (const std::exception& e) {
            // The start goes on without an app id. FirebasePushProxy ignores the text, while
            // HuaweiHmsPush answers Error for a missing id.
            Log(std::string("SDKPush hms_app_id unreadable: ") + e.what());
        }
        Init(mode, preset, AutoInitCallback(mode), appId, std::nullopt, false);
    } else if (platform == 8) {
        Init(Mode::APNS, preset, AutoInitCallback(Mode::APNS), std::nullopt, std::nullopt, false);
    }
}

// Fills the record, sets up the token upload and then starts the channel. The fill works in place
// and keeps every value that isn't blank, so what the caller has set wins over the values of the
// current character and account.
void SDKPush::Init(Mode mode, ArgsPtr args, InitCallBack cb, const std::optional<std::string>& text1,
                   const std::optional<std::string>& text2, bool debugMode) {
    Log("SDKPush Init with mode: " + ModeName(mode) + " debugMode: " + Flag(debugMode));
    try {
        if (InEditor()) {
            Answer(cb, ResultCode::OK,
                   Engine::Format("Editor not need init push.{0}", Foundation::PlatformName()));
            return;
        }
        if (!args) args = std::make_shared<DeviceRegisterSNSArgs>();
        {
            std::lock_guard lock(ArgsMutex());
            if (Blank(args->BundleID)) args->BundleID = Utils::CommonUtil::GetBundleId();
            if (Blank(args->BundleID))
                return Answer(cb, ResultCode::Error, "bundleId is null or empty error");
            // The steps depend on each other: the user id must be settled before the user name.
            // With character id "42", a blank nickname gives the user name "42".
            auto character = V3SDKManager::Instance().CharacterInfo();
            if (Blank(args->UserID) && character) args->UserID = character->CharacterId;
            if (Blank(args->UserID)) return Answer(cb, ResultCode::Error, "userID is null or empty error");
            if (Blank(args->UserName) && character)
                args->UserName = IsBlank(character->NickName) ? character->CharacterId : character->NickName;
            if (Blank(args->UserName))
                return Answer(cb, ResultCode::Error, "username is null or empty error");
            if (Blank(args->UserAccount)) args->UserAccount = V3SDKManager::Instance().AccountId();
            if (Blank(args->UserAccount))
                return Answer(cb, ResultCode::Error, "userAccount is null or empty error");
        }
        // Done before the channel starts, because a channel doesn't keep tokens for handlers added
        // later. The result isn't looked at: the channel is started even when the upload could not
        // be set up.
        AutoUploadToken(std::optional<Mode>(mode), args);
        // For a mode with no registered channel nothing is started and cb gets no answer.
        if (auto* p = Push::Proxy::P(mode)) {
            // cb is wrapped so that the outcome is logged before the caller hears of it.
            p->Init(
                [mode, cb](ResultCode code, const std::string& msg, const std::string* data) {
                    if (code == ResultCode::OK)
                        Log(Engine::Format("SDKPush {0} Init Success!", ModeName(mode)));
                    else
                        Log(Engine::Format("SDKPush Init Failed! code:{0}, msg:{1}, data:{2}",
                                           ResultCodeName(code), msg, data ? *data : std::string()));
                    if (cb) cb(code, msg, data);
                },
                text1, text2, debugMode);
        }
    } catch (const std::exception& e) {
        // Here data points to an empty string instead of being null. It is a local, so the
        // callback must copy it to keep it.
        const std::string empty;
        if (cb) cb(ResultCode::Error, Engine::Format("SDKPush Init Exception:{0}", e.what()), &empty);
    }
}

// Starts the channel alone: no argument record is filled and no token upload is set up, so the
// caller follows tokens through AddTokenReceived.
void SDKPush::Init(Mode mode, InitCallBack cb, const std::optional<std::string>& text1,
                   const std::optional<std::string>& text2, bool debugMode) {
    Log("SDKPush Init with mode: " + ModeName(mode) + " debugMode: " + Flag(debugMode));
    if (InEditor()) {
        Answer(cb, ResultCode::OK,
               Engine::Format("Editor not need init push.{0}", Foundation::PlatformName()));
        return;
    }
    try {
        if (auto* p = Push::Proxy::P(mode)) p->Init(std::move(cb), text1, text2, debugMode);
    } catch (const std::exception&) {
    }
}

void SDKPush::AddTokenReceived(Mode mode, OnTokenReceived handler) {
    Log("SDKPush AddTokenReceived with mode: " + ModeName(mode));
    if (InEditor()) return;
    if (auto* p = Push::Proxy::P(mode)) p->AddTokenReceived(std::move(handler));
}

// Needs the same handler pointer that was added; a new handler around the same function is a
// different identity and removes nothing.
void SDKPush::RemoveTokenReceived(Mode mode, OnTokenReceived handler) {
    Log("SDKPush RemoveTokenReceived with mode: " + ModeName(mode));
    if (InEditor()) return;
    if (auto* p = Push::Proxy::P(mode)) p->RemoveTokenReceived(std::move(handler));
}

// A channel that doesn't override this, such as AndroidPushProxy, ignores the handler, because the
// base method does nothing.
void SDKPush::AddMessageReceived(Mode mode, OnMessageReceived handler) {
    Log("SDKPush AddMessageReceived with mode: " + ModeName(mode));
    if (InEditor()) return;
    try {
        if (auto* p = Push::Proxy::P(mode)) p->AddMessageReceived(std::move(handler));
    } catch (const std::exception&) {
    }
}

void SDKPush::RemoveMessageReceived(Mode mode, OnMessageReceived handler) {
    Log("SDKPush RemoveMessageReceived with mode: " + ModeName(mode));
    if (InEditor()) return;
    try {
        if (auto* p = Push::Proxy::P(mode)) p->RemoveMessageReceived(std::move(handler));
    } catch (const std::exception&) {
    }
}

// Waits for the next token; one that has already come isn't replayed. A second call before the
// token replaces the first callback. In the editor the answer is nullopt at once, as no channel
// will report there.
void SDKPush::OnReceivedDeviceToken(std::function<void(const std::optional<std::string>&)> callback) {
    if (InEditor()) {
        if (callback) callback(std::nullopt);
        return;
    }
    std::lock_guard lock(S().mutex);
    S().receivedToken = std::move(callback);
}

std::function<void(const std::optional<std::string>&)> SDKPush::TakeReceivedTokenCallback() {
    std::lock_guard lock(S().mutex);
    // Reading and emptying happen under one lock, so of two tokens arriving together only one gets
    // the callback and the other an empty function.
    return std::exchange(S().receivedToken, nullptr);
}

bool SDKPush::HasReceivedTokenCallback() {
    std::lock_guard lock(S().mutex);
    return static_cast<bool>(S().receivedToken);
}

// Sets up each mode in order and returns the result of the last one; an empty list gives false.
bool SDKPush::AutoUploadToken(const std::vector<Mode>& modes, ArgsPtr args) {
    bool result = false;
    for (Mode mode : modes) result = AutoUploadToken(std::optional<Mode>(mode), args);
    return result;
}

// Makes one upload handler the mode's current one. Any earlier handler is taken off first, then a
// new packet is built from args and added to the channel. Null args switch the upload off. True
// means a handler was added or, with null args, that one was removed.
bool SDKPush::AutoUploadToken(std::optional<Mode> mode, ArgsPtr args) {
    Log("AutoUploadToken");
    if (!mode) {
        Log("Can't set auto upload token while mode null.");
        return false;
    }
    // Guards against numbers cast to Mode: 0 to 4 pass, while -1 or 5 stop here.
    if (static_cast<int32_t>(*mode) < 0 || static_cast<int32_t>(*mode) > 4) {
        Log("Can't set auto upload token while mode not support." +
            std::to_string(static_cast<int32_t>(*mode)));
        return false;
    }
    if (InEditor()) {
        Log("Fail auto upload token while platform invalid." + Foundation::PlatformName());
        return false;
    }
    try {
        Push::Proxy* channel = Push::Proxy::P(*mode);
        if (!channel) {
            Log("Can't set auto upload token while mode not config." + ModeName(*mode));
            Event("Error", "Can't set auto upload token while mode not config", "");
            return false;
        }
        bool removed = false;
        std::optional<AutoTokenPacket> old;
        {
            // Finding and erasing the packet under one lock means that two calls at the same time
            // can't both take the same one.
            std::lock_guard lock(S().mutex);
            if (auto it = S().packets.find(*mode); it != S().packets.end()) {
                old = it->second;
                S().packets.erase(it);
            }
        }
        if (old) {
            Log("Removed auto upload token." + ModeName(*mode));
            // Without this, a second set-up would leave two handlers on the channel, and each
            // token would be handled twice.
            channel->RemoveTokenReceived(old->tokenReceivedCallback());
            removed = true;
        }
        // Comes after the removal on purpose: null args ask for nothing more than that.
        if (!args) return removed;
        std::string characterId;
        {
            std::lock_guard lock(ArgsMutex());
            // The earlier handler is already gone at this point, so a blank user id leaves the
            // mode without automatic upload.
            if (Blank(args->UserID)) {
                Log("Can't set auto upload token while character id null.");
                Event("Error", "Can't set auto upload token while character id null.", "");
                return false;
            }
            characterId = *args->UserID;
        }
        std::optional<std::string> deviceType;
        {
            std::lock_guard lock(ArgsMutex());
            deviceType = args->DeviceType;
        }
        // Worked out between two short locks, because DeviceTypeOf may go to Java for the Android
        // plug-in and would otherwise hold ArgsMutex for that time.
        if (Blank(deviceType)) {
            deviceType = DeviceTypeOf(*mode);
            Log("Fill device type into auto upload token args." + *deviceType);
        }
        Log("AutoUploadToken args.DeviceType:" + deviceType.value_or(""));
        std::string language;
        {
            std::lock_guard lock(ArgsMutex());
            args->DeviceType = deviceType;
            if (Blank(args->Language)) args->Language = Foundation::LocaleLanguageCode();
            language = args->Language.value_or("");
        }
        Log("AutoUploadToken args.Language:" + language);
        Log("Create auto upload push token packet.");
        // The packet keeps the exact handler pointer that is added to the channel below, which a
        // later call needs to remove it.
        AutoTokenPacket packet(args, MakeTokenHandler(args, characterId));
        {
            std::lock_guard lock(S().mutex);
            S().packets.insert_or_assign(*mode, packet);
        }
        channel->AddTokenReceived(packet.tokenReceivedCallback());
        Log("Auto upload token, type:" + ModeName(*mode));
        return true;
    } catch (const std::exception& e) {
        // Reached, for example, when the plug-in folder is empty and the Android channel can't
        // name its device type.
        Event("Error", std::string("Exception enable auto upload push token.msg=") + e.what(), "");
        return false;
    }
}

// Sends the device registration and answers callBack with OK or with a reason. The token has to be
// in args already; the handler from MakeTokenHandler puts it there before this runs.
void SDKPush::RegisterPushTokenToSNS(ArgsPtr args, InitCallBack callBack) {
    if (!args) {
        Log("Fail RegisterPushTokenToSNS while DeviceRegisterSNSArgs is null.");
        Answer(callBack, ResultCode::Error, "DeviceRegisterSNSArgs is null.");
        return;
    }
    DeviceRegisterSNSArgs a;
    {
        std::lock_guard lock(ArgsMutex());
        // A snapshot: the request is built without the lock, and a token arriving meanwhile
        // doesn't mix into it.
        a = *args;
    }
    Log("RegisterPushTokenToSNS, deviceType:" + a.DeviceType.value_or(""));
    ObjectMap param;
    // put writes its key even for an unset value, as "", whereas putIfSet leaves a blank one out.
    // With neither set, the request has "user_name" as "" and no "location" key.
    const auto put = [&param](const char* name, const std::optional<std::string>& value) {
        param.InsertOrAssign(name, Object(value.value_or("")));
    };
    const auto putIfSet = [&param](const char* name, const std::optional<std::string>& value) {
        if (!Blank(value)) param.InsertOrAssign(name, Object(*value));
    };
    put("device_type", a.DeviceType);
    put("device_token", a.DeviceToken);
    put("user_id", a.UserID);
    put("for_user", a.UserAccount);
    put("user_name", a.UserName);
    put("language", a.Language);
    putIfSet("location", a.Location);
    putIfSet("baidu_appid", a.BaiduAppID);
    putIfSet("baidu_user", a.BaiduUserID);
    putIfSet("baidu_channel", a.BaiduChannel);
    putIfSet("appID", a.BundleID);
    putIfSet("device_id", a.DeviceID);
    // Copied out for the answer's lambda, which can run after the snapshot a is gone.
    const std::string userId = a.UserID.value_or("");
    const std::string language = a.Language.value_or("");
    const std::string deviceType = a.DeviceType.value_or("");
    Log("Register push token character id:" + userId);
    Event("RegisterPushTokenToSNS",
          "SDKPush start RegisterPushTokenToSNS. character=" + userId + " language=" + language, deviceType);
    SDKCore::ZELCharacterRequest(
        ServerName::Message, "/device/register/aws", SDKCore::Method::Post, std::move(param),
        [callBack, userId, language, deviceType](bool success, const std::string& message,
                                                 const std::string& content) {
            Log(Engine::Format("success = {0} message = {1} data = {2}", success, message, content));
            // An empty body is an Error even when the success flag is set, since there is no
            // status to read.
            if (content.empty()) {
                Log("Error register PushTokenToSNS while content response null." + Flag(success) + " " +
                    message);
                Answer(callBack, ResultCode::Error, "Content response null.");
                Event("RegisterPushTokenToSNS",
                      Engine::Format(
                          "Fail RegisterPushTokenToSNS while response content null. success={0} message={1} ",
                          success, message) +
                          "character=" + userId + " language=" + language,
                      deviceType);
                return;
            }
            Log("RegisterPushTokenToSNS content " + content);
            // Content that isn't a JSON object gives two empty strings, so the status test below
            // fails and the answer is an Error.
            const auto [status, errorMsg] = PushRecords::ReadRegisterAnswer(content);
            Log("RegisterPushTokenToSNS status = : " + status);
            // A delivered request isn't enough: the body's own status must also read exactly
            // "True".
            if (success && status == "True") {
                Answer(callBack, ResultCode::OK, "success");
                return;
            }
            // With success set and error_msg "bad token", the caller gets "bad token"; with
            // success not set and message "timeout", it gets "timeout".
            Log("RegisterPushTokenToSNS : " + message);
            // The transport here reports a delivered answer as "OK", not "success": a set
            // success flag means the server's own reason is the one to pass on.
            Answer(callBack, ResultCode::Error, message == "success" || success ? errorMsg : message);
            Event("RegisterPushTokenToSNS",
                  Engine::Format("Fail RegisterPushTokenToSNS. success={0} message={1} content={2} ", success,
                                 message, content) +
                      "character=" + userId + " language=" + language,
                  deviceType);
        });
}

// Tells whether the comma-separated setting "support_platform" has the entry "huaweihms", whatever
// its case. A missing or unreadable setting gives false.
bool SDKPush::IsContainHmsLogin() {
    std::optional<std::string> value;
    try {
        value = GlobalSDK::Instance().GetCustomParams(std::string("support_platform"));
    } catch (const std::exception& e) {
        Log(std::string("SDKPush support_platform unreadable: ") + e.what());
        return false;
    }
    if (!value) return false;
    std::string lower = *value;
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char above 127 can have.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t start = 0;
    for (;;) {
        // Compares whole entries and doesn't trim them. For "a,HuaweiHms" the first pass tests
        // "a", start becomes 2, and the rest matches; "a, huaweihms" fails because of the space.
        // After a trailing comma start equals the length, which compare accepts as an empty entry.
        const size_t comma = lower.find(',', start);
        if (lower.compare(start, comma == std::string::npos ? std::string::npos : comma - start,
                          "huaweihms") == 0)
            return true;
        if (comma == std::string::npos) return false;
        start = comma + 1;
    }
}

void SDKPush::ClearBadgeNumber() {
    Log("SDKPush ClearBadgeNumber");
    try {
        Engine::JavaClass badge("com.kvo.utils.BadgeUtil");
        badge.CallStatic("resetBadgeCount");
    } catch (const std::exception& e) {
        // A missing Java class ends here too, so callers needn't check for it.
        Log(std::string("SDKPush ClearBadgeNumber Exception:") + e.what());
    }
}

// An empty function brings the random draw back.
void SDKPush::SetDelayDrawForTests(std::function<int()> draw) {
    std::lock_guard lock(S().mutex);
    S().delayDraw = std::move(draw);
}

// Empties the shared state and takes the upload handlers off their channels. Handlers added
// through AddTokenReceived and the stored upload record stay.
void SDKPush::ResetForTests() {
    std::map<Mode, AutoTokenPacket> packets;
    {
        std::lock_guard lock(S().mutex);
        // Swapped out first, so the channels are called without the state's lock.
        packets.swap(S().packets);
        S().presetArgs.reset();
        S().receivedToken = nullptr;
        S().delayDraw = nullptr;
    }
    for (auto& [mode, packet] : packets)
        if (auto* p = Push::Proxy::P(mode)) p->RemoveTokenReceived(packet.tokenReceivedCallback());
    Instance().HotUpdate.reset();
}

}  // namespace Zel
