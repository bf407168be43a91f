#pragma once
// The boot's world for the tests: content built by the real content tool and served by
// nginx (a packaged source, hot-update versions, on-demand and later sources), per case a
// fresh data folder, manifest and bundle cache, loop and resource system, the entrance
// answer reset, and a boot component kept asleep so that each step can be driven alone.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "RecordingTrace.hpp"
#include "apps/DemoPhone/DeviceFakes.hpp"
#include "apps/DemoPhone/JavaFakes.hpp"
#include "apps/DemoPhone/SystemFakes.hpp"
#include "engine/Analytics/CrashReportSdk.hpp"
#include "engine/Application.hpp"
#include "engine/Bundle/BuiltinResources.hpp"
#include "engine/Loop.hpp"
#include "engine/Prefs.hpp"
#include "engine/SceneObject.hpp"
#include "infrastructure/Boot/GameBoot.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"
#include "resources/Runtime/Bundle/BundleManager.hpp"
#include "resources/Runtime/Settings/ResourceSettings.hpp"
#include "resources/Runtime/Streaming/StreamingManager.hpp"
#include "resources/Runtime/WebAssets/WebAssetManager.hpp"
#include "sdkhost/SDK/Entrance.hpp"
#include "sdkhost/SDK/FirebaseCrashlytics.hpp"
#include "sdkhost/SDK/SDKManager.hpp"
#include "tests/apps/backend/BackendFixture.hpp"
#include "tests/resources/assets/AssetFixture.hpp"

namespace QvnBootTest {

namespace fs = std::filesystem;
namespace RM = Qvn::ResourceManagement;

// base 1 ships in the package. hotfix 2 and 3 are boot-time versions (3 changes hot.ab);
// extra 988 is the project's additional on-demand source at the build version; late 4 is
// the pre-download source; dynamic 7 the source the host probes read. With the gameplay,
// hotfix 2 also carries the gameplay's assembly (the content folder's "DemoGame.dll.bytes")
// and the hot-update settings that name it.
inline std::string BootContentJson(bool withGameplay = false) {
    std::string noise;
    uint32_t x = 777;
    for (int i = 0; i < 4000; ++i) {
        x = x * 1103515245u + 12345u;
        noise.push_back(static_cast<char>('a' + (x >> 16) % 26));
    }
    auto text = [](const std::string& path, const std::string& value) {
        return R"({"path": ")" + path + R"(", "type": "text", "text": ")" + value + R"("})";
    };
    return R"({"platform": "android", "sources": [
  {"name": "base", "version": "1", "updateType": 2, "autoLoad": true, "inPackage": true, "bundles": [
    {"name": "base.ab", "inPack": true, "assets": [)" +
           text("Assets/Base/a.txt", "base") + "," + text("assets/patch/inpack.patch.bytes", "not a patch") +
           R"(]}]},
  {"name": "hotfix", "version": "2", "updateType": 2, "bundles": [
    {"name": "hot.ab", "assets": [)" +
           text("Assets/Hot/h.txt", "v2" + noise) + "," +
           text("assets/patch/hot.patch.bytes", "not a patch") + R"(]},
    {"name": "shadervariants.ab", "assets": [)" +
           text("Assets/Shader/sv.txt", "sv") + R"(]})" +
           (withGameplay ? R"(,
    {"name": "domain.ab", "assets": [
      {"path": "Assets/Domain/DemoGame.dll.bytes", "type": "text", "file": "DemoGame.dll.bytes"},
      {"path": "Assets/Qvn Settings/Resources/HotUpdateConfig.asset", "type": "data",
       "class": "HotUpdateConfig", "json": {"HotupdateDllNames": ["DemoGame"]}}]})"
                         : "") +
           R"(]},
  {"name": "hotfix", "version": "3", "updateType": 2, "bundles": [
    {"name": "hot.ab", "assets": [)" +
           text("Assets/Hot/h.txt", "v3" + noise) + R"(]},
    {"name": "shadervariants.ab", "assets": [)" +
           text("Assets/Shader/sv.txt", "sv") + R"(]}]},
  {"name": "extra", "version": "988", "updateType": 1, "bundles": [
    {"name": "extra.ab", "assets": [)" +
           text("Assets/Extra/e.txt", "extra") + R"(]}]},
  {"name": "late", "version": "4", "updateType": 3, "bundles": [
    {"name": "late.ab", "assets": [)" +
           text("Assets/Late/l.txt", "late" + noise) + R"(]}]},
  {"name": "dynamic", "version": "7", "updateType": 1, "bundles": [
    {"name": "dyn.ab", "assets": [)" +
           text("Assets/Dyn/d.txt", "dyn") + R"(]}]}
]})";
}

// The client key of the tests' game "j4" (every environment).
inline constexpr const char* kClientKey = "AbCdE12345";

// The local back end's seed for game "j4": its entrance answer names these hosts, the
// hot-update source at version 2, this minimum version and these switches.
inline nlohmann::json BootSeed(const std::string& cdnUrl, const std::string& minimumVersion,
                               const std::string& sdkConfig = "{}") {
    auto seed = QvnTest::DemoSeed();
    auto& game = seed["games"][0];
    game["id"] = "j4";
    game["client_key"] = kClientKey;
    game["entrance"]["cdn_url"] = cdnUrl;
    game["entrance"]["bundle_source"] = {{{"name", "hotfix"}, {"update_type", 2}, {"version", "2"}}};
    game["entrance"]["min_compatible_version"] = minimumVersion;
    game["entrance"]["sdk_config"] = sdkConfig;
    return seed;
}

struct Item {
    std::string name, version;
    int32_t type;
};

// Content built once per suite and served by nginx; files named here are copied into the
// content folder first (the description's "file" entries read them).
class BootSuite {
public:
    void Start(const std::string& dirName, const std::string& contentJson,
               const std::vector<std::pair<std::string, fs::path>>& files = {}) {
        if (!QvnResTest::ServedSuite::SkipReason().empty()) return;
        m_dir = std::make_unique<QvnTest::TempDir>(dirName);
        fs::create_directories(m_dir->Path() / "src");
        for (const auto& [name, from] : files) fs::copy_file(from, m_dir->Path() / "src" / name);
        m_cdn = QvnResTest::BuildAndServeContent(m_dir->Path(), contentJson);
    }
    QvnTest::Cdn* Cdn() const { return m_cdn.get(); }
    fs::path Package() const { return m_dir->Path() / "out" / "package"; }

private:
    std::unique_ptr<QvnTest::TempDir> m_dir;
    std::unique_ptr<QvnTest::Cdn> m_cdn;
};

class BootWorld : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_suite = new BootSuite();
        s_suite->Start("bootworld", BootContentJson());
    }
    static void TearDownTestSuite() {
        delete s_suite;
        s_suite = nullptr;
    }

    void SetUp() override {
        if (auto skip = QvnResTest::ServedSuite::SkipReason(); !skip.empty()) GTEST_SKIP() << skip;
        ASSERT_NE(s_suite->Cdn(), nullptr);
        // The server is the suite's: each case counts only its own requests.
        s_suite->Cdn()->ForgetLog();
        m_dir = std::make_unique<QvnTest::TempDir>("bootcase");
        ASSERT_TRUE(QvnResTest::UseCaseFolders(m_dir->Path(), s_suite->Package()));
        Engine::Prefs::Reload();
        Engine::Prefs::DeleteAll();
        Engine::BuiltinResources::Register("ResourceSettings",
                                           [] { return std::make_shared<RM::ResourceSettings>(); });
        Engine::Loop::Options options;
        options.targetFrameRate = 200;
        m_loop = std::make_unique<Engine::Loop>(options);
        // The client is an Android device: an emulator's Java side.
        Engine::JavaBridge::Clear();
        DemoPhone::JavaFakes::InstallAll();
        DemoPhone::DeviceFakes::Install({});
        DemoPhone::SystemFakes::Install();
        QvnAssetTest::AssetFixture::ResetWorld();
        Qvn::Entrance::ResetForTests();
        ::SDK::SDKManager::ResetForTests();
        Engine::Vendor::CrashReportSdk::Reset();
        m_trace = std::make_unique<TraceScope>();
        // Asleep: its steps are driven one by one.
        m_object = Engine::SceneObject::Create("GameBoot");
        m_object->SetActive(false);
        m_boot = m_object->AddComponent<Qvn::GameBoot>();
        m_boot->SetLoadType(Qvn::AssetType::RemoteBundle);
    }

    void TearDown() override {
        m_trace.reset();
        m_object.reset();
        RM::StreamingManager::DeInit();
        // The web-asset manager's object outlives a loop otherwise, with routines of the
        // loop that is gone.
        if (auto* webAssets = Qvn::WebAssetManager::Instance())
            Engine::DestroyImmediate(webAssets->GetSceneObject());
        m_loop.reset();
        QvnAssetTest::AssetFixture::ResetWorld();
        QvnAssetTest::AssetFixture::ForgetCaseFolders();
        Qvn::Entrance::ResetForTests();
        ::SDK::SDKManager::ResetForTests();
        Engine::Prefs::DeleteAll();
    }

    std::string CdnUrl() const { return s_suite->Cdn()->Nginx().BaseUrl() + "/"; }
    QvnTest::Cdn& Cdn() const { return *s_suite->Cdn(); }

    // An accepted entrance answer with these sources, host list and SDK config.
    static void Answer(const std::vector<Item>& sources, const std::string& cdnUrl,
                       const nlohmann::json& sdkConfig = nlohmann::json::object()) {
        Qvn::Entrance::Result answer;
        std::vector<Qvn::GameBoot::BundleSourceItem> items;
        for (const auto& s : sources) {
            Qvn::GameBoot::BundleSourceItem item;
            item.Name = s.name;
            item.Version = s.version;
            item.UpdateType = s.type;
            items.push_back(item);
        }
        answer.BundleSource = items;
        answer.CdnUrl = cdnUrl;
        answer.SdkConfig = sdkConfig.dump();
        Qvn::Entrance::OnEntranceAck(answer);
    }

    // The crash-report module, started, so that its keys reach the vendor's recorder.
    static void StartCrashReports() {
        ::SDK::SDKManager::Register<Qvn::FirebaseCrashlytics>();
        ::SDK::SDKManager::Get<Qvn::FirebaseCrashlytics>()->Initialized(true);
    }
    // "key=value" of every custom key written, in order.
    static std::vector<std::string> CrashKeys() {
        std::vector<std::string> keys;
        for (const auto& call : Engine::Vendor::CrashReportSdk::Calls())
            if (call.op == "SetCustomKey") keys.push_back(call.args);
        return keys;
    }

    void StartResources() {
        Await(Qvn::ResourceMgr::Init());
        ASSERT_TRUE(Qvn::ResourceMgr::Initialized());
    }

    template <class T>
    T Await(Engine::Task<T> task, double seconds = 30) {
        EXPECT_TRUE(m_loop->RunUntil([&] { return task.IsCompleted(); }, seconds))
            << "task did not end in time";
        return task.Result();
    }
    void Await(Engine::Task<void> task, double seconds = 30) {
        EXPECT_TRUE(m_loop->RunUntil([&] { return task.IsCompleted(); }, seconds))
            << "task did not end in time";
        task.Result();
    }
    bool RunUntil(const std::function<bool()>& done, double seconds = 30) {
        return m_loop->RunUntil(done, seconds);
    }

    RecordingTrace& Trace() { return **m_trace; }
    std::vector<std::string> Params(const std::string& eventName) {
        std::vector<std::string> out;
        for (const auto& r : Trace().records)
            if (r.eventName == eventName) out.push_back(r.parameter);
        return out;
    }

    fs::path CachedSourceManifest() const {
        return Qvn::ResourceManagement::BundleSourceMgr::GetCachedSourceManifestPath();
    }

    static inline BootSuite* s_suite = nullptr;
    std::unique_ptr<QvnTest::TempDir> m_dir;
    std::unique_ptr<Engine::Loop> m_loop;
    std::unique_ptr<TraceScope> m_trace;
    std::shared_ptr<Engine::SceneObject> m_object;
    Qvn::GameBoot* m_boot = nullptr;
};

}  // namespace QvnBootTest
