// Web assets end to end against nginx on loopback: one download per url and version, cache
// reads after a restart, new versions, failures and their retries.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Application.hpp"
#include "engine/Component.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Task.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"
#include "resources/Runtime/WebAssets/WebAssetManager.hpp"
#include "resources/Runtime/WebAssets/WebAssetsCaching.hpp"
#include "support/SuiteCdn.hpp"
#include "tests/resources/webassets/WebAssetsTestUtil.hpp"

namespace fs = std::filesystem;
using namespace Qvn;
using namespace QvnWebAssetsTest;

namespace {

// The app shell's per-frame drain of the main-thread queue.
class MainThreadPump : public Engine::Component {
public:
    MainThreadPump() = default;

protected:
    void Update() override { ThreadMgr::FixedUpdate(); }
};

class WebAssetManagerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_cdn.Start("webcdn"); }
    static void TearDownTestSuite() { s_cdn.Stop(); }

    void SetUp() override {
        if (!s_cdn.Ready()) GTEST_SKIP() << s_cdn.SkipReason();
        Engine::ApplicationSettings app;
        app.persistentDataPath = (m_dir.Path() / "data").string();
        ASSERT_FALSE(Engine::Application::Apply(app).has_value());
        ThreadMgr::Init();
        StartApp();
        // Each test has its own files on the shared server.
        m_prefix = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    void TearDown() override {
        // A cache write still under way would record its url in the next test's index.
        EXPECT_TRUE(WaitForWorkers());
        m_loop.reset();
        ThreadMgr::DeInit();
    }

    // A fresh loop (as a new process would have), the manager and its started cache.
    void StartApp() {
        Engine::Loop::Options options;
        options.targetFrameRate = 200;
        m_loop = std::make_unique<Engine::Loop>(options);
        Engine::SceneObject::Create("Pump")->AddComponent<MainThreadPump>();
        m_manager = WebAssetManager::Instance();
        ASSERT_NE(m_manager, nullptr);
        auto init = m_manager->StartRoutine(m_manager->Initialize());
        ASSERT_TRUE(m_loop->RunUntil([&] { return init.IsDone(); }, 5));
    }
    // The loop ends as at application quit (the manager saves the index) and a new one starts.
    void RestartApp() {
        m_loop.reset();
        StartApp();
    }

    std::string Serve(const std::string& name, const std::string& content) {
        QvnTest::WriteFile(s_cdn->Root() / (m_prefix + name), content);
        return s_cdn->Url(m_prefix + name);
    }
    void Unserve(const std::string& name) { fs::remove(s_cdn->Root() / (m_prefix + name)); }
    // nginx logs a request after its last byte went out: wait for the lines a test expects.
    size_t Downloads(const std::string& name, size_t expected) const {
        return s_cdn->AwaitLog("/" + m_prefix + name, expected).size();
    }

    bool RunUntil(const std::function<bool()>& done, double seconds = 20) {
        return m_loop->RunUntil(done, seconds);
    }
    bool WaitCached(const std::string& url, const std::string& version) {
        return RunUntil([&] { return WebAssetsCaching::IsVersionCached(url, version); });
    }

    static inline QvnTest::SuiteCdn s_cdn;
    QvnTest::TempDir m_dir{"webassets"};
    std::unique_ptr<Engine::Loop> m_loop;
    WebAssetManager* m_manager = nullptr;
    std::string m_prefix;
};

TEST_F(WebAssetManagerTest, RequestsInOneFrameShareOneDownloadAndTheCacheServesARestart) {
    std::string url = Serve("a.txt", "hello web");
    int calls = 0;
    auto first = m_manager->LoadAsset<WebAssetText>(url, "1", [&](WebAsset& a) {
        ++calls;
        EXPECT_EQ(a.state, WebAssetState::Loaded);
    });
    auto second = m_manager->LoadAsset<WebAssetText>(url, "1", [&](WebAsset&) { ++calls; });
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    // However fast nginx answers, the load ends in a later frame, not inside the request.
    EXPECT_EQ(first->state, WebAssetState::Downloading);
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(RunUntil([&] { return calls == 2; }));
    EXPECT_EQ(first->text, "hello web");
    EXPECT_EQ(Text(first->data), "hello web");
    ASSERT_TRUE(WaitCached(url, "1"));
    EXPECT_EQ(Downloads("a.txt", 1), 1u);
    EXPECT_EQ(QvnTest::ReadFile(WebAssetsCaching::GetAssetPath(url)), "hello web");

    // A later request of the loaded asset answers at once.
    calls = 0;
    m_manager->LoadAsset<WebAssetText>(url, "1", [&](WebAsset&) { ++calls; });
    EXPECT_EQ(calls, 1);

    // Quitting saved the index; the next run reads the bytes from the cache.
    RestartApp();
    if (!QvnTest::PythonPath().empty()) {
        std::string index =
            (fs::path(WebAssetsCaching::CachingPath()) / WebAssetsCaching::ManifestName).string();
        EXPECT_EQ(RunIndexPeer({"dump", index}, m_dir.Path()), "[\"" + url + "\", \"1\", 0, 0]\n");
    }
    calls = 0;
    auto cached = m_manager->LoadAsset<WebAssetText>(url, "1", [&](WebAsset&) { ++calls; });
    EXPECT_EQ(cached->state, WebAssetState::Loading);
    ASSERT_TRUE(RunUntil([&] { return calls == 1; }));
    EXPECT_EQ(cached->state, WebAssetState::Loaded);
    EXPECT_EQ(cached->text, "hello web");
    EXPECT_EQ(Downloads("a.txt", 1), 1u);
}

TEST_F(WebAssetManagerTest, NewVersionsAndFailuresDownloadAgain) {
    std::string url = Serve("b.txt", "one");
    int calls = 0;
    std::string seen;
    auto onLoaded = [&](WebAsset& a) {
        ++calls;
        seen = Text(a.data);
    };
    auto asset = m_manager->LoadAsset<WebAsset>(url, "1", onLoaded);
    ASSERT_TRUE(RunUntil([&] { return calls == 1; }));
    ASSERT_TRUE(WaitCached(url, "1"));

    // A new version downloads again and replaces the cached one.
    Serve("b.txt", "two");
    m_manager->LoadAsset<WebAsset>(url, "2", onLoaded);
    ASSERT_TRUE(RunUntil([&] { return calls == 2; }));
    EXPECT_EQ(seen, "two");
    ASSERT_TRUE(WaitCached(url, "2"));
    EXPECT_FALSE(WebAssetsCaching::IsVersionCached(url, "1"));
    EXPECT_EQ(WebAssetsCaching::Manifest()->assetCaches.size(), 1u);

    // A failed download still calls the handler, with the bytes held before.
    Unserve("b.txt");
    Engine::LogCapture log;
    m_manager->LoadAsset<WebAsset>(url, "3", onLoaded);
    ASSERT_TRUE(RunUntil([&] { return calls == 3; }));
    EXPECT_EQ(asset->state, WebAssetState::DownloadFailed);
    EXPECT_EQ(seen, "two");
    EXPECT_TRUE(log.Contains("[WebAsset] Failed to download asset " + url + ": HTTP/1.1 404"));
    EXPECT_TRUE(log.Contains("[WebAsset] Try to write a unloaded asset to caching."));
    EXPECT_TRUE(WebAssetsCaching::IsVersionCached(url, "2"));

    // The same version again is retried, not taken as loaded.
    Serve("b.txt", "three");
    m_manager->LoadAsset<WebAsset>(url, "3", onLoaded);
    ASSERT_TRUE(RunUntil([&] { return calls == 4; }));
    EXPECT_EQ(asset->state, WebAssetState::Loaded);
    EXPECT_EQ(seen, "three");
    ASSERT_TRUE(WaitCached(url, "3"));
    EXPECT_EQ(Downloads("b.txt", 4), 4u);
}

TEST_F(WebAssetManagerTest, FailedFirstDownloadTellsEveryWaiterAndLogsNoQuery) {
    std::string url = s_cdn->Url(m_prefix + "missing.png") + "?token=secret-value";
    Engine::LogCapture log;
    int calls = 0;
    auto asset = m_manager->LoadAsset<WebAssetTexture>(url, "1", [&](WebAsset&) { ++calls; });
    m_manager->LoadAsset<WebAssetTexture>(url, "1", [&](WebAsset&) { ++calls; });
    ASSERT_TRUE(RunUntil([&] { return calls == 2; }));
    EXPECT_EQ(asset->state, WebAssetState::DownloadFailed);
    EXPECT_EQ(asset->data, nullptr);
    EXPECT_EQ(asset->texture, nullptr);
    EXPECT_TRUE(log.Contains("[WebAsset] Failed to download asset "));
    EXPECT_FALSE(log.Contains("secret-value"));
    EXPECT_FALSE(WebAssetsCaching::IsVersionCached(url, "1"));
}

TEST_F(WebAssetManagerTest, DownloadedImageBecomesATexture) {
    std::string url = Serve("logo.png", PngHeader(128, 16) + "pixels");
    bool loaded = false;
    auto asset = m_manager->LoadAsset<WebAssetTexture>(url, "1", [&](WebAsset&) { loaded = true; });
    ASSERT_TRUE(RunUntil([&] { return loaded; }));
    TextureFacts facts = Facts(asset->texture);
    EXPECT_EQ(facts.width, 128);
    EXPECT_EQ(facts.height, 16);
    EXPECT_EQ(facts.format, "PNG");
}

TEST_F(WebAssetManagerTest, UnreadableCachedFileIsDownloadedAgain) {
    std::string url = Serve("c.bin", "cached bytes");
    bool loaded = false;
    m_manager->LoadAsset<WebAsset>(url, "1", [&](WebAsset&) { loaded = true; });
    ASSERT_TRUE(RunUntil([&] { return loaded; }));
    ASSERT_TRUE(WaitCached(url, "1"));
    RestartApp();
    fs::remove(WebAssetsCaching::GetAssetPath(url));  // the index still names it

    Engine::LogCapture log;
    int calls = 0;
    auto asset = m_manager->LoadAsset<WebAsset>(url, "1", [&](WebAsset&) { ++calls; });
    EXPECT_EQ(asset->state, WebAssetState::Loading);
    ASSERT_TRUE(RunUntil([&] { return calls == 1; }));
    EXPECT_EQ(asset->state, WebAssetState::Loaded);
    EXPECT_EQ(Text(asset->data), "cached bytes");
    EXPECT_TRUE(log.Contains("[WebAssetsCaching] Failed to read cache of " + url));
    EXPECT_EQ(Downloads("c.bin", 2), 2u);
    // And it is cached again.
    ASSERT_TRUE(RunUntil([&] { return fs::exists(WebAssetsCaching::GetAssetPath(url)); }));
}

// The start as a boot task awaits it: started on the manager, its handle captured in the
// wait; the manager then goes on starting routines (a load) and is destroyed with the loop.
Engine::Task<void> StartAndLoad(std::string url, std::shared_ptr<WebAsset>* asset, bool* loaded) {
    co_await Engine::NextFrame();
    WebAssetManager* manager = WebAssetManager::Instance();
    auto start = manager->StartRoutine(manager->Initialize());
    co_await Engine::WaitUntil([start] { return start.IsDone(); });  // NOLINT(await-capture)
    *asset = manager->LoadAsset<WebAssetText>(url, "1", [loaded](WebAsset&) { *loaded = true; });
}

TEST_F(WebAssetManagerTest, TheStartAwaitedFromATaskLeavesTheManagerUsable) {
    std::string url = Serve("e.txt", "after start");
    std::shared_ptr<WebAsset> asset;
    bool loaded = false;
    auto task = StartAndLoad(url, &asset, &loaded);
    ASSERT_TRUE(RunUntil([&] { return task.IsCompleted() && loaded; }));
    EXPECT_TRUE(task.IsCompletedSuccessfully());
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(Text(asset->data), "after start");
    ASSERT_TRUE(WaitCached(url, "1"));
    RestartApp();
    EXPECT_TRUE(WebAssetsCaching::IsVersionCached(url, "1"));
}

TEST_F(WebAssetManagerTest, UrlKeepsTheKindOfItsFirstRequest) {
    std::string url = Serve("d.txt", "text");
    bool loaded = false;
    auto text = m_manager->LoadAsset<WebAssetText>(url, "1", [&](WebAsset&) { loaded = true; });
    ASSERT_TRUE(RunUntil([&] { return loaded; }));

    bool wrongCalled = false;
    try {
        m_manager->LoadAsset<WebAssetTexture>(url, "1", [&](WebAsset&) { wrongCalled = true; });
        ADD_FAILURE() << "asking for another kind did not fail";
    } catch (const Qvn::WebAssetCastError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "[WebAsset] " + url + " is a Qvn::WebAssetText, not a Qvn::WebAssetTexture.");
    }
    m_loop->Run(3);
    EXPECT_TRUE(wrongCalled) << "the update still ran, with the asset of its own kind";

    // The base kind fits every url.
    bool baseCalled = false;
    auto base = m_manager->LoadAsset<WebAsset>(url, "1", [&](WebAsset&) { baseCalled = true; });
    EXPECT_EQ(base, text);
    EXPECT_TRUE(baseCalled);

    // The facade's shortcuts answer the asset; the wrong kind fails the same way, after the
    // update that calls back with nothing.
    std::optional<std::string> shortcutText;
    EXPECT_EQ(
        Qvn::ResourceMgr::LoadWebText(url, "1", [&](std::optional<std::string> t) { shortcutText = t; }),
        text);
    EXPECT_EQ(shortcutText, "text");
    bool textureCalled = false;
    EXPECT_THROW(Qvn::ResourceMgr::LoadWebTexture(url, "1",
                                                  [&](std::shared_ptr<Engine::Texture2D> t) {
                                                      textureCalled = true;
                                                      EXPECT_EQ(t, nullptr);
                                                  }),
                 Qvn::WebAssetCastError);
    m_loop->Run(3);
    EXPECT_TRUE(textureCalled);
}

}  // namespace
