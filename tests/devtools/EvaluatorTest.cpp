#include <gtest/gtest.h>

#include "EvalSupport.hpp"
#include "devtools/Noxum/Evaluator.hpp"
#include "devtools/Noxum/Reflection/Binding.hpp"
#include "devtools/Noxum/TypeOrNamespace.hpp"

namespace {

using namespace NoxumTest;
using Noxum::Context;

void RunScripts(const std::vector<Script>& scripts) {
    for (const auto& s : scripts) {
        Context context("scripts");
        Reference(context);
        bool setupOk = true;
        for (const auto& line : s.setup) {
            const std::string r = Reply(context, line);
            if (r.rfind("error: ", 0) == 0) {
                ADD_FAILURE() << "setup line " << line << " -> " << r;
                setupOk = false;
            }
        }
        if (setupOk) {
            EXPECT_EQ(Reply(context, s.line), s.reply) << s.line;
        }
    }
}

const std::vector<std::string> kPlayer = {"p = new Demo.Game.Player()"};

TEST(NoxumEvaluator, LiteralsAndUnaryMinus) {
    RunScripts({
        {{}, "5", "5"},
        {{}, "\"hi\"", "\"hi\""},
        {{}, "\"a\"\"b\"", "\"a\"b\""},  // quotes inside a reply are not escaped
        {{}, "1.5", "1.5"},
        {{}, "true", "True"},
        {{}, "null", "null"},
        {{}, "-5", "-5"},
        {{}, "-1.5", "-1.5"},
        {{}, "- -3", "3"},
        // The literal 2147483648 is 64-bit, so its negation stays 64-bit.
        {{"x = -2147483648"}, "typeof(x)", "System.Int64"},
        {{}, "-2147483648", "-2147483648"},
        // 32-bit negation wraps: the smallest value stays itself and stays 32-bit.
        {{"x = -System.Int32.MinValue"}, "x", "-2147483648"},
        {{"x = -System.Int32.MinValue"}, "typeof(x)", "System.Int32"},
        {{"x = -System.Int64.MinValue"}, "x", "-9223372036854775808"},
        {{"x = -1.5"}, "typeof(x)", "System.Single"},
        // Other types: their public static negation operator, or a null value without one.
        {{}, "-new Demo.Math.Vec(1, 2)", "(-1, -2)"},
        {{}, "-new Demo.Math.NoNegation()", "null"},
        {{}, "-\"s\"", "null"},
        {{}, "-null", "error: Object reference not set to an instance of an object."},
        {{}, "-Demo.Game", "error: Object reference not set to an instance of an object."},
    });
}

TEST(NoxumEvaluator, StringsDumpAndInterpolation) {
    RunScripts({
        {{}, "System.String.Concat(\"a\", \"b\")", "\"ab\""},
        {{}, "\"h\xC3\xA9llo\".Length", "5"},  // UTF-16 units
        {{}, "System.String.IsNullOrEmpty(null)", "True"},
        // The dump prefix yields a string (quoted in a reply); the dump built-in does not.
        {{}, "`5", "\"5\""},
        {{}, "dump(5)", "5"},
        {{}, "`null", "\"null\""},
        {kPlayer, "`p", "\"Player(hero)\""},
        {{}, "$\"{1}{2}\"", "\"12\""},
        {{}, "$\"abc\"", "\"abc\""},
        {{"x = 5"}, "$\"x={x}!\"", "\"x=5!\""},
        {kPlayer, "$\"{p.m_hp} hp, lvl {p.Level}\"", "\"100 hp, lvl 1\""},
        {{}, "$\"a{null}b\"", "\"ab\""},
        {{}, "$\"{}\"", "\"{}\""},  // a hole needs at least one character
        {{}, "$\"{ }x\"", "error: Syntax Error: Unexpected token (EndOfFile, , ~)"},
        {{}, "$\"{}}\"", "error: Illegal character: }"},  // the first brace after one character closes
        {{}, "$\"{{1}\"", "error: Illegal character: {"},
        {{}, "$\"{nope()}\"", "error: Symbol 'nope' not found"},
        {{}, "$\"{\"\"in\"\"}\"", "\"in\""},
        {{}, "$5", "error: $ needs a string literal"},
        {{}, "$x", "error: $ needs a string literal"},
    });
}

TEST(NoxumEvaluator, NamesAndMemberAccess) {
    RunScripts({
        {kPlayer, "p", "Player(hero)"},
        {kPlayer, "p.m_hp", "100"},
        {kPlayer, "p.Level", "1"},
        {kPlayer, "p.Tag", "\"entity\""},
        // A private field of a base class is reached by walking the bases from an instance.
        {kPlayer, "p.m_baseSecret", "7"},
        {kPlayer, "p.nothing", "error: Member 'nothing' not found"},
        {kPlayer, "p.m_friend", "null"},
        {kPlayer, "p.m_friend.m_hp", "error: Object reference not set to an instance of an object."},
        {{}, "Demo.Game.Player.s_count", "3"},
        // Static members of a base class: public and protected only.
        {{}, "Demo.Game.Player.s_basePublic", "13"},
        {{}, "Demo.Game.Player.s_baseProtected", "11"},
        {{}, "Demo.Game.Player.s_basePrivate", "<void>"},
        {{}, "Demo.Game.Entity.s_basePrivate", "12"},
        {{}, "Demo.Game.Player.Default.Name", "\"default\""},
        // Namespaces and names that are nothing yield no value.
        {{}, "Demo", "<void>"},
        {{}, "Demo.Game", "<void>"},
        {{}, "nothing", "<void>"},
        {{}, "nothing.more", "<void>"},
        {{}, "nothing()", "error: Symbol 'nothing' not found"},
        {{}, "nothing.more()", "error: No type found for 'nothing.more'"},
        // Short names under using namespaces; a variable wins over a type of the same name.
        {{"using Demo.Game"}, "Player.s_count", "3"},
        {{"using Demo.Game", "Player = 5"}, "Player.s_count", "error: Member 's_count' not found"},
        {{"using Demo"}, "Game.Player.s_count", "3"},
    });
}

TEST(NoxumEvaluator, CallsAndOverloads) {
    RunScripts({
        {kPlayer, "p.Heal(5)", "105"},
        {kPlayer, "p.Reset()", "<void>"},
        {kPlayer, "p.Describe()", "\"entity entity\""},  // inherited public method
        {kPlayer, "p.ToString()", "\"Player(hero)\""},
        {{"x = 5"}, "x.GetType()", "System.Int32"},
        {{}, "Demo.Game.Player.Create(7).Level", "5"},  // declared default
        {{}, "Demo.Game.Player.Create(7, 9).Level", "9"},
        {{"using Demo.Game"}, "Player.Create(7).m_hp", "7"},
        // First fit in listing order, and no numeric conversion.
        {{}, "Demo.Math.Calc.Pick(1)", "\"int\""},
        {{}, "Demo.Math.Calc.Pick(1.5)", "\"float\""},
        {{}, "Demo.Math.Calc.OnlyFloat(1)", "error: Method 'OnlyFloat(Int32)' not found"},
        {{}, "Demo.Math.Calc.OnlyDouble(1.5)", "error: Method 'OnlyDouble(Single)' not found"},
        {{}, "Demo.Math.Calc.OnlyDouble(1)", "error: Method 'OnlyDouble(Int32)' not found"},
        {{}, "Demo.Math.Calc.Take(null)", "\"string\""},  // null fits every parameter
        {kPlayer, "Demo.Math.Calc.Take(p)", "\"player\""},
        {{}, "Demo.Math.Calc.Add(1)", "6"},
        {{}, "Demo.Math.Calc.Add(1, 2)", "3"},
        {{}, "Demo.Math.Calc.Add()", "error: Method 'Add()' not found"},
        {{}, "Demo.Math.Calc.Add(1, 2, 3)", "error: Method 'Add(Int32, Int32, Int32)' not found"},
        {{}, "Demo.Math.Calc.Mul(null, 3)", "0"},  // a null reaches an int parameter as 0
        {{},
         "Demo.Math.Calc.Mul(null, \"a\")",
         "error: Method 'Mul(System.Reflection.Missing, String)' not found"},
        // Instance methods need an object, static methods a type.
        {{}, "Demo.Game.Player.Heal(1)", "error: Method 'Heal(Int32)' not found"},
        {kPlayer, "p.Create(1)", "error: Method 'Create(Int32)' not found"},
        // Out arguments receive the method's out value after the call.
        {kPlayer, "p.TryGetItem(1, out n)", "True"},
        {{"p = new Demo.Game.Player()", "p.TryGetItem(1, out n)"}, "n", "\"sword\""},
        {{}, "Demo.Game.Player.Fail()", "error: the game said no"},
        {{}, "Demo", "<void>"},
        {{}, "Demo.Game()", "error: No type found for 'Demo.Game'"},
        {{}, "help(1)", "error: Parameter count mismatch."},
    });
}

TEST(NoxumEvaluator, GenericsConstructorsAndIndexing) {
    const std::vector<std::string> list = {"using System.Collections.Generic", "l = new List<int>()",
                                           "l.Add(3)"};
    RunScripts({
        {{}, "Demo.Math.Generic.Echo<int>(5)", "5"},
        {{}, "Demo.Math.Generic.Echo<string>(\"s\")", "\"s\""},
        {{}, "Demo.Math.Generic.NameOf<Demo.Game.Player>()", "\"Demo.Game.Player\""},
        {{}, "Demo.Math.Generic.Echo<int, int>(5)", "error: Failed to find generic method: Echo"},
        {{}, "Demo.Math.Generic.Nope<int>(5)", "error: Failed to find generic method: Nope"},
        {{}, "Demo.Math.Generic.Echo<nothing>(5)", "error: A generic argument does not name a type"},
        {{"p = new Demo.Game.Player(50, \"bob\")"}, "p.m_hp", "50"},
        // The operand of new is a full expression: a member access after the call leaves no call.
        {{}, "new Demo.Game.Player(50, \"bob\").m_hp", "error: new needs a constructor call"},
        {{}, "new Demo.Game.Player(50)", "error: Constructor not found"},
        {{}, "new Demo.Game.Player(50, null)", "error: Value cannot be null. (Parameter 'types')"},
        {{}, "new Demo.Game.Player", "error: new needs a constructor call"},
        {{}, "new Nothing()", "error: Constructor not found"},
        {list, "l", "System.Collections.Generic.List`1[System.Int32]"},
        {list, "l.Count", "1"},
        {list, "l[0]", "3"},
        {list, "l[1]",
         "error: Index was out of range. Must be non-negative and less than the size of the collection. "
         "(Parameter "
         "'index')"},
        {list, "typeof(l)", "System.Collections.Generic.List`1[System.Int32]"},
        {list, "l.Add(\"s\")", "error: Method 'Add(String)' not found"},
        {{"l = new System.Collections.Generic.List<string>()"}, "l.Count", "0"},
        {{"b = new Demo.Game.Bag()"}, "b[\"k\"]", "\"item:k\""},
        {{"b = new Demo.Game.Bag()"}, "b[1]", "error: Method 'Demo.Game.Bag.Item' not found."},
        // Indexers bind late: the most specific one for the key, an int key widened.
        {{"s = new Demo.Game.Shelf()"}, "s[7]", "\"long 7\""},
        {{"s = new Demo.Game.Shelf()"}, "s[\"k\"]", "\"string k\""},
        {{"s = new Demo.Game.Shelf()"}, "s[1.5]", "\"double\""},
        {{"s = new Demo.Game.Shelf()"}, "s[true]", "error: Method 'Demo.Game.Shelf.Item' not found."},
        {{}, "Demo.Math.Calc.Numbers()[1]", "20"},
        {{}, "Demo.Math.Calc.Numbers().Length", "3"},
        {{}, "Demo.Math.Calc.Numbers()[3]", "error: Index was outside the bounds of the array."},
        {{}, "null[0]", "error: Object reference not set to an instance of an object."},
        {{}, "nothing[0]", "error: Object reference not set to an instance of an object."},
    });
}

TEST(NoxumEvaluator, AssignmentDeclarationTypeOf) {
    RunScripts({
        {{}, "x = 1", "1"},
        {{"x = 1"}, "x", "1"},
        {{"a = b = 2"}, "$\"{a}{b}\"", "\"22\""},
        {kPlayer, "p.Level = 7", "7"},
        {{"p = new Demo.Game.Player()", "p.Level = 7"}, "p.Level", "7"},
        {{"p = new Demo.Game.Player()", "p.m_hp = 1"}, "p.m_hp", "1"},
        {kPlayer, "p.Name = \"z\"", "error: Property set method not found."},
        {kPlayer, "p.m_hp = \"s\"",
         "error: Object of type 'System.String' cannot be converted to type 'System.Int32'."},
        {{"p = new Demo.Game.Player()", "p.nothing = 1"}, "p.m_hp", "100"},  // nothing written, no error
        {kPlayer, "p.m_friend.m_hp = 1", "error: Object reference not set to an instance of an object."},
        // An indexing on the left writes nothing but still yields the right side.
        {{"arr = Demo.Math.Calc.Numbers()"}, "arr[0] = 5", "5"},
        {{"l = new System.Collections.Generic.List<int>()", "l.Add(1)", "l[0] = 5"}, "l[0]", "1"},
        {{}, "var x = 5", "5"},
        {{"var x = \"s\""}, "typeof(ans)", "Noxum.EvaluationResult"},
        {{"var x = \"s\""}, "ans", "\"s\""},
        {{"x = 3"}, "var x = x", "null"},  // the variable is reset before the right side is read
        {{}, "var y", "error: var needs an assignment"},
        {{}, "typeof(int)", "System.Int32"},
        {{}, "typeof(string).Name", "\"String\""},
        {{"arr = Demo.Math.Calc.Numbers()"}, "typeof(arr).Name", "\"Int32[]\""},
        {{},
         "Demo.Math.Calc.OnlyFloat(Demo.Math.Calc.Numbers())",
         "error: Method 'OnlyFloat(Int32[])' not found"},
        {{}, "typeof(Demo.Game.Player)", "Demo.Game.Player"},
        {kPlayer, "typeof(p)", "Demo.Game.Player"},
        {{}, "typeof(Demo)", "error: Type 'Demo' not found"},
        {{}, "typeof(nothing)", "error: Type 'nothing' not found"},
        {{"x = null"}, "typeof(x)", "error: Type 'x' not found"},
        {{}, "out z", "Noxum.VariableSymbol"},
    });
}

TEST(NoxumEvaluator, StaticWritesAndNodeRecords) {
    Context context("records");
    Reference(context);
    EXPECT_EQ(Reply(context, "Demo.Game.Player.s_count = 9"), "9");
    EXPECT_EQ(DemoTypes::Player::s_count, 9);
    DemoTypes::Player::s_count = 3;

    // The evaluator writes values and records back into the last tree.
    ASSERT_EQ(Reply(context, "Demo.Game.Player.Create(1)"), "Player(created)");
    auto* call = static_cast<Noxum::Syntax::InvocationExpressionSyntax*>(context.SyntaxTree()->Root());
    const auto& record = call->Expression->TypeOrNamespace;
    ASSERT_TRUE(record);
    EXPECT_EQ(record->ToBindName, "Create");
    EXPECT_EQ(record->ToString(), "<Namespace: Demo.Game>");
    ASSERT_TRUE(record->HasTypes());
    EXPECT_EQ(record->FirstType()->FullName(), "Demo.Game.Player");
    EXPECT_EQ(call->Value.ToString(), "Player(created)");
    EXPECT_EQ(call->ParenthesisedArgumentList->GetArgumentTypes().front(), Noxum::Reflection::Types::Int32());

    Noxum::TypeOrNamespace unknown;
    EXPECT_TRUE(unknown.IsEmpty());
    EXPECT_EQ(unknown.ToString(), "Unknown");
}

// A tree evaluated again keeps what it resolved only while nothing it depends on changed:
// argument types, the context's symbols and references, the registered types and members.
TEST(NoxumEvaluator, ATreeEvaluatedAgainFollowsItsContextAndTheRegistry) {
    struct Holder {};
    struct Late {};
    static int32_t counter = 1;
    auto& module = Noxum::Reflection::Module::Get("Demo.Resolve", 1, 0, 0, "Demo");
    Noxum::Reflection::ClassBuilder<Holder>(module, "Demo.Resolve.Holder").StaticField("Counter", &counter);
    Context context("resolve");
    Reference(context);
    context.WithReference(module);
    Noxum::Evaluator evaluator(context);
    auto run = [&](Noxum::Syntax::SyntaxTree& tree) -> std::string {
        try {
            const auto result = evaluator.EvaluateExpression(tree.Root());
            return result.WithReturn ? result.ToString() : "<void>";
        } catch (const std::exception& e) {
            return std::string("error: ") + e.what();
        }
    };

    // The overload follows the argument's type.
    context.SetVariable("v", Noxum::Reflection::Value(1));
    auto pick = Noxum::Syntax::SyntaxTree::Parse("Demo.Math.Calc.Pick(v)");
    EXPECT_EQ(run(*pick), "\"int\"");
    context.SetVariable("v", Noxum::Reflection::Value(1.5f));
    EXPECT_EQ(run(*pick), "\"float\"");

    // A static member's value is read each time.
    auto read = Noxum::Syntax::SyntaxTree::Parse("Demo.Resolve.Holder.Counter");
    EXPECT_EQ(run(*read), "1");
    counter = 2;
    EXPECT_EQ(run(*read), "2");

    // A type registered later is found by the same tree, and so is a method added to it.
    auto later = Noxum::Syntax::SyntaxTree::Parse("Demo.Resolve.Late.Twice(4)");
    EXPECT_EQ(run(*later), "error: No type found for 'Demo.Resolve.Late.Twice'");
    Noxum::Reflection::ClassBuilder<Late> late(module, "Demo.Resolve.Late");
    EXPECT_EQ(run(*later), "error: Method 'Twice(Int32)' not found");
    late.StaticMethod("Twice", [](int32_t n) { return 2 * n; });
    EXPECT_EQ(run(*later), "8");

    // A variable that takes a name over hides the types under it.
    auto mul = Noxum::Syntax::SyntaxTree::Parse("Demo.Math.Calc.Mul(2, 3)");
    EXPECT_EQ(run(*mul), "6");
    context.SetVariable("Demo", Noxum::Reflection::Value(7));
    EXPECT_EQ(run(*mul), "error: Member 'Math' not found");
}

}  // namespace
