#pragma once
// The vendors' SDK stand-ins and their wrappers as a new process finds them.

#include "engine/Analytics/VendorSdks.hpp"
#include "sdkhost/Analytics/AdjustAnalytics.hpp"
#include "sdkhost/Analytics/FacebookAnalytics.hpp"
#include "sdkhost/Analytics/FirebaseAnalytics.hpp"
#include "sdkhost/SDK/SDKManager.hpp"

namespace QvnStatsTest {

inline void ResetVendorWorld() {
    Engine::Vendor::AttributionSdk::Reset();
    Engine::Vendor::SocialSdk::Reset();
    Engine::Vendor::AnalyticsSdk::Reset();
    Qvn::AdjustAnalytics::ResetForTests();
    Qvn::FacebookAnalytics::ResetForTests();
    Qvn::FirebaseAnalytics::ResetForTests();
    SDK::SDKManager::ResetForTests();
}

}  // namespace QvnStatsTest
