#pragma once
// The one error type of the expression language: lexing, parsing, evaluation and the
// reflection layer all raise it with the message that reaches the console.

#include <stdexcept>
#include <string>

namespace Noxum {

class NoxumException : public std::runtime_error {
public:
    explicit NoxumException(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace Noxum
