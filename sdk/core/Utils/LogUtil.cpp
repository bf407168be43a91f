#include "sdk/core/Utils/LogUtil.hpp"

#include <atomic>

#include "engine/Backtrace.hpp"
#include "engine/Log.hpp"
#include "sdk/core/Utils/LogCache.hpp"
#include "sdk/core/Utils/LogScrubber.hpp"
#include "sdk/core/Utils/SdkClock.hpp"

namespace Zel::Utils {
namespace {

constexpr int kMaxFrames = 10;

bool IsBlank(std::string_view s) {
    for (char c : s) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') return false;
    }
    return true;
}

}  // namespace

LogUtil LogUtil::s_instance;

const char* LogUtil::LevelName(Level level) {
    switch (level) {
        case Level::Information:
            return "Information";
        case Level::Warning:
            return "Warning";
        case Level::Error:
            return "Error";
    }
    return "Information";
}

std::string LogUtil::GetLogString(Level level, std::string_view tag, std::string_view content) {
    const Engine::DateTime now = SdkClock::UtcNow();
    std::string out;
    out.reserve(48 + tag.size() + content.size());
    out.append("[UTC ");
    out.append(now.ToString("yyyy-MM-dd HH:mm:ss.fff"));
    out.append("] [");
    out.append(LevelName(level));
    out.append("] ");
    out.append(tag);
    out.push_back(' ');
    out.append(content);
    out.push_back('\n');
    if (level == Level::Error) {
        // Frames of the caller: this function and the logger's own frames are skipped.
        const std::string stack = Engine::CurrentBacktrace(2);
        size_t pos = 0;
        int frames = 0;
        while (pos < stack.size() && frames < kMaxFrames) {
            size_t end = stack.find('\n', pos);
            if (end == std::string::npos) end = stack.size();
            std::string_view line(stack.data() + pos, end - pos);
            pos = end + 1;
            while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
            if (line.starts_with("at ")) line.remove_prefix(3);
            if (line.empty()) continue;
            out.append(" -at ");
            out.append(line);
            out.push_back('\n');
            ++frames;
        }
    }
    return out;
}

void LogUtil::Collect(Level level, std::string_view message) {
    if (!s_collect.load(std::memory_order_relaxed)) return;
    LogCache::Instance().WriteLog(GetLogString(level, Tag, message));
}

void LogUtil::Log(std::string_view message, std::string_view tag) {
    const std::string clean = LogScrubber::Scrub(message);
    if (s_internal.load(std::memory_order_relaxed)) {
        std::string line;
        line.reserve(Tag.size() + tag.size() + 2 + clean.size());
        line.append(Tag).append(LogScrubber::Scrub(tag)).append(": ").append(clean);
        Engine::Log::Info(line);
    }
    Collect(Level::Information, clean);
}

void LogUtil::Log(std::string_view format, std::span<const Engine::FormatArg> args) {
    if (IsBlank(format) || args.empty()) return;
    auto text = Engine::TryFormat(format, args);
    if (!text) return;
    Engine::Log::Info(LogScrubber::Scrub(*text));
}

void LogUtil::LogSocket(std::string_view message) {
    if (!s_internal.load(std::memory_order_relaxed)) return;
    std::string line(Tag);
    line.append(SocketTag).append(": ").append(LogScrubber::Scrub(message));
    Engine::Log::Info(line);
}

void LogUtil::LogWarning(std::string_view message) {
    const std::string clean = LogScrubber::Scrub(message);
    if (s_internal.load(std::memory_order_relaxed)) Engine::Log::Warning(clean);
    Collect(Level::Warning, clean);
}

void LogUtil::LogError(std::string_view message) {
    const std::string clean = LogScrubber::Scrub(message);
    if (s_internal.load(std::memory_order_relaxed)) Engine::Log::Error(clean);
    Collect(Level::Error, clean);
}

void LogUtil::SetInternalLogEnable(bool enable) {
    s_internal.store(enable, std::memory_order_relaxed);
    Engine::Log::Info(enable ? "[sdkzel] enable sdkzel log" : "[sdkzel] disable sdkzel log");
}

void LogUtil::SetCollectLogEnable(bool enable) {
    s_collect.store(enable, std::memory_order_relaxed);
    Engine::Log::Info(enable ? "[sdkzel] enable sdkzel collect log" : "[sdkzel] disable sdkzel collect log");
}

bool LogUtil::GetInternalLogEnable() { return s_internal.load(std::memory_order_relaxed); }
bool LogUtil::GetCollectLogEnable() { return s_collect.load(std::memory_order_relaxed); }

}  // namespace Zel::Utils
