#pragma once
// What the test modules' types offer the tests as C++ (besides their reflected members).

#include <string>

struct ITestGreeter {
    virtual ~ITestGreeter() = default;
    virtual std::string Greet() const = 0;
};
