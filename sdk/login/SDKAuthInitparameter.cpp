#include "sdk/login/SDKAuthInitparameter.hpp"

namespace Zel {
namespace {

constexpr const char* kMask = "***";

}  // namespace

std::string SDKAuthInitparameter::ToString() const {
    auto text = [](const std::optional<std::string>& v) { return v.value_or(""); };
    return "Platform: " + Login::PlatformName(Platform) + ", ClientInfo: " + (ClientInfo ? "{...}" : "") +
           ", Account: " + text(Account) + ", Password: " + kMask + ", " + "Udid: " + text(Udid) +
           ", AppId: " + text(AppId) + ", AppKey: " + (text(AppKey).empty() ? "" : kMask) +
           ", IsoCountryCode: " + text(IsoCountryCode) + ", Permissions: " + text(Permissions) + ", " +
           "Phone: " + text(Phone) + ", Code: " + kMask + ", MailAddress: " + text(MailAddress) +
           ", BoundSns: " + text(BoundSns) + ", RedirectURL: " + text(RedirectURL) +
           ", UniversalLink: " + text(UniversalLink) +
           ",RevokeOldRefreshTokens: " + (RevokeOldRefreshTokens ? "True" : "False");
}

}  // namespace Zel
