#pragma once
// Pieces of the headless client's start-up and sign-in that the tests which boot as the
// client does use too.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "apps/DemoPhone/ChannelFakes.hpp"
#include "apps/DemoPhone/ChatSocketLibrary.hpp"
#include "apps/DemoPhone/DeviceFakes.hpp"
#include "apps/DemoPhone/JavaFakes.hpp"
#include "apps/DemoPhone/NetworkFakes.hpp"
#include "apps/DemoPhone/SystemFakes.hpp"
#include "apps/qvn-demo-game/SignInPlayer.hpp"
#include "engine/Bundle/BuiltinResources.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "engine/Task.hpp"
#include "engine/Text/Format.hpp"
#include "infrastructure/App/AppInfos.hpp"
#include "sdk/login/SDKAuth.hpp"
#include "sdkhost/Settings/NamesSettings.hpp"

namespace QvnClient {

// A random version-4 UUID: the SDK keeps the first one it is given in the data folder.
inline std::string AdvertisingId() {
    std::random_device random;
    std::string hex;
    for (int i = 0; i < 4; ++i) hex += Engine::Format("{0:x8}", static_cast<uint32_t>(random()));
    hex[12] = '4';
    hex[16] = "89ab"[hex[16] % 4];
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) +
           "-" + hex.substr(20, 12);
}

// The phone the headless client is: an Android emulator's answers on the Java side, an
// advertising id as a phone with Play services has (the boot waits for it, up to 3 s), and
// the SDK's network library trusting the given CA. Stores and push are the caller's.
inline void InstallPhone(const std::string& caFile) {
    Engine::JavaBridge::Clear();
    DemoPhone::JavaFakes::InstallAll();
    DemoPhone::DeviceFakes::Install({});
    DemoPhone::DeviceFakes::InstallAdvertisingId(DemoPhone::DeviceFakes::Answer::Value, AdvertisingId());
    DemoPhone::SystemFakes::Install();
    DemoPhone::ChannelFakes::InstallAll();
    DemoPhone::NetworkFakes::Options network;
    network.caFile = caFile;
    DemoPhone::NetworkFakes::InstallNetworkManager(network);
    DemoPhone::ChatSocketLibrary::Install({.caFile = caFile});
}

// The player of the one-call login, as the demo's gameplay signs in.
using SignInPlayer = DemoGame::SignInPlayer;

// The name service for every environment of this game.
inline void UseNameService(const std::string& address) {
    Engine::BuiltinResources::Register("NamesSettings", [address] {
        auto settings = std::make_shared<Qvn::NamesSettings>();
        Qvn::GameNamesAddress game;
        game.gameID = Qvn::AppInfos::GameID();
        for (auto env : {Zel::Names::Env::gold, Zel::Names::Env::beta, Zel::Names::Env::dev})
            game.namesAddresses.push_back({env, address});
        settings->NamesAddresses.push_back(game);
        settings->DomesticNamesAddresses.push_back(game);
        return settings;
    });
}

}  // namespace QvnClient
