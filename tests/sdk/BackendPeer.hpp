#pragma once
// The local back end for the SDK suites: the demo seed, HTTPS with the test CA, and the
// SDK's settings pointed at that CA.

#include <gtest/gtest.h>

#include "apps/backend/BackendFixture.hpp"
#include "sdk/core/SdkSettings.hpp"

namespace ZelTest {

inline ::testing::AssertionResult StartBackend(QvnTest::BackendProcess& backend,
                                               const std::filesystem::path& dir,
                                               nlohmann::json seed = QvnTest::DemoSeed()) {
    QvnTest::BackendOptions options;
    options.seed = std::move(seed);
    std::string error;
    if (!backend.Start(dir, options, &error)) return ::testing::AssertionFailure() << error;
    Zel::SdkSettings::Values values;
    values.caFile = backend.Ca().caCert.string();
    if (auto bad = Zel::SdkSettings::Set(values)) return ::testing::AssertionFailure() << *bad;
    return ::testing::AssertionSuccess();
}

}  // namespace ZelTest
