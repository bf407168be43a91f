#pragma once
// The engine's log sink: every log line of the process passes through here.
// Listeners subscribe either on the logging thread ("threaded") or on the main thread,
// where lines logged elsewhere are queued until the loop calls PumpMainThread().

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

// Same order and values as the original engine's log types.
enum class LogType : int { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

const char* LogTypeName(LogType type);

struct LogEntry {
    LogType type = LogType::Log;
    std::string message;
    std::string stackTrace;
};

class Log {
public:
    using Listener = std::function<void(const LogEntry&)>;
    // Turns a line into its publishable form (secrets masked). Applied once, before any
    // listener or the console sees the line.
    using Redactor = std::function<std::string(std::string_view)>;

    static void Info(std::string_view message);
    static void Warning(std::string_view message);
    static void Error(std::string_view message);
    static void Assert(std::string_view message);
    static void Exception(std::string_view message, std::string_view stackTrace = {});
    static void Write(LogType type, std::string_view message, std::string_view stackTrace = {});

    // Threaded listeners run on the thread that logged, outside the sink's lock.
    static int AddThreadedListener(Listener listener);
    // Main-thread listeners run on the main thread: at once when the line was logged
    // there, else from the next PumpMainThread().
    static int AddMainThreadListener(Listener listener);
    static void RemoveListener(int handle);

    static void SetRedactor(Redactor redactor);
    // Echo of every line to stderr; on by default.
    static void SetConsole(bool enabled);
    static bool ConsoleEnabled();

    // The thread that counts as the main thread (the loop's). Defaults to the first
    // thread that logs or calls this.
    static void SetMainThread();
    static bool IsMainThread();
    static void PumpMainThread();
    // Frame listeners run on the main thread when the loop ends a frame (EndFrame), e.g. to
    // get the lines of the frame to the disk.
    static int AddFrameListener(std::function<void()> listener);
    static void RemoveFrameListener(int handle);
    static void EndFrame();
};

// Collects every line logged while it lives (any thread), for tests.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogEntry> Entries() const;
    bool Contains(std::string_view fragment) const;
    size_t Count(LogType type) const;
    void Clear();

private:
    struct State;
    std::shared_ptr<State> m_state;
    int m_handle = 0;
};

}  // namespace Engine
