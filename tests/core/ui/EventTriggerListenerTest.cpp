// The pointer event hub on a scripted pointer and a driven clock: long presses, deferred
// and passed-through clicks, the drag filter, listener bookkeeping, the interactable check,
// and the two companion components.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/UI/Component/Controls/QvnSlider.hpp"
#include "core/Runtime/UI/Component/EventTrigger/DoubleClickEventTrigger.hpp"
#include "core/Runtime/UI/Component/EventTrigger/EventTriggerListener.hpp"
#include "core/Runtime/UI/Component/EventTrigger/EventTriggerListenerWithoutDrag.hpp"
#include "core/Runtime/UI/Component/EventTrigger/ScrollRectFilter.hpp"
#include "engine/Time.hpp"
#include "engine/UI/Selectable.hpp"
#include "tests/core/ui/UiTestScene.hpp"

namespace {

using namespace Engine;
using Qvn::EventTriggerListener;
using Qvn::EventTriggerType;
using V = std::vector<std::string>;

// Drives the hubs, the drag filter and the double-click trigger through frames of a small scene,
// or by calling their handlers directly, and compares what arrives with an expected log. Recording
// components and listeners append strings to the shared g_log, while tests that need times or
// frame numbers collect them in locals. A simulated frame lasts 1/16 s, so holds are counted in
// frames and the expected times are exact in binary. Input given to PointerDriver takes effect
// when the scene runs, so a check has to come after Frames or RunPointer.
V g_log;

// Records the drags a scroller receives (the engine scroll view's seam).
class RecordingScroller : public Component,
                          public IBeginDragHandler,
                          public IDragHandler,
                          public IEndDragHandler {
public:
    void OnBeginDrag(PointerEventData&) override { g_log.push_back("scroller:BeginDrag"); }
    void OnDrag(PointerEventData&) override { g_log.push_back("scroller:Drag"); }
    void OnEndDrag(PointerEventData&) override { g_log.push_back("scroller:EndDrag"); }
};

class RecordingCarousel : public Component, public Qvn::IScrollViewProDrag {
public:
    void onDragStart(SceneObject* go) override {
        // The two spellings let a test tell a start call that carried an object from one that
        // carried null.
        g_log.push_back(go ? "carousel:start(obj)" : "carousel:start");
    }
    void onDrag(SceneObject*) override { g_log.push_back("carousel:drag"); }
    void onDragEnd(SceneObject*) override { g_log.push_back("carousel:end"); }
};

// The wake-up lookup test compares this component's address with the one the filter found.
class RecordingList : public Component, public Qvn::ILoopListViewDrag {
public:
    void OnBeginDrag(PointerEventData&) override { g_log.push_back("list:BeginDrag"); }
    void OnDrag(PointerEventData&) override { g_log.push_back("list:Drag"); }
    void OnEndDrag(PointerEventData&) override { g_log.push_back("list:EndDrag"); }
};

class Clicks : public Component, public IPointerClickHandler {
public:
    // The suffix differs from the ":Click" a hub's listener logs, so the two sources of a click
    // can be told apart in one log.
    void OnPointerClick(PointerEventData&) override { g_log.push_back(Name() + ":engine-click"); }
};

// g_log is global and outlives a test, so the constructor empties it. GoogleTest builds a new
// fixture for each test, which gives each one a fresh scene as well.
struct HubFixture : ::testing::Test {
    QvnTest::UiTestScene scene;
    HubFixture() { g_log.clear(); }

    // Records every addressable event of the hub as "name:Type" (long-press events with the
    // progress and the press-relative time).
    void Record(EventTriggerListener* hub) {
        for (int t = 0; t < static_cast<int>(EventTriggerType::NumEventTrigger); ++t) {
            const auto type = static_cast<EventTriggerType>(t);
            // AddListener refuses these two types with a logged error and returns 0; their
            // listeners go through onSelect() and onDeselect() instead.
            if (type == EventTriggerType::Select || type == EventTriggerType::Deselect) continue;
            hub->AddListener(type, [type](SceneObject* go, PointerEventData&) {
                g_log.push_back(go->Name() + ":" + Qvn::ToString(type));
            });
        }
    }
    // Only the events named, for hubs that must not have long-press events.
    void RecordOnly(EventTriggerListener* hub, std::initializer_list<EventTriggerType> types) {
        for (auto type : types)
            hub->AddListener(type, [type](SceneObject* go, PointerEventData&) {
                g_log.push_back(go->Name() + ":" + Qvn::ToString(type));
            });
    }
    // Compares whole entries, not prefixes: "carousel:start(obj)" does not satisfy a search for
    // "carousel:start". The checks on the carousel's null argument depend on this.
    static bool Has(const std::string& entry) {
        for (const auto& e : g_log)
            if (e == entry) return true;
        return false;
    }
};

TEST_F(HubFixture, LongPressTimeline) {
    auto* button = scene.Rect(nullptr, "button", {100, 100, 80, 40});
    auto* hub = button->AddComponent<EventTriggerListener>();
    struct Sample {
        std::string what;
        double elapsed;
        float progress;
    };
    std::vector<Sample> samples;
    // Stays -1 until Down stores the press time; the later samples subtract it to get their
    // elapsed time.
    double pressedAt = -1;
    auto note = [&](const char* what) {
        // `what` must be captured by value, because it is a parameter of the outer lambda and is
        // gone by the time the hub calls the returned handler. The references lead to locals of
        // the test.
        return [&, what](SceneObject*, PointerEventData&) {
            samples.push_back({what, Time::ScaledTime() - pressedAt, hub->LongPressProgress()});
        };
    };
    // Down cannot use note(): it has to set pressedAt before an elapsed time means anything.
    hub->AddListener(EventTriggerType::Down, [&](SceneObject*, PointerEventData&) {
        pressedAt = Time::ScaledTime();
        samples.push_back({"Down", 0, hub->LongPressProgress()});
    });
    hub->AddListener(EventTriggerType::Up, note("Up"));
    hub->AddListener(EventTriggerType::Click, note("Click"));
    hub->AddListener(EventTriggerType::LongPressBegin, note("Begin"));
    hub->AddListener(EventTriggerType::LongPressInProgress, note("InProgress"));
    hub->AddListener(EventTriggerType::LongPressEnd, note("End"));
    hub->AddListener(EventTriggerType::LongPressInterrupt, note("Interrupt"));

    PointerDriver::Press({140, 120});
    // One frame delivers the press, so frame counts from here on are counts since Down.
    scene.Frames(1);
    ASSERT_EQ(samples.size(), 1u);
    scene.Frames(20);  // 1.25 s of holding
    PointerDriver::Release();
    scene.Frames(3);

    // Begin on the first frame at or past 0.3 s, progress rising each frame until 1 s, one
    // frame with no event at 1 s, then End with progress 1; the release gives Up, no Click.
    ASSERT_GE(samples.size(), 5u);
    EXPECT_EQ(samples[1].what, "Begin");
    // Five frames of 1/16 s make 0.3125 s; the fourth, at 0.25 s, is still short of 0.3 s.
    EXPECT_DOUBLE_EQ(samples[1].elapsed, 0.3125);
    // Starts below any progress the first InProgress can report, so the strictly rising check also
    // holds for that sample.
    float last = -1;
    size_t i = 2;
    // Leaves i on the first sample that is not InProgress, which the checks below expect to be
    // End.
    for (; i < samples.size() && samples[i].what == "InProgress"; ++i) {
        EXPECT_GT(samples[i].progress, last);
        EXPECT_LT(samples[i].progress, 1.0f);
        EXPECT_LT(samples[i].elapsed, 1.0);
        last = samples[i].progress;
    }
    // Frames 6 to 15 after Down give ten samples, placed after Down at index 0 and Begin at index
    // 1.
    EXPECT_EQ(i, 2u + 10u);  // 0.375 .. 0.9375
    // Progress runs from 0 at 0.3 s to 1 at 1 s, so the sample at 0.375 s reads 0.075 / 0.7, about
    // 0.107.
    EXPECT_NEAR(samples[2].progress, (0.375f - 0.3f) / 0.7f, 1e-5);
    // Guards the reads of samples[i] and samples[i + 1]; a missing event then fails the test
    // instead of reading past the vector.
    ASSERT_LT(i + 1, samples.size());
    EXPECT_EQ(samples[i].what, "End");
    // Frame 17 after Down. Frame 16 lands exactly on 1.0 s and reports neither InProgress nor End.
    EXPECT_DOUBLE_EQ(samples[i].elapsed, 1.0625);  // the frame at 1.0 had no event
    EXPECT_FLOAT_EQ(samples[i].progress, 1.0f);
    EXPECT_EQ(samples[i + 1].what, "Up");
    EXPECT_EQ(samples.size(), i + 2) << "no Click and no Interrupt after a completed long press";
    // The flag outlives the release: it is still set after the three frames that followed it.
    EXPECT_TRUE(hub->IsLongPressTriggered());
}

TEST_F(HubFixture, ReleaseBeforeTheEndOfALongPress) {
    struct Case {
        const char* name;
        int holdFrames;  // frames between press and release, 1/16 s each
        bool longPressHandler;
        V expected;
    } cases[] = {
        {"released at 0.5 s: Up now, Interrupt next frame, no Click",
         8,
         true,
         {"Down", "Begin", "Up", "Interrupt"}},
        {"released on the frame after 1 s: End fires that frame, before Up",
         16,
         true,
         {"Down", "Begin", "End", "Up"}},
        {"released at 0.1875 s: Up and Click, no long-press event", 3, true, {"Down", "Up", "Click"}},
        {"no long-press handler: a 2 s hold is a click", 32, false, {"Down", "Up", "Click"}},
    };
    for (const auto& k : cases) {
        auto* button = scene.Rect(nullptr, k.name, {100, 100, 80, 40});
        auto* hub = button->AddComponent<EventTriggerListener>();
        V seen;
        // -1 marks an event that did not fire, so the frame comparisons below are skipped for
        // cases without it.
        int upFrame = -1, interruptFrame = -1, endFrame = -1;
        auto add = [&](EventTriggerType t, const char* what, int* frame = nullptr) {
            // The pointer and the text are copied because they are parameters of add; seen is
            // shared by reference so that the handlers append to one list in call order.
            hub->AddListener(t, [&seen, what, frame](SceneObject*, PointerEventData&) {
                seen.push_back(what);
                if (frame) *frame = static_cast<int>(Time::FrameCount());
            });
        };
        add(EventTriggerType::Down, "Down");
        add(EventTriggerType::Up, "Up", &upFrame);
        add(EventTriggerType::Click, "Click");
        // InProgress is left unregistered, which keeps the expected lists free of one entry per
        // held frame.
        if (k.longPressHandler) {
            add(EventTriggerType::LongPressBegin, "Begin");
            add(EventTriggerType::LongPressInterrupt, "Interrupt", &interruptFrame);
            add(EventTriggerType::LongPressEnd, "End", &endFrame);
        }
        PointerDriver::Press({140, 120});
        // The extra frame delivers Down; the hold is counted after it. For example, holdFrames 8
        // means 9 frames here, ending 8/16 = 0.5 s after Down.
        scene.Frames(1 + k.holdFrames);
        PointerDriver::Release();
        // More than one frame is needed after the release, because Interrupt comes a frame later
        // than Up.
        scene.Frames(3);
        EXPECT_EQ(seen, k.expected) << k.name;
        if (interruptFrame >= 0) {
            EXPECT_EQ(interruptFrame, upFrame + 1) << k.name;
        }
        // The order in seen shows End before Up; this adds that both belong to the same frame.
        if (endFrame >= 0) {
            EXPECT_EQ(endFrame, upFrame) << k.name;
        }
        // The next case puts its button on the same rectangle, and this hub's listeners hold
        // references to locals of this iteration, so the button is switched off before the
        // iteration ends.
        button->SetActive(false);
    }
}

TEST_F(HubFixture, DeferredClickAndClickThrough) {
    auto* below = scene.Rect(nullptr, "below", {100, 100, 80, 40});
    below->AddComponent<Clicks>();
    // Shares the rectangle of `below`, so a tap at (140, 120) lies within both and the lower
    // object's click depends on the hub passing it on.
    auto* top = scene.Rect(nullptr, "top", {100, 100, 80, 40});
    auto* hub = top->AddComponent<EventTriggerListener>();
    hub->clickThrough = true;
    // Starts at a phase the final check does not accept, so that check also proves the Click
    // handler ran.
    Loop::Phase clickPhase = Loop::Phase::Idle;
    hub->AddListener(EventTriggerType::Up,
                     [](SceneObject*, PointerEventData&) { g_log.push_back("top:Up"); });
    hub->AddListener(EventTriggerType::Click, [&](SceneObject* go, PointerEventData&) {
        clickPhase = scene.loop.CurrentPhase();
        g_log.push_back(go->Name() + ":Click");
    });
    PointerDriver::Tap({140, 120});
    scene.RunPointer();
    // Up comes first, then the hub's own click, and the object underneath gets its click last. The
    // extra parentheses stop the macro from splitting the braced list at its commas.
    EXPECT_EQ(g_log, (V{"top:Up", "top:Click", "below:engine-click"}));
    EXPECT_EQ(clickPhase, Loop::Phase::EndOfFrame);

    // A hub destroyed before the end of the frame delivers nothing.
    g_log.clear();
    // Passing clicks through is switched off so that the log expected next concerns the hub alone.
    hub->clickThrough = false;
    // Added beside the first Up listener, which still logs "top:Up". The object is destroyed
    // during Up while the click still waits for the end of the frame, so "top:Click" must not
    // appear.
    hub->AddListener(EventTriggerType::Up, [top](SceneObject*, PointerEventData&) { Destroy(top); });
    PointerDriver::Tap({140, 120});
    scene.RunPointer();
    EXPECT_EQ(g_log, (V{"top:Up"}));
}

// Wires one filter to two receivers, a scroller and a carousel, and puts a hub in front of them.
// HubFixture is constructed first, so the scene exists and the log is empty when this constructor
// runs.
struct FilterFixture : HubFixture {
    SceneObject* scroller = nullptr;
    SceneObject* child = nullptr;
    Qvn::ScrollRectFilter* filter = nullptr;
    EventTriggerListener* hub = nullptr;
    FilterFixture() {
        scroller = scene.Rect(nullptr, "scroller", {0, 0, 400, 300});
        filter = scroller->AddComponent<Qvn::ScrollRectFilter>();
        filter->m_kScrollRect = scroller->AddComponent<RecordingScroller>();
        auto* carousel = scroller->AddComponent<RecordingCarousel>();
        filter->m_kScrollViewPro = carousel;
        // Covers x 100 to 300 and y 100 to 200; the presses at (150, 130) and the drags of the
        // tests below stay inside it.
        child = scene.Rect(scroller, "child", {100, 100, 200, 100});
        hub = child->AddComponent<EventTriggerListener>();
        hub->SRFilter = filter;
        // Long-press types are left out on purpose: with such a listener, a hold past the
        // long-press start would no longer end in a plain click.
        RecordOnly(hub, {EventTriggerType::Down, EventTriggerType::Up, EventTriggerType::Click,
                         EventTriggerType::BeginDrag, EventTriggerType::Drag, EventTriggerType::EndDrag});
    }
};

// The axis set by m_bVertical must win strictly for a drag to go to the scroller. With travel (30,
// 30) neither setting wins, so the child keeps the drag in both.
TEST_F(FilterFixture, AxisDecision) {
    struct Case {
        const char* name;
        bool vertical;
        Vector2 travel;
        bool toScroller;
    } cases[] = {
        {"vertical filter, mostly vertical drag", true, {6, 40}, true},
        {"vertical filter, mostly horizontal drag", true, {40, 6}, false},
        {"vertical filter, equal travel", true, {30, 30}, false},
        {"horizontal filter, mostly horizontal drag", false, {40, 6}, true},
        {"horizontal filter, equal travel", false, {30, 30}, false},
    };
    for (const auto& k : cases) {
        g_log.clear();
        filter->m_bVertical = k.vertical;
        // Travel (6, 40) ends at (156, 170). Vertical 40 beats horizontal 6, so a vertical filter
        // hands this drag over, while (40, 6) stays with the child.
        PointerDriver::Drag({150, 130}, Vector2{150, 130} + k.travel, 3);
        scene.RunPointer();
        if (k.toScroller) {
            EXPECT_TRUE(Has("scroller:BeginDrag") && Has("scroller:Drag") && Has("scroller:EndDrag"))
                << k.name;
            // The exact match on "carousel:start" also shows that the carousel was given a null
            // object.
            EXPECT_TRUE(Has("carousel:start") && Has("carousel:drag") && Has("carousel:end")) << k.name;
            EXPECT_FALSE(Has("child:BeginDrag") || Has("child:Drag") || Has("child:EndDrag")) << k.name;
        } else {
            EXPECT_TRUE(Has("child:BeginDrag") && Has("child:Drag") && Has("child:EndDrag")) << k.name;
            EXPECT_FALSE(Has("scroller:BeginDrag") || Has("carousel:start")) << k.name;
        }
        // A drag locks the click out; a filter swallows the down event unless told otherwise.
        EXPECT_FALSE(Has("child:Click")) << k.name;
        EXPECT_FALSE(Has("child:Down")) << k.name;
        // Up is not held back by the filter or by the drag; of the press events, Down and Click
        // are the ones missing.
        EXPECT_TRUE(Has("child:Up")) << k.name;
    }
    // The carousel hears "no object" in every call.
    EXPECT_FALSE(Has("carousel:start(obj)"));
}

TEST_F(FilterFixture, TapsUnderTheFilter) {
    struct Case {
        const char* name;
        int holdFrames;
        bool fireDown;
        V expected;
    } cases[] = {
        {"quick tap: the click arrives within the engine's click", 2, false, {"child:Up", "child:Click"}},
        {"released after exactly 1 s: no click", 16, false, {"child:Up"}},
        {"the down event kept on request", 2, true, {"child:Down", "child:Up", "child:Click"}},
    };
    for (const auto& k : cases) {
        g_log.clear();
        // Set for each case, since all three share the fixture's hub and a value left over would
        // carry into the next one.
        hub->continueFireDownEventWhenSRFilter = k.fireDown;
        PointerDriver::Press({150, 130});
        // One frame for the press plus the hold: 2 frames are 0.125 s, well under the limit, and
        // 16 frames are 1 s, which already counts as too long for a click.
        scene.Frames(1 + k.holdFrames);
        PointerDriver::Release();
        scene.Frames(2);
        EXPECT_EQ(g_log, k.expected) << k.name;
    }
}

TEST_F(FilterFixture, ListLookedUpOnWakeAndSliderHandOverRectangle) {
    // A list view on the filter's object is found when the filter wakes.
    auto other = SceneObject::Create("list-host", scene.canvas.get());
    // The object is switched off before its components are added, so the filter does not wake
    // until the list is in place.
    other->SetActive(false);
    auto* list = other->AddComponent<RecordingList>();
    auto* found = other->AddComponent<Qvn::ScrollRectFilter>();
    // Waking happens here, and with it the lookup that fills mLoopListView.
    other->SetActive(true);
    EXPECT_EQ(found->mLoopListView.Get(), list);

    // The slider takes the handed-over drags only when the drag begins inside its world
    // rectangle, a half-open range [min, min + size).
    auto* sliderObject = scene.Rect(nullptr, "slider", {50, 20, 100, 10});
    auto* slider = sliderObject->AddComponent<Qvn::UI::QvnSlider>();
    int sliderDrags = 0;
    slider->onDrag.AddListener([&] { ++sliderDrags; });
    filter->m_Slider = slider;
    // The travel below is purely horizontal, so this setting makes the filter take the drag from
    // the child, a condition for the slider to receive it.
    filter->m_bVertical = false;
    struct Case {
        Vector2 at;
        bool inside;
    } cases[] = {{{50, 20}, true},
                 {{149.5f, 29.5f}, true},
                 {{150, 25}, false},
                 {{100, 30}, false},
                 {{49.9f, 25}, false}};
    for (const auto& k : cases) {
        PointerEventData data(EventSystem::Current());
        // The press is 20 to the left of the drag position, which gives the travel (20, 0). It
        // also shows which point decides: at (150, 25) the press (130, 25) is inside the slider
        // and the drag is still refused, while at (50, 20) the press (30, 20) is outside and the
        // drag is accepted.
        data.pressPosition = k.at - Vector2{20, 0};
        data.position = k.at;
        sliderDrags = 0;
        // The filter is called directly in the order a real drag would produce, so no raycast or
        // drag threshold affects the edge values.
        filter->FilterEvent(EventTriggerType::Down, hub, data, true);
        filter->FilterEvent(EventTriggerType::BeginDrag, hub, data, true);
        EXPECT_EQ(filter->m_bDraggingSlider, k.inside) << k.at.x << "," << k.at.y;
        filter->FilterEvent(EventTriggerType::Drag, hub, data, true);
        // One Drag event gives one onDrag call, and none when BeginDrag fell outside the
        // rectangle.
        EXPECT_EQ(sliderDrags, k.inside ? 1 : 0) << k.at.x << "," << k.at.y;
        filter->FilterEvent(EventTriggerType::EndDrag, hub, data, true);
        // EndDrag must clear the flag so that the next case starts undecided.
        EXPECT_FALSE(filter->m_bDraggingSlider);
    }
}

TEST_F(HubFixture, ListenerBookkeeping) {
    auto* o = scene.Rect(nullptr, "o", {0, 0, 10, 10});
    auto* hub = o->AddComponent<EventTriggerListener>();
    LogCapture log;
    // Covers the two types with accessors of their own, the end marker of the enum and a value
    // beyond it. A handle of 0 means that nothing was registered.
    for (auto bad : {EventTriggerType::Select, EventTriggerType::Deselect, EventTriggerType::NumEventTrigger,
                     static_cast<EventTriggerType>(40)})
        EXPECT_EQ(hub->AddListener(bad, [](SceneObject*, PointerEventData&) {}), 0u);
    EXPECT_TRUE(log.Contains("Event trigger type Select not support"));
    EXPECT_TRUE(log.Contains("Event trigger type Deselect not support"));
    EXPECT_TRUE(log.Contains("Event trigger type NumEventTrigger not support"));
    EXPECT_TRUE(log.Contains("Event trigger type 40 not support"));
    // Removing from events never created is silent.
    log.Clear();
    hub->RemoveListener(EventTriggerType::Drag, 0);
    hub->RemoveListener(EventTriggerType::Select, 0);
    EXPECT_EQ(log.Count(LogType::Error), 0u);

    // RemoveAllListener keeps Select, Deselect and Drop.
    Record(hub);
    // These three are added through the accessors, which is how Select and Deselect can have
    // listeners at all.
    hub->onSelect().AddListener([](SceneObject*, BaseEventData&) { g_log.push_back("Select"); });
    hub->onDeselect().AddListener([](SceneObject*, BaseEventData&) { g_log.push_back("Deselect"); });
    hub->onDrop().AddListener([](SceneObject*, PointerEventData&) { g_log.push_back("Drop"); });
    hub->RemoveAllListener();
    PointerEventData data(EventSystem::Current());
    // The handlers are called directly and no frame runs, so the log holds just what they invoke
    // on the spot. The listeners from Record would have left "o:" entries here had they survived.
    hub->OnPointerDown(data);
    hub->OnPointerUp(data);
    hub->OnBeginDrag(data);
    hub->OnDrag(data);
    hub->OnEndDrag(data);
    hub->OnSelect(data);
    hub->OnDeselect(data);
    hub->OnDrop(data);
    EXPECT_EQ(g_log, (V{"Select", "Deselect", "Drop"}));

    // One handler removed by its handle, the rest of the type stays.
    g_log.clear();
    // The handle is the way to name this one listener later, as the lambda itself is not kept.
    const auto first =
        hub->AddListener(EventTriggerType::Up, [](SceneObject*, PointerEventData&) { g_log.push_back("1"); });
    hub->AddListener(EventTriggerType::Up, [](SceneObject*, PointerEventData&) { g_log.push_back("2"); });
    hub->RemoveListener(EventTriggerType::Up, first);
    hub->OnPointerUp(data);
    EXPECT_EQ(g_log, (V{"2"}));
}

TEST_F(FilterFixture, CheckInteractable) {
    auto* button = child->AddComponent<Button>();
    button->SetInteractable(false);
    // The control is looked up when the hub wakes: a fresh hub on a fresh object.
    auto* target = scene.Rect(scroller, "target", {100, 100, 200, 100});
    // Off while the components are added: the hub finds its Button on waking, so the Button has to
    // be there first.
    target->SetActive(false);
    auto* b = target->AddComponent<Button>();
    b->SetInteractable(false);
    auto* h = target->AddComponent<EventTriggerListener>();
    target->SetActive(true);
    h->SRFilter = filter;
    // Without this the filter would swallow Down, and its absence below would prove nothing about
    // the button.
    h->continueFireDownEventWhenSRFilter = true;
    RecordOnly(h, {EventTriggerType::Down, EventTriggerType::Up, EventTriggerType::Click,
                   EventTriggerType::BeginDrag, EventTriggerType::Drag, EventTriggerType::EndDrag});
    filter->m_bVertical = true;

    g_log.clear();
    PointerDriver::Tap({150, 130});
    scene.RunPointer();
    EXPECT_EQ(g_log, V{}) << "no Down, Up or Click while the button is not interactable";

    // A drag that stays with the child reaches it: the filter invokes those directly.
    PointerDriver::Drag({150, 130}, {190, 134}, 3);
    scene.RunPointer();
    EXPECT_TRUE(Has("target:BeginDrag") && Has("target:Drag") && Has("target:EndDrag"));
    EXPECT_FALSE(Has("target:Up"));

    // Without the check, the same tap fires.
    g_log.clear();
    // The button is still not interactable, so the flag alone accounts for the difference. It
    // takes effect without waking the hub again.
    h->checkInteractable = false;
    PointerDriver::Tap({150, 130});
    scene.RunPointer();
    EXPECT_EQ(g_log, (V{"target:Down", "target:Up", "target:Click"}));
}

TEST_F(HubFixture, WithoutDragCompanion) {
    auto* o = scene.Rect(nullptr, "plain", {100, 100, 80, 40});
    auto* hub = o->AddComponent<Qvn::EventTriggerListenerWithoutDrag>();
    // A switch shared by the whole process; it has to be on for the warnings to be logged and is
    // turned off again below.
    Qvn::D::SetEnable(true);
    LogCapture log;
    // Two separate reasons for refusal, an unsupported type and a null handler; both return 0 but
    // log different texts.
    EXPECT_EQ(hub->AddListener(EventTriggerType::Drag, [](SceneObject*, PointerEventData&) {}), 0u);
    EXPECT_EQ(hub->AddListener(EventTriggerType::Click, nullptr), 0u);
    // This hub warns about removing from a type it does not have, where the full hub logs no error
    // for an event that was never created.
    hub->RemoveListener(EventTriggerType::LongPressEnd, 0);
    EXPECT_TRUE(log.Contains("GameObject 'plain' 添加事件 'Drag' 监听失败: 该事件类型不存在"));
    EXPECT_TRUE(log.Contains("GameObject 'plain' 添加事件 'Click' 监听失败: 事件响应为空"));
    EXPECT_TRUE(log.Contains("[RemoveListener]"));
    EXPECT_TRUE(log.Contains("GameObject 'plain' 添加事件 'LongPressEnd' 监听失败: 该事件类型不存在"));
    Qvn::D::SetEnable(false);
    log.Clear();
    hub->AddListener(EventTriggerType::Drag, [](SceneObject*, PointerEventData&) {});
    EXPECT_EQ(log.Entries().size(), 0u) << "warnings only while logging is on";

    Loop::Phase clickPhase = Loop::Phase::Idle;
    for (auto t : {EventTriggerType::Down, EventTriggerType::Up})
        hub->AddListener(t, [t](SceneObject*, PointerEventData&) { g_log.push_back(Qvn::ToString(t)); });
    hub->AddListener(EventTriggerType::Click, [&](SceneObject*, PointerEventData&) {
        clickPhase = scene.loop.CurrentPhase();
        g_log.push_back("Click");
    });
    PointerDriver::Tap({140, 120});
    scene.RunPointer();
    EXPECT_EQ(g_log, (V{"Down", "Up", "Click"}));
    EXPECT_EQ(clickPhase, Loop::Phase::EndOfFrame);

    // A long hold is still a click: there is no long press.
    g_log.clear();
    PointerDriver::Press({140, 120});
    // 40 frames are 2.5 s, far beyond the 1 s at which the full hub completes a long press.
    scene.Frames(40);
    PointerDriver::Release();
    scene.Frames(2);
    EXPECT_EQ(g_log, (V{"Down", "Up", "Click"}));
}

TEST_F(HubFixture, DoubleClickCompanion) {
    auto* o = scene.Rect(nullptr, "double", {100, 100, 80, 40});
    auto* trigger = o->AddComponent<UI::DoubleClickEventTrigger>();
    std::vector<std::pair<std::string, double>> seen;
    trigger->onClick.AddListener([&] { seen.emplace_back("single", Time::ScaledTime()); });
    trigger->onDoubleClick.AddListener([&] { seen.emplace_back("double", Time::ScaledTime()); });

    // A first click, even at start-up, waits for the threshold and arrives as a single.
    PointerDriver::Tap({140, 120});
    // 8 frames are 0.5 s, enough to outlast the 0.2 s threshold, after which the waiting click is
    // reported.
    scene.Frames(8);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, "single");
    // Two taps 2 frames apart (1/8 s < 0.2 s): one double, no single.
    seen.clear();
    PointerDriver::Tap({140, 120});
    PointerDriver::Tap({140, 120});
    // 12 frames are 0.75 s, so a single wrongly left waiting after the double would also have
    // arrived by now.
    scene.Frames(12);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, "double");
    // A press held after a click holds the single back; the click of that long press
    // replaces it (too late for a double), and one single follows the threshold.
    seen.clear();
    PointerDriver::Tap({140, 120});
    PointerDriver::Press({140, 120});
    scene.Frames(12);
    // 0.75 s have passed, well over the threshold, and nothing is reported while the second press
    // is still down.
    EXPECT_TRUE(seen.empty());
    PointerDriver::Release();
    scene.Frames(10);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, "single");

    // A long press on the hub beside it gives no click at all.
    seen.clear();
    auto* hub = o->AddComponent<EventTriggerListener>();
    // The empty listener is what makes this hub recognise long presses; without a long-press
    // listener a long hold remains a click.
    hub->AddListener(EventTriggerType::LongPressBegin, [](SceneObject*, PointerEventData&) {});
    PointerDriver::Press({140, 120});
    // 10 frames are 0.625 s, past the long-press start at 0.3 s but short of its end at 1 s. A
    // long press that has merely begun is therefore enough to suppress the click.
    scene.Frames(10);
    PointerDriver::Release();
    scene.Frames(10);
    EXPECT_TRUE(seen.empty());
}

}  // namespace

#include "engine/UI/ScrollRect.hpp"

namespace {

// The filter hands a vertical drag on a child to the engine's own scroll view.
TEST(ScrollRectFilterWithScrollView, MovesTheContent) {
    QvnTest::UiTestScene scene;
    auto* view = scene.Rect(nullptr, "view", {0, 0, 400, 300});
    auto* scroll = view->AddComponent<ScrollRect>();
    // The content is 600 high in a view of 300 and starts 300 below it, which leaves room to move
    // up.
    auto* content = scene.Rect(view, "content", {0, -300, 400, 600});
    scroll->SetContent(content->GetRectTransform());
    scroll->SetViewport(view->GetRectTransform());
    scroll->SetHorizontal(false);
    auto* filter = view->AddComponent<Qvn::ScrollRectFilter>();
    filter->m_kScrollRect = scroll;
    filter->m_bVertical = true;
    // Positions are relative to the parent: -300 + 350 puts the item at y 50 to 150 in the view,
    // so the press at (200, 100) lands on it.
    auto* item = scene.Rect(content, "item", {100, 350, 200, 100});
    auto* hub = item->AddComponent<EventTriggerListener>();
    hub->SRFilter = filter;
    int childDrags = 0;
    hub->AddListener(EventTriggerType::Drag, [&](SceneObject*, PointerEventData&) { ++childDrags; });
    // Runs before the starting position is read, so that anything the first frames change is not
    // mistaken for movement by the drag.
    scene.Frames(2);
    const float before = content->GetRectTransform()->AnchoredPosition().y;
    // Travel (5, 60) is mostly vertical, which the vertical filter gives to the scroll view.
    PointerDriver::Drag({200, 100}, {205, 160}, 4);
    scene.RunPointer();
    EXPECT_EQ(childDrags, 0);
    // Asks for more than a third of the 60 units dragged: enough to prove real movement in the
    // right direction without fixing the exact distance.
    EXPECT_GT(content->GetRectTransform()->AnchoredPosition().y, before + 20)
        << "the content followed the drag";
}

}  // namespace
