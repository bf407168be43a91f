/*
 * Decides whether the calling thread passes the main-thread check and handles a failed one: the
 * installed handler is called, or else the call is logged with a backtrace and the process aborts.
 */
#include "engine/MainThread.hpp"

#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "engine/Backtrace.hpp"
#include "engine/Log.hpp"
#include "engine/World.hpp"

namespace Engine {
namespace {

std::mutex g_handlerMutex;
MainThreadViolationHandler g_handler;

}  // namespace

void SetMainThreadViolationHandlerForTests(MainThreadViolationHandler handler) {
    std::lock_guard lock(g_handlerMutex);
    g_handler = std::move(handler);
}

namespace detail {

bool MainThreadCheckPasses() {
    const std::thread::id main = MainThreadId();
    // A default id stands for no thread: no main thread is known, so the check passes.
    return main == std::thread::id() || main == std::this_thread::get_id();
}

void MainThreadViolation(const char* function, const char* file, int line) {
    MainThreadViolationHandler handler;
    {
        std::lock_guard lock(g_handlerMutex);
        // Copied so that the handler runs unlocked and may itself replace the handler.
        handler = g_handler;
    }
    if (handler) {
        handler(function, file, line);
        return;
    }
    Log::Exception(std::string("Main-thread-only call from another thread: ") + function + " (" + file + ":" +
                       std::to_string(line) + ")",
                   CurrentBacktrace(1));
    std::abort();
}

}  // namespace detail
}  // namespace Engine
