// Windows end to end: templates built with the content tool into a packaged bundle, loaded
// through the resource facade, shown, stacked and hidden by the manager, with a screen shot
// of each step.
#include <gtest/gtest.h>

#include "common/Runtime/Timer/RoutineMgr.hpp"
#include "core/Runtime/UI/Window/UIMgr.hpp"
#include "core/Runtime/UI/Window/WndMgr.hpp"
#include "engine/Bundle/BuiltinResources.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/ImageCodec.hpp"
#include "engine/UI/Renderer.hpp"
#include "engine/UI/Screen.hpp"
#include "resources/Runtime/Asset/AssetManager.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"
#include "resources/Runtime/Bundle/BundleManager.hpp"
#include "resources/Runtime/Bundle/BundleManifestDownloader.hpp"
#include "resources/Runtime/Bundle/BundleSource.hpp"
#include "resources/Runtime/Settings/ProjectSettings.hpp"
#include "resources/Runtime/Settings/ResourceSettings.hpp"
#include "resources/Runtime/Streaming/CacheWatcher.hpp"
#include "resources/Runtime/Utility/BundleUtility.hpp"
#include "tests/resources/ServedContent.hpp"

namespace {

using namespace Qvn::UI;
using namespace Qvn::ResourceManagement;
using Qvn::ResourceMgr;

// A window template: a canvas whose image covers `rect` (anchors as fractions) in `color`.
std::string Template(const char* name, const char* anchorMin, const char* anchorMax, const char* color) {
    // The arguments are spliced into the JSON as they are, so they must be valid inside a quoted
    // string. With a zero size delta the image fills exactly its anchor span: 0.25 to 0.75 on a
    // 400 by 300 screen covers x 100 to 300 and y 75 to 225.
    return std::string(R"({"name": ")") + name + R"(", "components": [{"type": "Engine.RectTransform"},
        {"type": "Engine.Canvas"}], "children": [{"name": "Back", "components": [
        {"type": "Engine.RectTransform", "fields": {"m_AnchorMin": ")" +
           anchorMin + R"(", "m_AnchorMax": ")" + anchorMax + R"(", "m_SizeDelta": "0,0"}},
        {"type": "Engine.Image", "fields": {"m_Color": ")" +
           color + R"("}}]}]})";
}

// Each asset path has to match what its window asks for: the class's short path, such as
// Windows/Full, set between the prefab folder and the .prefab ending. The three colours differ so
// that one pixel tells which window is on top.
std::string ContentJson() {
    return std::string(R"({"platform": "android", "sources": [
  {"name": "Main", "version": "1", "updateType": 2, "autoLoad": true, "inPackage": true,
   "bundles": [{"name": "windows.ab", "inPack": true, "assets": [
     {"path": "Assets/K5/Res/UI/Prefab/Windows/Full.prefab", "type": "prefab", "template": )") +
           Template("Full", "0,0", "1,1", "1,0,0,1") + R"(},
     {"path": "Assets/K5/Res/UI/Prefab/Windows/Other.prefab", "type": "prefab", "template": )" +
           Template("Other", "0,0", "1,1", "0,1,0,1") + R"(},
     {"path": "Assets/K5/Res/UI/Prefab/Windows/Pop.prefab", "type": "prefab", "template": )" +
           Template("Pop", "0.25,0.25", "0.75,0.75", "0,0,1,1") + R"(}]}]}]})";
}

// The template argument fixes the panel type at construction, so each window class below differs
// only in type and path. The derived constructor fills in the path after this base is built, which
// is in time for a later assetPath call.
template <EPopPanelType P>
struct ContentWindow : UIBase {
    std::string path;
    ContentWindow() { PopPanelType(P); }
    std::string assetPath() const override { return path; }
    void OnLoad() override {}
};
struct FullWnd : ContentWindow<EPopPanelType::FullScreen> {
    FullWnd() { path = "Windows/Full"; }
};
struct OtherWnd : ContentWindow<EPopPanelType::FullScreen> {
    OtherWnd() { path = "Windows/Other"; }
};
struct PopWnd : ContentWindow<EPopPanelType::PopupNoMask> {
    PopWnd() { path = "Windows/Pop"; }
};

// Content is built and served once for the suite, while folders, loop and managers are set up
// again for each test. Most of that state is static, so whatever SetUp installs has to be undone
// in TearDown or it reaches the next test.
class WindowContentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_suite = new QvnResTest::ServedSuite();
        s_suite->Start("windowcontent", ContentJson());
    }
    static void TearDownTestSuite() {
        delete s_suite;
        s_suite = nullptr;
    }
    void SetUp() override {
        // A skip or a failed ASSERT in SetUp leaves out the test body, but GoogleTest still runs
        // TearDown, which must therefore cope with a loop that was never created.
        if (auto skip = QvnResTest::ServedSuite::SkipReason(); !skip.empty()) GTEST_SKIP() << skip;
        ASSERT_NE(s_suite->Cdn(), nullptr);
        m_dir = std::make_unique<QvnTest::TempDir>("windowcase");
        // The case folders, the registered settings and the asset root are all in place before
        // ResourceMgr::Init starts.
        ASSERT_TRUE(QvnResTest::UseCaseFolders(m_dir->Path(), s_suite->Package()));
        Engine::BuiltinResources::Register("ResourceSettings",
                                           [] { return std::make_shared<ResourceSettings>(); });
        Engine::Loop::Options options;
        options.targetFrameRate = 200;
        m_loop = std::make_unique<Engine::Loop>(options);
        Engine::Log::SetConsole(false);
        Engine::Screen::SetSize(400, 300);
        AssetManager::SetAssetRootPath(s_suite->Cdn()->Nginx().BaseUrl());
        auto init = ResourceMgr::Init();
        // Initialisation is asynchronous and moves on as the loop is stepped, so the loop is
        // driven here until the task ends or the limit of 30 is reached. Ending is not the same as
        // succeeding, hence the separate check after it.
        ASSERT_TRUE(m_loop->RunUntil([&] { return init.IsCompleted(); }, 30));
        ASSERT_TRUE(ResourceMgr::Initialized());
        Qvn::RoutineMgr::CreateRunner();
        Qvn::UIMgr::Initialize();
        WndMgr::ResetForTests();
    }
    void TearDown() override {
        // Windows go first, while the loop and the loaded assets still exist; the loop follows,
        // and only then are the resource layers taken down. The temporary folder outlives all of
        // this, since it is a fixture member.
        WndMgr::ResetForTests();
        m_loop.reset();
        ResourceMgr::Release();
        AssetManager::UnloadAll();
        AssetManager::SetImplForTests(nullptr);
        BundleManager::ReleaseForTests();
        BundleManifestDownloader::Dispose();
        CacheWatcher::Release();
        BundleSourceMgr::SetRemote(nullptr);
        BundleSourceMgr::SetLocal(nullptr);
        BundleSourceMgr::SetCached(nullptr);
        BundleUtility::SetAssetRootPathProvider(nullptr);
        Engine::BundleCache::SetPath("");
        BundleSourceMgr::SetManifestCachePathForTests("");
        Qvn::Settings::ProjectSettings::ClearConfigCache();
        Engine::BuiltinResources::Clear();
        Engine::Screen::ResetForTests();
        Engine::Log::SetConsole(true);
    }
    // Frames until the window's template is set up.
    void Loaded(const std::shared_ptr<UIBase>& w) {
        // ASSERT needs a function returning void, and a failure here leaves only this helper: the
        // test body carries on.
        ASSERT_TRUE(w);
        ASSERT_TRUE(m_loop->RunUntil([&] { return w->IsLoaded(); }, 10)) << w->Name();
        m_loop->Step(1.0 / 60);
    }
    // The screen after this frame, as a PNG read back: the pixels at the centre and a corner.
    std::pair<Engine::Color32, Engine::Color32> Shot(const char* name) {
        // One frame is stepped before drawing so that changes made by the preceding Show or Hide
        // call can reach the screen.
        m_loop->Step(1.0 / 60);
        const auto path = m_dir->Path() / name;
        EXPECT_EQ(Engine::ImageCodec::WritePng(path, Engine::UIRenderer::RenderScreenNow()), "");
        auto img = Engine::ImageCodec::DecodeFile(path);
        EXPECT_TRUE(img);
        // This function returns a value, so it can't use ASSERT; an unreadable picture is recorded
        // as a failure and gives a default pair instead of a null dereference.
        if (!img) return {};
        // On the 400 by 300 screen (200, 150) lies inside the pop-up's area and (20, 20) outside
        // it, so a pop-up over a full-screen window gives two different colours.
        return {img->At(200, 150), img->At(20, 20)};
    }
    static inline QvnResTest::ServedSuite* s_suite = nullptr;
    std::unique_ptr<QvnTest::TempDir> m_dir;
    std::unique_ptr<Engine::Loop> m_loop;
};

TEST_F(WindowContentTest, ShownStackedAndHidden) {
    using C = Engine::Color32;
    const C red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255};
    auto full = WndMgr::Show<FullWnd>();
    Loaded(full);
    EXPECT_EQ(Shot("1-full.png"), std::make_pair(red, red));
    auto pop = WndMgr::Show<PopWnd>();
    Loaded(pop);
    EXPECT_EQ(Shot("2-pop.png"), std::make_pair(blue, red)) << "the pop-up over the full-screen window";
    auto other = WndMgr::Show<OtherWnd>();
    Loaded(other);
    // The covered window is made transparent but its object is kept, which is why it can come back
    // below without being loaded again by the test.
    EXPECT_EQ(full->gameObject()->GetComponent<Engine::CanvasGroup>()->Alpha(), 0.0f);
    EXPECT_EQ(Shot("3-other.png").second, green) << "a second full-screen window hides the first";
    WndMgr::Hide<OtherWnd>();
    // Removing the top full-screen window must bring back both windows beneath it, the pop-up in
    // the centre and red around it.
    EXPECT_EQ(Shot("4-other-hidden.png"), std::make_pair(blue, red));
    WndMgr::Pop();
    EXPECT_EQ(Shot("5-pop-hidden.png"), std::make_pair(red, red));
    WndMgr::HideAll();
    EXPECT_TRUE(WndMgr::IsUIStackEmpty());
    // The shared pointer held by the test keeps the C++ object alive, so its destroyed state can
    // still be asked for.
    EXPECT_TRUE(full->IsDestroyed()) << "no cache: destroyed at hide";
}

}  // namespace
