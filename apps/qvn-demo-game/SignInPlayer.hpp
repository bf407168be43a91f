#pragma once
// The player of the one-call login: the first character the service offers.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/Task.hpp"
#include "sdk/login/SDKAuth.hpp"

namespace DemoGame {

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

}  // namespace DemoGame
