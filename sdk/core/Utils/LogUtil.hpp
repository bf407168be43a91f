#pragma once
// The SDK's one logger. Two outputs, each behind its own switch, both off at start: the
// engine's console and the collected daily log file (LogCache). I() is null while both
// are off, so call sites build no text then:
//
//   if (auto* log = LogUtil::I()) log->Log("Finish init foundation.succeed=" + flag, "V3SDKManager");
//
// Every line passes LogScrubber before either output. Any thread; never throws.

#include <atomic>
#include <future>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Text/Format.hpp"

namespace Zel::Utils {

struct UploadLogCacheData;

class LogUtil {
public:
    static constexpr std::string_view Tag = "[sdkzel]";
    static constexpr std::string_view SocketTag = "[socket]";

    enum class Level { Information, Warning, Error };

    // The instance while either switch is on, else nullptr. Inline: call sites pay two
    // relaxed loads while logging is off.
    static LogUtil* I() {
        if (s_internal.load(std::memory_order_relaxed) || s_collect.load(std::memory_order_relaxed)) {
            return &s_instance;
        }
        return nullptr;
    }

    // Console: "[sdkzel]" + tag + ": " + message; collected: an Information entry.
    void Log(std::string_view message, std::string_view tag = {});
    // Console only, whatever the switches: the format filled with the arguments, when the
    // format is not blank and there is at least one argument.
    static void Log(std::string_view format, std::span<const Engine::FormatArg> args);
    void LogSocket(std::string_view message);
    void LogWarning(std::string_view message);
    // The collected entry carries the call stack (at most 10 frames).
    void LogError(std::string_view message);
    void Assert(bool) {}
    void Assert(bool, std::string_view) {}

    static void SetInternalLogEnable(bool enable);
    static void SetCollectLogEnable(bool enable);
    static bool GetInternalLogEnable();
    static bool GetCollectLogEnable();

    // "[UTC yyyy-MM-dd HH:mm:ss.fff] [Level] tag content\n", and for Error the frames of
    // the calling stack, innermost first, at most 10, each " -at <frame>\n".
    static std::string GetLogString(Level level, std::string_view tag, std::string_view content);

    // ---- upload of collected logs (LogCacheUpload.cpp) ----
    // Carries out the tasks one after another on a worker; the future ends with the list.
    static std::shared_future<void> UploadLogCache(const std::vector<UploadLogCacheData>& uploadData);
    // One task. Throws on a failure that ends the list (an I/O error making the copy).
    static void UploadLogCache(const UploadLogCacheData& data);
    // PUTs the file to the pre-signed URL, streamed; true on a 2xx answer. Never throws.
    static bool UploadToOssAsync(const std::string& url, const std::string& filePath);
    static const char* LevelName(Level level);

private:
    static inline std::atomic<bool> s_internal{false};
    static inline std::atomic<bool> s_collect{false};
    static LogUtil s_instance;

    static void Collect(Level level, std::string_view message);
};

}  // namespace Zel::Utils
