#pragma once
// The signed-in user's profile as the browser sign-in reads it, and the providers that can
// read one.

#include <memory>
#include <optional>
#include <string>

#include "engine/Cancellation.hpp"
#include "engine/Task.hpp"

namespace Zel::OAuth {

class IUserInfo {
public:
    virtual ~IUserInfo() = default;
    virtual std::string id() const = 0;
    virtual std::optional<std::string> name() const = 0;
    virtual std::optional<std::string> email() const = 0;
    virtual std::optional<std::string> picture() const = 0;
};

class IUserInfoProvider {
public:
    virtual ~IUserInfoProvider() = default;
    virtual Engine::Task<std::shared_ptr<IUserInfo>> GetUserInfoAsync(
        Engine::CancellationToken cancellation) = 0;
};

}  // namespace Zel::OAuth
