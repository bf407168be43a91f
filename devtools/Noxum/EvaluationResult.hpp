#pragma once
// The outcome of evaluating a line or a node: with or without a value (which may be null).

#include <string>

#include "devtools/Noxum/Reflection/Value.hpp"

namespace Noxum {

struct EvaluationResult {
    bool WithReturn = false;
    Reflection::Value Value;

    static EvaluationResult Void() { return {}; }
    static EvaluationResult Of(Reflection::Value value) { return {true, std::move(value)}; }

    // "null" for a null value, a string between double quotes (inner quotes kept as they
    // are), otherwise the value's own text form.
    std::string ToString() const {
        if (Value.IsNull()) return "null";
        if (Value.IsString()) return "\"" + Value.AsString() + "\"";
        return Value.ToString();
    }
};

// What a built-in function returns: its text reaches a reply without quotes.
struct BuiltinFunctionResult {
    Reflection::Value Value;
};

}  // namespace Noxum
