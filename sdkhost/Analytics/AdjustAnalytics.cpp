/*
 * Forwards events, purchases, session parameters and pause changes to the attribution SDK, and
 * keeps a copy of the last install attribution on disk. Init must succeed first: it restores the
 * stored attribution, starts the SDK and then sets the flag the forwarding calls test. Attribution
 * news comes back through AttributionChangedDelegate, which queues a merge on the main thread, and
 * the merge rewrites the file only when a field changed. The device id arrives separately and is
 * guarded by a mutex.
 */
#include "sdkhost/Analytics/AdjustAnalytics.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Analytics/VendorSdks.hpp"
#include "engine/Application.hpp"
#include "engine/File/AtomicFile.hpp"
#include "engine/Log.hpp"
#include "engine/Prefs.hpp"
#include "engine/SystemInfo.hpp"
#include "engine/Text/Format.hpp"
#include "sdkhost/Analytics/AdjustSettings.hpp"
#include "sdkhost/Analytics/VendorPlatform.hpp"
#include "sdkhost/SDK/SDKManager.hpp"

namespace Qvn {

namespace {

// The one state behind the static methods. The mutex covers only adid; info has no lock, because
// the SDK's callback never writes it directly but posts the merge to the main thread.
struct State {
    bool inited = false;
    std::mutex adidMutex;  // the id arrives on the SDK's thread
    std::string adid;
    AdjustAttributionInfo info;
};

State& S() {
    static State state;
    return state;
}

void Note(const std::string& line) { QVN_D_LOG(line); }

// The order of the fields here is the file format: LoadAttribution assigns the lines by position,
// so both lists must change together.
std::string FileText(const AdjustAttributionInfo& info) {
    std::string text;
    for (const std::string* field : {&info.adid, &info.network, &info.adgroup, &info.campaign, &info.creative,
                                     &info.clickLabel, &info.trackerName, &info.trackerToken})
        text += *field + "\n";
    return text;
}

// Folds a reported attribution into the stored one field by field. With network stored as "empty",
// an incoming "Organic" replaces it and triggers a save, while an incoming "" leaves it alone. A
// report that changes nothing causes no disk write.
void Merge(const AdjustAnalytics::Attribution& attribution) {
    AdjustAttributionInfo& info = S().info;
    bool changed = false;
    const std::pair<std::string*, const std::string*> fields[] = {
        {&info.network, &attribution.network},          {&info.adgroup, &attribution.adgroup},
        {&info.campaign, &attribution.campaign},        {&info.creative, &attribution.creative},
        {&info.clickLabel, &attribution.clickLabel},    {&info.trackerName, &attribution.trackerName},
        {&info.trackerToken, &attribution.trackerToken}};
    for (auto [stored, incoming] : fields) {
        // An empty or equal value keeps what is stored.
        if (incoming->empty() || *incoming == *stored) continue;
        *stored = *incoming;
        changed = true;
    }
    if (changed) AdjustAnalytics::SaveAttribution();
}

}  // namespace

// Only the presence of the key counts; the value stored under it is not looked at.
bool AdjustAnalytics::IsUserAgreed() { return Engine::Prefs::HasKey(AgreementText); }

void AdjustAnalytics::Init(bool debugMode, const std::string& facebookAppID,
                           const std::string& channelIdentifier) {
    State& s = S();
    // A second call changes nothing, even with other arguments.
    if (s.inited) {
        Note("Adjust has bee initialized already.");
        return;
    }
    // Returning here leaves inited false, so on these platforms the later event calls are dropped
    // with their log line.
    if (VendorPlatform::IsEditor() || Engine::SystemInfo::Platform() == VendorPlatform::kWindowsPlayer)
        return;
    Engine::Vendor::AttributionConfig config;
    config.appToken = QvnConfig::AdjustSettings::AppToken();
    config.environment = debugMode ? "sandbox" : "production";
    // Debug mode flips three values together: sandbox environment, verbose log and no permission
    // to suppress the log. Otherwise it is production with the log suppressed.
    config.allowSuppressLogLevel = !debugMode;
    config.logLevel = debugMode ? "verbose" : "suppress";
    config.sendInBackground = true;
    config.attributionChanged = [](const Engine::Vendor::AttributionValues& values) {
        AttributionChangedDelegate({values.network, values.adgroup, values.campaign, values.creative,
                                    values.clickLabel, values.trackerName, values.trackerToken, values.adid});
    };
    if (!facebookAppID.empty()) {
        config.fbAppId = facebookAppID;
        Note("[Meta Install Referrer] Set Facebook App ID: " + facebookAppID);
    }
    // Loaded before the start, so that whatever the SDK reports is merged over the stored values
    // instead of being overwritten by them.
    LoadAttribution();
    if (channelIdentifier == "huawei") {
        // A failed read would stop the whole SDK start; the SDK starts without the OAID.
        try {
            ReadOaid();
        } catch (const std::exception& e) {
            D::Error(std::string("ReadOaid Exception: ") + e.what());
        }
    }
    Engine::Vendor::AttributionSdk::Start(std::move(config));
    // The id is delivered through a callback, so it may still be empty when Init returns; GetADID
    // reports that case.
    Engine::Vendor::AttributionSdk::GetAdid([](const std::string& adid) {
        std::lock_guard<std::mutex> lock(S().adidMutex);
        S().adid = adid;
    });
    // Set last: if the start throws, the flag stays false and Init can be called again.
    s.inited = true;
    Note("Adjust initialize succeed.");
}

void AdjustAnalytics::ReadOaid() { Engine::Vendor::AttributionSdk::ReadOaid(); }

void AdjustAnalytics::TraceEvent(const std::string& token) { TraceEventAdjust(token, {}, {}); }

void AdjustAnalytics::TraceEvent(const std::string& token, const std::string& parameterName, double value) {
    // The number travels as text, since callback parameters are string pairs.
    TraceEventAdjust(token, parameterName, Engine::Format("{0}", value));
}

void AdjustAnalytics::TraceEventAdjust(const std::string& token, const std::string& parameterName,
                                       const std::string& parameterValue) {
    if (!S().inited) {
        Note("!AdjustInited TraceEventAdjust name: " + token + " Adjust not init?");
        return;
    }
    std::vector<std::pair<std::string, std::string>> params;
    // An empty name means an event without parameters, which is how the overload taking only a
    // token uses this method.
    if (!parameterName.empty()) params.emplace_back(parameterName, parameterValue);
    Engine::Vendor::AttributionSdk::TrackEvent(token, params, std::nullopt);
}

void AdjustAnalytics::TracePurchase(const std::string& token, double price) {
    if (!S().inited) {
        Note("!AdjustInited TraceEventAdjust name: " + token + " Adjust not init?");
        return;
    }
    // The price is labelled USD without conversion, so callers must pass an amount in US dollars.
    Engine::Vendor::AttributionSdk::TrackEvent(token, {}, std::make_pair(price, std::string("USD")));
}

void AdjustAnalytics::AddSessionCallbackParameter(const std::string& key, const std::string& value) {
    if (!S().inited) {
        Note("!AdjustInited AddSessionCallbackParameter key: " + key + " value: " + value);
        return;
    }
    Engine::Vendor::AttributionSdk::AddGlobalCallbackParameter(key, value);
}

std::string AdjustAnalytics::GetADID() {
    // The editor gets an empty id without an error, since Init never starts the SDK there.
    if (VendorPlatform::IsEditor()) return {};
    if (!S().inited) {
        D::Error("Adjust has not been initialized.");
        return {};
    }
    // Copied out under the lock, so that the logging below runs after the lock is released.
    std::string adid;
    {
        std::lock_guard<std::mutex> lock(S().adidMutex);
        adid = S().adid;
    }
    if (adid.empty()) D::Error("Adid has not been retrieved yet.");
    return adid;
}

void AdjustAnalytics::OnApplicationPause(bool paused) {
    if (!S().inited) return;
    if (paused)
        Engine::Vendor::AttributionSdk::OnPause();
    else
        Engine::Vendor::AttributionSdk::OnResume();
}

std::string AdjustAnalytics::AttributionInfoRecordPath() {
    return Engine::Application::PersistentDataPath() + "/adjustattributioninfo.info";
}

void AdjustAnalytics::LoadAttribution() {
    const std::string path = AttributionInfoRecordPath();
    std::error_code error;
    // The error_code overload does not throw; a path that cannot be examined counts as a missing
    // file, and the values in memory stay.
    if (!std::filesystem::exists(path, error)) return;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Note("LoadAttribution Exception: cannot open " + path);
        return;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) {
        Note("LoadAttribution Exception: cannot read " + path);
        return;
    }
    const std::string text = buffer.str();
    if (text.empty()) return;
    std::vector<std::string> parts;
    // Splits at every line feed and keeps empty pieces, so positions stay aligned: "a\n\nb" gives
    // "a", "" and "b". The text after the last line feed becomes a final piece.
    for (size_t start = 0;;) {
        const size_t at = text.find('\n', start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    // A file written by SaveAttribution ends in a line feed and so yields nine pieces, the ninth
    // empty and ignored. Fewer than eight means a truncated or foreign file, which is dropped
    // whole rather than half applied.
    if (parts.size() < 8) return;
    Note("LoadAttribution content: " + text);
    AdjustAttributionInfo& info = S().info;
    std::string* fields[] = {&info.adid,     &info.network,    &info.adgroup,     &info.campaign,
                             &info.creative, &info.clickLabel, &info.trackerName, &info.trackerToken};
    for (size_t i = 0; i < 8; ++i) *fields[i] = parts[i];
}

void AdjustAnalytics::SaveAttribution() {
    const std::string text = FileText(S().info);
    // The result is a failure text, empty on success. On failure the new values remain in memory
    // and only the file lags behind.
    const std::string failure = Engine::WriteFileAtomic(AttributionInfoRecordPath(), text);
    if (!failure.empty()) {
        Note("SaveAttribution Exception: " + failure);
        return;
    }
    Note("SaveAttribution content: " + text);
}

void AdjustAnalytics::AttributionChangedDelegate(const Attribution& attribution) {
    Engine::Log::Info("Attribution changed");
    // The values are captured by copy because the merge may run after this call has returned and
    // the SDK's own data is gone.
    SDK::SDKManager::RunOnMainThread(
        SDK::SDKAction([attribution](const std::any&) { Merge(attribution); }, {}));
}

bool AdjustAnalytics::IsInited() { return S().inited; }
AdjustAttributionInfo AdjustAnalytics::AttributionInfo() { return S().info; }

// Resets member by member, because a state holding a mutex cannot be assigned. The file on disk is
// untouched, so the next Init that starts the SDK reads it again.
void AdjustAnalytics::ResetForTests() {
    State& s = S();
    s.inited = false;
    {
        std::lock_guard<std::mutex> lock(s.adidMutex);
        s.adid.clear();
    }
    s.info = {};
}

}  // namespace Qvn
