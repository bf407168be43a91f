#include "sdk/core/Types/LoginTypes.hpp"

#include <array>
#include <utility>

namespace Zel::Login {
namespace {

constexpr std::array<std::pair<Platform, std::string_view>, 23> kNames = {{
    {Platform::Default, "Default"},
    {Platform::Facebook, "Facebook"},
    {Platform::Apple, "Apple"},
    {Platform::GooglePlusV3, "GooglePlusV3"},
    {Platform::HuaweiHms, "HuaweiHms"},
    {Platform::OpenWeixin, "OpenWeixin"},
    {Platform::Anonymous, "Anonymous"},
    {Platform::Phone, "Phone"},
    {Platform::Email, "Email"},
    {Platform::Line, "Line"},
    {Platform::Twitter, "Twitter"},
    {Platform::OneClickLogin, "OneClickLogin"},
    {Platform::GooglePlayGames, "GooglePlayGames"},
    {Platform::Android, "Android"},
    {Platform::XiaoMi, "XiaoMi"},
    {Platform::Oppo, "Oppo"},
    {Platform::NineGame, "NineGame"},
    {Platform::AndroidGlobal, "AndroidGlobal"},
    {Platform::IOSChannel, "IOSChannel"},
    {Platform::VK, "VK"},
    {Platform::FunTap, "FunTap"},
    {Platform::OtherChannel, "OtherChannel"},
    {Platform::Unknown, "Unknown"},
}};

constexpr std::array<Platform, 23> kAll = [] {
    std::array<Platform, 23> all{};
    for (size_t i = 0; i < kNames.size(); ++i) all[i] = kNames[i].first;
    return all;
}();

}  // namespace

std::string PlatformName(Platform platform) {
    for (const auto& [value, name] : kNames) {
        if (value == platform) return std::string(name);
    }
    return std::to_string(static_cast<int>(platform));
}

std::optional<Platform> PlatformFromName(std::string_view name) {
    for (const auto& [value, text] : kNames) {
        if (text == name) return value;
    }
    return std::nullopt;
}

std::string ResultCodeName(ResultCode code) {
    switch (code) {
        case ResultCode::OK:
            return "OK";
        case ResultCode::Error:
            return "Error";
        case ResultCode::AntiAddiction:
            return "AntiAddiction";
        case ResultCode::RejectPrivacyProtocol:
            return "RejectPrivacyProtocol";
        case ResultCode::MustUpdate:
            return "MustUpdate";
        case ResultCode::SwitchAccount:
            return "SwitchAccount";
        case ResultCode::BackToGameLogin:
            return "BackToGameLogin";
        case ResultCode::ExitGame:
            return "ExitGame";
        case ResultCode::Cancel:
            return "Cancel";
    }
    return std::to_string(static_cast<int>(code));
}

const Platform* AllPlatforms(size_t& count) {
    count = kAll.size();
    return kAll.data();
}

}  // namespace Zel::Login
