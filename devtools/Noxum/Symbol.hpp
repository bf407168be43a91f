#pragma once
// Names known to a context: variables (a value slot) and built-in functions (a static
// method). Symbols are shared: a node of the last tree, an out argument or a reply value
// may hold one.

#include <string>

#include "devtools/Noxum/Reflection/Type.hpp"

namespace Noxum {

enum class SymbolType { Variable, Function };

class Symbol {
public:
    explicit Symbol(std::string name) : m_name(std::move(name)) {}
    virtual ~Symbol() = default;
    const std::string& Name() const { return m_name; }
    virtual SymbolType Type() const = 0;

private:
    std::string m_name;
};

class VariableSymbol final : public Symbol {
public:
    VariableSymbol(std::string name, Reflection::Value value)
        : Symbol(std::move(name)), Value(std::move(value)) {}
    SymbolType Type() const override { return SymbolType::Variable; }
    Reflection::Value Value;
};

class FunctionSymbol final : public Symbol {
public:
    FunctionSymbol(std::string name, Reflection::MethodPtr method)
        : Symbol(std::move(name)), MethodInfo(std::move(method)) {}
    SymbolType Type() const override { return SymbolType::Function; }
    Reflection::MethodPtr MethodInfo;
};

}  // namespace Noxum
