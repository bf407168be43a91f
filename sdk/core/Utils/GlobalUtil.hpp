#pragma once
// The SDK-wide settings and shared state. Fields that Java-callback threads write (the
// character token, the captured device facts, the extra country code, the debounce table)
// are guarded by one mutex; the others are written on the main thread only.
// Paths are read from the persistent data folder at each call.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "sdk/core/Types/PayConfig.hpp"

namespace Zel::Utils {

// A text shared with other threads, behind GlobalUtil's one mutex.
class GuardedText {
public:
    GuardedText() = default;
    explicit GuardedText(std::string initial) : m_value(std::move(initial)) {}
    std::string Get() const;
    void Set(std::string value);

private:
    std::string m_value;
};

class GlobalUtil {
public:
    static std::string sGplayCompletePaymentPath();
    static std::string sHmsCompletePaymentPath();
    static std::string sChannelCompletePaymentPath();
    static std::string sPayOrderListPath();
    static std::string sLogInfoPath();
    static std::string sHttpStatsPath();

    static inline GuardedText sCharacterJwtToken;
    static inline std::shared_ptr<PayConfig> sPayConfig;
    static inline std::atomic<bool> sGooglePlayServiceCheck{false};
    static constexpr std::string_view sGoogleServiceNotAvailable = "Google Service Not Available";
    static constexpr std::string_view sGoogleServiceDisconnected = "Service connection is disconnected";
    static inline std::atomic<int32_t> sInitGoogleServiceConnectRetryCount{0};
    static inline int32_t GOOGLE_SERVICE_CONNECT_RETRY_MAX = 3;
    static inline std::atomic<bool> sIsGetProductListDisconnectRetry{false};
    static inline std::atomic<bool> sIsBuyItemDisconnectRetry{false};
    // The collector signing key, from the SDK settings; never logged.
    static std::string sLogSecretKey();
    static inline GuardedText sDeviceInfo;
    static inline GuardedText sDeviceId;
    static inline GuardedText sBundleId;
    static constexpr std::string_view sApiRequestInProgress = "current api request is in progress";
    static constexpr std::string_view sAnonymousNotMatched = "Not matched";
    static inline GuardedText sUdidStatus{"Undo"};
    static inline GuardedText ExtraCountryCode;
    static inline std::atomic<bool> sIsWebsocketChat{false};
    static constexpr std::string_view isBind = "isBind";
    static constexpr std::string_view GAME_ID_R8V5 = "r8v5";
    static constexpr std::string_view GAME_ID_K5 = "k5";
    static constexpr std::string_view GAME_ID_K5CN = "k5cn";
    static constexpr std::string_view GAME_ID_M4Q27 = "m4q27";

    // The debounce table: last accepted call per API name, Unix milliseconds.
    static std::optional<int64_t> ApiInvokedTime(const std::string& apiName);
    static void SetApiInvokedTime(const std::string& apiName, int64_t millis);
    static void ClearApiInvokedTimesForTests();
    // In one step under the lock: true ("too quick") when the last accepted call of the
    // name lies at most intervalMs before nowMs; otherwise stamps nowMs and answers false.
    static bool CheckAndStampApi(const std::string& apiName, int64_t nowMs, int64_t intervalMs);

    // Signed decimal 64-bit text (surrounding white space and a sign allowed), else def.
    static int64_t StrToInt64(const std::optional<std::string>& str, int64_t defaultValue);

    static std::mutex& Mutex();
};

}  // namespace Zel::Utils
