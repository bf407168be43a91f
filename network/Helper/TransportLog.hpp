#pragma once
// The transport's log calls, in one place so that the sink can change without
// touching call sites.

#include <exception>
#include <string_view>

namespace Helper::TransportLog {

void Info(std::string_view message);
void Error(std::string_view message);
// A caught failure, with the backtrace of the catching thread.
void Exception(const std::exception& failure);
void Exception(std::string_view message);

}  // namespace Helper::TransportLog
