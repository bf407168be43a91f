/*
 * Registers a small set of native classes with the reflection layer, as a module that expressions
 * in the tests can name, create and call. Its types lie in two namespaces, Demo.Game and
 * Demo.Math, but in the single module "Demo.Game". The members are chosen for variety: access
 * levels, overloads, default and out arguments, indexers, operators and generic methods. Module()
 * builds all of it on its first call and returns the same object afterwards. The static fields are
 * real storage, so a value assigned through an expression stays for the rest of the process.
 */
#include "DemoTypes.hpp"

namespace DemoTypes {

using namespace Noxum::Reflection;

// The values differ so that a result shows which of the fields was read.
int32_t Entity::s_baseProtected = 11;
int32_t Entity::s_basePrivate = 12;
int32_t Entity::s_basePublic = 13;
int32_t Player::s_count = 3;

namespace {

// Empty classes that only give ClassBuilder a C++ type to attach a name and members to.
struct Calc {};
struct Generic {};
struct NoNegation {};

// Generic static methods have no C++ counterpart: closing one makes a concrete method.
MethodInfo GenericMethod(std::string name, int arity, std::vector<ParameterInfo> params, const Type* ret,
                         std::function<Value(std::span<const Type* const>, std::vector<Value>&)> body) {
    // The open method gets no Body; a callable one comes only from the Closer, once the type
    // arguments are known.
    MethodInfo m;
    m.Name = name;
    m.IsStatic = true;
    m.GenericParameterCount = arity;
    m.Parameters = params;
    m.ReturnType = ret;
    // Captures by value because the closer is stored in the method and outlives this call.
    m.Closer = [=](std::span<const Type* const> types) {
        auto closed = std::make_shared<MethodInfo>();
        closed->Name = name;
        closed->IsStatic = true;
        closed->Parameters = params;
        // Replaces placeholders by the first type argument, so at least one must be given. Closing
        // Echo with Int32 turns its parameter and result into Int32, while the String result of
        // NameOf stays.
        for (auto& p : closed->Parameters)
            if (p.ParameterType->IsGenericParameter()) p.ParameterType = types[0];
        closed->ReturnType = ret->IsGenericParameter() ? types[0] : ret;
        // The span only views the caller's types; the body runs later and needs its own copy.
        std::vector<const Type*> bound(types.begin(), types.end());
        closed->Body = [body, bound](const Value&, std::vector<Value>& args) { return body(bound, args); };
        return MethodPtr(closed);
    };
    return m;
}

const Noxum::Reflection::Module& Build() {
    auto& module = Noxum::Reflection::Module::Get("Demo.Game", 1, 0, 0, "Demo");

    ClassBuilder<Entity>(module, "Demo.Game.Entity")
        .Field("m_baseSecret", &Entity::m_baseSecret, Access::Private)
        .Field("Tag", &Entity::Tag)
        .StaticField("s_baseProtected", &Entity::s_baseProtected, Access::Protected)
        .StaticField("s_basePrivate", &Entity::s_basePrivate, Access::Private)
        .StaticField("s_basePublic", &Entity::s_basePublic)
        .Method("Describe", [](Entity& e) { return "entity " + e.Tag; });

    // Level can be read and written, Name only read. Default makes a new Player at each read, so a
    // change to the returned object does not show in the next read. Heal returns the new hit
    // points, Reset returns nothing.
    ClassBuilder<Player>(module, "Demo.Game.Player")
        .Base<Entity>()
        .Constructor<>()
        .Constructor<int32_t, std::string>()
        .Field("m_hp", &Player::m_hp)
        .Field("m_name", &Player::m_name, Access::Private)
        .Field("m_friend", &Player::m_friend)
        .Property(
            "Level", [](Player& p) { return p.m_level; }, [](Player& p, int32_t v) { p.m_level = v; })
        .Property("Name", [](Player& p) { return p.m_name; })
        .StaticField("s_count", &Player::s_count)
        .StaticProperty("Default", [] { return std::make_shared<Player>(1, "default"); })
        .Method("Heal", [](Player& p, int32_t amount) { return p.m_hp += amount; })
        .Method("Reset", [](Player& p) { p.m_hp = 100; })
        .Method("TryGetItem",
                [](Player&, int32_t id, Out<std::string>& name) {
                    // For an id other than 1 the out argument is left as it came in.
                    if (id != 1) return false;
                    name.value = "sword";
                    return true;
                })
        .StaticMethod("Create",
                      [](int32_t hp, int32_t level) {
                          // The single default belongs to the last parameter: Create(7) gives 7
                          // hit points and level 5.
                          auto p = std::make_shared<Player>(hp, "created");
                          p->m_level = level;
                          return p;
                      },
                      {.defaults = {Value(5)}})
        .StaticMethod("Fail", []() -> int32_t { throw std::runtime_error("the game said no"); })
        .ToString([](Player& p) { return "Player(" + p.m_name + ")"; });

    // Pick and Take return a text naming the overload that ran, so a test can see the choice. Add
    // has 5 as the default of its second argument: Add(2) gives 7.
    ClassBuilder<Calc>(module, "Demo.Math.Calc")
        .StaticMethod("Pick", [](int32_t) { return std::string("int"); })
        .StaticMethod("Pick", [](float) { return std::string("float"); })
        .StaticMethod("OnlyFloat", [](float v) { return v; })
        .StaticMethod("OnlyDouble", [](double v) { return v; })
        .StaticMethod("Add", [](int32_t a, int32_t b) { return a + b; }, {.defaults = {Value(5)}})
        .StaticMethod("Mul", [](int32_t a, int32_t b) { return a * b; })
        .StaticMethod("Take", [](std::string) { return std::string("string"); })
        .StaticMethod("Take", [](std::shared_ptr<Player>) { return std::string("player"); })
        .StaticMethod("Numbers", [] {
            return MakeArray(Types::Int32(), {Value(10), Value(20), Value(30)});
        });

    ClassBuilder<Vec>(module, "Demo.Math.Vec")
        .Constructor<int32_t, int32_t>()
        .Field("x", &Vec::x)
        .Field("y", &Vec::y)
        .StaticMethod("op_UnaryNegation",
                      [](std::shared_ptr<Vec> v) {
                          // Builds a new object and leaves the operand as it was: (1, -2) gives
                          // (-1, 2).
                          return std::make_shared<Vec>(Vec{-v->x, -v->y});
                      })
        .ToString([](Vec& v) { return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ")"; });

    // Can be created but has no op_UnaryNegation, unlike Vec, for the case where a minus finds no
    // operator.
    ClassBuilder<NoNegation>(module, "Demo.Math.NoNegation").Constructor<>();

    // Three indexers that differ only in the key type; each result starts with the type that was
    // chosen, as in "long 3".
    ClassBuilder<Shelf>(module, "Demo.Game.Shelf")
        .Constructor<>()
        .Method("get_Item", [](Shelf&, double) { return std::string("double"); })
        .Method("get_Item", [](Shelf&, int64_t key) { return "long " + std::to_string(key); })
        .Method("get_Item", [](Shelf&, std::string key) { return "string " + key; });

    ClassBuilder<Bag>(module, "Demo.Game.Bag")
        .Constructor<>()
        .Method("get_Item", [](Bag& b, std::string key) { return b.Get(key); });

    // Kept as a named builder because the generic methods are added as finished MethodInfo
    // objects, not deduced from a lambda's signature.
    ClassBuilder<Generic> generic(module, "Demo.Math.Generic");
    generic.AddMethod(
        GenericMethod("Echo", 1, {ParameterInfo{"value", Types::GenericParameter(0), false, {}}},
                      Types::GenericParameter(0),
                      [](std::span<const Type* const>, std::vector<Value>& args) { return args[0]; }));
    // Has no parameters from which a type could be inferred; the body reads the type arguments
    // bound at closing.
    generic.AddMethod(GenericMethod(
        "NameOf", 1, {}, Types::String(),
        [](std::span<const Type* const> types, std::vector<Value>&) { return Value(types[0]->FullName()); }));
    return module;
}

}  // namespace

const Noxum::Reflection::Module& Module() {
    // A local static is initialized once, on the first call, even with several threads, and does
    // not depend on the order in which other files set up their globals.
    static const Noxum::Reflection::Module& module = Build();
    return module;
}

}  // namespace DemoTypes
