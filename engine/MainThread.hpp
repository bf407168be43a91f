#pragma once
// Debug-build check of the "main thread only" rules of the facades.
//
//   void BundleManager::LoadBundle(...) {
//       QVN_ASSERT_MAIN_THREAD();
//       ...
//
// The main thread is the one running the live Engine::Loop; while no loop lives (tests and
// tools driving a facade directly) every thread passes. A call from another thread logs the
// function, its place and a backtrace, then aborts. Release builds (NDEBUG) compile the
// check out entirely.

#include <functional>

namespace Engine {

// Runs instead of the abort when a check fails (tests); an empty function restores the
// abort. Any thread.
using MainThreadViolationHandler = std::function<void(const char* function, const char* file, int line)>;
void SetMainThreadViolationHandlerForTests(MainThreadViolationHandler handler);

namespace detail {
bool MainThreadCheckPasses();
void MainThreadViolation(const char* function, const char* file, int line);
}  // namespace detail

}  // namespace Engine

#ifdef NDEBUG
#define QVN_ASSERT_MAIN_THREAD() static_cast<void>(0)
#else
#define QVN_ASSERT_MAIN_THREAD()               \
    (::Engine::detail::MainThreadCheckPasses() \
         ? static_cast<void>(0)                \
         : ::Engine::detail::MainThreadViolation(__func__, __FILE__, __LINE__))
#endif
