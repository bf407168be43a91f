#include "core/Runtime/Debug/LogDispatcher.hpp"

#include <memory>
#include <mutex>

#include "engine/Application.hpp"
#include "engine/Text/Format.hpp"

namespace Qvn {
namespace {

struct DispatcherState {
    std::mutex mutex;
    std::shared_ptr<LogFileWriter> m_LogWriter;
    bool m_Initialized = false;
    int listener = 0;
    int frameListener = 0;
    Engine::EventHandle quitting = 0;
};

DispatcherState& State() {
    static DispatcherState* state = new DispatcherState();  // lines may arrive during exit
    return *state;
}

std::shared_ptr<LogFileWriter> CurrentWriter() {
    DispatcherState& state = State();
    std::lock_guard lock(state.mutex);
    return state.m_LogWriter;
}

}  // namespace

void LogDispatcher::Init() { Init(LogFileWriter::Options{}); }

void LogDispatcher::Init(LogFileWriter::Options options) {
    DispatcherState& state = State();
    {
        std::lock_guard lock(state.mutex);
        if (state.m_Initialized) return;
        state.m_Initialized = true;
    }
    auto writer = std::make_shared<LogFileWriter>(std::move(options));
    writer->Start();
    int listener = Engine::Log::AddThreadedListener(&LogDispatcher::OnLogMessageReceivedThreaded);
    // Every frame boundary writes what the frame logged, so a kill -9 loses at most the lines
    // of the frame it interrupts (and those the writer thread had not reached in it).
    int frameListener = Engine::Log::AddFrameListener([] {
        if (auto current = CurrentWriter()) current->WritePending();
    });
    Engine::EventHandle quitting = Engine::Application::Quitting().Add([] { DeInit(); });
    std::lock_guard lock(state.mutex);
    state.m_LogWriter = std::move(writer);
    state.listener = listener;
    state.frameListener = frameListener;
    state.quitting = quitting;
}

void LogDispatcher::DeInit() {
    DispatcherState& state = State();
    std::shared_ptr<LogFileWriter> writer;
    int listener = 0;
    int frameListener = 0;
    Engine::EventHandle quitting = 0;
    {
        std::lock_guard lock(state.mutex);
        if (!state.m_Initialized) return;
        state.m_Initialized = false;
        writer = std::move(state.m_LogWriter);
        listener = state.listener;
        frameListener = state.frameListener;
        quitting = state.quitting;
        state.listener = 0;
        state.frameListener = 0;
        state.quitting = 0;
    }
    Engine::Log::RemoveListener(listener);
    Engine::Log::RemoveFrameListener(frameListener);
    Engine::Application::Quitting().Remove(quitting);
    if (writer) writer->Release();
}

bool LogDispatcher::IsInitialized() {
    DispatcherState& state = State();
    std::lock_guard lock(state.mutex);
    return state.m_Initialized;
}

std::string LogDispatcher::LogFilePath() {
    auto writer = CurrentWriter();
    return writer ? writer->FilePath() : std::string();
}

std::string LogDispatcher::FormatEntry(std::string_view message, std::string_view stackTrace,
                                       Engine::LogType type, const Engine::DateTime& time) {
    return Engine::Format("[{0}][{1:yyyy-MM-dd HH:mm:ss:fff}]{2}\n{3}", Engine::LogTypeName(type), time,
                          message, stackTrace);
}

void LogDispatcher::LogFormat(std::string_view message, std::string_view stackTrace, Engine::LogType type) {
    auto writer = CurrentWriter();
    if (!writer) return;
    // Error lines are what a crash report needs: in the file before the caller goes on.
    const bool flushNow = type == Engine::LogType::Error || type == Engine::LogType::Assert ||
                          type == Engine::LogType::Exception;
    writer->Write(FormatEntry(message, stackTrace, type, Engine::DateTime::Now()), flushNow);
}

bool LogDispatcher::Flush(std::chrono::milliseconds timeout) {
    auto writer = CurrentWriter();
    return !writer || writer->Flush(timeout);
}

void LogDispatcher::OnLogMessageReceivedThreaded(const Engine::LogEntry& entry) {
    LogFormat(entry.message, entry.stackTrace, entry.type);
}

}  // namespace Qvn
