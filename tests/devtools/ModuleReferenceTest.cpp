// Expressions over the types of a loaded assembly: the probe module is loaded as the
// downloaded gameplay is, its type table becomes a module of the reflection layer, and lines
// of the expression language create its objects, read and write their members, call their
// methods and hand them to host code. The hand-over to the remote evaluation service adds the
// modules only while the service runs.

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "EvalSupport.hpp"
#include "NetTestUtil.hpp"
#include "core/Runtime/Debug/DebugServices.hpp"
#include "devtools/Noxum/Reflection/AssemblyModules.hpp"
#include "devtools/Noxum/Reflection/Binding.hpp"
#include "devtools/Noxum/Runtime/EvaluationService.hpp"
#include "devtools/Noxum/Runtime/LoadedAssemblies.hpp"
#include "devtools/module/ProbeApi.hpp"
#include "engine/Application.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "support/TestSupport.hpp"

#ifndef QVN_TEST_PROBE_MODULE
#define QVN_TEST_PROBE_MODULE ""
#endif

namespace {

namespace R = Noxum::Reflection;
using NoxumTest::Reply;

// Host code that takes the module's objects through the interface they implement.
struct ProbeHost {};
const R::Module& HostModule() {
    static const R::Module& module = []() -> const R::Module& {
        auto& m = R::Module::Get("Probe.Host", 1, 0, 0, "Probe");
        R::ClassBuilder<IProbeName>(m, "Probe.Host.IProbeName");
        R::ClassBuilder<ProbeHost>(m, "Probe.Host.Names")
            .StaticMethod("Of", [](std::shared_ptr<IProbeName> probe) { return probe->ProbeName(); });
        return m;
    }();
    return module;
}

class ModuleReferenceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        HostModule();  // the interface is registered before the module's views are read
        s_dir = new QvnTest::TempDir("probe");
        s_saved = Engine::Application::Current();
        Engine::ApplicationSettings app = s_saved;
        app.temporaryCachePath = (s_dir->Path() / "cache").string();
        ASSERT_EQ(Engine::Application::Apply(app), std::nullopt);
        const std::string bytes = QvnTest::ReadFile(QVN_TEST_PROBE_MODULE);
        s_assembly = Engine::Assembly::Load("Probe", std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
    static void TearDownTestSuite() {
        s_assembly.reset();
        Engine::Application::Apply(s_saved);
        delete s_dir;
        s_dir = nullptr;
    }

    static inline QvnTest::TempDir* s_dir = nullptr;
    static inline Engine::ApplicationSettings s_saved;
    static inline std::shared_ptr<Engine::Assembly> s_assembly;
};

TEST_F(ModuleReferenceTest, ExpressionsReachTheTypesOfALoadedAssembly) {
    const R::Module& probe = R::ImportAssembly(s_assembly);
    EXPECT_EQ(&R::ImportAssembly(s_assembly), &probe) << "a second import adds nothing";
    ASSERT_EQ(probe.GetTypes().size(), 1u);

    Noxum::Context context("probe");
    context.WithReference(probe).WithReference(HostModule()).WithReference(R::Types::CoreLibrary());
    struct Case {
        std::string line, reply;
    } cases[] = {
        {"c = new Probe.Counter(5, \"five\")", "Probe.Counter"},
        {"c.Add(3)", "8"},
        {"c.m_value", "8"},
        // A write reaches the object the module sees.
        {"c.m_value = 2", "2"},
        {"c.Add(0)", "2"},
        {"c.Label = \"two\"", "\"two\""},
        {"c.Greeting", "\"hello from two\""},
        {"Probe.Counter.Twice(21)", "42"},
        {"Probe.Counter.s_made = 5000000000", "5000000000"},
        {"Probe.Counter.s_made", "5000000000"},
        // The module's objects go into its methods and come back out as objects.
        {"Probe.Counter.Merge(c, new Probe.Counter(1, \"one\")).Label", "\"twoone\""},
        {"Probe.Counter.Merge(c, new Probe.Counter()).m_value", "2"},
        // Seen as the host interface the module's type implements.
        {"Probe.Host.Names.Of(c)", "\"two\""},
        // A method without a result answers none.
        {"c.Reset()", "<void>"},
        {"c.m_value", "0"},
        {"d = new Probe.Counter()", "Probe.Counter"},
        {"d.Label", "\"probe\""},
    };
    for (const auto& c : cases) EXPECT_EQ(Reply(context, c.line), c.reply) << c.line;

    // Members and results carry the types the module declares them with.
    const auto* counter = probe.GetType("Probe.Counter");
    ASSERT_NE(counter, nullptr);
    const auto instance = R::BindingFlags::Instance | R::BindingFlags::Public;
    const auto statics = R::BindingFlags::Static | R::BindingFlags::Public;
    ASSERT_NE(counter->GetField("m_value", instance), nullptr);
    EXPECT_EQ(counter->GetField("m_value", instance)->FieldType, R::Types::Int32());
    ASSERT_NE(counter->GetField("s_made", statics), nullptr);
    EXPECT_EQ(counter->GetField("s_made", statics)->FieldType, R::Types::Int64());
    ASSERT_NE(counter->GetProperty("Label", instance), nullptr);
    EXPECT_EQ(counter->GetProperty("Label", instance)->PropertyType, R::Types::String());
    std::map<std::string, const R::Type*> results;
    for (const auto& m : counter->GetMethods(instance | R::BindingFlags::Static))
        results[m->Name] = m->ReturnType;
    EXPECT_EQ(results["Add"], R::Types::Int32());
    EXPECT_EQ(results["Reset"], R::Types::Void());
    EXPECT_EQ(results["Merge"], R::Types::Object());
}

TEST_F(ModuleReferenceTest, ValuesThatCannotCrossFailWithAMessage) {
    const R::Module& probe = R::ImportAssembly(s_assembly);
    Noxum::Context context("probe-errors");
    context.WithReference(probe).WithReference(R::Types::CoreLibrary());
    ASSERT_EQ(Reply(context, "c = new Probe.Counter(1, \"one\")"), "Probe.Counter");
    struct Case {
        std::string line, reply;
    } cases[] = {
        {"c.m_value = \"x\"",
         "error: Object of type 'System.String' cannot be converted to type 'System.Int32'."},
        {"Probe.Counter.s_made = 3",
         "error: Object of type 'System.Int32' cannot be converted to type 'System.Int64'."},
        {"Probe.Counter.Merge(c, 5)",
         "error: Object of type 'System.Int32' is not an object of a loaded module."},
        {"c.Greeting = \"x\"", "error: Property set method not found."},
        {"new Probe.Counter(1)", "error: Constructor not found"},
    };
    for (const auto& c : cases) EXPECT_EQ(Reply(context, c.line), c.reply) << c.line;
    // A method whose parameter cannot cross is not offered at all.
    const auto* counter = probe.GetType("Probe.Counter");
    ASSERT_NE(counter, nullptr);
    int sums = 0;
    for (const auto& m : counter->GetMethods(R::BindingFlags::Instance | R::BindingFlags::Public))
        sums += m->Name == "Sum";
    EXPECT_EQ(sums, 0);
    EXPECT_EQ(Reply(context, "c.m_value"), "1") << "failed writes leave the object as it was";
}

TEST_F(ModuleReferenceTest, TheServiceGetsTheLoadedAssembliesOnlyWhileItRuns) {
    NoxumTest::MainContextScope fresh;
    const std::vector<std::pair<std::string, std::shared_ptr<Engine::Assembly>>> loaded{
        {"Probe", s_assembly}};
    {
        // Not running: nothing is handed over and nothing complains.
        Engine::LogCapture log;
        EXPECT_EQ(Qvn::Noxum::ReferenceLoadedAssemblies(loaded), 0u);
        EXPECT_FALSE(log.Contains("has not been initialized"));
    }
    if (!Qvn::DebugServicesBuiltIn()) GTEST_SKIP() << "debug services are not built into this build";
    if (!NetTest::HaveOpenssl() || !NetTest::HavePython()) GTEST_SKIP() << "openssl or python3 missing";
    QvnTest::TempDir keyDir("probekey");
    NetTest::TestKey key;
    ASSERT_TRUE(NetTest::MakeTestKey(keyDir.Path(), key));
    Qvn::Noxum::EvaluationSettings settings;
    settings.keyPair = key.xmlPair;
    ASSERT_EQ(Qvn::Noxum::EvaluationService::SetSettings(settings), std::nullopt);
    Engine::Loop loop;
    ASSERT_NE(Qvn::Noxum::EvaluationService::Run(0, false), nullptr);
    ASSERT_TRUE(Qvn::Noxum::EvaluationService::Initialized());
    EXPECT_EQ(Qvn::Noxum::ReferenceLoadedAssemblies(loaded), 1u);
    // The service's context is the process's main one, which keeps the module until reset.
    ASSERT_TRUE(Qvn::Noxum::EvaluationService::Evaluate("c = new Probe.Counter(4, \"x\")"));
    const auto result = Qvn::Noxum::EvaluationService::Evaluate("c.Add(Probe.Counter.Twice(3))");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->ToString(), "10");
    Qvn::Noxum::EvaluationService::Stop();
    loop.Step(0.016);
    Qvn::Noxum::EvaluationService::SetSettings(Qvn::Noxum::EvaluationSettings{});
}

}  // namespace
