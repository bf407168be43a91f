#pragma once
// One evaluation environment: its evaluator, variables and built-in functions, using
// namespaces, referenced code modules and a cache of known namespaces. The value of the
// last evaluation is kept in the variable "ans".
//
// A context is used from one thread at a time (the remote service evaluates on the main
// thread); only Create of named contexts is locked.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "devtools/Noxum/EvaluationResult.hpp"
#include "devtools/Noxum/ObjDumper.hpp"
#include "devtools/Noxum/Reflector.hpp"
#include "devtools/Noxum/Symbol.hpp"
#include "devtools/Noxum/Syntax/SyntaxTree.hpp"

namespace Noxum {

class Evaluator;

class Context {
public:
    static constexpr std::string_view LastAnswerVariableName = "ans";

    // The main context ("main"), made on first request.
    static Context& Main();
    // Tests: the main context as it was made ("ans" and the built-ins, nothing else); the
    // process keeps it, so whatever one test left there reaches the next one otherwise.
    static void ResetMainForTests();
    // With main set, the main context; otherwise the context of that name (not empty),
    // made on first request. Throws NoxumException for an empty name.
    static Context& Create(const std::string& name, bool main);

    explicit Context(std::string name);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    const std::string& Name() const { return m_name; }
    // The tree of the last line evaluated through Evaluate (nullptr before or after Clear).
    const Syntax::SyntaxTree* SyntaxTree() const { return m_tree.get(); }

    // Evaluates a line; sets "ans" to the result's value. Throws NoxumException (or the
    // error a called method raised) and then changes neither the tree nor "ans".
    EvaluationResult Evaluate(std::string_view text);

    std::shared_ptr<VariableSymbol> SetVariable(const std::string& name, Reflection::Value value);
    std::shared_ptr<VariableSymbol> CreateVariable(const std::string& name) { return SetVariable(name, {}); }
    std::shared_ptr<Symbol> GetSymbol(std::string_view name) const;
    void AddSymbol(std::shared_ptr<Symbol> symbol);
    void RegisterBuiltInFunction(const std::string& name, Reflection::MethodPtr method);
    // Variables in table order, "ans" left out.
    std::vector<std::shared_ptr<VariableSymbol>> Variables() const;

    Context& WithReference(const Reflection::Module& module);
    Context& WithReferences(std::span<const Reflection::Module* const> modules);
    const std::vector<const Reflection::Module*>& ImportedAssemblies() const { return m_modules; }

    void UsingNameSpace(const std::string& ns);
    const std::vector<std::string>& UsingNamespaces() const { return m_usings; }

    // True when some referenced namespace contains the name (any fragment of it counts).
    bool IsNamespace(std::string_view name);
    // The types of that full name in every referenced module, in module order.
    std::vector<const Reflection::Type*> LookupTypes(std::string_view fullName);
    // Type keywords, then types under the using namespaces, then namespaces under them.
    bool TryLookupTypeOrNamespace(std::string_view name, std::optional<std::string>& ns,
                                  std::optional<std::vector<const Reflection::Type*>>& types);

    // Process-wide: the dumper of dump and the backquote, and the reflector.
    static void RegisterDumper(ObjDumper::DumperFn dumper);
    static void RegisterReflector(std::shared_ptr<IReflector> reflector);

    // Forgets the tree and empties modules, namespaces, symbols (built-ins included) and
    // usings; built-ins are not registered again.
    void Clear();

    // The library's own module (Noxum.Core 1.2.0) and the types of its values.
    static const Reflection::Module& CoreModule();

private:
    void AddStartSymbols();

    std::string m_name;
    std::unique_ptr<Evaluator> m_evaluator;
    std::unique_ptr<Syntax::SyntaxTree> m_tree;
    std::vector<const Reflection::Module*> m_modules;
    std::unordered_set<std::string> m_visitedNamespaces;
    std::vector<std::shared_ptr<Symbol>> m_symbols;  // table order
    std::unordered_map<std::string, size_t> m_symbolIndex;
    std::vector<std::string> m_usings;
};

// Types of the library's own values (results, symbols) in the Noxum.Core module.
namespace LibraryTypes {
const Reflection::Type* EvaluationResult();
const Reflection::Type* VariableSymbol();
const Reflection::Type* FunctionSymbol();
const Reflection::Type* BuiltinFunctionResult();
Reflection::Value Box(const Noxum::EvaluationResult& result);
Reflection::Value Box(std::shared_ptr<Noxum::VariableSymbol> symbol);
Reflection::Value Box(std::shared_ptr<Noxum::FunctionSymbol> symbol);
}  // namespace LibraryTypes

}  // namespace Noxum
