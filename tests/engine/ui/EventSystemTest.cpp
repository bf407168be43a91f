// Pointer dispatch from scripted pointers: the order of events in each scenario, raycast
// order across canvases, raycast filters, and the selectable controls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/EventSystem.hpp"
#include "engine/UI/Image.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Screen.hpp"
#include "engine/UI/Selectable.hpp"

namespace {

using namespace Engine;
using V = std::vector<std::string>;

// Shared record of what the handlers received, one "name:event" entry per call in the order of
// delivery. It is global because the components that write it are created by type and get no
// reference to a test. The fixture and each scenario clear it, so entries from an earlier run
// cannot satisfy a later check.
V g_log;

// Logs the enter, exit, down, up and click events. It implements none of the drag interfaces, so a
// drag that starts on an object carrying only this has to be taken by an ancestor that does.
class Presses : public Component,
                public IPointerEnterHandler,
                public IPointerExitHandler,
                public IPointerDownHandler,
                public IPointerUpHandler,
                public IPointerClickHandler {
public:
    void OnPointerEnter(PointerEventData&) override { Note("Enter"); }
    void OnPointerExit(PointerEventData&) override { Note("Exit"); }
    void OnPointerDown(PointerEventData&) override { Note("Down"); }
    void OnPointerUp(PointerEventData&) override { Note("Up"); }
    // The dragging flag goes into the entry because a click may arrive while a drag is still open:
    // in the scenario that drags the pressed object, the click comes before Drop and EndDrag.
    void OnPointerClick(PointerEventData& e) override { Note(e.dragging ? "Click(dragging)" : "Click"); }

protected:
    void Note(const char* what) { g_log.push_back(Name() + ":" + what); }
};

// Adds the drag and drop events to the same log. On the child it makes the pressed object its own
// drag target; on the parent it receives the drags a plain Presses child cannot take.
class Drags : public Presses,
              public IInitializePotentialDragHandler,
              public IBeginDragHandler,
              public IDragHandler,
              public IEndDragHandler,
              public IDropHandler {
public:
    void OnInitializePotentialDrag(PointerEventData&) override { Note("InitDrag"); }
    void OnBeginDrag(PointerEventData&) override { Note("BeginDrag"); }
    void OnDrag(PointerEventData&) override { Note("Drag"); }
    void OnEndDrag(PointerEventData&) override { Note("EndDrag"); }
    void OnDrop(PointerEventData&) override { Note("Drop"); }
};

// Lets every touch through to what lies below.
class PassThrough : public Component, public ICanvasRaycastFilter {
public:
    bool IsRaycastLocationValid(Vector2, const Camera*) override { return false; }
};

// Sets up a 200 x 100 screen with one root canvas of order 0 and one event system. The loop is
// declared first, so it is destroyed last, after the canvas and the system have been released.
struct EventFixture : ::testing::Test {
    Loop loop;
    std::shared_ptr<SceneObject> canvas, system;
    EventFixture() {
        Log::SetConsole(false);
        Screen::SetSize(200, 100);
        // The pointer driver is static state shared between tests, so steps or a pressed button
        // left by an earlier test have to go before this one starts, and again in the destructor.
        PointerDriver::Clear();
        g_log.clear();
        canvas = MakeCanvas("canvas", 0);
        system = SceneObject::Create("EventSystem");
        system->AddComponent<EventSystem>();
    }
    ~EventFixture() override {
        PointerDriver::Clear();
        Screen::ResetForTests();
        Log::SetConsole(true);
    }
    // Without a parent this makes a root canvas. With one it makes a nested canvas that overrides
    // sorting, so that its own order counts against other canvases instead of its place inside the
    // parent.
    static std::shared_ptr<SceneObject> MakeCanvas(const char* name, int order,
                                                   SceneObject* parent = nullptr) {
        auto o = SceneObject::Create(name, parent);
        o->AddComponent<RectTransform>();
        auto* c = o->AddComponent<Canvas>();
        c->SetSortingOrder(order);
        if (parent) c->SetOverrideSorting(true);
        o->AddComponent<GraphicRaycaster>();
        // Anchors from 0 to 1 with a zero size delta stretch the nested canvas over its parent, so
        // rectangles placed in either of them use the same coordinates.
        if (parent) {
            o->GetRectTransform()->SetAnchorMin({0, 0});
            o->GetRectTransform()->SetAnchorMax({1, 1});
            o->GetRectTransform()->SetSizeDelta({0, 0});
        }
        return o;
    }
    // Makes an object with a rectangle, an Image for the raycaster to hit and, unless H is void, a
    // component H. With anchors and pivot at the bottom-left, r is measured from the parent's
    // bottom-left corner: {50, 25, 100, 50} covers x 50 to 150 and y 25 to 75. The returned
    // pointer owns nothing and must not be used once the object is destroyed.
    template <class H>
    static SceneObject* Rect(SceneObject* parent, const char* name, Engine::Rect r) {
        auto o = SceneObject::Create(name, parent);
        auto* rt = o->AddComponent<RectTransform>();
        rt->SetAnchorMin({0, 0});
        rt->SetAnchorMax({0, 0});
        rt->SetPivot({0, 0});
        rt->SetAnchoredPosition({r.x, r.y});
        rt->SetSizeDelta({r.width, r.height});
        o->AddComponent<Image>();
        if constexpr (!std::is_void_v<H>) o->AddComponent<H>();
        return o.get();
    }
    // Scripted pointer steps are queued and take effect as frames run, so a test has to call this
    // between giving input and checking its result.
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) loop.Step(1.0 / 60);
    }
};

TEST_F(EventFixture, EventOrderOfScriptedScenarios) {
    struct Case {
        const char* name;
        // Chooses the child's component: Drags when true, so the child takes the drag itself, or
        // Presses when false, so the drag goes to the parent.
        bool childDrags;
        const char* script;
        V expected;
        const char* setup = "";
    };
    // The lists fix the order as well as the content. Moving from x 100 to 105 causes no drag
    // event, while going on to 120 gives BeginDrag and Drag. When the parent takes the drag, the
    // child gets its Up between the parent's BeginDrag and first Drag, and no Click follows. A
    // press held for 40 frames gives the same events as a tap.
    const Case cases[] = {
        {"tap",
         true,
         "tap 100 50",
         {"child:Enter", "parent:Enter", "child:Down", "child:InitDrag", "child:Up", "child:Click"}},
        {"long hold",
         true,
         "press 100 50\nwait 40\nrelease",
         {"child:Enter", "parent:Enter", "child:Down", "child:InitDrag", "child:Up", "child:Click"}},
        {"drag on the pressed object",
         true,
         "press 100 50\nmove 105 50\nmove 120 50\nrelease",
         {"child:Enter", "parent:Enter", "child:Down", "child:InitDrag", "child:BeginDrag", "child:Drag",
          "child:Up", "child:Click(dragging)", "child:Drop", "child:EndDrag"}},
        {"drag taken by a parent handler",
         false,
         "press 100 50\nmove 130 50\nmove 140 50\nrelease",
         {"child:Enter", "parent:Enter", "child:Down", "parent:InitDrag", "parent:BeginDrag", "child:Up",
          "parent:Drag", "parent:Drag", "parent:Drop", "parent:EndDrag"}},
        {"release outside",
         false,
         "press 100 50\nmove 190 90\nrelease",
         {"child:Enter", "parent:Enter", "child:Down", "parent:InitDrag", "child:Exit", "parent:BeginDrag",
          "child:Up", "parent:Drag", "parent:Drop", "parent:EndDrag"}},
        {"a blocking canvas group sends the tap to the parent",
         false,
         "tap 100 50",
         {"parent:Enter", "parent:Down", "parent:InitDrag", "parent:Up", "parent:Click"},
         "group"},
        {"a filter lets the touch through",
         false,
         "tap 100 50",
         {"parent:Enter", "parent:Down", "parent:InitDrag", "parent:Up", "parent:Click"},
         "filter"},
    };
    for (const auto& c : cases) {
        g_log.clear();
        // The parent fills the screen and the child its middle, so 100 50 lies on both, while 190
        // 90 is off the child but still on the parent. That is why the release outside logs an
        // Exit for the child and none for the parent.
        auto* parent = Rect<Drags>(canvas.get(), "parent", {0, 0, 200, 100});
        SceneObject* child = c.childDrags ? Rect<Drags>(parent, "child", {50, 25, 100, 50})
                                          : Rect<Presses>(parent, "child", {50, 25, 100, 50});
        // The setup is turned into a std::string because comparing two const char pointers would
        // compare addresses, not characters.
        if (std::string(c.setup) == "group") child->AddComponent<CanvasGroup>()->SetBlocksRaycasts(false);
        if (std::string(c.setup) == "filter") child->AddComponent<PassThrough>();
        std::string error;
        ASSERT_TRUE(PointerDriver::RunScript(c.script, &error)) << error;
        // The number of frames has to exceed the longest script, the one that waits 40 frames
        // between press and release.
        Run(50);
        EXPECT_EQ(g_log, c.expected) << c.name;
        // Leave the pointer off everything before the next case.
        PointerDriver::MoveTo({-50, -50});
        // This frame delivers the exits while the objects still exist. The entries it adds to the
        // log are removed by the clear at the start of the next case.
        Run(1);
        // The parent goes at once, children included, so that the next case's rectangles do not
        // share the canvas with these.
        DestroyImmediate(parent);
        Run(1);
    }
}

TEST_F(EventFixture, HandlersThatDestroyObjectsEndTheWalkAtLiveOnes) {
    auto* parent = Rect<Drags>(canvas.get(), "parent", {0, 0, 200, 100});
    auto* child = Rect<Drags>(parent, "child", {50, 25, 100, 50});
    // Destroying the pressed object during its down: no up, click or drag reach it.
    class Destroyer : public Component, public IPointerDownHandler {
    public:
        // This destroys the component itself along with its object, in the middle of the dispatch,
        // so nothing may touch a member after the call.
        void OnPointerDown(PointerEventData&) override { DestroyImmediate(GetSceneObject()); }
    };
    // Added after Drags, whose own Down entry has to be in the log before the object goes.
    child->AddComponent<Destroyer>();
    PointerDriver::Tap({100, 50});
    // From here on child points to a destroyed object, which is why the checks read the log alone.
    Run(3);
    for (const auto& line : g_log) EXPECT_EQ(line.find("child:Up"), std::string::npos);
    // The loop above would also pass on an empty log; this count shows that the tap did reach the
    // child, and just once.
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "child:Down"), 1);
}

TEST_F(EventFixture, RaycastOrderAcrossCanvasesAndNestedOverrides) {
    auto low = MakeCanvas("low", 1);
    auto high = MakeCanvas("high", 5);
    Rect<void>(low.get(), "lowRect", {0, 0, 100, 100});
    Rect<void>(high.get(), "highRect", {0, 0, 100, 100});
    // Nested inside the canvas of order 1 but sorted by its own order 10, it has to come before
    // the separate canvas of order 5.
    auto nested = MakeCanvas("nested", 10, low.get());
    Rect<void>(nested.get(), "nestedRect", {0, 0, 50, 50});
    auto* es = system->GetComponent<EventSystem>();
    PointerEventData data(es);
    data.position = {25, 25};
    std::vector<RaycastResult> hits;
    es->RaycastAll(data, hits);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].gameObject->Name(), "nestedRect");
    EXPECT_EQ(hits[1].gameObject->Name(), "highRect");
    EXPECT_EQ(hits[2].gameObject->Name(), "lowRect");
    // Within a canvas, the later-drawn graphic is hit first; non-targets are skipped.
    auto* a = Rect<void>(canvas.get(), "a", {150, 0, 50, 50});
    auto* b = Rect<void>(canvas.get(), "b", {150, 0, 50, 50});
    data.position = {175, 25};
    // The vector still holds the three earlier hits, so finding b in front also shows that the
    // call discards old results. The point 175, 25 lies outside those three rectangles.
    es->RaycastAll(data, hits);
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits[0].gameObject, b);
    b->GetComponent<Image>()->SetRaycastTarget(false);
    es->RaycastAll(data, hits);
    EXPECT_EQ(hits[0].gameObject, a);
}

// Raycasts read each canvas's graphics from a registry instead of walking the tree: every
// change of what sits where must still show in the next raycast.
TEST_F(EventFixture, RaycastsFollowHierarchyChanges) {
    auto other = MakeCanvas("other", 3);
    auto* a = Rect<void>(canvas.get(), "a", {0, 0, 50, 50});
    auto* b = Rect<void>(canvas.get(), "b", {0, 0, 50, 50});
    auto nested = MakeCanvas("nested", 10, canvas.get());
    Rect<void>(nested.get(), "n", {0, 0, 50, 50});
    auto* es = system->GetComponent<EventSystem>();
    PointerEventData data(es);
    data.position = {25, 25};
    // Lists the hits from front to back, each name followed by a space, so one string comparison
    // checks the order, the number of hits and that nothing unexpected was hit.
    auto top = [&] {
        std::vector<RaycastResult> hits;
        es->RaycastAll(data, hits);
        std::string names;
        for (const auto& h : hits) names += h.gameObject->Name() + " ";
        return names;
    };
    EXPECT_EQ(top(), "n b a ");
    a->SetAsLastSibling();  // b, nested, a
    EXPECT_EQ(top(), "n a b ");
    // Without its canvas the nested graphic belongs to the outer one, in hierarchy order.
    nested->GetComponent<Canvas>()->SetEnabled(false);
    // The siblings are now b, nested, a. Later ones are drawn on top, so reading them backwards
    // gives a, n, b.
    EXPECT_EQ(top(), "a n b ");
    nested->SetSiblingIndex(0);  // nested, b, a
    EXPECT_EQ(top(), "a b n ");
    nested->GetComponent<Canvas>()->SetEnabled(true);
    b->SetActive(false);
    EXPECT_EQ(top(), "n a ");
    b->SetActive(true);
    a->GetComponent<Image>()->SetEnabled(false);
    EXPECT_EQ(top(), "n b ");
    a->GetComponent<Image>()->SetEnabled(true);
    // The siblings are nested, b, a by now: switching b and a off and on again must leave them in
    // their old places.
    EXPECT_EQ(top(), "n a b ");
    // Moved to a root canvas of a higher order than "canvas".
    b->SetParent(other.get(), false);
    // The orders decide here: nested has 10, b's new canvas 3 and a's canvas 0.
    EXPECT_EQ(top(), "n b a ");
    Destroy(b);
    // Destroy takes effect with a frame, unlike DestroyImmediate, so one has to pass before the
    // raycast.
    Run(1);
    EXPECT_EQ(top(), "n a ");
    // A copy of a branch registers its graphics too.
    Instantiate(*nested, canvas.get());
    EXPECT_EQ(top(), "n n a ");
}

TEST_F(EventFixture, SelectionChangesAndTheirGuard) {
    auto* es = system->GetComponent<EventSystem>();
    auto* first = Rect<Button>(canvas.get(), "first", {0, 0, 50, 50});
    auto* second = Rect<Button>(canvas.get(), "second", {100, 0, 50, 50});
    PointerDriver::Tap({25, 25});
    Run(2);
    EXPECT_EQ(es->CurrentSelectedGameObject(), first);
    // Selected outranks highlighted while the pointer stays over it.
    EXPECT_EQ(first->GetComponent<Button>()->CurrentSelectionState(), Selectable::SelectionState::Selected);
    // Selecting from inside a deselect is refused with one error line.
    class Reselect : public Component, public IDeselectHandler {
    public:
        SceneObject* other = nullptr;
        // Runs while the outer SetSelectedGameObject is still changing the selection, which makes
        // this a nested call.
        void OnDeselect(BaseEventData& e) override { e.GetEventSystem()->SetSelectedGameObject(other); }
    };
    // The target is the object being deselected, so if the nested call were accepted, the
    // selection would end on first instead of second.
    first->AddComponent<Reselect>()->other = first;
    LogCapture log;
    es->SetSelectedGameObject(second);
    EXPECT_EQ(es->CurrentSelectedGameObject(), second);
    EXPECT_EQ(log.Count(LogType::Error), 1u);
    // A tap on nothing deselects.
    PointerDriver::Tap({180, 90});
    Run(2);
    EXPECT_EQ(es->CurrentSelectedGameObject(), nullptr);
}

TEST_F(EventFixture, ButtonsClickThroughReplaceableHoldersAndCanvasGroups) {
    auto* o = Rect<Button>(canvas.get(), "button", {0, 0, 100, 100});
    auto* button = o->GetComponent<Button>();
    int clicks = 0;
    button->OnClick().AddListener([&] { ++clicks; });
    PointerDriver::Tap({50, 50});
    Run(3);
    EXPECT_EQ(clicks, 1);
    // Keeps the event object that holds the counting listener, so that it can be put back after
    // the swap. The new empty event has no listeners, and the tap made on it leaves the count at
    // 1.
    auto saved = button->OnClickHolder();
    button->SetOnClick(std::make_shared<Button::ButtonClickedEvent>());
    PointerDriver::Tap({50, 50});
    Run(3);
    EXPECT_EQ(clicks, 1);
    button->SetOnClick(saved);
    auto* group = o->AddComponent<CanvasGroup>();
    group->SetInteractable(false);
    PointerDriver::Tap({50, 50});
    Run(3);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(button->CurrentSelectionState(), Selectable::SelectionState::Disabled);
    // The tint is read from the renderer, and the three frames since the group was switched off
    // must be enough for it to reach the disabled color exactly.
    EXPECT_EQ(o->GetComponent<CanvasRenderer>()->GetColor(), button->Colors().disabledColor);
    group->SetInteractable(true);
    PointerDriver::Tap({50, 50});
    Run(3);
    // One click from the first tap and one from this tap. It shows that the saved event works
    // again and that the taps made meanwhile were dropped, not kept for later.
    EXPECT_EQ(clicks, 2);
}

TEST_F(EventFixture, ToggleGroupsWithAndWithoutSwitchOff) {
    auto groupObj = SceneObject::Create("group", canvas.get());
    auto* grt = groupObj->AddComponent<RectTransform>();
    grt->SetAnchorMin({0, 0});
    grt->SetAnchorMax({1, 1});
    grt->SetSizeDelta({0, 0});
    auto* group = groupObj->AddComponent<ToggleGroup>();
    std::vector<Toggle*> toggles;
    std::vector<std::string> changes;
    for (int i = 0; i < 3; ++i) {
        // The toggles are 50 wide and start 60 apart, covering x 0 to 50, 60 to 110 and 120 to
        // 170, so the taps at x 85 land on the middle one.
        auto* o = Rect<Toggle>(groupObj.get(), "t", {static_cast<float>(i) * 60, 0, 50, 50});
        auto* t = o->GetComponent<Toggle>();
        t->SetGroup(group);
        // The index is captured by value because the loop variable changes and ends with each
        // pass, while changes is shared by reference so that the entries of the three toggles form
        // one sequence.
        t->OnValueChanged().AddListener(
            [&changes, i](bool on) { changes.push_back(std::to_string(i) + (on ? "+" : "-")); });
        toggles.push_back(t);
    }
    Run(1);  // the group's start turns the first one on
    EXPECT_TRUE(toggles[0]->IsOn());
    EXPECT_EQ(changes, (V{"0+"}));
    changes.clear();
    PointerDriver::Tap({85, 25});
    Run(3);
    // The toggle that gives way reports its change before the new one does.
    EXPECT_EQ(changes, (V{"0-", "1+"}));
    changes.clear();
    PointerDriver::Tap({85, 25});  // switching the only one off is refused
    Run(3);
    EXPECT_TRUE(toggles[1]->IsOn());
    // The refused tap is not silent: listeners hear one more "1+" although the toggle was on
    // before, so a listener must not assume that a call means a different value.
    EXPECT_TRUE(changes.size() == 1 && changes[0] == "1+");
    changes.clear();
    group->SetAllowSwitchOff(true);
    PointerDriver::Tap({85, 25});
    Run(3);
    EXPECT_FALSE(group->AnyTogglesOn());
    EXPECT_EQ(changes, (V{"1-"}));
    changes.clear();
    toggles[2]->SetIsOn(true);
    // This and the next line move the group from toggle 2 to toggle 0 without callbacks, so the
    // only entry is the "2+" from SetIsOn, with no "2-" or "0+" after it.
    group->NotifyToggleOn(toggles[0], false);  // no callbacks for the others
    toggles[0]->SetIsOnWithoutNotify(true);
    EXPECT_EQ(changes, (V{"2+"}));
    EXPECT_FALSE(toggles[2]->IsOn());
    EXPECT_EQ(group->ActiveToggles(), (std::vector<Toggle*>{toggles[0]}));
}

TEST(PointerScript, BadLinesAreReportedWithTheirNumber) {
    PointerDriver::Clear();
    std::string error;
    // A comment line and an empty line are accepted between commands.
    EXPECT_TRUE(PointerDriver::RunScript("# a tap\ntap 10 20\n\ndrag 0 0 50 0 5\nwait 3\n", &error));
    // No loop runs in this test, so the accepted commands are still waiting.
    EXPECT_FALSE(PointerDriver::Idle());
    PointerDriver::Clear();
    struct Case {
        const char* script;
        const char* error;
    };
    const Case cases[] = {{"tap 10", "line 1: tap needs X Y"},
                          {"tap 1 2\njump 3", "line 2: unknown command 'jump'"},
                          {"press 1 2 7", "line 1: the button must be 0, 1 or 2"},
                          {"release now", "line 1: unexpected 'now'"},
                          {"drag 0 0 1 1 0", "line 1: drag needs X1 Y1 X2 Y2 STEPS"}};
    for (const auto& c : cases) {
        EXPECT_FALSE(PointerDriver::RunScript(c.script, &error)) << c.script;
        EXPECT_EQ(error, c.error);
        // Empties the queue whatever the rejected script left in it, so the cases stay
        // independent.
        PointerDriver::Clear();
    }
}

}  // namespace

#include "engine/UI/EventTrigger.hpp"

namespace {
// The entries are added as click, down, click. Between kinds the order follows the pointer, so
// down is heard first; within a kind it follows the order of adding, so click1 comes before
// click2.
TEST_F(EventFixture, EventTriggerEntriesFireInOrderPerKind) {
    auto* o = Rect<EventTrigger>(canvas.get(), "trigger", {0, 0, 100, 100});
    auto* t = o->GetComponent<EventTrigger>();
    V seen;
    t->Add(EventTriggerType::PointerClick).callback.AddListener([&](BaseEventData&) {
        seen.push_back("click1");
    });
    t->Add(EventTriggerType::PointerDown).callback.AddListener([&](BaseEventData&) {
        seen.push_back("down");
    });
    t->Add(EventTriggerType::PointerClick).callback.AddListener([&](BaseEventData&) {
        seen.push_back("click2");
    });
    PointerDriver::Tap({50, 50});
    Run(3);
    EXPECT_EQ(seen, (V{"down", "click1", "click2"}));
}
}  // namespace
