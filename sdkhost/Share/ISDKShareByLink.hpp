#pragma once
// The host event interface of a module that shares a link to one app.

#include <cstdint>
#include <string>

#include "sdkhost/SDK/SDKBase.hpp"
#include "sdkhost/Share/SDKShare.hpp"

namespace SDK {

class ISDKShareByLink : public virtual ISDKEvent {
public:
    // One share at a time: a request while one is under way returns without calling cb.
    virtual void ShareLinkUrl(const std::string& title, const std::string& desc, const std::string& url,
                              int32_t flag, Qvn::SDKShare::Callback cb) = 0;
};

}  // namespace SDK
