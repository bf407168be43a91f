/*
 * Builds log lines and hands them to the engine's log at info, warning or error level. D::I()
 * tests the debug switch once; the instance methods do not test it again, and the static calls
 * ignore it. An instance line is assembled in two steps: BracketPrefix writes file and member,
 * then FinishLine adds the time of day and the message. The switch is an atomic flag and the
 * replaceable clock sits behind a mutex, so both may be changed while other threads log.
 */
#include "common/Runtime/Debug/D.hpp"

#include <chrono>
#include <ctime>
#include <mutex>

#include "common/Runtime/Debug/StringBuilderCache.hpp"
#include "engine/Log.hpp"

namespace Qvn {

namespace {

std::atomic<bool> g_isDebug{false};

struct ClockHolder {
    std::mutex mutex;
    D::Clock clock;
};

// Built at first use, so a prefixed line written during another file's static initialisation still
// finds a constructed mutex.
ClockHolder& Clocks() {
    static ClockHolder holder;
    return holder;
}

int64_t LocalTimeOfDayTicks() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto sinceSecond = duration_cast<nanoseconds>(now - system_clock::from_time_t(seconds));
    // Widened to 64 bits before multiplying, since a day holds 864,000,000,000 ticks. At
    // 01:02:03.5 this gives 3723 * 10,000,000, and the half second adds 500,000,000 ns / 100 =
    // 5,000,000.
    int64_t ticks = (int64_t{local.tm_hour} * 3600 + local.tm_min * 60 + local.tm_sec) * 10'000'000;
    return ticks + sinceSecond.count() / 100;
}

int64_t TimeOfDayTicks() {
    auto& holder = Clocks();
    // The clock runs with the mutex held, so a replacement must not call SetClockForTests or build
    // a prefixed line itself: the mutex is not recursive.
    std::lock_guard lock(holder.mutex);
    return holder.clock ? holder.clock() : LocalTimeOfDayTicks();
}

std::string_view LastPathComponent(std::string_view path) {
    // Either separator counts, whichever comes last; a path that ends in one gives an empty name.
    const auto slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

void AppendTwoDigits(std::string& out, int64_t value) {
    out.push_back(static_cast<char>('0' + value / 10 % 10));
    out.push_back(static_cast<char>('0' + value % 10));
}

std::string BracketPrefix(std::string_view memberName, std::string_view sourceFilePath) {
    std::string text;
    text.reserve(32 + memberName.size());
    text += '[';
    text += LastPathComponent(sourceFilePath);
    text += "] [";
    text += memberName;
    text += "] ";
    return text;
}

void FinishLine(std::string& text, std::string_view msg) {
    text += D::FormatTimeOfDay(TimeOfDayTicks());
    text += ": ";
    text += msg;
}

}  // namespace

const DExtensions* D::I() {
    static const DExtensions instance;
    // Relaxed order is enough because the flag publishes no other data. A pointer obtained before
    // the switch goes off stays valid and still writes.
    return g_isDebug.load(std::memory_order_relaxed) ? &instance : nullptr;
}

void D::SetEnable(bool enable) { g_isDebug.store(enable, std::memory_order_relaxed); }

bool D::IsEnabled() { return g_isDebug.load(std::memory_order_relaxed); }

void D::SetClockForTests(Clock clock) {
    auto& holder = Clocks();
    std::lock_guard lock(holder.mutex);
    holder.clock = std::move(clock);
}

std::string D::FormatTimeOfDay(int64_t ticks) {
    // Constant ("c") time-span form; a negative value keeps its sign in front.
    std::string text;
    // Negating after the cast to unsigned keeps INT64_MIN defined, as its magnitude does not fit
    // int64_t.
    uint64_t magnitude = ticks < 0 ? 0 - static_cast<uint64_t>(ticks) : static_cast<uint64_t>(ticks);
    if (ticks < 0) text += '-';
    constexpr uint64_t kTicksPerSecond = 10'000'000;
    constexpr uint64_t kTicksPerDay = kTicksPerSecond * 86400;
    const uint64_t days = magnitude / kTicksPerDay;
    uint64_t rest = magnitude % kTicksPerDay;
    // For example, 900,610,000,000 ticks are one day and 3661 seconds, giving "1.01:01:01".
    if (days != 0) {
        text += std::to_string(days);
        text += '.';
    }
    const uint64_t seconds = rest / kTicksPerSecond;
    const uint64_t fraction = rest % kTicksPerSecond;
    AppendTwoDigits(text, static_cast<int64_t>(seconds / 3600));
    text += ':';
    AppendTwoDigits(text, static_cast<int64_t>(seconds / 60 % 60));
    text += ':';
    AppendTwoDigits(text, static_cast<int64_t>(seconds % 60));
    if (fraction != 0) {
        char digits[8] = {};
        uint64_t f = fraction;
        // Filled from the last digit backwards so that leading zeros stay: a fraction of 1 gives
        // ".0000001", 5,000,000 gives ".5000000".
        for (int i = 6; i >= 0; --i) {
            digits[i] = static_cast<char>('0' + f % 10);
            f /= 10;
        }
        text += '.';
        text.append(digits, 7);
    }
    return text;
}

std::string D::Prefix(std::string_view memberName, std::string_view sourceFilePath) {
    std::string text = BracketPrefix(memberName, sourceFilePath);
    FinishLine(text, {});
    return text;
}

void D::Log(std::string_view msg) { Engine::Log::Info(msg); }
void D::Warning(std::string_view msg) { Engine::Log::Warning(msg); }
void D::Error(std::string_view msg) { Engine::Log::Error(msg); }
void D::Error(std::string_view fmt, std::span<const Engine::FormatArg> para) {
    auto sb = StringBuilderCache::Acquire(256);
    try {
        sb->Append(Engine::Format(fmt, para));
    } catch (...) {
        // A failed format must not leave the builder marked as used, so it goes back before the
        // exception travels on.
        StringBuilderCache::Release(sb, true);
        throw;
    }
    Engine::Log::Error(StringBuilderCache::GetContentAndRelease(sb));
}

void D::Notice(std::string_view msg) { Engine::Log::Error(msg); }

void DExtensions::Log(std::string_view msg, std::string_view memberName,
                      std::string_view sourceFilePath) const {
    std::string text = BracketPrefix(memberName, sourceFilePath);
    FinishLine(text, msg);
    Engine::Log::Info(text);
}

void DExtensions::Warning(std::string_view msg, std::string_view memberName,
                          std::string_view sourceFilePath) const {
    std::string text = BracketPrefix(memberName, sourceFilePath);
    FinishLine(text, msg);
    Engine::Log::Warning(text);
}

void DExtensions::Error(std::string_view msg, std::string_view memberName,
                        std::string_view sourceFilePath) const {
    std::string text = BracketPrefix(memberName, sourceFilePath);
    FinishLine(text, msg);
    Engine::Log::Error(text);
}

void DExtensions::Assert(bool, std::string_view msg, std::string_view memberName,
                         std::string_view sourceFilePath) const {
    // The text is built as the other calls do, then dropped.
    std::string text = BracketPrefix(memberName, sourceFilePath);
    FinishLine(text, msg);
}

void DExtensions::LogTagged(std::string_view typeName, std::string_view msg, std::string_view functions,
                            std::string_view memberName, std::string_view sourceFilePath) const {
    std::string text = BracketPrefix(memberName, sourceFilePath);
    // The tags stand between the member and the time: "[A.cpp] [Load] [net] [Foo] 13:05:09:
    // ready".
    if (!functions.empty()) {
        text += '[';
        text += functions;
        text += "] ";
    }
    text += '[';
    text += typeName;
    text += "] ";
    FinishLine(text, msg);
    Engine::Log::Info(text);
}

}  // namespace Qvn
