/*
 * Keeps what an evaluated line can refer to: symbols, referenced modules and using namespaces,
 * along with the library's own reflected types. Evaluate hands the text to the evaluator, then
 * keeps the tree and stores the value as the last answer. Names that may be types or namespaces
 * are looked up through the usings and modules, in the order these were added. Changes to what a
 * name can mean call InvalidateResolutions, so that resolutions remembered in trees and compiled
 * lines are not reused. There is one main context, and named ones are created on demand and shared
 * by name.
 */
#include "devtools/Noxum/Context.hpp"

#include <map>
#include <mutex>

#include "devtools/Noxum/BuiltinFunctions.hpp"
#include "devtools/Noxum/Evaluator.hpp"
#include "devtools/Noxum/NoxumException.hpp"
#include "devtools/Noxum/Reflection/Binding.hpp"
#include "devtools/Noxum/Syntax/SyntaxDefinition.hpp"

namespace Noxum {

using namespace Reflection;

// ---- library types ----

namespace {

struct Library {
    Module* module;
    const Type* result;
    const Type* variable;
    const Type* function;
    const Type* builtinResult;
};

// Built at the first use by whichever accessor comes first, so the types exist before a value is
// boxed or a builtin is registered. The initialiser must not call the LibraryTypes accessors,
// since they come back here while the static is still being built.
Library& TheLibrary() {
    static Library lib = [] {
        Library l;
        l.module = &Module::Get("Noxum.Core", 1, 2, 0, "Copyright © 2020 Noxum");
        l.result = ClassBuilder<Noxum::EvaluationResult>(*l.module, "Noxum.EvaluationResult")
                       .ToString([](Noxum::EvaluationResult& r) { return r.ToString(); })
                       .Get();
        l.variable = ClassBuilder<Noxum::VariableSymbol>(*l.module, "Noxum.VariableSymbol").Get();
        l.function = ClassBuilder<Noxum::FunctionSymbol>(*l.module, "Noxum.FunctionSymbol").Get();
        l.builtinResult = ClassBuilder<Noxum::BuiltinFunctionResult>(*l.module, "Noxum.BuiltinFunctionResult")
                              .ToString([](Noxum::BuiltinFunctionResult& r) { return r.Value.ToString(); })
                              .Get();
        return l;
    }();
    return lib;
}

}  // namespace

namespace LibraryTypes {
const Type* EvaluationResult() { return TheLibrary().result; }
const Type* VariableSymbol() { return TheLibrary().variable; }
const Type* FunctionSymbol() { return TheLibrary().function; }
const Type* BuiltinFunctionResult() { return TheLibrary().builtinResult; }
// The Noxum:: prefix is needed: inside this namespace the plain name means the accessor function
// above, not the class. The result is copied into a new shared object, while the two symbol
// overloads pass on the shared symbol itself.
Value Box(const Noxum::EvaluationResult& result) {
    return Value::Object(EvaluationResult(), std::make_shared<Noxum::EvaluationResult>(result));
}
Value Box(std::shared_ptr<Noxum::VariableSymbol> symbol) {
    return Value::Object(VariableSymbol(), std::move(symbol));
}
Value Box(std::shared_ptr<Noxum::FunctionSymbol> symbol) {
    return Value::Object(FunctionSymbol(), std::move(symbol));
}
}  // namespace LibraryTypes

const Module& Context::CoreModule() { return *TheLibrary().module; }

// ---- contexts ----

namespace {
// Guards the map of named contexts only; work on a context once it is returned is not covered by
// it.
std::mutex& NamedLock() {
    static std::mutex lock;
    return lock;
}
std::map<std::string, std::unique_ptr<Context>>& Named() {
    static std::map<std::string, std::unique_ptr<Context>> named;
    return named;
}
}  // namespace

Context& Context::Main() {
    static Context main("main");
    return main;
}

// With `main` set the name is ignored. Otherwise the same name gives the same context again, with
// its symbols and usings as they were left.
Context& Context::Create(const std::string& name, bool main) {
    if (main) return Main();
    if (name.empty())
        throw NoxumException("Must give a context name if you want create a not-mainly context");
    std::lock_guard lock(NamedLock());
    auto& slot = Named()[name];
    // A slot is null when it is new, or when an earlier constructor threw after the slot was made;
    // both cases build the context now.
    if (!slot) slot = std::make_unique<Context>(name);
    return *slot;
}

Context::Context(std::string name)
    : m_name(std::move(name)), m_evaluator(std::make_unique<Evaluator>(*this)) {
    AddStartSymbols();
}

// The last answer is declared before anything is evaluated, so the first line can already name it.
// Clear removes these symbols too, so a context reset that way needs this call again.
void Context::AddStartSymbols() {
    SetVariable(std::string(LastAnswerVariableName), {});
    for (const auto& entry : BuiltinFunctions::All())
        RegisterBuiltInFunction(entry.Attribute.Name, entry.Method);
}

// The main context is emptied in place, so references to it stay valid. Modules and usings are not
// put back; a test adds those it needs.
void Context::ResetMainForTests() {
    Context& main = Main();
    main.Clear();
    main.AddStartSymbols();
}

namespace {
// A value may hold one of the context's own variables ("out ans" leaves "ans" holding
// itself), so symbols let go of by the context first drop their values: no cycle of
// shared pointers outlives the context.
void ReleaseVariableValues(const std::vector<std::shared_ptr<Symbol>>& symbols) {
    for (const auto& symbol : symbols)
        if (symbol->Type() == SymbolType::Variable) static_cast<VariableSymbol&>(*symbol).Value = {};
}
}  // namespace

Context::~Context() { ReleaseVariableValues(m_symbols); }

EvaluationResult Context::Evaluate(std::string_view text) {
    std::unique_ptr<Syntax::SyntaxTree> tree;
    EvaluationResult result = m_evaluator->Evaluate(text, tree);
    // Reached only when evaluation succeeded: after a throw the previous tree and last answer
    // remain.
    m_tree = std::move(tree);
    SetVariable(std::string(LastAnswerVariableName), result.Value);
    return result;
}

// Assigning to an existing variable changes the value inside the same symbol, so holders of that
// symbol, such as compiled steps, see it and no resolution needs to be dropped. If the name
// belongs to a function, a new variable takes its place: setting "help" hides the builtin in this
// context.
std::shared_ptr<VariableSymbol> Context::SetVariable(const std::string& name, Value value) {
    auto it = m_symbolIndex.find(name);
    if (it != m_symbolIndex.end()) {
        auto& existing = m_symbols[it->second];
        if (existing->Type() == SymbolType::Variable) {
            auto variable = std::static_pointer_cast<VariableSymbol>(existing);
            variable->Value = std::move(value);
            return variable;
        }
    }
    auto variable = std::make_shared<VariableSymbol>(name, std::move(value));
    AddSymbol(variable);
    return variable;
}

std::shared_ptr<Symbol> Context::GetSymbol(std::string_view name) const {
    auto it = m_symbolIndex.find(std::string(name));
    return it == m_symbolIndex.end() ? nullptr : m_symbols[it->second];
}

void Context::AddSymbol(std::shared_ptr<Symbol> symbol) {
    InvalidateResolutions();
    // The index stored is the size before the push, which is where the new symbol lands. A known
    // name is replaced in its old slot, so the positions of the other symbols stay right: with
    // three symbols, a new one gets index 3, while replacing the second keeps index 1.
    auto [it, added] = m_symbolIndex.emplace(symbol->Name(), m_symbols.size());
    if (added)
        m_symbols.push_back(std::move(symbol));
    else
        m_symbols[it->second] = std::move(symbol);
}

void Context::RegisterBuiltInFunction(const std::string& name, MethodPtr method) {
    AddSymbol(std::make_shared<FunctionSymbol>(name, std::move(method)));
}

std::vector<std::shared_ptr<VariableSymbol>> Context::Variables() const {
    std::vector<std::shared_ptr<VariableSymbol>> out;
    for (const auto& s : m_symbols)
        if (s->Type() == SymbolType::Variable && s->Name() != LastAnswerVariableName)
            out.push_back(std::static_pointer_cast<VariableSymbol>(s));
    return out;
}

Context& Context::WithReference(const Module& module) {
    // Modules are compared by address and kept as plain pointers, so a module must outlive its use
    // here. A repeated reference returns early and leaves resolutions valid.
    for (const Module* m : m_modules)
        if (m == &module) return *this;
    m_modules.push_back(&module);
    InvalidateResolutions();
    return *this;
}

Context& Context::WithReferences(std::span<const Module* const> modules) {
    for (const Module* m : modules)
        if (m) WithReference(*m);
    return *this;
}

// The order of calls matters, as lookup tries the usings from first to last. The namespace is not
// checked for existence.
void Context::UsingNameSpace(const std::string& ns) {
    for (const auto& u : m_usings)
        if (u == ns) return;
    m_usings.push_back(ns);
    InvalidateResolutions();
}

// Namespaces met during the scan are remembered, so an exact name seen before is answered without
// scanning. Misses are not remembered, so a module added later can still make a name known.
bool Context::IsNamespace(std::string_view name) {
    if (m_visitedNamespaces.count(std::string(name))) return true;
    for (const Module* module : m_modules) {
        for (const Type* type : module->GetTypes()) {
            const std::string& ns = type->Namespace();
            if (ns.empty()) continue;
            m_visitedNamespaces.insert(ns);
            // Containment lets a parent match through its children: "A" is found when the only
            // types are in "A.B".
            if (ns.find(name) != std::string::npos) return true;
        }
    }
    return false;
}

// Gives at most one type per module, in reference order, so a full name present in two modules
// yields both.
std::vector<const Type*> Context::LookupTypes(std::string_view fullName) {
    std::vector<const Type*> out;
    for (const Module* module : m_modules)
        if (const Type* t = Reflector::GetType(*module, fullName)) out.push_back(t);
    return out;
}

// Tries keywords, then types in all usings, then namespaces. A type therefore wins over a
// namespace even from a later using: with usings A and B, where A.X is a namespace and B.X a type,
// "X" gives the type. The outputs tell the cases apart: a keyword has an empty namespace and one
// type, a namespace has its full name and an empty list, and a failure leaves both unset.
bool Context::TryLookupTypeOrNamespace(std::string_view name, std::optional<std::string>& ns,
                                       std::optional<std::vector<const Type*>>& types) {
    const Type* keyword = nullptr;
    if (Syntax::SyntaxDefinition::TryGetTypeKeyword(name, keyword)) {
        ns = std::string();
        types = std::vector<const Type*>{keyword};
        return true;
    }
    for (const auto& u : m_usings) {
        auto found = LookupTypes(u + "." + std::string(name));
        if (!found.empty()) {
            ns = u;
            types = std::move(found);
            return true;
        }
    }
    for (const auto& u : m_usings) {
        std::string full = u + "." + std::string(name);
        if (IsNamespace(full)) {
            ns = std::move(full);
            types = std::vector<const Type*>{};
            return true;
        }
    }
    ns.reset();
    types.reset();
    return false;
}

// The dumper and the reflector are set outside the context, so they apply to other contexts as
// well and Clear does not remove them.
void Context::RegisterDumper(ObjDumper::DumperFn dumper) { ObjDumper::SetDumper(std::move(dumper)); }

void Context::RegisterReflector(std::shared_ptr<IReflector> reflector) {
    Reflector::SetInstance(std::move(reflector));
}

void Context::Clear() {
    InvalidateResolutions();
    m_tree.reset();
    m_modules.clear();
    m_visitedNamespaces.clear();
    // Must come before the symbols are dropped, since a variable that holds itself could not be
    // reached afterwards.
    ReleaseVariableValues(m_symbols);
    m_symbols.clear();
    m_symbolIndex.clear();
    m_usings.clear();
}

}  // namespace Noxum
