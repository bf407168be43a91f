#pragma once
// Sends every line of the engine's log (the framework's D and direct engine calls, from
// any thread) to the log file of this run.
//
// Entry: "[{0}][{1:yyyy-MM-dd HH:mm:ss:fff}]{2}\n{3}" + line end: severity word, local
// time of logging, message, stack trace (possibly empty). Lines reach the dispatcher after
// the engine log's redaction hook, so what the hook masks never reaches the file.
//
// The engine sink here runs "threaded" listeners on the logging thread for every line,
// main thread included, and hands worker lines to main-thread listeners later as well; so
// one any-thread hook takes every line exactly once, at the moment it was logged.
// Error, assert and exception lines are in the file before the logging call returns (see
// LogFileWriter::Write); other lines are written by the writer thread.
// Init, DeInit and LogFilePath are for the main thread; the hook runs on any thread.

#include <string>
#include <string_view>

#include "core/Runtime/Debug/LogFileWriter.hpp"
#include "engine/Event.hpp"
#include "engine/Log.hpp"

namespace Qvn {

class LogDispatcher {
public:
    // Makes and starts the writer and hooks the engine's log and quitting event; a second
    // call while initialised does nothing.
    static void Init();
    static void Init(LogFileWriter::Options options);
    // Unhooks and releases the writer (what was logged before is written first).
    static void DeInit();
    static bool IsInitialized();
    // The current file, or "" when there is no writer or no file.
    static std::string LogFilePath();

    // The entry text for one line, at `time`.
    static std::string FormatEntry(std::string_view message, std::string_view stackTrace,
                                   Engine::LogType type, const Engine::DateTime& time);
    // Formats the line at the current local time and hands it to the writer.
    static void LogFormat(std::string_view message, std::string_view stackTrace, Engine::LogType type);

    // Waits until the lines logged so far are in the file (bounded; for tests and tools).
    static bool Flush(std::chrono::milliseconds timeout);

private:
    static void OnLogMessageReceivedThreaded(const Engine::LogEntry& entry);
};

}  // namespace Qvn
