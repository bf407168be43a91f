// UI helpers: fuzzy lookups and the full-path warning, popup placement, child lists, screen
// ratios, colour texts and spaces, and the error lines of missing targets.
#include <gtest/gtest.h>

#include <cmath>

#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/UI/Component/EventTrigger/EventTriggerListener.hpp"
#include "core/Runtime/UI/Helper/UIHelper.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Screen.hpp"

namespace {

using Engine::SceneObject;
using Engine::Vector2;
using Qvn::UI::UIHelper;

// The listener keeps a pointer to this object, so a capture must stay where it was built and must
// not be copied or moved. Lines gather from construction to destruction, so a count covers all
// that was logged so far and not just the last call.
struct LogCapture {
    std::vector<Engine::LogEntry> lines;
    // Members are initialised in the order they are declared, so lines already exists when the
    // listener is registered and can receive its first entry.
    int handle = Engine::Log::AddThreadedListener([this](const Engine::LogEntry& e) { lines.push_back(e); });
    ~LogCapture() { Engine::Log::RemoveListener(handle); }
    // Adds 1 for each entry of the given type whose message contains part. It matches substrings,
    // so a short text also counts longer messages that include it.
    int Count(Engine::LogType type, std::string_view part) const {
        int n = 0;
        for (const auto& l : lines) n += l.type == type && l.message.find(part) != std::string::npos;
        return n;
    }
};

TEST(UIHelperLookup, FuzzyPathsWarnWithTheFullPathExactOnesDoNot) {
    Engine::Loop loop;
    // Debug output is switched on before the lookups, because the test counts a warning they log.
    Qvn::D::SetEnable(true);
    auto root = SceneObject::Create("Root");
    auto a = SceneObject::Create("A", root.get());
    auto b = SceneObject::Create("B", a.get());
    auto c = SceneObject::Create("C", b.get());
    auto* text = c->AddComponent<Engine::Text>();
    LogCapture log;
    EXPECT_EQ(UIHelper::GetComponent<Engine::Text>(root.get(), "A/B/C"), text);
    // This has to be checked before the fuzzy lookup below, since the capture keeps its lines and
    // the count would then be 1.
    EXPECT_EQ(log.Count(Engine::LogType::Warning, "Please Use FullPath"), 0);
    EXPECT_EQ(UIHelper::GetComponent<Engine::Text>(root.get(), "C"), text);
    // The full path runs from below the root down to the object found, so it reads A/B/C and
    // leaves out "Root". That text can be used as the path directly, as the first lookup did.
    EXPECT_EQ(log.Count(Engine::LogType::Warning,
                        "Please Use FullPath to GetChildByPath: root = Root, path = C, fullPath = A/B/C"),
              1);
    EXPECT_EQ(UIHelper::GetComponent<Engine::Text>(c.get()), text);  // an empty path reads the object
    // A name that is nowhere in the tree and a null root both give null instead of failing.
    EXPECT_EQ(UIHelper::GetComponent<Engine::Text>(root.get(), "X"), nullptr);
    EXPECT_EQ(UIHelper::GetComponent<Engine::Text>(nullptr, "C"), nullptr);
    // The last argument switches the fuzzy search off. C is not a direct child of the root, so the
    // path "C" finds nothing.
    EXPECT_EQ(UIHelper::GetChild(root.get(), "C", false), nullptr);
}

// The object starts without a text, a button or a listener hub, so each helper meets a missing
// target. The second half adds the hub and shows the same listener calls working.
TEST(UIHelperLookup, MissingTargetsLogTheirErrorsAndChangeNothing) {
    Engine::Loop loop;
    auto o = SceneObject::Create("Obj");
    LogCapture log;
    UIHelper::SetText(o.get(), "txt", "x");
    UIHelper::AddListener(o.get(), Qvn::EventTriggerType::Click,
                          [](SceneObject*, Engine::PointerEventData&) {});
    UIHelper::AddListener(o.get(), Qvn::EventTriggerType::Click, "child",
                          [](SceneObject*, Engine::PointerEventData&) {});
    EXPECT_EQ(UIHelper::ClearListener(o.get(), Qvn::EventTriggerType::Click, "child"), nullptr);
    UIHelper::SetItemGrey(o.get(), true);
    UIHelper::SetButtonUniformText(o.get(), "x");
    UIHelper::TryEnableObj(nullptr, true);
    UIHelper::SetButtonText(o.get(), "x");  // quietly nothing
    UIHelper::TryActiveObj(nullptr, true);
    EXPECT_EQ(log.Count(Engine::LogType::Error, "[UIHelper] Text component on txt not found"), 1);
    EXPECT_EQ(log.Count(Engine::LogType::Error, "Component Qvn.EventTriggerListener not found on Obj"), 1);
    // Three calls needed the hub: AddListener on the object, AddListener on "child" and
    // ClearListener on "child". The shorter text also matches the "on Obj" line counted just
    // above, so the total is 3 and not 2.
    EXPECT_EQ(log.Count(Engine::LogType::Error, "Component Qvn.EventTriggerListener not found"), 3);
    EXPECT_EQ(log.Count(Engine::LogType::Error, "SetItemGrey"), 1);
    EXPECT_EQ(log.Count(Engine::LogType::Error, "SetButtonUniformText"), 1);
    EXPECT_EQ(log.Count(Engine::LogType::Error, "TryEnableObj"), 1);

    auto* hub = o->AddComponent<Qvn::EventTriggerListener>();
    int clicks = 0;
    UIHelper::AddListener(o.get(), Qvn::EventTriggerType::Click,
                          [&](SceneObject*, Engine::PointerEventData&) { ++clicks; });
    // Exactly one handler is present: the adds that failed before the hub existed were not kept
    // for later.
    EXPECT_EQ(hub->onClick().Count(), 1u);
    // No handler is passed here; the event type alone is enough to take the listener off again.
    UIHelper::RemoveListener(o.get(), Qvn::EventTriggerType::Click);
    EXPECT_EQ(hub->onClick().Count(), 0u);
}

// A window with its four arrows, named after the side of the window each one sits on. wnd is
// declared first because the initialisers of the arrows use it as their parent.
struct Popup {
    std::shared_ptr<SceneObject> wnd = SceneObject::Create("wnd");
    std::shared_ptr<SceneObject> left = SceneObject::Create("l", wnd.get()),
                                 right = SceneObject::Create("r", wnd.get()),
                                 top = SceneObject::Create("t", wnd.get()),
                                 bottom = SceneObject::Create("b", wnd.get());
    // The window is 200 by 100 and each arrow 20 by 20. Half of the window, 100 by 50, is what
    // turns up in the expected positions below.
    Popup() {
        wnd->AddComponent<Engine::RectTransform>()->SetSizeDelta({200, 100});
        for (auto* a : {left.get(), right.get(), top.get(), bottom.get()})
            a->AddComponent<Engine::RectTransform>()->SetSizeDelta({20, 20});
    }
    // Holds the screen at 1000 by 800 and the arrow offset at 100, so a case only varies the
    // point, the window size and the three switches.
    Vector2 Place(Vector2 at, Vector2 size, bool pivot, bool topBottomFirst = true, bool showLeft = false) {
        return UIHelper::CalcPopupPos(at, size, wnd.get(), left.get(), right.get(), top.get(), bottom.get(),
                                      true, 1000, 800, pivot, 100, 20, 20, topBottomFirst, showLeft);
    }
    // Gives the one arrow that is active. With none or two of them active the result is null,
    // which the caller's ASSERT_NE turns into a failure.
    SceneObject* Shown() const {
        SceneObject* shown = nullptr;
        for (auto* a : {left.get(), right.get(), top.get(), bottom.get()})
            if (a->ActiveSelf()) shown = shown ? nullptr : a;
        return shown;
    }
};

TEST(UIHelperPopup, PlacementTable) {
    Engine::Loop loop;
    struct Case {
        Vector2 at;
        bool pivot, topBottomFirst, showLeft;
        Vector2 want;
        const char* arrow;
    };
    // Without the pivot the result is the window's centre, so offset and half the size both count:
    // above {500, 100} is 100 + 100 + 50 = 250, and to the right of {500, 400} is 500 + 100 + 100
    // = 700. With the pivot only the offset is left: 100 + 100 = 200 and 500 + 100 = 600. The
    // limits keep the whole window on the screen: x ends at 1000 - 100 = 900, and y at 800 - 50 =
    // 750.
    const Case cases[] = {
        {{500, 700}, false, true, false, {500, 550}, "t"},  // near the top: below, the arrow on top
        {{500, 700}, true, true, false, {500, 600}, "t"},   // with the pivot: y - arrowOffset
        {{500, 100}, false, true, false, {500, 250}, "b"},  // room above
        {{500, 100}, true, true, false, {500, 200}, "b"},
        {{950, 100}, false, true, false, {900, 250}, "b"},   // kept inside on the right
        {{950, 100}, true, true, false, {950, 200}, "b"},    // the pivot undoes the clamp
        {{30, 100}, false, true, false, {100, 250}, "b"},    // kept inside on the left
        {{500, 400}, false, false, false, {700, 400}, "l"},  // to the right, arrow on the left
        {{500, 400}, true, false, false, {600, 400}, "l"},
        {{500, 400}, true, false, true, {400, 400}, "r"},    // forced to the left
        {{900, 400}, false, false, false, {700, 400}, "r"},  // no room on the right
        {{500, 790}, false, false, false, {700, 750}, "l"},  // top edge flush with H
        {{500, 10}, false, false, false, {700, 50}, "l"},    // bottom edge on 0
    };
    for (const auto& c : cases) {
        // A fresh window for each row, because placing one moves it and switches its arrows, which
        // would carry over into the next case.
        Popup p;
        const Vector2 got = p.Place(c.at, {200, 100}, c.pivot, c.topBottomFirst, c.showLeft);
        EXPECT_NEAR(got.x, c.want.x, 1e-3f) << c.at.x << "," << c.at.y;
        EXPECT_NEAR(got.y, c.want.y, 1e-3f) << c.at.x << "," << c.at.y;
        // The helper moves the window itself as well as returning the position, and the two must
        // agree exactly.
        EXPECT_EQ(p.wnd->GetComponent<Engine::RectTransform>()->AnchoredPosition(), got);
        ASSERT_NE(p.Shown(), nullptr);
        EXPECT_EQ(p.Shown()->Name(), c.arrow) << c.at.x << "," << c.at.y;
    }
    // The arrow stays inside the window: 90 from the centre is clamped to 100 - 20 - 4.
    Popup p;
    // The window's centre is held at 1000 - 100 = 900 while the point is at 990, which is where
    // the arrow's 90 comes from.
    p.Place({990, 100}, {200, 100}, false);
    EXPECT_FLOAT_EQ(p.bottom->GetComponent<Engine::RectTransform>()->AnchoredPosition().x, 76);
    // A window without height keeps its pivot.
    Popup flat;
    const Vector2 before = flat.wnd->GetComponent<Engine::RectTransform>()->Pivot();
    // With a height of 0, a pivot worked out as a share of the height would divide by zero, and
    // the NaN would spread into the position. The pivot is requested here, so that path is really
    // taken.
    const Vector2 got = flat.Place({500, 400}, {200, 0}, true, false);
    EXPECT_FALSE(std::isnan(got.x) || std::isnan(got.y));
    EXPECT_EQ(flat.wnd->GetComponent<Engine::RectTransform>()->Pivot(), before);
}

TEST(UIHelperChildren, CreateChildObjectsAddsCopiesAndHidesTheRest) {
    Engine::Loop loop;
    auto list = SceneObject::Create("list");
    auto item = SceneObject::Create("item");
    // The unusual scale marks the item, so that a copy can be told from the three old children,
    // which were given no scale.
    item->SetLocalScale({2, 2, 2});
    // The returned pointer is dropped at once; the parent keeps the child alive.
    for (int i = 0; i < 3; ++i) SceneObject::Create("old" + std::to_string(i), list.get());
    std::vector<std::string> seen;
    // Three children exist and five are wanted, so two copies of item are added after them. The
    // callback runs for old and new children alike, starting with the first.
    UIHelper::CreateChildObjects(list.get(), item.get(), 5,
                                 [&](SceneObject* o) { seen.push_back(o->Name()); });
    ASSERT_EQ(list->ChildCount(), 5u);
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0], "old0");
    EXPECT_EQ(list->GetChild(4)->LocalScale(), (Engine::Vector3{2, 2, 2}));
    // A count of 0 removes nothing: all five children stay in the list and are only made inactive.
    // A null callback is accepted.
    UIHelper::CreateChildObjects(list.get(), item.get(), 0, nullptr);
    for (std::size_t i = 0; i < list->ChildCount(); ++i) EXPECT_FALSE(list->GetChild(i)->ActiveSelf()) << i;
}

TEST(UIHelperScreen, RatiosColoursAndSpaces) {
    Engine::Loop loop;
    Engine::Screen::SetSize(2160, 1080);
    // 2160 / 1080 is exactly 2 and does not count; 2340 / 1080 is about 2.17 and does.
    EXPECT_FALSE(UIHelper::Is2X1());
    Engine::Screen::SetSize(2340, 1080);
    EXPECT_TRUE(UIHelper::Is2X1());
    Engine::Screen::SetSize(1080, 2160);
    auto bare = SceneObject::Create("bare");
    // An object without a RectTransform has no size to compare with the screen, so the scale is 1
    // on both axes.
    EXPECT_EQ(UIHelper::GetCanvasScreenScale(bare.get()), (Vector2{1, 1}));
    auto wnd = SceneObject::Create("wnd");
    wnd->AddComponent<Engine::RectTransform>()->SetSizeDelta({540, 1080});
    // Window size divided by screen size for each axis: 540 / 1080 and 1080 / 2160 are both 0.5.
    EXPECT_EQ(UIHelper::GetCanvasScreenScale(wnd.get()), (Vector2{0.5f, 0.5f}));
    // The screen size is global state, so it is put back once the checks that depend on it are
    // done.
    Engine::Screen::ResetForTests();
    EXPECT_EQ(UIHelper::GetColorText(UIHelper::EColorType::Red, "5"), "<color=#F10000FF>5</color>");
    EXPECT_EQ(UIHelper::GetColorText(UIHelper::EColorType::DarkGreen, "ok"), "<color=#279600FF>ok</color>");
    // Each space becomes one no-break space, so a double space stays double and the width of the
    // text is kept.
    EXPECT_EQ(UIHelper::ReplaceSpace("a b  c"), "a\u00A0b\u00A0\u00A0c");
}

}  // namespace
