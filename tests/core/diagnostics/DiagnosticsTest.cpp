// Diagnostic aids: one-line dumps of object graphs through the registered properties (cycles
// and deep graphs end), the asset-load log file, and the monitor's text form.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/Runtime/Debug/AssetLogger.hpp"
#include "core/Runtime/Debug/Dumper.hpp"
#include "core/Runtime/Debug/ObjectDebugMonitor.hpp"
#include "engine/Application.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/TypeRegistry.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"
#include "support/TestSupport.hpp"

namespace {

using Engine::Reflected;
using Engine::TypeProperties;

struct Point {
    int x = 1, y = 2;
    int GetY() const { return y; }
};
struct Shape {
    std::string name = "shape";
    virtual ~Shape() = default;
};
struct Circle : Shape {
    double radius = 1.5;
};
struct Node {
    std::string name;
    std::shared_ptr<Node> next;
};
struct Faulty {};
struct Unknown {};

// The test types with their properties, registered once for the whole program.
void RegisterTypes() {
    static const bool once = [] {
        Engine::TypeRegistry::Register<Point>("Qvn.Tests.Point");
        TypeProperties::Add<Point>("X", [](const Point& p) { return Reflected::Of(p.x); });
        TypeProperties::Add<Point>("Y", &Point::GetY);
        Engine::TypeRegistry::Register<Shape>("Qvn.Tests.Shape");
        Engine::TypeRegistry::Register<Circle>("Qvn.Tests.Circle", Engine::BaseType<Shape>{});
        TypeProperties::Add<Shape>("Name", [](const Shape& s) { return Reflected::Of(s.name); });
        TypeProperties::Add<Circle>("Radius", [](const Circle& c) { return Reflected::Of(c.radius); });
        TypeProperties::AddBase<Circle, Shape>();
        Engine::TypeRegistry::Register<Node>("Qvn.Tests.Node");
        TypeProperties::Add<Node>("Name", [](const Node& n) { return Reflected::Of(n.name); });
        TypeProperties::Add<Node>("Next", [](const Node& n) { return Reflected::Of(n.next); });
        Engine::TypeRegistry::Register<Faulty>("Qvn.Tests.Faulty");
        TypeProperties::Add<Faulty>("Bad",
                                    [](const Faulty&) -> Reflected { throw std::runtime_error("no"); });
        TypeProperties::Add<Faulty>("Good", [](const Faulty&) { return Reflected::Of(true); });
        return true;
    }();
    (void)once;
}

class Dumps : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterTypes(); }
};

TEST_F(Dumps, EveryKindOfValue) {
    struct Case {
        std::string got, want;
    } cases[] = {
        {Dumper::DumpAsString(Reflected::Null()), "null,"},
        {Dumper::DumpAsString(std::vector<int>{1, 2}), "[1, 2, ]"},
        {Dumper::DumpAsString(std::map<int, int>{{1, 2}}), "{[1, :2, ]}"},
        {Dumper::DumpAsString(std::string("hi"), "say: "), "say: \"hi\", "},
        {Dumper::DumpAsString(std::vector<std::shared_ptr<Point>>{std::make_shared<Point>(), nullptr}),
         "[<Point>{X:1, Y:2, }null,]"},
        {Dumper::DumpAsString(std::shared_ptr<Circle>(std::make_shared<Circle>())),
         "<Circle>{Radius:1.5, Name:\"shape\", }"},
        {Dumper::DumpAsString(std::make_shared<Faulty>()), "<Faulty>{Bad:找不到值(属性),Good:True, }"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST_F(Dumps, CyclesAndDeepGraphsEnd) {
    auto a = std::make_shared<Node>(Node{"a", nullptr});
    a->next = std::make_shared<Node>(Node{"b", a});
    EXPECT_EQ(Dumper::DumpAsString(a), "<Node>{Name:\"a\", Next:<Node>{Name:\"b\", Next:<cycle>, }}");
    a->next->next.reset();  // break the cycle so the nodes are freed

    auto head = std::make_shared<Node>(Node{"0", nullptr});
    auto tail = head;
    for (int i = 1; i < 40; ++i) tail = tail->next = std::make_shared<Node>(Node{std::to_string(i), nullptr});
    const std::string text = Dumper::DumpAsString(head);
    size_t objects = 0;
    for (size_t pos = text.find("<Node>"); pos != std::string::npos; pos = text.find("<Node>", pos + 1))
        ++objects;
    EXPECT_EQ(objects, static_cast<size_t>(Dumper::MaxDepth));
    EXPECT_NE(text.find("Next:<...>, "), std::string::npos) << text;
}

TEST_F(Dumps, AnUnknownTypeIsLoggedAndNamed) {
    Engine::LogCapture log;
    const std::string text = Dumper::DumpAsString(std::make_shared<Unknown>());
    EXPECT_TRUE(log.Contains("unsupport type: ")) << text;
    EXPECT_NE(text.find("Unknown"), std::string::npos) << text;
}

TEST(ObjectDebugMonitor, TextFormOfItsTarget) {
    RegisterTypes();
    Engine::Loop loop;
    auto holder = Engine::SceneObject::Create("Monitor");
    auto* monitor = holder->AddComponent<Qvn::ObjectDebugMonitor>();
    EXPECT_EQ(monitor->ToString(), "null");
    struct Pool {
        std::string ToString() const { return "pool: 3 kept"; }
    };
    monitor->SetTarget(std::make_shared<Pool>());
    EXPECT_EQ(monitor->ToString(), "pool: 3 kept");
    monitor->SetTarget(std::make_shared<Point>());
    EXPECT_EQ(monitor->ToString(), "<Point>{X:1, Y:2, }");
}

class AssetLoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::ApplicationSettings app;
        app.persistentDataPath = (m_dir / "data").string();
        ASSERT_FALSE(Engine::Application::Apply(app));
    }
    void TearDown() override {
        AssetLogger::Finish();
        Qvn::ResourceMgr::GenericOnLoaded().Clear();
    }
    std::vector<std::filesystem::path> Files() const {
        std::vector<std::filesystem::path> files;
        for (const auto& e : std::filesystem::directory_iterator(AssetLogger::LogFileDirectory()))
            files.push_back(e.path());
        std::sort(files.begin(), files.end());
        return files;
    }
    QvnTest::TempDir m_dir{"assetlog"};
};

TEST_F(AssetLoggerTest, LoadedPathsGoToOneFilePerStartAndOtherHooksKeepRunning) {
    std::vector<std::string> earlier, later;
    Qvn::ResourceMgr::GenericOnLoaded().Add([&](const std::string& p) { earlier.push_back(p); });
    AssetLogger::Start();
    ASSERT_TRUE(AssetLogger::IsLogging());
    EXPECT_EQ(AssetLogger::LogFileDirectory(), (m_dir / "data/log/asset").string());
    Qvn::ResourceMgr::GenericOnLoaded().Raise("Assets/A.png");
    // A handler added while logging runs beside the logger and outlives it.
    const auto laterHandle =
        Qvn::ResourceMgr::GenericOnLoaded().Add([&](const std::string& p) { later.push_back(p); });
    {
        Engine::LogCapture log;
        AssetLogger::Start();
        EXPECT_TRUE(log.Contains("AssetLogger already start"));
    }
    Qvn::ResourceMgr::GenericOnLoaded().Raise("Assets/B.txt");
    EXPECT_EQ(Qvn::ResourceMgr::GenericOnLoaded().Count(), 3u) << "the second Start hooks nothing more";
    auto files = Files();
    ASSERT_EQ(files.size(), 1u);
    const std::string name = files[0].filename().string();
    EXPECT_EQ(name.size(), std::string("log-20261227201500.txt").size()) << name;
    EXPECT_EQ(name.rfind("log-", 0), 0u) << name;
    EXPECT_EQ(QvnTest::ReadFile(files[0]), "Assets/A.png\nAssets/B.txt\n") << "written line by line at once";
    EXPECT_EQ(earlier, (std::vector<std::string>{"Assets/A.png", "Assets/B.txt"}));

    // Finishing unhooks only the logger; the app quitting finishes a later start.
    AssetLogger::Finish();
    Qvn::ResourceMgr::GenericOnLoaded().Raise("Assets/C.txt");
    EXPECT_EQ(QvnTest::ReadFile(files[0]), "Assets/A.png\nAssets/B.txt\n");
    EXPECT_EQ(earlier.size(), 3u);
    EXPECT_EQ(later, (std::vector<std::string>{"Assets/B.txt", "Assets/C.txt"}));
    Qvn::ResourceMgr::GenericOnLoaded().Remove(laterHandle);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // the next file's name is a second later
    AssetLogger::Start();
    Engine::Application::NotifyQuitting();
    EXPECT_FALSE(AssetLogger::IsLogging());
    EXPECT_EQ(Files().size(), 2u) << "the earlier file is kept";
}

}  // namespace
