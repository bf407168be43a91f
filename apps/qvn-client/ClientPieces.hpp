#pragma once
// Pieces of the headless client's start-up and sign-in that the tests which boot as the
// client does use too.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Bundle/BuiltinResources.hpp"
#include "engine/Task.hpp"
#include "infrastructure/App/AppInfos.hpp"
#include "sdk/login/SDKAuth.hpp"
#include "sdkhost/Settings/NamesSettings.hpp"

namespace QvnClient {

// The player of the one-call login: the first character the service offers.
class SignInPlayer : public Zel::IAuthCallBack {
public:
    Engine::Task<std::string> FilterCharacter(std::vector<Zel::CharacterStruct> characters) override {
        offered = characters.size();
        return Engine::FromResult(std::string());
    }
    void OnSuccess(const std::string&) override { done = true; }
    void OnCancel() override { failure = "cancelled"; }
    void OnFail(Zel::AuthV3CallbackCode code, const std::string& message) override {
        failure = Zel::AuthV3CallbackCodeName(code) + ": " + message;
    }
    bool done = false;
    size_t offered = 0;
    std::optional<std::string> failure;
};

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
