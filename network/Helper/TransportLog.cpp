#include "network/Helper/TransportLog.hpp"

#include <string>
#include <typeinfo>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Backtrace.hpp"
#include "engine/Log.hpp"

namespace Helper::TransportLog {

void Info(std::string_view message) { Qvn::D::Log(message); }
void Error(std::string_view message) { Qvn::D::Error(message); }
// The framework logger has no exception level: caught failures go to the engine's log
// as exceptions, with the catching thread's stack.
void Exception(const std::exception& failure) {
    Engine::Log::Exception(Engine::TypeName(typeid(failure)) + ": " + failure.what(),
                           Engine::CurrentBacktrace(1));
}
void Exception(std::string_view message) { Engine::Log::Exception(message, Engine::CurrentBacktrace(1)); }

}  // namespace Helper::TransportLog
