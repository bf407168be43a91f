#pragma once
// Errors of the text library: a bad format string or missing argument, and a number
// text that does not fit its type.

#include <stdexcept>
#include <string>

namespace Engine {

class FormatException : public std::runtime_error {
public:
    explicit FormatException(const std::string& message) : std::runtime_error(message) {}
};

class OverflowException : public std::runtime_error {
public:
    explicit OverflowException(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace Engine
