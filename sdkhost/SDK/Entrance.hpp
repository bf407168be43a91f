#pragma once
// The entrance answer: the game service's bootstrap record for this build and device,
// fetched through the game-service SDK (with a time-out and retries) or read from a local
// override file, kept for the process, with typed getters over its SDK config switches.
// Main thread only; handlers may be added to the events from any thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/Event.hpp"
#include "engine/Task.hpp"
#include "sdk/core/Manager/EntranceResult.hpp"

namespace Qvn {

class Entrance {
public:
    using Result = sdkzel::Runtime::Manager::EntranceResult;
    using Json = nlohmann::json;

    // The last accepted answer; nullptr before one arrived.
    static const Result* EntranceResult();
    static const Result* entranceInfo() { return EntranceResult(); }
    static const std::optional<std::string>& ErrorMsg();
    static void ErrorMsg(std::optional<std::string> message);
    static bool EntranceFetched();
    static bool IsLocal();
    // The persistent data folder + "/Entrance.json".
    static std::string LocalEntranceFile();

    // The answer's value when there is one, else the device's.
    static std::string ClientIP();
    static std::optional<std::string> GatewayAddress();
    static std::string LocaleCountryCode();

    // Switches of the answer's SDK config, each with its default.
    static std::string BackupGatewayAddress();
    static bool EnableDomesticAnonymousLogin();
    static bool EnableDomesticCertification();
    static bool EnableAccountSwitch();
    static float CDNDelayThreshold();
    static bool EnableDownloadStatistics();
    static bool EarlyPatch();
    static bool InitCacheDataSync();
    static std::optional<std::map<std::string, std::string>> PreDownloadingConfig();
    static std::optional<std::vector<int32_t>> GPMEnabledServers();

    // The map's value under `key` as a T (converted through its JSON text when it is
    // another kind; a value that cannot be one throws the reader's error); the default when
    // there is no map or no such key.
    template <class T>
    static T GetValue(const std::optional<Json>& map, const std::string& key, T defaultValue) {
        if (!map || !map->is_object()) return defaultValue;
        const auto it = map->find(key);
        if (it == map->end()) return defaultValue;
        return Convert<T>(*it);
    }
    template <class T>
    static T GetValueFromSDKConfig(const std::string& key, T defaultValue) {
        return GetValue<T>(SDKConfig(), key, std::move(defaultValue));
    }
    static const std::optional<Json>& SDKConfig();

private:
    template <class T>
    struct IsOptional : std::false_type {};
    template <class U>
    struct IsOptional<std::optional<U>> : std::true_type {};
    // A JSON null reads as an empty optional.
    template <class T>
    static T Convert(const Json& value) {
        if constexpr (IsOptional<T>::value) {
            if (value.is_null()) return std::nullopt;
            return value.template get<typename T::value_type>();
        } else {
            return value.template get<T>();
        }
    }

public:
    // True when the local override file was used; throws on a bad file.
    static bool GetLocalEntranceInfo();
    // Up to four attempts; throws EntranceTimeOutException("Network Timeout") when no answer
    // came.
    static Engine::Task<void> EntranceReq();
    // One attempt with a 6-second time-out (frame time).
    static Engine::Task<void> SDKEntranceReq();
    static void OnEntranceAck(const Result& result);

    // Raised with the kept answer itself: what a handler changes in it is what later
    // readers of the answer see.
    static Engine::Event<Result&>& OnEntrance();
    static Engine::Event<>& RequestEntranceFailedAfterRetries();
    static Engine::Event<bool>& RequestEntranceFinished();

    // Where an attempt asks for the answer: the game-service SDK's packaged entrance
    // unless a test replaces it. The callback gets (status, message, data).
    using AnswerCallback = std::function<void(bool, const std::string&, const std::optional<Result>&)>;
    using Source = std::function<void(AnswerCallback)>;
    static void SetSourceForTests(Source source);
    static void ResetForTests();
};

}  // namespace Qvn
