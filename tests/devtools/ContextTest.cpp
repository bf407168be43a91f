/*
 * Feeds single lines of the expression language to a context and compares the reply text, where a
 * failure reads "error: ..." and a call without a value "<void>". Around that it checks the
 * context's own tables directly: variables, the answer symbol, usings, references and type lookup.
 * Most tests build a local context, but the main context, the named contexts, the dumper, the
 * reflector and the engine's type registry outlive a test. The dumper and the reflector are
 * therefore set back to the defaults by the test that replaces them.
 */
#include <gtest/gtest.h>

#include "EvalSupport.hpp"
#include "devtools/Noxum/BuiltinFunctions.hpp"
#include "devtools/Noxum/NoxumException.hpp"
#include "devtools/Noxum/Reflection/RegisteredModules.hpp"
#include "engine/TypeRegistry.hpp"

namespace {

using namespace NoxumTest;
using Noxum::Context;
namespace R = Noxum::Reflection;

TEST(NoxumContext, AnswerAndVariables) {
    Context context("answers");
    Reference(context);
    EXPECT_TRUE(context.Variables().empty());
    // The answer symbol exists before anything was evaluated, although the variable list is empty.
    ASSERT_NE(context.GetSymbol("ans"), nullptr);

    EXPECT_EQ(Reply(context, "5"), "5");
    EXPECT_EQ(Reply(context, "ans"), "5");
    // A failing line changes neither "ans" nor the last tree.
    const auto* tree = context.SyntaxTree();
    EXPECT_EQ(Reply(context, "nothing()"), "error: Symbol 'nothing' not found");
    EXPECT_EQ(context.SyntaxTree(), tree);
    EXPECT_EQ(Reply(context, "ans"), "5");
    // This line fails while parsing, the one before while evaluating, so both kinds of failure are
    // shown to leave the answer alone.
    EXPECT_EQ(Reply(context, "f(1"),
              "error: Syntax Error: unexpected token '' while CloseParenthesisToken expected");
    EXPECT_EQ(Reply(context, "ans"), "5");
    // A call without a value leaves null.
    EXPECT_EQ(Reply(context, "p = new Demo.Game.Player()"), "Player(hero)");
    EXPECT_EQ(Reply(context, "p.Reset()"), "<void>");
    EXPECT_EQ(Reply(context, "ans"), "null");
    // An empty line is no evaluation at all.
    EXPECT_FALSE(context.Evaluate("").WithReturn);

    EXPECT_EQ(Reply(context, "x = 5"), "5");
    const auto vars = context.Variables();
    ASSERT_EQ(vars.size(), 2u);  // p and x in table order; "ans" is never listed
    EXPECT_EQ(vars[0]->Name(), "p");
    EXPECT_EQ(vars[1]->Name(), "x");
    EXPECT_EQ(vars[1]->Value.ToString(), "5");

    // SetVariable reuses a variable symbol and replaces anything else.
    auto x = context.SetVariable("x", R::Value(6));
    // Compares the symbols themselves, not their values: x keeps its place in the table and its
    // identity, and only the value inside becomes 6.
    EXPECT_EQ(x, context.Variables()[1]);
    EXPECT_EQ(Reply(context, "help = 1"), "1");
    // The built-in is gone: the call goes to the integer, which has no such method.
    EXPECT_EQ(Reply(context, "help()"), "error: Method '()' not found");
}

// "out ans" leaves the answer holding its own variable; neither the end of the context nor
// Clear may leave that cycle alive.
TEST(NoxumContext, AnAnswerHoldingItsOwnVariableIsFreed) {
    for (bool clear : {false, true}) {
        // A weak pointer watches the symbol without keeping it alive; a shared one here would make
        // the test fail by itself.
        std::weak_ptr<Noxum::Symbol> answer;
        {
            Context context("cycle");
            Reference(context);
            context.Evaluate("out ans");
            answer = context.GetSymbol("ans");
            // Without this check a symbol that was never found would count as freed below.
            ASSERT_FALSE(answer.expired());
            if (clear) {
                context.Clear();
                // Checked while the context still lives, so Clear itself has to break the cycle
                // and cannot leave it to the destructor.
                EXPECT_TRUE(answer.expired());
            }
        }
        EXPECT_TRUE(answer.expired()) << (clear ? "after Clear" : "after the context ended");
    }
}

TEST(NoxumContext, ClearForgetsEverythingIncludingBuiltins) {
    Context context("clear");
    Reference(context);
    ASSERT_EQ(Reply(context, "using Demo.Game"), "<void>");
    ASSERT_EQ(Reply(context, "x = 1"), "1");
    ASSERT_EQ(context.UsingNamespaces().size(), 1u);
    context.Clear();
    EXPECT_EQ(context.SyntaxTree(), nullptr);
    EXPECT_TRUE(context.ImportedAssemblies().empty());
    EXPECT_TRUE(context.UsingNamespaces().empty());
    EXPECT_EQ(context.GetSymbol("ans"), nullptr);
    EXPECT_EQ(Reply(context, "help()"), "error: Symbol 'help' not found");
    EXPECT_EQ(Reply(context, "Demo.Game.Player.s_count"), "<void>");  // no module referenced any more
    // Evaluation still works with empty tables, and storing the result creates the answer symbol
    // anew.
    EXPECT_EQ(Reply(context, "7"), "7");
    ASSERT_NE(context.GetSymbol("ans"), nullptr);
}

TEST(NoxumContext, NamespacesUsingsAndLookup) {
    Context context("names");
    Reference(context);
    // Any fragment of a referenced namespace counts as a namespace.
    EXPECT_TRUE(context.IsNamespace("Generic"));
    // The match is on plain text and may start or end inside a name part: "stem.Coll" lies within
    // "System.Collections.Generic".
    EXPECT_TRUE(context.IsNamespace("stem.Coll"));
    EXPECT_TRUE(context.IsNamespace("System.Collections.Generic"));
    EXPECT_FALSE(context.IsNamespace("Nope"));
    // LookupTypes wants the full name; the bare "Player" finds nothing.
    EXPECT_EQ(context.LookupTypes("Demo.Game.Player").size(), 1u);
    EXPECT_TRUE(context.LookupTypes("Player").empty());

    std::optional<std::string> ns;
    std::optional<std::vector<const R::Type*>> types;
    // A keyword such as "long" resolves without any using and reports an empty namespace, which
    // differs from no namespace at all.
    ASSERT_TRUE(context.TryLookupTypeOrNamespace("long", ns, types));
    EXPECT_EQ(ns, "");
    EXPECT_EQ(types->front(), R::Types::Int64());
    EXPECT_FALSE(context.TryLookupTypeOrNamespace("Player", ns, types));
    // The variable still held "" from the lookup of "long", so the failing call must have reset
    // it.
    EXPECT_FALSE(ns.has_value());

    // using takes only names of namespaces, once each.
    EXPECT_EQ(Reply(context, "using Nope"), "<void>");
    EXPECT_EQ(Reply(context, "using Demo.Game"), "<void>");
    EXPECT_EQ(Reply(context, "using Demo.Game"), "<void>");
    EXPECT_EQ(Reply(context, "using Demo"), "<void>");
    ASSERT_EQ(context.UsingNamespaces(), (std::vector<std::string>{"Demo.Game", "Demo"}));
    ASSERT_TRUE(context.TryLookupTypeOrNamespace("Player", ns, types));
    EXPECT_EQ(ns, "Demo.Game");
    // "Math" is completed by "using Demo" to the namespace Demo.Math. An empty but present type
    // list is how a namespace is told from a type.
    ASSERT_TRUE(context.TryLookupTypeOrNamespace("Math", ns, types));
    EXPECT_EQ(ns, "Demo.Math");
    EXPECT_TRUE(types->empty());

    // A module referenced twice is listed once.
    Reference(context);
    EXPECT_EQ(context.ImportedAssemblies().size(), 2u);
}

TEST(NoxumContext, NamedContexts) {
    // Caught by hand because the message is compared too, not only the exception's type.
    try {
        Context::Create("", false);
        ADD_FAILURE() << "no error";
    } catch (const Noxum::NoxumException& e) {
        EXPECT_STREQ(e.what(), "Must give a context name if you want create a not-mainly context");
    }
    Context& a = Context::Create("tools", false);
    EXPECT_EQ(&a, &Context::Create("tools", false));
    EXPECT_NE(&a, &Context::Create("other", false));
    // When the second argument is true the name plays no part and the main context comes back.
    EXPECT_EQ(&Context::Create("ignored", true), &Context::Main());
    EXPECT_EQ(Context::Main().Name(), "main");
    EXPECT_EQ(a.Name(), "tools");
}

// The built-ins read the main context whatever context calls them.
TEST(NoxumContext, BuiltinsReadTheMainContext) {
    MainContextScope fresh;
    Context& main = Context::Main();
    main.WithReference(DemoTypes::Module());
    main.UsingNameSpace("Demo.Game");
    main.SetVariable("x", R::Value(5));
    // A null value prints as nothing after the arrow in vars(), while dump(null) further down
    // prints "null".
    main.SetVariable("s", R::Value());

    // This context has no variables, usings or references of its own, so whatever the listings
    // show must come from the main one.
    Context other("other-caller");
    EXPECT_EQ(Reply(other, "vars()"), "Local Variables:\nx -> 5\ns -> ");
    EXPECT_EQ(Reply(other, "usings()"), "Using Namespaces:\nDemo.Game");
    EXPECT_EQ(Reply(other, "assemblies()"),
              "Referenced Assemblies:\nDemo.Game, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null");
    EXPECT_EQ(Reply(other, "version()"), "Noxum.Core 1.2.0");
    EXPECT_EQ(Reply(other, "copyright()"), "Copyright © 2020 Noxum Noxum.Core");

    const std::string help = Reply(other, "help()");
    const std::string head = "Noxum.Core 1.2.0\nCopyright © 2020 Noxum Noxum.Core\n";
    ASSERT_EQ(help.substr(0, head.size()), head);
    std::vector<std::string> lines;
    // Splits the rest at line feeds. The bound includes help.size() so that a text ending in a
    // line feed yields a last empty line; the count of seven below thus also proves that help()
    // ends without one.
    for (size_t from = head.size(); from <= help.size();) {
        const size_t lf = help.find('\n', from);
        lines.push_back(help.substr(from, lf == std::string::npos ? std::string::npos : lf - from));
        if (lf == std::string::npos) break;
        from = lf + 1;
    }
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "  help      \tDisplay the help messages.");
    EXPECT_EQ(lines[5], "  version   \tDisplay version information.");
    EXPECT_EQ(lines[6], "  copyright \tDisplay copyright information");
    EXPECT_EQ(lines[4], "  assemblies\tList all referenced assemblies.");
    // A built-in's own text has no quotes, unlike a string value.
    EXPECT_EQ(Reply(other, "dump(\"a\")"), "a");
    EXPECT_EQ(Reply(other, "dump(null)"), "null");
    EXPECT_EQ(Reply(other, "dump()"), "error: Parameter count mismatch.");
}

TEST(NoxumContext, DumperAndReflectorAreProcessWide) {
    Context context("dumper");
    Reference(context);
    Context::RegisterDumper([](const R::Value& v) { return "<" + v.ToString() + ">"; });
    EXPECT_EQ(Reply(context, "dump(5)"), "<5>");
    // The backquote form yields the dumped text as a string value, hence the added quotes that
    // dump(5) does not have.
    EXPECT_EQ(Reply(context, "`5"), "\"<5>\"");
    // A missing dumper is refused and the current one stays.
    EXPECT_THROW(Context::RegisterDumper(nullptr), std::invalid_argument);
    EXPECT_EQ(Reply(context, "`7"), "\"<7>\"");
    // The dumper is shared by the whole process; left in place, the angle brackets would show up
    // in other tests.
    Context::RegisterDumper(&Noxum::ObjDumper::DefaultDump);
    EXPECT_EQ(Reply(context, "`7"), "\"7\"");

    // Every member lookup goes through the registered reflector.
    struct Hiding : Noxum::DefaultReflector {
        // Hides one field by name and passes other names on, so a changed reply for m_hp can only
        // come from this override.
        const R::FieldInfo* GetField(const R::Type* type, std::string_view name,
                                     R::BindingFlags flags) override {
            return name == "m_hp" ? nullptr : DefaultReflector::GetField(type, name, flags);
        }
    };
    EXPECT_THROW(Context::RegisterReflector(nullptr), std::invalid_argument);
    Context::RegisterReflector(std::make_shared<Hiding>());
    // The member cannot be read straight from a new expression, as the error is about new and not
    // about m_hp. The object is therefore stored in p first.
    EXPECT_EQ(Reply(context, "new Demo.Game.Player().m_hp"), "error: new needs a constructor call");
    EXPECT_EQ(Reply(context, "p = new Demo.Game.Player()"), "Player(hero)");
    EXPECT_EQ(Reply(context, "p.m_hp"), "error: Member 'm_hp' not found");
    // Puts the default lookup back for later tests; the same object then shows its field again.
    Context::RegisterReflector(std::make_shared<Noxum::DefaultReflector>());
    EXPECT_EQ(Reply(context, "p.m_hp"), "100");
}

}  // namespace

namespace {

struct RegisteredMonster {
    virtual ~RegisteredMonster() = default;
};
struct RegisteredBoss : RegisteredMonster {};
// The pure virtual destructor makes the class abstract, so no factory can create it; this gives
// the "Constructor not found" case.
struct RegisteredAbstract {
    virtual ~RegisteredAbstract() = 0;
};
// Even a pure virtual destructor needs a body, because the destructor of a derived class calls it.
RegisteredAbstract::~RegisteredAbstract() = default;

// Types of the engine's registry: nameable, comparable by typeof, creatable when they
// have a factory; members come only from explicit registration.
TEST(NoxumContext, TypesOfTheEngineRegistry) {
    // The text after "Assembly:" is the module name under which the three types are imported
    // below.
    const Engine::TypeAttribute module{"Assembly:Test.Registry"};
    Engine::TypeRegistry::Register<RegisteredMonster>("Test.Zoo.Monster", module);
    // The last argument names the base by its registered name; the IsSubclassOf check at the end
    // relies on this link.
    Engine::TypeRegistry::Register<RegisteredBoss>("Test.Zoo.Boss", module, "Test.Zoo.Monster");
    Engine::TypeRegistry::Register<RegisteredAbstract>("Test.Zoo.Abstract", module);
    auto& imported = R::ImportRegisteredModule("Test.Registry");
    EXPECT_EQ(&imported, &R::ImportRegisteredModule("Test.Registry"));
    ASSERT_EQ(imported.GetTypes().size(), 3u);

    Context context("registry");
    context.WithReference(imported);
    EXPECT_EQ(Reply(context, "typeof(Test.Zoo.Boss)"), "Test.Zoo.Boss");
    EXPECT_EQ(Reply(context, "b = new Test.Zoo.Boss()"), "Test.Zoo.Boss");
    EXPECT_EQ(Reply(context, "typeof(b)"), "Test.Zoo.Boss");
    EXPECT_EQ(Reply(context, "new Test.Zoo.Abstract()"), "error: Constructor not found");
    // No ToString was registered for the type, so the call answers with the type's name, quoted as
    // a string value.
    EXPECT_EQ(Reply(context, "b.ToString()"), "\"Test.Zoo.Boss\"");
    const auto* boss = imported.GetType("Test.Zoo.Boss");
    EXPECT_TRUE(boss->IsSubclassOf(imported.GetType("Test.Zoo.Monster")));
}

}  // namespace
