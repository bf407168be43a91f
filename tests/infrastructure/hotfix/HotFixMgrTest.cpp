// The script assembly loader over test modules served as downloaded files: order of loads
// and entries, filters, refusals by the index, raw files, and the lookups by name.
#include <gtest/gtest.h>

#include <fstream>
#include <typeinfo>

#include "engine/Module/Assembly.hpp"
#include "infrastructure/HotFix/ReflectionAssist.hpp"
#include "infrastructure/hotfix/HotFixFixture.hpp"
#include "infrastructure/hotfix/module/TestApi.hpp"

namespace {

using HotFix::HotFixMgr;
using HotFix::ReflectionAssist;
using Strings = std::vector<std::string>;

class HotFixMgrTest : public QvnTest::HotFixFixture {};

TEST_F(HotFixMgrTest, LoadsSupplementsThenAssembliesThenCallsEveryEntryInOrder) {
    UseConfig([](Qvn::HotUpdateConfig& c) {
        c.AOTAssemblys = {"mscorlib.dll", "Missing.dll"};
        c.HotupdateDllNames = {"GameA.dll", "NoEntry"};
        c.HotupdateAsmdefNames = {"GameB"};
    });
    m_content.files["Assets/Domain/mscorlib.dll.bytes"] = {1, 2, 3};
    Serve("GameA", "GameA");
    Serve("NoEntry", "NoEntry");
    Serve("GameB", "GameB");
    Engine::LogCapture log;

    auto task = HotFixMgr::Initialize(Loader(), false, nullptr, false);
    EXPECT_FALSE(task.IsCompleted());  // a frame passes after each item
    EXPECT_GE(Complete(task), 5);
    task.Result();

    EXPECT_EQ(HotFixMgr::HotupdateDllNames(), (Strings{"GameA", "NoEntry", "GameB"}));
    auto lines = Lines(log, {"load metadata", "load dll", "entry of", "启动入口类"});
    ASSERT_EQ(lines.size(), 8u);
    // Prefixed by the framework logger with the member name.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(lines[i].rfind("[] [Load] ", 0), 0u) << lines[i];
        lines[i] = lines[i].substr(lines[i].find(": ") + 2);
    }
    EXPECT_EQ(lines, (Strings{"load metadata for aot assembly mscorlib.dll mode:SuperSet result:OK",
                              "load metadata for aot assembly Missing.dll mode:SuperSet result:Empty",
                              "load dll GameA", "load dll NoEntry", "load dll GameB", "entry of GameA",
                              "热更模块没有启动入口类：Qvn.HotfixUtils.HotFixLogicMain", "entry of GameB"}));
    const Strings expectedReads{"Assets/Domain/mscorlib.dll.bytes", "Assets/Domain/Missing.dll.bytes",
                                "Assets/Domain/GameA.dll.bytes"};
    EXPECT_EQ(Strings(m_content.asked.begin(), m_content.asked.begin() + 3), expectedReads);
    EXPECT_EQ(std::count(m_content.asked.begin(), m_content.asked.end(), "Assets/Domain/GameA.dll.pdb.bytes"),
              0);

    // Loaded once per process: a second load is answered without an entry call.
    log.Clear();
    EXPECT_TRUE(HotFixMgr::Load("GameA", true, false));
    EXPECT_FALSE(log.Contains("entry of"));
    EXPECT_EQ(HotFixMgr::LoadedDlls().size(), 3u);
}

TEST_F(HotFixMgrTest, FilteredAndExcludedNamesWaitForAnExplicitLoad) {
    UseConfig([](Qvn::HotUpdateConfig& c) {
        c.HotupdateDllNames = {"GameA", "GameB", "NoEntry"};
        c.CannotAutoLoadDllNames = {"GameA"};
    });
    Serve("GameA", "GameA");
    Serve("GameB", "GameB");
    Serve("NoEntry", "NoEntry");
    Strings asked;
    Engine::LogCapture log;
    auto task = HotFixMgr::Initialize(
        Loader(), true,
        [&](const std::string& name) {
            asked.push_back(name);
            return name != "GameB";
        },
        true);
    ASSERT_TRUE(task.IsCompleted());  // isSync: no frame between items
    task.Result();
    EXPECT_EQ(asked, (Strings{"GameA", "GameB", "NoEntry"}));
    EXPECT_EQ(Lines(log, {"load dll"}), (Strings{"load dll NoEntry"}));
    EXPECT_EQ(
        std::count(m_content.asked.begin(), m_content.asked.end(), "Assets/Domain/NoEntry.dll.pdb.bytes"), 1);

    // Hot-update names not loaded yet are not looked for among the process's own code.
    Engine::Assembly::RegisterProcessAssembly(Engine::Assembly::FromTable("GameB", nullptr));
    Engine::Assembly::RegisterProcessAssembly(Engine::Assembly::FromTable("Qvn.Core", nullptr));
    EXPECT_EQ(HotFixMgr::GetAssembly("GameB"), nullptr);
    ASSERT_NE(HotFixMgr::GetAssembly("Qvn.Core"), nullptr);
    EXPECT_EQ(HotFixMgr::GetAssembly("Qvn.Core")->GetName(), "Qvn.Core");
    // An entry set from outside answers under its name.
    auto core = HotFixMgr::GetAssembly("Qvn.Core");
    HotFixMgr::UpdateAssembly("Replaced", core);
    EXPECT_EQ(HotFixMgr::GetAssembly("Replaced"), core);
    Engine::Assembly::RemoveProcessAssembly("GameB");
    Engine::Assembly::RemoveProcessAssembly("Qvn.Core");

    log.Clear();
    EXPECT_TRUE(HotFixMgr::Load("GameA", true, false));
    EXPECT_EQ(Lines(log, {"load dll", "entry of"}), (Strings{"load dll GameA", "entry of GameA"}));
    EXPECT_NE(HotFixMgr::GetAssembly("GameA"), nullptr);
}

TEST_F(HotFixMgrTest, DisabledHotFixLoadsNothing) {
    Qvn::HotUpdateConfig::bUseHotFix = false;
    UseConfig([](Qvn::HotUpdateConfig& c) { c.HotupdateDllNames = {"GameA"}; });
    Serve("GameA", "GameA");
    auto task = HotFixMgr::Initialize(Loader(), false, nullptr, false);
    EXPECT_TRUE(task.IsCompletedSuccessfully());
    EXPECT_TRUE(m_content.asked.empty());
    EXPECT_TRUE(HotFixMgr::LoadedDlls().empty());
}

// Every way an assembly file can fail: the load sequence ends with the failure, nothing of
// the failing file loads, and no entry runs (entries come after all loads).
TEST_F(HotFixMgrTest, AnAssemblyThatFailsItsCheckNeverLoads) {
    struct Case {
        const char* what;
        std::function<void(QvnTest::ServedContent&)> spoil;
        const char* message;
        bool firstLoads = true;  // the index is shared: without it neither file loads
    };
    const std::vector<Case> cases = {
        {"one byte changed",
         [](QvnTest::ServedContent& c) { c.files["Assets/Domain/GameB.dll.bytes"][100] ^= 1; },
         "GameB.dll.bytes does not match its hash"},
        {"bytes added",
         [](QvnTest::ServedContent& c) { c.files["Assets/Domain/GameB.dll.bytes"].push_back(0); },
         "GameB.dll.bytes has"},
        {"missing file", [](QvnTest::ServedContent& c) { c.files.erase("Assets/Domain/GameB.dll.bytes"); },
         "no bytes for the assembly GameB"},
        {"no index", [](QvnTest::ServedContent& c) { c.files.erase("Assets/Domain/hotfix.index"); },
         "no index Assets/Domain/hotfix.index", false},
        {"damaged index",
         [](QvnTest::ServedContent& c) {
             std::string text = "GameB.dll.bytes 12 nothex\n";
             c.files["Assets/Domain/hotfix.index"].assign(text.begin(), text.end());
         },
         "index line 1: not a SHA-256 hash", false},
        {"not in the index",
         [](QvnTest::ServedContent& c) {
             auto bytes = c.files["Assets/Domain/GameB.dll.bytes"];
             c.files.erase("Assets/Domain/GameB.dll.bytes");
             c.WriteIndex("Assets/Domain/", ".dll.bytes", "hotfix.index");
             c.files["Assets/Domain/GameB.dll.bytes"] = bytes;
         },
         "GameB.dll.bytes is not in the index"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HotFixMgr::ResetForTests();
        m_content = {};
        UseConfig([](Qvn::HotUpdateConfig& cfg) { cfg.HotupdateDllNames = {"GameA", "GameB"}; });
        Serve("GameA", "GameA");
        Serve("GameB", "GameB");
        c.spoil(m_content);
        Engine::LogCapture log;
        auto task = HotFixMgr::Initialize(Loader(), true, nullptr, false);
        ASSERT_TRUE(task.IsFaulted());
        try {
            task.Result();
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_EQ(HotFixMgr::GetAssembly("GameB"), nullptr);
        EXPECT_EQ(HotFixMgr::GetAssembly("GameA") != nullptr, c.firstLoads);
        EXPECT_FALSE(log.Contains("entry of"));
    }
}

TEST_F(HotFixMgrTest, RawFilesReplaceTheDownloadOnlyWhenAllowed) {
    UseConfig([](Qvn::HotUpdateConfig& c) { c.HotupdateDllNames = {"GameA"}; });
    Serve("GameA", "GameA");
    const auto raw = m_dir / "data" / "Domain";
    std::filesystem::create_directories(raw);
    // The raw file holds another module, and no index names it.
    std::filesystem::copy_file(QvnTest::ModuleFile("GameB"), raw / "GameA.dll.bytes");
    QvnTest::WriteFile(raw / "GameA.dll.pdb.bytes", "symbols");

    HotFixMgr::AllowRawFiles = false;
    {
        Engine::LogCapture log;
        HotFixMgr::Initialize(Loader(), true, nullptr, false).Result();
        EXPECT_EQ(Lines(log, {"raw", "entry of"}), (Strings{"entry of GameA"}));
    }

    HotFixMgr::ResetForTests();
    m_content.asked.clear();
    HotFixMgr::AllowRawFiles = true;
    Engine::LogCapture log;
    HotFixMgr::Initialize(Loader(), true, nullptr, false).Result();
    EXPECT_EQ(Lines(log, {"raw", "entry of"}),
              (Strings{"loading raw dll GameA hotfix ...", "loading raw dll GameA pdb hotfix ...",
                       "entry of GameB"}));
    EXPECT_TRUE(m_content.asked.empty());
    ASSERT_NE(HotFixMgr::GetAssembly("GameA"), nullptr);
    EXPECT_TRUE(HotFixMgr::GetAssembly("GameA")->HasSymbols());
}

TEST_F(HotFixMgrTest, NamesThatAreNotOneFileNameAreRefused) {
    UseConfig([](Qvn::HotUpdateConfig&) {});
    Serve("GameA", "GameA");
    HotFixMgr::Initialize(Loader(), true, nullptr, false).Result();
    for (const char* name : {"../GameA", "a/b", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(HotFixMgr::Load(name, true, false));
    }
    EXPECT_TRUE(m_content.asked.empty());
}

TEST_F(HotFixMgrTest, TypesAreReachedByNameAndCalledThroughReflection) {
    UseConfig([](Qvn::HotUpdateConfig& c) { c.HotupdateDllNames = {"GameA", "GameB"}; });
    Serve("GameA", "GameA");
    Serve("GameB", "GameB");
    HotFixMgr::Initialize(Loader(), true, nullptr, false).Result();

    // A type is looked for only in its own assembly when that one is known.
    EXPECT_NE(HotFixMgr::GetType("GameA", "GameA.Counter"), nullptr);
    EXPECT_EQ(HotFixMgr::GetType("GameA", "GameB.Counter"), nullptr);
    // An unknown assembly name: the first loaded assembly that has the type.
    const auto* counterB = HotFixMgr::GetType("Elsewhere", "GameB.Counter");
    ASSERT_NE(counterB, nullptr);
    EXPECT_EQ(counterB, HotFixMgr::GetAssembly("GameB")->GetType("GameB.Counter"));
    {
        Engine::LogCapture log;
        EXPECT_EQ(HotFixMgr::GetType("Elsewhere", "No.Such"), nullptr);
        EXPECT_TRUE(log.Contains("Elsewhere中的类型No.Such没有找到"));
    }

    auto greeter =
        HotFixMgr::Instantiate<ITestGreeter>("GameA", "GameA.Counter", {int32_t{5}, std::string("five")});
    ASSERT_NE(greeter, nullptr);
    EXPECT_EQ(greeter->Greet(), "five from GameA");
    EXPECT_EQ(HotFixMgr::Instantiate<ITestGreeter>("GameA", "No.Such"), nullptr);
    struct NotAGreeter {};
    EXPECT_THROW(
        HotFixMgr::Instantiate<NotAGreeter>("GameA", "GameA.Counter", {int32_t{5}, std::string("five")}),
        std::bad_cast);
    EXPECT_THROW(HotFixMgr::Instantiate("GameA", "GameA.Counter", {std::string("wrong")}),
                 HotFix::MissingMemberError);

    auto counter = HotFixMgr::Instantiate("GameA", "GameA.Counter", {int32_t{5}, std::string("five")});
    EXPECT_EQ(std::any_cast<int32_t>(HotFixMgr::Invoke(counter, "Add", {int32_t{3}})), 8);
    EXPECT_EQ(std::any_cast<int32_t>(HotFixMgr::InvokeParent(counter, "Add", {int32_t{1}})), 9);
    EXPECT_THROW(HotFixMgr::Invoke(counter, "Add", {int64_t{1}}), HotFix::MissingMemberError);
    EXPECT_THROW(HotFixMgr::Invoke(counter, "Twice", {int32_t{1}}), HotFix::MissingMemberError);
    EXPECT_EQ(
        std::any_cast<int32_t>(HotFixMgr::InvokeStatic("GameA", "GameA.Counter", "Twice", {int32_t{21}})),
        42);
    EXPECT_FALSE(HotFixMgr::InvokeStatic("GameA", "No.Such", "Twice", {int32_t{21}}).has_value());

    // Fields and properties by binding set: the private field needs the non-public sets.
    EXPECT_EQ(std::any_cast<int32_t>(
                  ReflectionAssist::GetAttrMember(counter, "m_value", ReflectionAssist::flags_all)),
              9);
    EXPECT_THROW(ReflectionAssist::GetAttrMember(counter, "m_value", ReflectionAssist::flags_public),
                 HotFix::MissingMemberError);
    ReflectionAssist::SetAttrMember(counter, "m_value", ReflectionAssist::flags_nonpublic,
                                    std::any(int32_t{1}));
    ReflectionAssist::SetAttrMember(counter, "Label", ReflectionAssist::flags_public,
                                    std::any(std::string("one")));
    EXPECT_EQ(counter.As<ITestGreeter>()->Greet(), "one from GameA");
    EXPECT_EQ(std::any_cast<std::string>(
                  ReflectionAssist::GetAttrMember(counter, "Greeting", ReflectionAssist::flags_all)),
              "one from GameA");
    EXPECT_THROW(ReflectionAssist::SetAttrMember(counter, "Greeting", ReflectionAssist::flags_all,
                                                 std::any(std::string())),
                 HotFix::MissingMemberError);
    EXPECT_EQ(std::any_cast<int32_t>(ReflectionAssist::MethodMember(
                  counter, "Add", ReflectionAssist::flags_method_inst, {int32_t{1}})),
              2);

    // Constructors by binding set and by parameter types.
    const auto& type = *HotFixMgr::GetType("GameA", "GameA.Counter");
    EXPECT_NE(ReflectionAssist::GetConstructorInfo(ReflectionAssist::flags_public, type,
                                                   ReflectionAssist::empty_types),
              nullptr);
    auto made = ReflectionAssist::Construct(type);
    EXPECT_EQ(made.As<ITestGreeter>()->Greet(), "counter from GameA");
    const std::vector<std::type_index> types{typeid(int32_t), typeid(std::string)};
    auto typed = ReflectionAssist::Construct(type, types, {int32_t{2}, std::string("two")});
    EXPECT_EQ(typed.As<ITestGreeter>()->Greet(), "two from GameA");
    EXPECT_THROW(ReflectionAssist::Construct(type, types, {int32_t{2}}), std::invalid_argument);
}

TEST(ReflectionAssistTest, TypeConvertFollowsTheStandardConversions) {
    EXPECT_EQ(std::any_cast<int32_t>(ReflectionAssist::TypeConvert(typeid(int32_t), " -42 ")), -42);
    EXPECT_EQ(std::any_cast<int64_t>(ReflectionAssist::TypeConvert(typeid(int64_t), "8589934592")),
              8589934592);
    EXPECT_EQ(std::any_cast<double>(ReflectionAssist::TypeConvert(typeid(double), "1,000.5")), 1000.5);
    EXPECT_EQ(std::any_cast<float>(ReflectionAssist::TypeConvert(typeid(float), "2.5")), 2.5f);
    EXPECT_EQ(std::any_cast<bool>(ReflectionAssist::TypeConvert(typeid(bool), "True")), true);
    EXPECT_EQ(std::any_cast<std::string>(ReflectionAssist::TypeConvert(typeid(std::string), " x ")), " x ");
    for (const auto& [type, text] :
         std::vector<std::pair<const std::type_info*, const char*>>{{&typeid(int32_t), "4294967296"},
                                                                    {&typeid(int32_t), "1.5"},
                                                                    {&typeid(bool), "yes"},
                                                                    {&typeid(char), "c"}}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(ReflectionAssist::TypeConvert(*type, text), std::invalid_argument);
    }
}

}  // namespace
