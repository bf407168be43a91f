// The window base class: hook order for each set-up, loads that end early, orders, the
// input mask, child lookups and the animated hide.
#include <gtest/gtest.h>

#include "core/Runtime/UI/Component/EventTrigger/EventTriggerListener.hpp"
#include "engine/TypeRegistry.hpp"
#include "tests/core/ui/WindowTestSupport.hpp"

namespace {

using namespace Engine;
using namespace Qvn::UI;
using QvnTest::TestWindow;
using V = std::vector<std::string>;

// Takes windows through loading, showing, hiding and destruction, and compares the hooks they
// logged, their canvas orders and the input mask built under them. The fixture's scene serves
// templates by path, if asked after a number of frames, so a late load ends when a test steps the
// frames. A window gets its object from such a path or from one handed over in its data, which is
// how tests choose between a late and an immediate set-up. Hooks go to one shared log that is read
// by window name, so names must differ or the log must be cleared.
struct PopWindow : TestWindow {
    PopWindow() { PopPanelType(EPopPanelType::PopUp); }
};

struct UIBaseFixture : ::testing::Test {
    QvnTest::WindowScene scene;
    // With an object given, the window uses it and does not ask for a prefab path; with null it
    // loads from its path.
    std::shared_ptr<UIData> Data(const std::string& name, SceneObject* given = nullptr) {
        auto d = std::make_shared<UIData>();
        d->name(name);
        d->gameObject(given);
        return d;
    }
    // The raw pointer outlives the local shared pointer because the UI root holds its children.
    SceneObject* Given(const std::string& name) {
        auto o = SceneObject::Create(name, Qvn::UIMgr::UIRoot());
        o->AddComponent<RectTransform>();
        o->AddComponent<Canvas>();
        return o.get();
    }
};

TEST_F(UIBaseFixture, HookOrderOfEachSetUp) {
    scene.Serve("SyncWnd");
    // Arrives three frames after the request, so the five frames stepped below are enough.
    scene.Serve("AsyncWnd", 3);
    struct Case {
        const char* name;
        bool sync;
        const char* path;
        bool given;
        V expected;
    } cases[] = {
        {"SyncWnd",
         true,
         "SyncWnd",
         false,
         {"OnInit", "GetUIPrefabPath", "IsNeedAddUIMask", "OnLoad", "OnWindowLoaded", "OnShown",
          "OnWindowShow",
          // shown again by the show that follows the set-up during Initialize
          "OnShown", "OnWindowShow"}},
        {"AsyncWnd",
         false,
         "AsyncWnd",
         false,
         {"OnInit", "GetUIPrefabPath", "IsNeedAddUIMask", "OnLoad", "OnWindowLoaded", "OnShown",
          "OnWindowShow"}},
        {"GivenWnd",
         false,
         "",
         true,
         {"OnInit", "IsNeedAddUIMask", "OnLoad", "OnWindowLoaded", "OnShown", "OnShown"}},
    };
    for (const auto& k : cases) {
        auto w = std::make_shared<PopWindow>();
        w->sync = k.sync;
        w->path = k.path;
        // Refresh runs for a dirty window, so the flag has to be set before the first show.
        w->DirtyFlag(true);
        int loadedEvents = 0;
        // Writes into the hook log under the window's name, so that the event shows up among that
        // window's hooks.
        w->UILoaded.Add([&] {
            ++loadedEvents;
            QvnTest::HookLog().push_back(std::string(k.name) + ":UILoaded");
        });
        w->Initialize(k.name, Data(k.name, k.given ? Given(k.name) : nullptr));
        // For the late load this comes before the template. The request is remembered, and the
        // show hooks run once the set-up is done.
        w->Show();
        // No frame has passed yet: a synchronous or given window is ready here, the late one is
        // not.
        EXPECT_EQ(w->IsLoaded(), k.sync || k.given) << k.name;
        scene.Frames(5);
        auto hooks = QvnTest::WindowScene::Hooks(k.name);
        // Refresh runs once, on the first show, for a dirty window; UILoaded ends the set-up.
        auto refresh = std::find(hooks.begin(), hooks.end(), "Refresh");
        ASSERT_NE(refresh, hooks.end()) << k.name;
        // Looking one entry back is valid because OnInit comes first in the log, so Refresh cannot
        // be at the start.
        EXPECT_EQ(*(refresh - 1), "OnShown") << k.name;
        // Takes out one entry, so a second Refresh would stay in the list and fail the comparison
        // below. The same holds for UILoaded, which is searched for afterwards because erasing
        // invalidates later iterators.
        hooks.erase(refresh);
        auto loaded = std::find(hooks.begin(), hooks.end(), "UILoaded");
        ASSERT_NE(loaded, hooks.end()) << k.name;
        hooks.erase(loaded);
        EXPECT_EQ(hooks, k.expected) << k.name;
        EXPECT_EQ(loadedEvents, 1) << k.name;
        EXPECT_TRUE(w->gameObject()->ActiveSelf()) << k.name;
        EXPECT_EQ(w->gameObject()->Parent(), Qvn::UIMgr::UIRoot()) << k.name;
        w->Destroy();
    }
}

TEST_F(UIBaseFixture, LoadsThatEndEarly) {
    // Each window its own path: a template loaded once comes from the cache at once.
    for (const char* name : {"Late0", "Late1", "Late2"}) scene.Serve(name, 3);
    // Destroyed while loading: the template is released and destroyed, no OnLoad, no UILoaded.
    for (bool destroyObject : {true, false}) {
        auto w = std::make_shared<PopWindow>();
        w->path = destroyObject ? "Late0" : "Late1";
        int loaded = 0;
        w->UILoaded.Add([&] { ++loaded; });
        w->Initialize("Late", nullptr);
        // No frame has been stepped since Initialize, so the template is still on its way. The
        // flag decides whether the object that arrives is destroyed too.
        w->Destroy(destroyObject);
        scene.Frames(5);
        EXPECT_EQ(loaded, 0);
        const auto hooks = QvnTest::WindowScene::Hooks("Late");
        EXPECT_EQ(std::count(hooks.begin(), hooks.end(), "OnLoad"), 0);
        SceneObject* left = nullptr;
        // Matches by the start of the name, so a suffix on the instance does no harm, and passes
        // over children that are destroyed but still listed.
        for (const auto& c : Qvn::UIMgr::UIRoot()->Children())
            if (c->Name().starts_with(w->path) && !c->Destroyed()) left = c.get();
        EXPECT_EQ(left != nullptr, !destroyObject) << "kept only when destroyed without its object";
        if (left) DestroyImmediate(left);
        // Both rounds use the window name Late, so hooks of the first would otherwise be counted
        // in the second.
        QvnTest::HookLog().clear();
    }

    // Hidden before the template arrives: set up inactive.
    auto hidden = std::make_shared<PopWindow>();
    hidden->path = "Late2";
    hidden->Initialize("Hidden", nullptr);
    // Hiding before the load ends cancels nothing: the set-up still runs in full, but ends in the
    // hide hooks instead of the show hooks.
    hidden->Hide();
    scene.Frames(5);
    ASSERT_TRUE(hidden->IsLoaded());
    EXPECT_FALSE(hidden->gameObject()->ActiveSelf());
    EXPECT_EQ(QvnTest::WindowScene::Hooks("Hidden"),
              (V{"OnInit", "GetUIPrefabPath", "IsNeedAddUIMask", "OnLoad", "OnWindowLoaded", "OnHidden",
                 "OnWindowHide"}));
    // Show and Hide are idempotent on the flags.
    hidden->Hide();
    // Seven is the length of the list above, so the second Hide added no hook.
    EXPECT_EQ(QvnTest::WindowScene::Hooks("Hidden").size(), 7u);

    // A synchronous load of a missing template: one error, nothing loaded.
    LogCapture log;
    auto missing = std::make_shared<PopWindow>();
    missing->path = "Nowhere";
    missing->sync = true;
    missing->Initialize("Missing", nullptr);
    EXPECT_FALSE(missing->IsLoaded());
    EXPECT_TRUE(
        log.Contains("UIBase Load SyncLoad, DynamicResMgr.LoadGameObject go == null, fullResPath: "
                     "Assets/K5/Res/UI/Prefab/Nowhere.prefab"));
    // The second root is tried first when it holds the template.
    scene.content->templates["Assets/K5/ResNew/UI/Prefab/Nowhere.prefab"] = {
        QvnTest::WindowTemplate("Nowhere"), 0};
    // Tries the load again on the same window, which now finds the template under the second root.
    // It returns true when that leaves the window loaded.
    EXPECT_TRUE(missing->Restart());
    EXPECT_TRUE(missing->IsLoaded());
    EXPECT_FALSE(missing->Restart()) << "a window with its template does not restart";
}

TEST_F(UIBaseFixture, AutomaticOrdersAndFixedOrders) {
    auto first = std::make_shared<PopWindow>();
    auto fixed = std::make_shared<PopWindow>();
    // Set before Initialize, which is where the canvas gets its order.
    fixed->order = ESortingOrder::CommonTopUi;
    auto second = std::make_shared<PopWindow>();
    first->Initialize("first", Data("first", Given("first")));
    fixed->Initialize("fixed", Data("fixed", Given("fixed")));
    second->Initialize("second", Data("second", Given("second")));
    // Automatic orders count up from 100 in the sequence of set-ups: first takes 100, second 101,
    // and the fixed window in between none.
    EXPECT_EQ(first->CanvasOrder(), 100);
    EXPECT_EQ(fixed->CanvasOrder(), 10010);
    EXPECT_EQ(second->CanvasOrder(), 101) << "a fixed order consumes no counter value";
    first->RefreshOrder();
    // A refresh draws a new number, which puts this window above the second one at 101.
    EXPECT_EQ(first->CanvasOrder(), 102);
    fixed->RefreshOrder();
    EXPECT_EQ(fixed->CanvasOrder(), 10010);
    // The counter holds the next free value: 100, 101 and 102 are taken.
    EXPECT_EQ(WndMgr::Order(), 103);
    // The screen scale of a window, (1, 1) for none.
    EXPECT_EQ(UIBaseExtensions::GetCanvasScreenScale(nullptr), (Vector2{1, 1}));
}

// The mask layer that the downloaded input module would bring.
class MaskLayerStandIn : public Component {
public:
    bool BlockClick = false;
    bool BlockDrag = true;  // already on: the mode can only add blocking
};

// The manager creates the window itself, so a test cannot pass the panel type in. The constructor
// reads it from the static, which must be set before each Show.
struct TypedWindow : TestWindow {
    static inline EPopPanelType next = EPopPanelType::PopUp;
    TypedWindow() { PopPanelType(next); }
};

TEST_F(UIBaseFixture, InputMaskBlocksAndCloses) {
    // Registers the component under a type name and its fields under theirs, so the mask code can
    // add it and set the flags without knowing the C++ type.
    ComponentFields::Define<MaskLayerStandIn>("Qvn.UI.QvnUIMaskLayer")
        .Value<bool>(
            "BlockClick", [](const MaskLayerStandIn& c) { return c.BlockClick; },
            [](MaskLayerStandIn& c, bool v) { c.BlockClick = v; })
        .Value<bool>(
            "BlockDrag", [](const MaskLayerStandIn& c) { return c.BlockDrag; },
            [](MaskLayerStandIn& c, bool v) { c.BlockDrag = v; });
    // Blocking and closing are separate: a Bubble lets the click through and still closes on it,
    // while a FullScreen blocks the click and stays open.
    struct Case {
        EPopPanelType type;
        bool mask, blockClick, clickCloses, dragCloses;
    } cases[] = {
        {EPopPanelType::PopUp, true, true, true, true},
        {EPopPanelType::Bubble, true, false, true, false},
        {EPopPanelType::Exclusive, true, true, true, false},
        {EPopPanelType::FullScreen, true, true, false, false},
        {EPopPanelType::PopupNoMask, false, false, false, false},
    };
    enum class Gesture { Click, DraggedClick, Drag };
    // Numbers the windows, so that each round shows a new one instead of meeting an earlier name.
    int n = 0;
    for (const auto& k : cases) {
        for (Gesture g : {Gesture::Click, Gesture::DraggedClick, Gesture::Drag}) {
            const std::string name = "masked" + std::to_string(n++);
            TypedWindow::next = k.type;
            auto w = WndMgr::Show<TypedWindow>(name, Data(name, Given(name)));
            ASSERT_TRUE(w);
            SceneObject* mask = Qvn::UIMgr::GetChildByPath(w->gameObject(), "QvnUIMask", false);
            ASSERT_EQ(mask != nullptr, k.mask) << name;
            // The checks below need the mask, so a type without one ends its round here.
            if (!mask) {
                WndMgr::Hide(name);
                continue;
            }
            auto* layer = mask->GetComponent<MaskLayerStandIn>();
            ASSERT_NE(layer, nullptr);
            EXPECT_EQ(layer->BlockClick, k.blockClick) << name;
            EXPECT_TRUE(layer->BlockDrag) << "an already set flag stays on";
            auto* hub = mask->GetComponent<Qvn::EventTriggerListener>();
            ASSERT_NE(hub, nullptr);
            PointerEventData data(EventSystem::Current());
            // Stays false for the dragged click: a click that arrives while the pointer is
            // dragging must not close any type.
            bool closes = false;
            switch (g) {
                case Gesture::Click:
                    hub->onClick().Invoke(mask, data);
                    closes = k.clickCloses;
                    break;
                case Gesture::DraggedClick:
                    data.dragging = true;
                    hub->onClick().Invoke(mask, data);
                    break;
                case Gesture::Drag:
                    hub->onDrag().Invoke(mask, data);
                    closes = k.dragCloses;
                    break;
            }
            EXPECT_EQ(WndMgr::Get(name) == nullptr, closes) << name << " gesture " << static_cast<int>(g);
            // Clears windows that were meant to stay open, so the next round starts with none.
            WndMgr::HideAll();
        }
    }

    // With the downloaded input module listed, its own type is used.
    ComponentFields::Define<MaskLayerStandIn>("QvnInput.QvnUIMaskLayer")
        .Value<bool>(
            "BlockClick", [](const MaskLayerStandIn& c) { return c.BlockClick; },
            [](MaskLayerStandIn& c, bool v) { c.BlockClick = v; });
    // The attribute ties the type name to a module, and the next line lists that module as
    // downloaded. Both are in place before the window is shown, since the mask is built then.
    TypeRegistry::AddAttribute("QvnInput.QvnUIMaskLayer", Qvn::AppShellSeam::ModuleAttribute("Qvn.Input"));
    Qvn::AppShellSeam::HotupdateAsmdefNames = {"Qvn.Input"};
    TypedWindow::next = EPopPanelType::PopUp;
    auto w = WndMgr::Show<TypedWindow>("input", Data("input", Given("input")));
    SceneObject* mask = Qvn::UIMgr::GetChildByPath(w->gameObject(), "QvnUIMask", false);
    ASSERT_NE(mask, nullptr);
    ASSERT_NE(mask->GetComponent<MaskLayerStandIn>(), nullptr);
    EXPECT_TRUE(mask->GetComponent<MaskLayerStandIn>()->BlockClick);
}

TEST_F(UIBaseFixture, ChildLookupsAndAnimatedHide) {
    auto w = std::make_shared<PopWindow>();
    w->path = "NotServed";
    w->Initialize("lonely", nullptr);
    LogCapture log;
    // A lookup on a window that is not loaded gives null and a warning; it does not throw.
    EXPECT_EQ(w->GetChildForTest("Body"), nullptr);
    EXPECT_TRUE(log.Contains("Failed to fetch child: Body, window lonely is not loaded"));

    auto shown = std::make_shared<PopWindow>();
    SceneObject* given = Given("anim");
    auto body = SceneObject::Create("Body", given);
    shown->Initialize("anim", Data("anim", given));
    EXPECT_EQ(shown->GetChildForTest("Body"), body.get());
    EXPECT_EQ(shown->GetChildForTest(""), given);

    // Without a hub at the child path the warning names the path asked for.
    auto inner = SceneObject::Create("Inner", body.get());
    for (const char* path : {"Body/Inner", "Body/Missing"}) {
        LogCapture warned;
        shown->RemoveListenerForTest(Qvn::EventTriggerType::Click, path);
        EXPECT_TRUE(
            warned.Contains(std::string("[UIBase] Failed to find EventTriggerListener on ") + path + "."))
            << path;
    }

    // An animated hide waits for the animation; a Show meanwhile keeps the window shown.
    shown->hideAnimation = true;
    // The hide is a routine that waits for animationDone, so it moves on only as frames are
    // stepped.
    Qvn::RoutineMgr::StartRoutine(shown->HideWithAnimation());
    scene.Frames(3);
    EXPECT_TRUE(shown->IsActive());
    // The window is still shown, so this Show changes no state; it has to reach the waiting
    // routine, which must then not hide the window when the animation finishes.
    shown->Show();
    shown->animationDone = true;
    scene.Frames(3);
    EXPECT_TRUE(shown->IsActive());
    EXPECT_TRUE(given->ActiveSelf());
    // Without interruption it ends hidden once the animation is done.
    shown->animationDone = false;
    Qvn::RoutineMgr::StartRoutine(shown->HideWithAnimation());
    scene.Frames(2);
    EXPECT_TRUE(shown->IsActive());
    shown->animationDone = true;
    scene.Frames(2);
    EXPECT_FALSE(shown->IsActive());
    EXPECT_FALSE(given->ActiveSelf());
    auto hooks = QvnTest::WindowScene::Hooks("anim");
    // Counts the interrupted run as well, since its animation had begun before the Show.
    EXPECT_EQ(std::count(hooks.begin(), hooks.end(), "OnHideAnimation"), 2);
    EXPECT_EQ(hooks.back(), "OnWindowHide");
}

}  // namespace
