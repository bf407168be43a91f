#pragma once
// Failures of the login flow, raised by the downloaded gameplay inside steps the boot
// awaits; the boot's failure policy tells them apart by type.

#include <stdexcept>
#include <string>

namespace K5 {

class LoginInterruptException : public std::runtime_error {
public:
    LoginInterruptException() : std::runtime_error("") {}
    explicit LoginInterruptException(const std::string& message) : std::runtime_error(message) {}
};

class CertificationException : public std::runtime_error {
public:
    explicit CertificationException(const std::string& message) : std::runtime_error(message) {}
};

class LoginFailedMessage : public std::runtime_error {
public:
    LoginFailedMessage() : std::runtime_error("") {}
    explicit LoginFailedMessage(const std::string& message) : std::runtime_error(message) {}
};

class LoginTimeOutException : public std::runtime_error {
public:
    LoginTimeOutException() : std::runtime_error("") {}
};

}  // namespace K5
