/*
 * Sends app events and purchases to the social-network SDK and mirrors them to the debug log. Init
 * starts the SDK through FacebookUtility and opens the gate at once, without waiting for the
 * completion callback. The sending methods test that gate first and drop the call while it is
 * closed.
 */
#include "sdkhost/Analytics/FacebookAnalytics.hpp"

#include <nlohmann/json.hpp>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Analytics/VendorSdks.hpp"
#include "engine/SystemInfo.hpp"
#include "engine/Text/Format.hpp"
#include "sdkhost/Analytics/FacebookUtility.hpp"
#include "sdkhost/Analytics/VendorPlatform.hpp"

namespace Qvn {

namespace {
bool m_Initialized = false;

// Without a debug logger instance the line is silently discarded.
void Note(const std::string& line, std::string_view member = {}) {
    if (auto* d = D::I()) d->Log(line, member);
}
}  // namespace

std::string FacebookAnalytics::AppID() { return Engine::Vendor::SocialSdk::AppId(); }

void FacebookAnalytics::Init(bool debugMode) {
    // Cleared first, so that a call in the editor ends with the gate closed even if it was open
    // before.
    m_Initialized = false;
    if (VendorPlatform::IsEditor()) return;
    // The callback activates the app once the SDK is up; if the SDK was already running, it fires
    // during this call.
    FacebookUtility::InitFacebook([] {
        Engine::Vendor::SocialSdk::ActivateApp();
        Note("SDK init complete");
    });
    // Events are taken at once: the SDK queues them while it starts.
    m_Initialized = true;
}

bool FacebookAnalytics::IsInitialized() { return m_Initialized; }

void FacebookAnalytics::LogEvent(const std::string& name) {
    if (!m_Initialized) {
        Note("Facebook not initialized");
        return;
    }
    Engine::Vendor::SocialSdk::LogAppEvent(name, std::nullopt, {});
    Note("TraceEvent: ", name);
}

void FacebookAnalytics::TraceEvent(const std::string& name, const std::string& parameterName,
                                   const std::string& parameterValue) {
    if (!m_Initialized) {
        Note("Facebook not initialized");
        return;
    }
    Engine::Vendor::SocialSdk::LogAppEvent(name, std::nullopt, {{parameterName, parameterValue}});
    Note("TraceEvent: " + name);
}

void FacebookAnalytics::TraceEvent(const std::string& name, const std::string& parameterName,
                                   double parameterValue) {
    // The string overload does the gate check, so none is needed here.
    TraceEvent(name, parameterName, Engine::Format("{0}", parameterValue));
}

void FacebookAnalytics::TracePurchase(const IPurchaseInfo& info) {
    if (!m_Initialized) {
        Note("Facebook not initialized");
        return;
    }
    // One list feeds both the SDK call and the log line below, so the log shows the parameters
    // that were sent.
    const Engine::Vendor::SocialSdk::Params params = {{"fb_num_items", std::to_string(info.ItemCount())},
                                                      {"fb_content_type", info.ProductType()},
                                                      {"fb_content_id", info.ProductId()}};
    Engine::Vendor::SocialSdk::LogPurchase(info.Price(), info.Currency(), params);
    // The ordered variant keeps insertion order, where the plain JSON object would sort the keys.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (const auto& [key, value] : params) json[key] = value;
    Note(Engine::Format("Purchased {0} {1}, params={2}", info.Price(), info.Currency(), json.dump()));
}

void FacebookAnalytics::ResetForTests() { m_Initialized = false; }

}  // namespace Qvn
