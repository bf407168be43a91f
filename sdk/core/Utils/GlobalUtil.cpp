/*
 * Backs the shared texts and the per-name call table with one process-wide mutex, and builds data
 * file paths from the persistent folder on each call. GuardedText and the table functions each
 * take that mutex for a single step, so a decision that reads and then writes has to sit inside
 * one function, as CheckAndStampApi does.
 */
#include "sdk/core/Utils/GlobalUtil.hpp"

#include "engine/Application.hpp"
#include "engine/Text/NumberParse.hpp"
#include "sdk/core/SdkSettings.hpp"

namespace Zel::Utils {
namespace {

// Reached only with Mutex() held, since the map itself has no lock.
std::map<std::string, int64_t>& ApiTable() {
    static auto* table = new std::map<std::string, int64_t>();
    return *table;
}

std::string DataFile(std::string_view name) {
    return Engine::Application::PersistentDataPath() + std::string(name);
}

}  // namespace

// Never destroyed, so threads still running at exit can lock it. It is not recursive: code holding
// it must not call GuardedText or the table functions.
std::mutex& GlobalUtil::Mutex() {
    static auto* mutex = new std::mutex();
    return *mutex;
}

std::string GuardedText::Get() const {
    std::lock_guard lock(GlobalUtil::Mutex());
    return m_value;
}

void GuardedText::Set(std::string value) {
    std::lock_guard lock(GlobalUtil::Mutex());
    m_value = std::move(value);
}

std::string GlobalUtil::sGplayCompletePaymentPath() { return DataFile("/ZEL_GPLAY_PATH"); }
std::string GlobalUtil::sHmsCompletePaymentPath() { return DataFile("/ZEL_HMS_PATH"); }
std::string GlobalUtil::sChannelCompletePaymentPath() { return DataFile("/ZEL_CHANNEL_PATH"); }
std::string GlobalUtil::sPayOrderListPath() { return DataFile("/KVO_ZEL_ORDER_LIST"); }
std::string GlobalUtil::sLogInfoPath() { return DataFile("/KVO_LOG_INFO_LIST"); }
std::string GlobalUtil::sHttpStatsPath() { return DataFile("/KVO_HTTP_STATS_PATH"); }

std::string GlobalUtil::sLogSecretKey() { return SdkSettings::CollectorSignKey(); }

std::optional<int64_t> GlobalUtil::ApiInvokedTime(const std::string& apiName) {
    std::lock_guard lock(Mutex());
    auto it = ApiTable().find(apiName);
    if (it == ApiTable().end()) return std::nullopt;
    return it->second;
}

void GlobalUtil::SetApiInvokedTime(const std::string& apiName, int64_t millis) {
    std::lock_guard lock(Mutex());
    ApiTable()[apiName] = millis;
}

bool GlobalUtil::CheckAndStampApi(const std::string& apiName, int64_t nowMs, int64_t intervalMs) {
    std::lock_guard lock(Mutex());
    auto& table = ApiTable();
    auto it = table.find(apiName);
    const int64_t last = it == table.end() ? 0 : it->second;
    // With a last stamp of 10000 and an interval of 500, 10500 is too quick and 10501 is accepted.
    // A refused call leaves the stamp alone, so repeated calls don't extend the wait.
    if (nowMs - last <= intervalMs) return true;
    table[apiName] = nowMs;
    return false;
}

void GlobalUtil::ClearApiInvokedTimesForTests() {
    std::lock_guard lock(Mutex());
    ApiTable().clear();
}

int64_t GlobalUtil::StrToInt64(const std::optional<std::string>& str, int64_t defaultValue) {
    if (!str) return defaultValue;
    return Engine::TryParseInt64(*str).value_or(defaultValue);
}

}  // namespace Zel::Utils
