// Lines from a console or a remote peer: lexing, parsing and evaluating them must fail
// only with a NoxumException (or the error of a called method), never crash or exhaust
// the stack. The context references the runtime library so that calls, constructors,
// generic types and indexing run too.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

#include "devtools/Noxum/Context.hpp"
#include "devtools/Noxum/Syntax/SyntaxTree.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    try {
        auto tree = Noxum::Syntax::SyntaxTree::Parse(line);
        for (auto* token : tree->Tokens()) (void)token->ToString();
        if (tree->Root()) (void)tree->GetParent(tree->Root());
    } catch (const std::exception&) {
    }
    // A fresh context per input: "ans" and variables kept across runs let a line such as
    // $"{ans}{ans}" double them run after run, and a finding would not reproduce alone.
    Noxum::Context context("fuzz");
    context.WithReference(Noxum::Reflection::Types::CoreLibrary());
    context.UsingNameSpace("System.Collections.Generic");
    try {
        (void)context.Evaluate(line).ToString();
    } catch (const std::exception&) {
    }
    return 0;
}
