/*
 * Answers the SDK layer's questions about the application from plain public fields, with no set-up
 * needed. Most getters read their field at the moment of the call, so a test can assign a field
 * between two calls and the next answer follows. The rest, such as the bundle id, the game version
 * and the null pay configuration, are constants, and a test that needs other values has to add a
 * field.
 */
#pragma once
// The application's facts as the SDK layer reads them, each a field a test may change.

#include <cstdint>
#include <memory>
#include <string>

#include "sdkhost/SDK/SDKProviders.hpp"

namespace QvnStatsTest {

class TestProvider final : public Qvn::ISDKInfoProvider {
public:
    bool debug = true, x86 = false, chromeOS = false, domestic = false;
    // The getters return strings by value, so one fetched earlier keeps its old text after a test
    // changes the field.
    std::string udid = "udid-0001", channel = "google", nameAddress, clientKey;
    Zel::Names::Env env{};
    int64_t playerId = 9001;
    int32_t serverId = 3;

    bool Debug() const override { return debug; }
    std::string ChannelIdentifier() const override { return channel; }
    std::string BundleID() const override { return "com.qvn.client"; }
    std::string NameAddress() const override { return nameAddress; }
    Zel::Names::Env Env() const override { return env; }
    std::string ClientKey() const override { return clientKey; }
    std::string GameID() const override { return "1105"; }
    std::string UDID() const override { return udid; }
    std::string GameVersion() const override { return "1.2.3"; }
    bool DomesticEdition() const override { return domestic; }
    bool UserPrivacyAuthorized() const override { return true; }
    bool X86() const override { return x86; }
    bool ChromeOS() const override { return chromeOS; }
    int64_t PlayerID() const override { return playerId; }
    float PayTotal() const override { return 0; }
    int32_t ServerID() const override { return serverId; }
    std::string PlayerName() const override { return "p"; }
    bool IsInnerCharge() const override { return false; }
    std::shared_ptr<Zel::PayConfig> PayConfig() const override { return nullptr; }
};

}  // namespace QvnStatsTest
