/*
 * Opens a share dialog for a link and tracks it in two file-wide flags, one for a started SDK and
 * one for a share under way. Init must come first, because ShareLinkUrl drops requests until the
 * first flag is set. The dialog's answer clears the second flag and then runs the caller's
 * callback.
 */
#include "sdkhost/Share/FacebookShare.hpp"

#include <cctype>
#include <stdexcept>
#include <utility>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Analytics/ShareDialog.hpp"
#include "engine/Analytics/VendorSdks.hpp"
#include "sdkhost/Analytics/FacebookUtility.hpp"
#include "sdkhost/Analytics/VendorPlatform.hpp"

namespace Qvn {

namespace {

bool m_Initialized = false;
bool m_IsSharing = false;

void Note(const std::string& line) {
    if (auto* d = D::I()) d->Log(line, "FacebookShare");
}

// An absolute link: a scheme, ":" and more; with "//" after the scheme a host must follow.
bool IsAbsoluteLink(const std::string& url) {
    // Control characters are refused anywhere in the link, not just in the scheme.
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7f) return false;
    const auto colon = url.find(':');
    // The scheme needs at least one character and must begin with a letter, so ":x" and "1a:x"
    // both fail.
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0])))
        return false;
    for (size_t i = 1; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    const std::string rest = url.substr(colon + 1);
    if (rest.empty()) return false;
    if (rest.rfind("//", 0) == 0) {
        const auto hostEnd = rest.find_first_of("/?#", 2);
        const std::string authority =
            rest.substr(2, hostEnd == std::string::npos ? std::string::npos : hostEnd - 2);
        const auto at = authority.rfind('@');
        const std::string host = at == std::string::npos ? authority : authority.substr(at + 1);
        if (host.empty() || host[0] == ':') return false;
    }
    return true;
}

}  // namespace

void FacebookShare::Init(SDK::ISDKContext*) {
    if (VendorPlatform::IsEditor()) return;
    FacebookUtility::InitFacebook([] {
        Note("FB Init complete");
        Note("FB.AppId=" + Engine::Vendor::SocialSdk::AppId());
        Note("FB.GraphApiVersion=" + Engine::Vendor::ShareDialog::GraphApiVersion());
        Note("FacebookShare init success!");
        m_Initialized = true;
    });
    // The SDK takes dialogs while it starts.
    m_Initialized = true;
}

void FacebookShare::ShareLinkUrl(const std::string& title, const std::string& desc, const std::string& url,
                                 int32_t, SDKShare::Callback cb) {
    // This test precedes the link check, so a dropped request does not throw even for a bad link.
    if (m_IsSharing || !m_Initialized) return;
    if (!IsAbsoluteLink(url)) throw std::invalid_argument("Invalid URI: not an absolute link: " + url);
    // Set only after the link has passed, or a throw would leave sharing blocked.
    m_IsSharing = true;
    Engine::Vendor::ShareDialog::ShareLink(url, title, desc,
                                           [cb = std::move(cb)](const Engine::Vendor::ShareResult& result) {
                                               // Cleared before the callback, which may therefore
                                               // start the next share.
                                               m_IsSharing = false;
                                               if (cb) cb(SDKShare::ResultCode::Success);
                                               Note("FB.ShareLineUrl result postId=[" + result.postId + "]");
                                           });
}

bool FacebookShare::Initialized() { return m_Initialized; }
bool FacebookShare::IsSharing() { return m_IsSharing; }

void FacebookShare::ResetForTests() {
    m_Initialized = false;
    m_IsSharing = false;
}

}  // namespace Qvn
