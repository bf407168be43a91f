#pragma once
// The login platforms and login result codes. The enumeration names are also the
// platforms' text form in caches and records (PlatformName).

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Zel::Login {

enum class Platform : int {
    Default = 0,
    Facebook = 1,
    Apple = 2,
    GooglePlusV3 = 3,
    HuaweiHms = 4,
    OpenWeixin = 5,
    Anonymous = 7,
    Phone = 8,
    Email = 9,
    Line = 10,
    Twitter = 11,
    OneClickLogin = 12,
    GooglePlayGames = 13,
    Android = 14,
    XiaoMi = 15,
    Oppo = 16,
    NineGame = 17,
    AndroidGlobal = 18,
    IOSChannel = 19,
    VK = 20,
    FunTap = 21,
    OtherChannel = 22,
    Unknown = 23,
};

enum class ResultCode : int {
    OK = 1,
    Error = 2,
    AntiAddiction = 3,
    RejectPrivacyProtocol = 4,
    MustUpdate = 5,
    SwitchAccount = 6,
    BackToGameLogin = 7,
    ExitGame = 8,
    Cancel = 9,
};

// The host's exit callback: the channel asks the game to stop (code, message).
using ExitCallBack = std::function<void(ResultCode code, const std::string& msg)>;
// The host's reaction to a log-out the channel asks for; called on the main thread.
using LogoutRequestedCallback = std::function<void()>;

// The enumeration name ("GooglePlusV3"); the number for a value without a name.
std::string PlatformName(Platform platform);
// The platform of that exact name (letter case counts), or nothing.
std::optional<Platform> PlatformFromName(std::string_view name);
// The result code's enumeration name ("OK"); the number for a value without a name.
std::string ResultCodeName(ResultCode code);
// Every named platform, in value order.
const Platform* AllPlatforms(size_t& count);

}  // namespace Zel::Login
