// The window manager: what a shown window hides, focus, the cache, the pop-up queue, the
// order of shown windows, name clashes and camera zoom through the downloaded type.
#include <gtest/gtest.h>

#include <any>

#include "engine/TypeRegistry.hpp"
#include "engine/UI/Canvas.hpp"
#include "tests/core/ui/WindowTestSupport.hpp"

namespace {

using namespace Engine;
using namespace Qvn::UI;
using QvnTest::TestWindow;
using V = std::vector<std::string>;

template <EPopPanelType P>
struct Typed : TestWindow {
    Typed() { PopPanelType(P); }
};
struct FullA : Typed<EPopPanelType::FullScreen> {};
struct FullB : Typed<EPopPanelType::FullScreen> {};
struct FullC : Typed<EPopPanelType::FullScreen> {};
struct PopW : Typed<EPopPanelType::PopUp> {};
struct ExclW : Typed<EPopPanelType::PopUpMaskExclusive> {};
struct Pop1 : Typed<EPopPanelType::PopUp> {};
struct Pop2 : Typed<EPopPanelType::PopUp> {};
struct Pop3 : Typed<EPopPanelType::PopUp> {};
struct CachedW : Typed<EPopPanelType::PopUp> {
    CachedW() { EnableCache(true); }
};
struct NoTemplate : Typed<EPopPanelType::PopUp> {
    NoTemplate() { path = "NotServed"; }
};

struct ZoomTarget {};

struct WndMgrFixture : ::testing::Test {
    QvnTest::WindowScene scene;
    std::shared_ptr<UIData> Data(const std::string& name) {
        auto o = SceneObject::Create(name, Qvn::UIMgr::UIRoot());
        o->AddComponent<RectTransform>();
        o->AddComponent<Canvas>();
        auto d = std::make_shared<UIData>();
        d->name(name);
        d->gameObject(o.get());
        return d;
    }
    template <class T>
    std::shared_ptr<T> Show(const std::string& name) {
        return WndMgr::Show<T>(name, Data(name));
    }
    static float Alpha(const std::shared_ptr<UIBase>& w) {
        auto* g = w->gameObject()->GetComponent<CanvasGroup>();
        return g ? g->Alpha() : -1;
    }
    void Frames(int n) { scene.Frames(n); }
};

TEST_F(WndMgrFixture, FullScreenChainAndPopUps) {
    auto c = Show<FullC>("C");
    auto b = Show<FullB>("B");
    EXPECT_EQ(Alpha(c), 0.0f);
    auto a = Show<FullA>("A");
    EXPECT_EQ(Alpha(b), 0.0f) << "A hides B";
    EXPECT_EQ(Alpha(c), 0.0f) << "C was hidden when B came";
    EXPECT_EQ(Alpha(a), 1.0f);
    EXPECT_TRUE(a->IsRenderShown);
    EXPECT_EQ(WndMgr::GetFullScreenUICount(), 1);
    EXPECT_FALSE(b->IsLogicShown());
    EXPECT_TRUE(WndMgr::IsUIOnTop(a.get()));
    EXPECT_FALSE(WndMgr::IsUIOnTop(b.get()));

    // A pop-up over a full-screen window hides nothing; the window below loses focus.
    QvnTest::HookLog().clear();
    auto p = Show<PopW>("P");
    EXPECT_EQ(Alpha(a), 1.0f);
    EXPECT_EQ(QvnTest::WindowScene::Hooks("A"), V{"OnLostFocus"});
    WndMgr::Hide("P");
    EXPECT_EQ(QvnTest::WindowScene::Hooks("A"), (V{"OnLostFocus", "OnFocus"}));

    // Hiding A shows B again, and only B.
    WndMgr::Hide("A");
    EXPECT_EQ(Alpha(b), 1.0f);
    EXPECT_EQ(Alpha(c), 0.0f);
    EXPECT_EQ(WndMgr::GetTop(), b);
    EXPECT_EQ(WndMgr::PrintShownUIName(), "B:B;");
    EXPECT_TRUE(WndMgr::Exist("C"));
    EXPECT_FALSE(WndMgr::Exist("A"));
    EXPECT_FALSE(WndMgr::Exist(nullptr));
    EXPECT_TRUE(WndMgr::Exist("", b.get()));
}

TEST_F(WndMgrFixture, ExclusivePopUpAndStackEmpty) {
    int empty = 0, hideAll = 0;
    WndMgr::OnUIStackEmpty().Add([&] { ++empty; });
    WndMgr::OnUIHideAll().Add([&] { ++hideAll; });
    Show<FullA>("A");
    Show<PopW>("P");
    auto x = Show<ExclW>("X");
    EXPECT_EQ(WndMgr::Get("A"), nullptr) << "an exclusive pop-up first hides every window";
    EXPECT_EQ(WndMgr::Get("P"), nullptr);
    EXPECT_EQ(hideAll, 1);
    auto over = Show<PopW>("Q");
    EXPECT_EQ(WndMgr::Get("X"), nullptr) << "a window over the exclusive one hides it";
    // X is hidden before Q enters the tables, so that hide found nothing shown.
    EXPECT_EQ(empty, 1);
    WndMgr::Hide("Q");
    EXPECT_EQ(empty, 2);
    EXPECT_TRUE(WndMgr::IsUIStackEmpty());
    WndMgr::Hide("Q");  // nothing shown: nothing happens
    EXPECT_EQ(empty, 2);
    // Hiding a full-screen window shows the one below again: not empty.
    Show<FullB>("B");
    Show<FullA>("A");
    EXPECT_TRUE(WndMgr::Pop());
    EXPECT_EQ(empty, 2);
    EXPECT_EQ(WndMgr::GetTop()->Name(), "B");
    WndMgr::HideAll();
    EXPECT_EQ(empty, 2) << "HideAll raises its own event only";
    EXPECT_EQ(hideAll, 2);
    EXPECT_FALSE(WndMgr::Pop());
}

TEST_F(WndMgrFixture, TopAgainAndBelowTheTop) {
    int shows = 0;
    WndMgr::OnShowUI().Add([&] { ++shows; });
    auto p = Show<PopW>("p");
    auto data = p->InitData();
    QvnTest::HookLog().clear();
    EXPECT_EQ(WndMgr::Show<PopW>("p", Data("p2")), p);
    EXPECT_EQ(shows, 2);
    EXPECT_EQ(p->InitData(), data) << "the top keeps its data";
    EXPECT_TRUE(QvnTest::WindowScene::Hooks("p").empty());

    auto q = Show<PopW>("q");
    const int qOrder = q->CanvasOrder();
    QvnTest::HookLog().clear();
    auto newData = Data("p3");
    EXPECT_EQ(WndMgr::Show<PopW>("p", newData), p);
    EXPECT_EQ(p->InitData(), newData);
    EXPECT_EQ(QvnTest::WindowScene::Hooks("p"), V{"ReShow"});
    EXPECT_EQ(QvnTest::WindowScene::Hooks("q"), V{"OnLostFocus"});
    EXPECT_GT(p->CanvasOrder(), qOrder);
    EXPECT_EQ(WndMgr::GetTop(), p);
    // The non-generic show of a shown window returns it as it is.
    QvnTest::HookLog().clear();
    EXPECT_EQ(WndMgr::Show("q", WindowType::Of<PopW>()), q);
    EXPECT_TRUE(QvnTest::WindowScene::Hooks("q").empty());
    EXPECT_EQ(WndMgr::GetTop(), p);

    // Another class under a shown name is refused before anything changes.
    LogCapture log;
    EXPECT_EQ(WndMgr::Show<FullA>("q", Data("q-clash")), nullptr);
    EXPECT_EQ(log.Count(LogType::Error), 1u);
    EXPECT_EQ(WndMgr::Get("q"), q);
    // Get("") looks up "UIBase"; Get<T> checks the class; GetByType finds by class.
    auto named = Show<PopW>("UIBase");
    EXPECT_EQ(WndMgr::Get(""), named);
    EXPECT_EQ(WndMgr::Get<FullA>("q"), nullptr);
    EXPECT_EQ(WndMgr::GetByType<PopW>(), p);
    EXPECT_FALSE(WndMgr::Contains<FullB>());
}

TEST_F(WndMgrFixture, CacheKeepsSixNamesLeastRecentlyUsedOut) {
    // Without the global switch every hidden window is destroyed.
    auto plain = Show<CachedW>("plain");
    WndMgr::Hide("plain");
    EXPECT_TRUE(plain->IsDestroyed());

    WndMgr::EnableUICache(true);
    std::vector<std::shared_ptr<CachedW>> windows;
    for (int i = 0; i < 6; ++i) {
        windows.push_back(Show<CachedW>("n" + std::to_string(i)));
        WndMgr::Hide("n" + std::to_string(i));
    }
    for (const auto& w : windows) EXPECT_FALSE(w->IsDestroyed());
    // n1 taken and given back: the most recently used; n0 stays the oldest.
    QvnTest::HookLog().clear();
    EXPECT_EQ(Show<CachedW>("n1"), windows[1]);
    const auto hooks = QvnTest::WindowScene::Hooks("n1");
    EXPECT_EQ(std::count(hooks.begin(), hooks.end(), "OnInit"), 0)
        << "a cached window is shown without OnInit";
    WndMgr::Hide("n1");
    auto seventh = Show<CachedW>("n6");
    WndMgr::Hide("n6");
    EXPECT_TRUE(windows[0]->IsDestroyed()) << "a seventh name evicts the least recently used";
    for (int i = 1; i < 6; ++i) EXPECT_FALSE(windows[i]->IsDestroyed()) << i;
    EXPECT_FALSE(seventh->IsDestroyed());
    // A window that does not want the cache is destroyed anyway.
    auto uncached = Show<PopW>("u");
    WndMgr::Hide("u");
    EXPECT_TRUE(uncached->IsDestroyed());
}

TEST_F(WndMgrFixture, PopUpQueue) {
    WndMgr::Init();
    WndMgr::ShowPop<Pop1>("", Data("Pop1"));
    WndMgr::ShowPop<Pop2>("", Data("Pop2"));
    WndMgr::ShowPop<Pop3>("", Data("Pop3"));
    EXPECT_NE(WndMgr::Get("Pop1"), nullptr);
    EXPECT_EQ(WndMgr::Get("Pop2"), nullptr);
    EXPECT_EQ(WndMgr::PopQueueCount(), 2u);
    WndMgr::Hide("Pop1");
    EXPECT_NE(WndMgr::Get("Pop2"), nullptr) << "each hide of the current pop-up shows the next";
    EXPECT_EQ(WndMgr::CurPopType(), "Pop2");
    WndMgr::HideAll();
    EXPECT_EQ(WndMgr::PopQueueCount(), 1u) << "HideAll leaves the queue";
    EXPECT_EQ(WndMgr::CurPopType(), "Pop2");
    Qvn::AppShellSeam::ApplicationPauseEvent().Raise();
    EXPECT_EQ(WndMgr::PopQueueCount(), 0u);
    EXPECT_EQ(WndMgr::CurPopType(), "");

    // Shown under another name than its class: its hide does not advance the queue.
    WndMgr::ShowPop<Pop1>("renamed", Data("renamed"));
    WndMgr::ShowPop<Pop2>("", Data("Pop2b"));
    WndMgr::Hide("renamed");
    EXPECT_EQ(WndMgr::Get("Pop2"), nullptr);
    EXPECT_EQ(WndMgr::CurPopType(), "Pop1");
    EXPECT_EQ(WndMgr::PopQueueCount(), 1u);
}

TEST_F(WndMgrFixture, MissingTemplateClosesTheWindow) {
    LogCapture log;
    WndMgr::ShowPop<NoTemplate>();
    WndMgr::ShowPop<Pop2>("", Data("Pop2"));
    ASSERT_NE(WndMgr::Get("NoTemplate"), nullptr);
    Frames(3);
    EXPECT_TRUE(log.Contains("NotServed"));
    EXPECT_EQ(WndMgr::Get("NoTemplate"), nullptr) << "treated as closed";
    EXPECT_NE(WndMgr::Get("Pop2"), nullptr) << "the queue goes on";
}

TEST_F(WndMgrFixture, CameraZoomThroughTheDownloadedType) {
    std::vector<std::string> calls;
    TypeRegistry::Register<ZoomTarget>("Qvn.Map.MapCameraMgr");
    TypeRegistry::AddAttribute("Qvn.Map.MapCameraMgr", Qvn::AppShellSeam::ModuleAttribute("MapCore"));
    TypeRegistry::AddStaticOperation(
        "Qvn.Map.MapCameraMgr", "EnableCameraZoom", [&](const std::vector<std::any>& a) {
            calls.push_back(std::string("map:") + (std::any_cast<bool>(a.at(0)) ? "on" : "off"));
        });
    Show<PopW>("p");  // a pop-up blocks zoom
    WndMgr::Hide("p");
    EXPECT_EQ(calls, (V{"map:off", "map:on"}));

    calls.clear();
    WndMgr::BlockZoom(true);
    Show<PopW>("p");
    WndMgr::Hide("p");
    WndMgr::BlockZoom(false);
    Qvn::AppShellSeam::IsInNewbieFTE = true;
    Show<PopW>("p");
    WndMgr::Hide("p");
    Qvn::AppShellSeam::IsInNewbieFTE = false;
    EXPECT_TRUE(calls.empty());

    // With the camera module listed, its system is called instead; a missing one, nothing.
    Qvn::AppShellSeam::HotupdateAsmdefNames = {"Qvn.Camera"};
    Show<Pop1>("bubble-free");
    EXPECT_TRUE(calls.empty()) << "the camera module has no such type registered";
    TypeRegistry::Register<ZoomTarget>("QvnCamera.CameraSystem");
    TypeRegistry::AddAttribute("QvnCamera.CameraSystem", Qvn::AppShellSeam::ModuleAttribute("Qvn.Camera"));
    TypeRegistry::AddStaticOperation(
        "QvnCamera.CameraSystem", "EnableZoom", [&](const std::vector<std::any>& a) {
            calls.push_back(std::string("camera:") + (std::any_cast<bool>(a.at(0)) ? "on" : "off"));
        });
    WndMgr::Hide("bubble-free");
    EXPECT_EQ(calls, V{"camera:on"});
    TypeRegistry::RemoveStaticOperations("QvnCamera.CameraSystem");
    TypeRegistry::RemoveStaticOperations("Qvn.Map.MapCameraMgr");
}

TEST_F(WndMgrFixture, Proxies) {
    LogCapture log;
    auto proxy = WndMgr::AddProxy<PopW>("proxy", Data("proxy"));
    ASSERT_TRUE(proxy);
    EXPECT_TRUE(WndMgr::IsUIStackEmpty()) << "proxies live outside the order";
    EXPECT_EQ(WndMgr::GetProxy<PopW>(), proxy);
    EXPECT_EQ(WndMgr::GetProxy("proxy"), proxy);
    EXPECT_FALSE(WndMgr::RemoveProxy("", true));
    EXPECT_TRUE(log.Contains("Empty proxy window name"));
    EXPECT_TRUE(WndMgr::RemoveProxy<PopW>("proxy"));
    EXPECT_TRUE(proxy->IsDestroyed());
    EXPECT_FALSE(WndMgr::RemoveProxy("proxy", true));
    // An empty name in the generic form means the class name.
    auto named = WndMgr::AddProxy<PopW>("", Data("PopW"));
    ASSERT_TRUE(named);
    EXPECT_EQ(WndMgr::GetProxy("PopW"), named);
    EXPECT_TRUE(WndMgr::RemoveProxy<PopW>(""));
    EXPECT_TRUE(named->IsDestroyed());
    EXPECT_FALSE(WndMgr::GetProxy("PopW"));
}

// A window shown again while the manager's animated hide runs stays up: it is neither released
// to the cache nor destroyed when the animation ends, and the manager knows it as shown.
TEST_F(WndMgrFixture, ShownAgainDuringAnAnimatedHide) {
    for (bool cache : {false, true}) {
        WndMgr::EnableUICache(cache);
        auto w = Show<CachedW>("again");
        ASSERT_TRUE(w);
        w->hideAnimation = true;
        w->animationDone = false;
        WndMgr::Hide("again");
        EXPECT_FALSE(WndMgr::Exist("again"));
        Frames(2);
        w->Show();  // stops the hide
        w->animationDone = true;
        Frames(3);
        EXPECT_FALSE(w->IsDestroyed()) << "cache " << cache;
        EXPECT_TRUE(w->IsActive());
        EXPECT_TRUE(w->gameObject() && w->gameObject()->ActiveSelf());
        EXPECT_EQ(WndMgr::Get("again"), w);
        EXPECT_EQ(WndMgr::GetTop(), w);
        // A plain hide afterwards still completes.
        w->hideAnimation = false;
        WndMgr::Hide("again");
        Frames(1);
        EXPECT_FALSE(WndMgr::Exist("again"));
        EXPECT_FALSE(w->IsActive());
    }
    WndMgr::EnableUICache(false);
}

}  // namespace
