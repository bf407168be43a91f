#pragma once
// The push facade: starts the device's push channels for the character that just logged in
// and registers each channel's device token with the message service, at most once per
// token, character and duration window (the preference "uploadedPushToken"). Main thread,
// except the Firebase channel's token reports, which arrive on the Java thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "sdk/core/Results/TextForm.hpp"
#include "sdk/core/Types/PushMessageReceivedEventArgs.hpp"

namespace Zel {

namespace Push {
class Proxy;
}

// The device token a channel reported; Message stays empty.
struct PushTokenReceivedEventArgs {
    std::optional<std::string> Token;
    std::string Message;
};

// The registration arguments; Init and the token handler fill blank fields in place, so one
// object handed to two modes is shared by both.
struct DeviceRegisterSNSArgs {
    std::optional<std::string> DeviceType, DeviceToken, Language, UserID, UserName, UserAccount, BaiduAppID,
        BaiduUserID, BaiduChannel, Location, BundleID, DeviceID;
};

class SDKPush {
public:
    enum class Mode : int32_t { FCM = 0, APNS = 1, BaiduSpp = 2, Android = 3, HuaweiHms = 4 };
    enum class ResultCode : int32_t { OK = 1, Error = 2 };
    static std::string ModeName(Mode mode);
    static std::string ResultCodeName(ResultCode code);

    using InitCallBack =
        std::function<void(ResultCode code, const std::string& msg, const std::string* data)>;
    // Handlers are compared by identity: removing takes out the last one added with the same
    // pointer. The sender is the channel, or nullptr.
    using OnTokenReceived = std::shared_ptr<
        const std::function<void(const Push::Proxy* sender, const PushTokenReceivedEventArgs&)>>;
    using OnMessageReceived = std::shared_ptr<
        const std::function<void(const Push::Proxy* sender, const PushMessageReceivedEventArgs&)>>;
    using ArgsPtr = std::shared_ptr<DeviceRegisterSNSArgs>;

    // A replacement of the built-in registration, installed by code loaded at run time.
    class ISDKPushHotUpdate {
    public:
        virtual ~ISDKPushHotUpdate() = default;
        virtual void RegisterPushTokenToSNS(ArgsPtr args, InitCallBack callBack) = 0;
    };

    // What the facade keeps per mode for the automatic upload.
    class AutoTokenPacket {
    public:
        AutoTokenPacket(ArgsPtr args, OnTokenReceived tokenReceived)
            : _args(std::move(args)), _tokenReceived(std::move(tokenReceived)) {}
        const ArgsPtr& RegisterSnsArgs() const { return _args; }
        void RegisterSnsArgs(ArgsPtr args) { _args = std::move(args); }
        const OnTokenReceived& tokenReceivedCallback() const { return _tokenReceived; }

    private:
        ArgsPtr _args;
        OnTokenReceived _tokenReceived;
    };

    static SDKPush& Instance();
    std::shared_ptr<ISDKPushHotUpdate> HotUpdate;

    static void SetPushArgs(ArgsPtr args);
    static void PushAutoInit();
    static void Init(Mode mode, ArgsPtr args, InitCallBack cb, const std::optional<std::string>& text1,
                     const std::optional<std::string>& text2, bool debugMode);
    // Starts the channel only: no token upload is set up.
    static void Init(Mode mode, InitCallBack cb, const std::optional<std::string>& text1,
                     const std::optional<std::string>& text2, bool debugMode);
    static void AddTokenReceived(Mode mode, OnTokenReceived handler);
    static void RemoveTokenReceived(Mode mode, OnTokenReceived handler);
    static void AddMessageReceived(Mode mode, OnMessageReceived handler);
    static void RemoveMessageReceived(Mode mode, OnMessageReceived handler);
    // The first token the Firebase channel gets, once; replaces an earlier listener.
    static void OnReceivedDeviceToken(std::function<void(const std::optional<std::string>&)> callback);
    // Takes the one-shot listener (the Firebase channel calls it, then it is gone).
    static std::function<void(const std::optional<std::string>&)> TakeReceivedTokenCallback();
    static bool HasReceivedTokenCallback();
    static void RegisterPushTokenToSNS(ArgsPtr args, InitCallBack callBack);
    static bool AutoUploadToken(std::optional<Mode> mode, ArgsPtr args);
    static bool AutoUploadToken(const std::vector<Mode>& modes, ArgsPtr args);
    static bool IsContainHmsLogin();
    static void ClearBadgeNumber();

    // The upload delay in whole seconds (0 to 5, uniform, by default); tests fix it.
    static void SetDelayDrawForTests(std::function<int()> draw);
    static void ResetForTests();

private:
    SDKPush() = default;
};

}  // namespace Zel
