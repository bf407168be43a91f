#pragma once
// What the suites of the delegating channel adapters (global Android, desktop and iOS)
// share: scripted answers of the recording provider adapters, and the check that the
// recording adapter, not a real one, holds a provider's platform in this process.

#include <string>
#include <utility>

#include "LoginFakes.hpp"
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

// The recording adapter of a provider; `taken` is set when a real adapter holds the platform.
inline FakeAdapter& Provider(Zel::Login::Platform platform, bool& taken) {
    FakeAdapter& fake = FakeAdapter::For(platform);
    if (Zel::Login::Proxy::P(platform) != &fake) taken = true;
    return fake;
}

}  // namespace ZelTest

#define SKIP_IF_TAKEN()                                                                    \
    if (skipped)                                                                           \
    GTEST_SKIP() << "a real provider adapter is registered in this process (run the case " \
                    "alone)"
