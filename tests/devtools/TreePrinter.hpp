#pragma once
// A compact, canonical text of a syntax tree for table tests:
//   names and literals as their source text, (. inner name), (call f args...),
//   (gcall f <generic...> args...), ([] target key close), (= left right), (- x), (` x),
//   ($ literal|none), (out n), (new call|none), (typeof x), (var assignment|none), (using x).

#include <string>

#include "devtools/Noxum/Syntax/SyntaxNode.hpp"

namespace NoxumTest {

std::string PrintTree(const Noxum::Syntax::SyntaxNode* node);

}  // namespace NoxumTest
