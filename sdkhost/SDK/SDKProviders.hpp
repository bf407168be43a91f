#pragma once
// What the application hands the SDK layer about itself and its player, and the two
// failures by which an SDK start or entrance problem reaches the boot flow.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "sdk/core/Names/Names.hpp"
#include "sdkhost/SDK/SDKBase.hpp"

namespace Zel {
class PayConfig;
}

namespace Qvn {

class IAppInfoProvider : public SDK::ISDKContext {
public:
    virtual std::string ChannelIdentifier() const = 0;
    virtual std::string BundleID() const = 0;
    virtual std::string NameAddress() const = 0;
    virtual Zel::Names::Env Env() const = 0;
    virtual std::string ClientKey() const = 0;
    virtual std::string GameID() const = 0;
    virtual std::string UDID() const = 0;
    virtual std::string GameVersion() const = 0;
    virtual bool DomesticEdition() const = 0;
    virtual bool UserPrivacyAuthorized() const = 0;
    virtual bool X86() const = 0;
    virtual bool ChromeOS() const = 0;
};

class ISDKInfoProvider : public IAppInfoProvider {
public:
    virtual int64_t PlayerID() const = 0;
    virtual float PayTotal() const = 0;
    virtual int32_t ServerID() const = 0;
    virtual std::string PlayerName() const = 0;
    virtual bool IsInnerCharge() const = 0;
    virtual std::shared_ptr<Zel::PayConfig> PayConfig() const = 0;
};

class EntranceTimeOutException : public std::runtime_error {
public:
    explicit EntranceTimeOutException(const std::string& message) : std::runtime_error(message) {}
};

// Raised by gameplay code; the boot flow reads it as a failed SDK start.
class SDKInitializeException : public std::runtime_error {
public:
    SDKInitializeException() : std::runtime_error("Exception of type 'SDKInitializeException' was thrown.") {}
};

}  // namespace Qvn
