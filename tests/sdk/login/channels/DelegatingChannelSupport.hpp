#pragma once
// What the suites of the delegating channel adapters (global Android, desktop and iOS)
// share: scripted answers of the recording provider adapters.

#include <string>
#include <utility>

#include "../LoginFakes.hpp"
#include "sdk/login/LoginProxy.hpp"

namespace ZelTest {

inline FakeAdapter::Answer Ok(std::string user = {}, std::string token = {}) {
    FakeAdapter::Answer a;
    if (!user.empty()) a.userId = std::move(user);
    if (!token.empty()) a.token = std::move(token);
    return a;
}

inline FakeAdapter::Answer Fails(std::string msg) {
    return {Zel::Login::ResultCode::Error, std::move(msg), std::string(), {}, {}};
}

}  // namespace ZelTest
