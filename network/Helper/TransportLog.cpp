#include "network/Helper/TransportLog.hpp"

#include <string>

#include "engine/Log.hpp"

namespace Helper::TransportLog {

void Info(std::string_view message) { Engine::Log::Info(message); }
void Error(std::string_view message) { Engine::Log::Error(message); }
void Exception(const std::exception& failure) { Engine::Log::Exception(failure.what()); }
void Exception(std::string_view message) { Engine::Log::Exception(message); }

}  // namespace Helper::TransportLog
