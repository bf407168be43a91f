/*
 * Builds the table of console functions once and produces their texts. All() registers wrappers on
 * the core module's type, pairs each with its name and help line, and Context adds the pairs to
 * its symbols as functions. A call from an evaluated line runs a wrapper, which boxes the text
 * made by the plain static method of the same name. Usings, Vars and Assemblies read
 * Context::Main(), even when the call comes from a named context.
 */
#include "devtools/Noxum/BuiltinFunctions.hpp"

#include "devtools/Noxum/Context.hpp"
#include "devtools/Noxum/ObjDumper.hpp"
#include "devtools/Noxum/Reflection/Binding.hpp"
#include "devtools/Noxum/TypeExtensions.hpp"
#include "engine/Text/Format.hpp"

namespace Noxum {

using namespace Reflection;

namespace {

// Puts line breaks between items only: "a" and "b" give "a\nb", and an empty list gives an empty
// string, so a heading then stands alone.
std::string Join(const std::vector<std::string>& items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += "\n";
        out += items[i];
    }
    return out;
}

// The result type's ToString, registered in Context.cpp, prints the held Value, so the text shows
// as it is.
std::shared_ptr<BuiltinFunctionResult> Wrap(std::string text) {
    auto result = std::make_shared<BuiltinFunctionResult>();
    result->Value = Value(std::move(text));
    return result;
}

}  // namespace

const std::vector<BuiltinFunctions::Entry>& BuiltinFunctions::All() {
    static const std::vector<Entry> entries = [] {
        (void)LibraryTypes::BuiltinFunctionResult();  // registered before the methods name it
        // CoreModule() gives a const view of a module the library holds through a non-const
        // pointer; registering a type needs it mutable.
        auto& module = const_cast<Module&>(Context::CoreModule());
        ClassBuilder<BuiltinFunctions> type(module, "Noxum.BuiltinFunctions");
        // The lambdas run only when called, so Help may go through All() although the table is
        // still being built here.
        type.StaticMethod("Help", [] { return Wrap(Help()); })
            .StaticMethod("Dump", [](Value v) { return Wrap(Dump(v)); })
            .StaticMethod("Usings", [] { return Wrap(Usings()); })
            .StaticMethod("Vars", [] { return Wrap(Vars()); })
            .StaticMethod("Assemblies", [] { return Wrap(Assemblies()); })
            .StaticMethod("Version", [] { return Wrap(Version()); })
            .StaticMethod("Copyright", [] { return Wrap(Copyright()); });
        const std::vector<BuiltinAttribute> attributes = {
            {"help", "Display the help messages."},
            {"dump",
             "Dump the given object with the dumper registered by Context.RegisterDumper or Object.ToString "
             "by "
             "default."},
            {"usings", "List all using namespaces."},
            {"vars", "List all declared local variables in current context."},
            {"assemblies", "List all referenced assemblies."},
            {"version", "Display version information."},
            {"copyright", "Display copyright information"},
        };
        const auto methods = type.Get()->GetMethods(StaticFlags);
        std::vector<Entry> out;
        // The pairing is by index alone: a new function needs its attribute at the same position
        // as its StaticMethod call, or names and help lines shift onto other methods.
        for (size_t i = 0; i < attributes.size(); ++i) out.push_back({attributes[i], methods[i]});
        return out;
    }();
    return entries;
}

std::string BuiltinFunctions::Help() {
    std::vector<std::string> lines;
    // Names are padded to ten characters, which "assemblies" fills exactly.
    for (const auto& e : All())
        lines.push_back(Engine::Format("  {0,-10}\t{1,-10}", e.Attribute.Name, e.Attribute.Help));
    return Version() + "\n" + Copyright() + "\n" + Join(lines);
}

std::string BuiltinFunctions::Dump(const Value& value) { return ObjDumper::Dump(value); }

std::string BuiltinFunctions::Usings() {
    return "Using Namespaces:\n" + Join(Context::Main().UsingNamespaces());
}

std::string BuiltinFunctions::Vars() {
    std::vector<std::string> lines;
    // Variables() leaves out functions and the last answer, so neither is listed.
    for (const auto& v : Context::Main().Variables())
        lines.push_back(v->Name() + " -> " + v->Value.ToString());
    return "Local Variables:\n" + Join(lines);
}

std::string BuiltinFunctions::Assemblies() {
    std::vector<std::string> names;
    for (const Module* m : Context::Main().ImportedAssemblies()) names.push_back(m->FullName());
    return "Referenced Assemblies:\n" + Join(names);
}

std::string BuiltinFunctions::Version() {
    const Module& core = Context::CoreModule();
    return core.Name() + " " + std::to_string(core.Major()) + "." + std::to_string(core.Minor()) + "." +
           std::to_string(core.Build());
}

std::string BuiltinFunctions::Copyright() {
    const Module& core = Context::CoreModule();
    return core.Copyright() + " " + core.Name();
}

}  // namespace Noxum
