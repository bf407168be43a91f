#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "core/Runtime/Utils/AssemblyUtils.hpp"
#include "core/Runtime/Utils/CustomAttributes.hpp"

using namespace Qvn;

namespace {

struct IGreeter {
    virtual ~IGreeter() = default;
    virtual std::string Greet() const = 0;
};
struct AGreeter : IGreeter {
    std::string Greet() const override { return "a"; }
};
struct BGreeter : IGreeter {
    std::string Greet() const override { return "b"; }
};
// Found after the others by name; cannot be made.
struct ZGreeter : IGreeter {
    explicit ZGreeter(int) {}
    std::string Greet() const override { return "z"; }
};
// Implements the interface but lives in the gameplay module.
struct ScriptGreeter : IGreeter {
    std::string Greet() const override { return "script"; }
};

struct IUnused {
    virtual ~IUnused() = default;
};

const bool registered = [] {
    using Engine::BaseType;
    using Engine::TypeAttribute;
    using Engine::TypeRegistry;
    TypeRegistry::Register<IGreeter>("AsmTest.IGreeter");
    TypeRegistry::Register<AGreeter>("AsmTest.AGreeter", BaseType<IGreeter>{});
    TypeRegistry::Register<BGreeter>("AsmTest.BGreeter", BaseType<IGreeter>{});
    TypeRegistry::Register<ZGreeter>("AsmTest.ZGreeter", BaseType<IGreeter>{});
    TypeRegistry::Register<ScriptGreeter>("AsmTest.Game.ScriptGreeter", BaseType<IGreeter>{},
                                          TypeAttribute{"Assembly:Assembly-CSharp"});
    TypeRegistry::Register<IUnused>("AsmTest.IUnused");
    TypeRegistry::Register<int>("Plain");
    return true;
}();

}  // namespace

TEST(AssemblyUtils, ModulesAndTypesByName) {
    ASSERT_TRUE(registered);
    auto assemblies = AssemblyUtils::GetAssemblies();
    ASSERT_GE(assemblies.size(), 2u);
    EXPECT_EQ(assemblies.front().name, "Qvn.Core");
    AssemblyUtils::ResetCacheForTests();
    const Assembly script = AssemblyUtils::GetScriptAssembly();
    EXPECT_EQ(script.name, "Assembly-CSharp");
    ASSERT_EQ(script.types.size(), 1u);
    EXPECT_EQ(script.types[0].fullName, "AsmTest.Game.ScriptGreeter");

    EXPECT_TRUE(AssemblyUtils::CheckClassExist("AGreeter", "AsmTest"));
    EXPECT_TRUE(AssemblyUtils::CheckClassExist("ScriptGreeter", "AsmTest.Game"));
    EXPECT_FALSE(AssemblyUtils::CheckClassExist("ScriptGreeter", "AsmTest"));  // only under another namespace
    EXPECT_FALSE(AssemblyUtils::CheckClassExist("agreeter", "AsmTest"));
    EXPECT_TRUE(AssemblyUtils::CheckClassExist("Plain"));  // no namespace matches the empty one

    auto found = AssemblyUtils::FindTypesInAssemblies([](const Assembly& a) { return a.name == "Qvn.Core"; },
                                                      [](const Engine::TypeInfo& t) {
                                                          return Engine::TypeRegistry::IsDerivedFrom(
                                                              t.fullName, "AsmTest.IGreeter");
                                                      });
    std::vector<std::string> names;
    for (const auto& t : found) names.push_back(t.fullName);
    EXPECT_EQ(names, (std::vector<std::string>{"AsmTest.AGreeter", "AsmTest.BGreeter", "AsmTest.ZGreeter"}));
}

TEST(AssemblyUtils, InstancesOfImplementations) {
    ASSERT_TRUE(registered);
    auto first = AssemblyUtils::GetNewInstanceOfInterface<IGreeter>();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Greet(), "a");
    auto second = AssemblyUtils::GetNewInstanceOfInterface<IGreeter>({"AsmTest.AGreeter"});
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Greet(), "b");
    // The only one left cannot be made; the gameplay module's type is not considered.
    EXPECT_THROW(AssemblyUtils::GetNewInstanceOfInterface<IGreeter>({"AsmTest.AGreeter", "AsmTest.BGreeter"}),
                 std::runtime_error);
    EXPECT_EQ(AssemblyUtils::GetNewInstanceOfInterface<IGreeter>(
                  {"AsmTest.AGreeter", "AsmTest.BGreeter", "AsmTest.ZGreeter"}),
              nullptr);
    EXPECT_EQ(AssemblyUtils::GetNewInstanceOfInterface<IUnused>(), nullptr);
    EXPECT_THROW(AssemblyUtils::GetChildTypeObjectList<IGreeter>(), std::runtime_error);
    EXPECT_TRUE(AssemblyUtils::GetChildTypeObjectList<IUnused>().empty());
}

TEST(AssemblyUtils, MarkerAttributesCarryTheirData) {
    PreProcessAssetsAttribute pre(3);
    PostProcessAssetsAttribute post(-1);
    const CustomAttribute& base = pre;
    EXPECT_EQ(base.Order, 3);
    EXPECT_EQ(post.Order, -1);
    MinMaxRangeAttribute range(-2.5f, 10);
    EXPECT_EQ(range.MinValueLimit, -2.5f);
    EXPECT_EQ(range.MaxValueLimit, 10);
    EXPECT_EQ(range.MinValue, 0);
    EXPECT_EQ(range.MaxValue, 0);
}
