#pragma once
// Runs lines in a context and renders each reply as the console would: the result's text
// form, "<void>" for a line without value, or "error: <message>".

#include <string>
#include <vector>

#include "DemoTypes.hpp"
#include "devtools/Noxum/Context.hpp"

namespace NoxumTest {

inline std::string Reply(Noxum::Context& context, const std::string& line) {
    try {
        const auto result = context.Evaluate(line);
        return result.WithReturn ? result.ToString() : "<void>";
    } catch (const std::exception& e) {
        return std::string("error: ") + e.what();
    }
}

// A context that references the demo module and the runtime library.
inline void Reference(Noxum::Context& context) {
    context.WithReference(DemoTypes::Module()).WithReference(Noxum::Reflection::Types::CoreLibrary());
}

// The process's main context back at its start for one test, and again when it ends.
struct MainContextScope {
    MainContextScope() { Noxum::Context::ResetMainForTests(); }
    ~MainContextScope() { Noxum::Context::ResetMainForTests(); }
    MainContextScope(const MainContextScope&) = delete;
    MainContextScope& operator=(const MainContextScope&) = delete;
};

struct Script {
    std::vector<std::string> setup;  // lines run first; each must not fail
    std::string line;
    std::string reply;
};

}  // namespace NoxumTest
