#pragma once
// What the test executable and the probe module both know: an interface the module's type
// implements and the test registers with the reflection layer.

#include <string>

struct IProbeName {
    virtual ~IProbeName() = default;
    virtual std::string ProbeName() const = 0;
};
