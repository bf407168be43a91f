// The recycling list view driven by positions, drags and flings on a driven clock: which items
// are shown, the four arrangements, counts, content sizes, jumps, refreshes, snapping, the
// animated move and the item shrink.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/Runtime/UI/Component/EventTrigger/ScrollRectFilter.hpp"
#include "core/Runtime/UI/Component/ListView/LoopItemShrink.hpp"
#include "core/Runtime/UI/Component/ListView/QvnLoopListView.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/EventSystem.hpp"
#include "engine/UI/Image.hpp"
#include "engine/UI/ImageCodec.hpp"
#include "engine/UI/Layout.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Renderer.hpp"
#include "engine/UI/Screen.hpp"
#include "engine/UI/ScrollRect.hpp"

namespace {

using namespace Engine;
using namespace Qvn::UI;

// A scroll view at the screen's bottom-left with a viewport of the given size and a content
// under it; one item template "Row" (100 x 100 unless told).
struct ListFixture : ::testing::Test {
    double now = 0;
    Loop loop{[this] {
        Loop::Options o;
        o.realClock = [this] { return now; };
        return o;
    }()};
    std::shared_ptr<SceneObject> canvas;
    std::shared_ptr<SceneObject> templ;
    SceneObject* view = nullptr;
    RectTransform* viewport = nullptr;
    RectTransform* content = nullptr;
    ScrollRect* scroll = nullptr;
    QvnLoopListView* list = nullptr;
    std::map<int, int> asked;  // index -> times the callback was asked
    int lowest = 0;            // the callback answers none below this
    std::function<void(QvnLoopListViewItem*, int)> fill;
    LogCapture log;

    ListFixture() {
        Screen::SetSize(1000, 1000);
        PointerDriver::Clear();
        canvas = SceneObject::Create("canvas");
        canvas->AddComponent<RectTransform>();
        canvas->AddComponent<Canvas>();
        canvas->AddComponent<GraphicRaycaster>();
        SceneObject::Create("es")->AddComponent<EventSystem>();
        templ = SceneObject::CreateTemplate("Row");
        templ->AddComponent<RectTransform>()->SetSizeDelta({100, 100});
    }
    ~ListFixture() override {
        DestroyImmediate(canvas.get());
        PointerDriver::Clear();
        Screen::ResetForTests();
    }
    QvnLoopListView* Make(ListItemArrangeType type, Vector2 viewSize, int count, float padding = 0,
                          const LoopListViewInitParam* param = nullptr) {
        auto v = SceneObject::Create("list", canvas.get());
        auto* rt = v->AddComponent<RectTransform>();
        rt->SetAnchorMin({0, 0});
        rt->SetAnchorMax({0, 0});
        rt->SetPivot({0, 0});
        rt->SetSizeDelta(viewSize);
        rt->SetAnchoredPosition({0, 0});
        v->AddComponent<Image>();
        auto vp = SceneObject::Create("Viewport", v.get());
        viewport = vp->AddComponent<RectTransform>();
        viewport->SetAnchorMin({0, 0});
        viewport->SetAnchorMax({1, 1});
        viewport->SetSizeDelta({0, 0});
        viewport->SetAnchoredPosition({0, 0});
        auto c = SceneObject::Create("Content", vp.get());
        content = c->AddComponent<RectTransform>();
        const bool vertical = static_cast<int>(type) < 2;
        content->SetAnchorMin(vertical ? Vector2{0, 1} : Vector2{0, 0});
        content->SetAnchorMax(vertical ? Vector2{1, 1} : Vector2{0, 1});
        content->SetSizeDelta({0, 0});
        content->SetAnchoredPosition({0, 0});
        scroll = v->AddComponent<ScrollRect>();
        scroll->SetContent(content);
        scroll->SetViewport(viewport);
        list = v->AddComponent<QvnLoopListView>();
        list->mArrangeType = type;
        list->mItemPrefabDataList.push_back({templ.get(), padding, 0, 0});
        view = v.get();
        list->InitListView(
            count,
            [this](QvnLoopListView* l, int index) -> QvnLoopListViewItem* {
                ++asked[index];
                if (index < lowest) return nullptr;
                QvnLoopListViewItem* item = l->NewListViewItem("Row");
                item->UserIntData1 = index;
                if (fill) fill(item, index);
                return item;
            },
            param);
        return list;
    }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) {
            now += 1.0 / 60;
            loop.Step(1.0 / 60);
        }
    }
    std::vector<int> Shown() {
        std::vector<int> out;
        for (auto* item : list->GetShownItem()) out.push_back(item->ItemIndex);
        return out;
    }
    static std::vector<int> Range(int a, int b) {
        std::vector<int> out;
        for (int i = a; i <= b; ++i) out.push_back(i);
        return out;
    }
    void SetY(float y) { content->SetAnchoredPosition({content->AnchoredPosition().x, y}); }
    // The corner of a shown item in the viewport's space.
    Vector3 Corner(int index, ItemCornerEnum corner) {
        QvnLoopListViewItem* item = list->GetShownItemByItemIndex(index);
        EXPECT_NE(item, nullptr) << index;
        return item ? list->GetItemCornerPosInViewPort(item, corner) : Vector3{};
    }
};

TEST_F(ListFixture, ShowsOnlyItemsWithinReachAsTheContentMoves) {
    Make(ListItemArrangeType::TopToBottom, {500, 600}, 1000);
    scroll->SetMovementType(ScrollRect::MovementType::Unrestricted);
    Run(1);
    // The first fill comes from the jump to index 0, which adds up to a viewport beyond the
    // bottom; the frame then gives back what lies more than 300 beyond: items 0 to 9.
    EXPECT_EQ(Shown(), Range(0, 9));
    // Filled by the frame alone (every item gone out of reach first), the last item's bottom
    // lies exactly 200 below the viewport's bottom, so no further item is added.
    SetY(5000);
    Run(1);
    SetY(0);
    Run(1);
    EXPECT_EQ(Shown(), Range(0, 7));
    SetY(350);
    Run(1);
    EXPECT_EQ(Shown(), Range(0, 11));
    SetY(400);
    Run(1);
    EXPECT_EQ(Shown().front(), 0);
    SetY(401);  // item 0's bottom is now more than 300 above the viewport's top
    Run(1);
    EXPECT_EQ(Shown().front(), 1);
    EXPECT_EQ(list->ShownItemMinIndex(), 1);
    EXPECT_EQ(list->ShowItemMaxIndex(), 12);  // item 11's bottom is 199 below the viewport now
    // Items are reused from the pool: a few objects for a thousand indices.
    SetY(10000);
    Run(3);
    EXPECT_GT(Shown().front(), 100);
    EXPECT_LE(content->GetSceneObject()->ChildCount(), 20u);
    EXPECT_EQ(log.Count(LogType::Error), 0u);
}

TEST_F(ListFixture, FourArrangementsStartAtTheirLeadingEdge) {
    struct Case {
        ListItemArrangeType type;
        ItemCornerEnum corner;  // the first item's corner on the viewport's leading edge
        int axis;
        float next;  // the second item's same corner, one item further
    };
    const Case cases[] = {
        {ListItemArrangeType::TopToBottom, ItemCornerEnum::LeftTop, 1, -100},
        {ListItemArrangeType::BottomToTop, ItemCornerEnum::LeftBottom, 1, 100},
        {ListItemArrangeType::LeftToRight, ItemCornerEnum::LeftBottom, 0, 100},
        {ListItemArrangeType::RightToLeft, ItemCornerEnum::RightBottom, 0, -100},
    };
    for (const Case& c : cases) {
        Make(c.type, {600, 600}, 50);
        Run(1);
        EXPECT_EQ(list->ShownItemMinIndex(), 0) << static_cast<int>(c.type);
        EXPECT_NEAR(Corner(0, c.corner)[c.axis], 0, 1e-3) << static_cast<int>(c.type);
        EXPECT_NEAR(Corner(1, c.corner)[c.axis], c.next, 1e-3) << static_cast<int>(c.type);
        EXPECT_EQ(list->IsVertList(), c.axis == 1);
        EXPECT_EQ(scroll->Vertical(), c.axis == 1);
        EXPECT_EQ(scroll->Horizontal(), c.axis == 0);
        DestroyImmediate(view);
    }
}

TEST_F(ListFixture, CountsContentSizesAndUnboundedSequences) {
    templ->GetRectTransform()->SetSizeDelta({100, 60});
    Make(ListItemArrangeType::TopToBottom, {500, 260}, 250, 10);
    Run(1);
    EXPECT_EQ(Shown(), Range(0, 7));  // the jump's fill reaches a viewport (260) below the bottom
    // 242 unmeasured indices at 20, 8 measured at 60 + 10, less the last padding.
    EXPECT_NEAR(content->GetRect().height, 242 * 20 + 8 * 70 - 10, 1e-3);
    list->SetListItemCount(250);  // the same count: nothing, not even a reset
    SetY(100);
    list->SetListItemCount(250, true);
    EXPECT_FLOAT_EQ(content->AnchoredPosition().y, 100);

    list->SetListItemCount(0);
    EXPECT_EQ(list->ShownItemCount(), 0);
    EXPECT_EQ(content->GetRect().height, 0);
    EXPECT_EQ(list->ShownItemMinIndex(), -1);  // checked: an error line instead of a throw
    EXPECT_EQ(list->GetShownItemByIndexWithoutCheck(0), nullptr);
    EXPECT_EQ(log.Count(LogType::Error), 2u);
    Run(1);
    EXPECT_EQ(list->ShownItemCount(), 0);

    // A negative count: no scrollbar support, negative indices asked until the callback says none.
    DestroyImmediate(view);
    asked.clear();
    lowest = -3;
    Make(ListItemArrangeType::TopToBottom, {500, 350}, -1);
    scroll->SetMovementType(ScrollRect::MovementType::Unrestricted);
    EXPECT_FALSE(list->SupportScrollBar());
    Run(1);
    SetY(-500);
    Run(2);
    EXPECT_EQ(list->ShownItemMinIndex(), -3);
    EXPECT_EQ(asked.count(-4), 1u);
    SetY(-510);  // the end is known now: not asked again
    Run(2);
    EXPECT_EQ(asked[-4], 1);
    list->SetSupportScrollBar(true);

    // A shown list turned unbounded without a reset asks to jump to count - 1, a negative
    // index: the movement stops and the shown items stay.
    DestroyImmediate(view);
    lowest = 0;
    Make(ListItemArrangeType::TopToBottom, {500, 600}, 1000);
    Run(1);
    const auto before = Shown();
    scroll->SetVelocity({0, 50});
    list->SetListItemCount(-1, false);
    EXPECT_EQ(scroll->Velocity().y, 0);
    EXPECT_EQ(Shown(), before);
}

TEST_F(ListFixture, JumpsClampAndALeftToRightListCentresWhatDoesNotFill) {
    Make(ListItemArrangeType::TopToBottom, {500, 600}, 1000);
    Run(1);
    list->MovePanelToItemIndex(5000, 0);  // past the end: the last index, at the bottom
    EXPECT_EQ(list->ShowItemMaxIndex(), 999);
    EXPECT_NEAR(Corner(999, ItemCornerEnum::LeftBottom).y, -600, 1e-3);
    list->MovePanelToItemIndex(10, -5);  // a negative offset counts as 0
    EXPECT_NEAR(Corner(10, ItemCornerEnum::LeftTop).y, 0, 1e-3);
    list->MovePanelToItemIndex(10, 9999);  // at most the viewport's size
    EXPECT_NEAR(Corner(10, ItemCornerEnum::LeftTop).y, -600, 1e-3);
    list->MovePanelToItemIndex(-1, 0);  // ignored
    EXPECT_NEAR(Corner(10, ItemCornerEnum::LeftTop).y, -600, 1e-3);

    DestroyImmediate(view);
    templ->GetRectTransform()->SetSizeDelta({300, 100});
    Make(ListItemArrangeType::LeftToRight, {500, 100}, 1);
    list->m_ItemCenterIfNotEnough = true;
    list->MovePanelToItemIndex(0, 0);
    EXPECT_FLOAT_EQ(viewport->AnchoredPosition().x, 100);
}

TEST_F(ListFixture, LayoutGroupContainerOnlyOrdersTheItems) {
    Make(ListItemArrangeType::TopToBottom, {500, 600}, 20);
    content->GetSceneObject()->AddComponent<VerticalLayoutGroup>();
    SetY(30);
    list->RefreshItemPos();
    EXPECT_TRUE(content->AnchoredPosition().ExactlyEquals({0, 0}));
    const auto shown = list->GetShownItem();
    const std::size_t n = content->GetSceneObject()->ChildCount();
    for (std::size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(content->GetSceneObject()->GetChild(n - shown.size() + i), shown[i]->GetSceneObject());
}

TEST_F(ListFixture, DragsWithTheLeftButtonOnlyAndOneUpOrDownPerDrag) {
    Make(ListItemArrangeType::TopToBottom, {500, 600}, 100);
    std::vector<std::string> calls;
    list->mOnBeginDragAction = [&] { calls.push_back("begin"); };
    list->mOnEndDragAction = [&] { calls.push_back("end"); };
    list->mOnDragUpAction = [&] { calls.push_back("up"); };
    list->mOnDragDownAction = [&] { calls.push_back("down"); };
    Run(1);
    PointerDriver::Press({250, 300}, PointerEventData::InputButton::Right);
    Run(1);
    PointerDriver::MoveTo({250, 400});
    Run(2);
    EXPECT_FALSE(list->IsDragging());
    PointerDriver::Release();
    Run(1);
    EXPECT_TRUE(calls.empty());

    PointerDriver::Drag({250, 300}, {250, 420}, 4);
    Run(8);
    EXPECT_EQ(calls, (std::vector<std::string>{"begin", "up", "end"}));
    EXPECT_FALSE(list->IsDragging());
    EXPECT_GT(content->AnchoredPosition().y, 0);  // the scroll view moved with the same drag
    // A drag filter on the list's object takes the list as its drag target.
    auto* filter = view->AddComponent<Qvn::ScrollRectFilter>();
    EXPECT_EQ(filter->mLoopListView.Get(), list);
}

TEST_F(ListFixture, FlungListShots) {
    // Coloured rows, flung upward; frames 0, 10 and 60 are written to the build tree's
    // "ui-shots" folder for a person to look at.
    templ->GetRectTransform()->SetSizeDelta({500, 100});
    templ->AddComponent<Image>();
    fill = [](QvnLoopListViewItem* item, int index) {
        const float shade = static_cast<float>(index % 10) / 10.0f;
        item->GetComponent<Image>()->SetColor({shade, 0.3f, 1 - shade, 1});
    };
    Make(ListItemArrangeType::TopToBottom, {500, 600}, 1000);
    view->GetComponent<Image>()->SetColor({0.1f, 0.1f, 0.1f, 1});
    viewport->GetSceneObject()->AddComponent<RectMask2D>();
    Run(1);
    const std::filesystem::path dir = std::filesystem::path(QVN_BINARY_DIR) / "ui-shots";
    std::filesystem::create_directories(dir);
    PointerDriver::Drag({250, 100}, {250, 400}, 3);
    Run(5);
    float lastY = content->AnchoredPosition().y;
    EXPECT_GT(scroll->Velocity().y, 0);
    for (int frame = 0; frame <= 60; ++frame) {
        if (frame == 0 || frame == 10 || frame == 60) {
            char name[64];
            std::snprintf(name, sizeof name, "listview_fling_%02d.png", frame);
            ASSERT_EQ(ScreenCapture::CaptureScreenshot((dir / name).string()), "");
            auto img = ImageCodec::DecodeFile(dir / name);
            ASSERT_TRUE(img);
            EXPECT_EQ(img->width, 1000);
        }
        Run(1);
        EXPECT_GE(content->AnchoredPosition().y, lastY - 1e-3) << frame;  // still moving on, slower
        lastY = content->AnchoredPosition().y;
    }
    EXPECT_GT(list->ShownItemMinIndex(), 3);
}

TEST_F(ListFixture, RefreshesAndAReplacedTemplate) {
    Make(ListItemArrangeType::TopToBottom, {500, 600}, 100);
    Run(1);
    asked.clear();
    list->RefreshAllShownItem();
    EXPECT_EQ(asked.size(), static_cast<std::size_t>(list->ShownItemCount()));
    asked.clear();
    list->RefreshItemByItemIndex(3);
    EXPECT_EQ(asked, (std::map<int, int>{{3, 1}}));
    list->RefreshItemByItemIndex(50);  // not shown: nothing
    EXPECT_EQ(asked.size(), 1u);

    // A taller item pushes the ones after it down.
    list->GetShownItemByItemIndex(3)->CachedRectTransform()->SetSizeDelta({100, 200});
    list->OnItemSizeChanged(3);
    EXPECT_NEAR(Corner(4, ItemCornerEnum::LeftTop).y, -500, 1e-3);
    int touched = 0;
    list->RefreshAllItemData([&](QvnLoopListViewItem*) { ++touched; });
    EXPECT_EQ(touched, list->ShownItemCount());

    // The template changes: the shown items come back from the rebuilt pool.
    templ->GetRectTransform()->SetSizeDelta({100, 50});
    list->OnItemPrefabChanged("Row");
    EXPECT_NEAR(Corner(1, ItemCornerEnum::LeftTop).y, -50, 1e-3);
    EXPECT_NEAR(list->GetShownItemByItemIndex(1)->ItemSize(), 50, 1e-3);
    list->OnItemPrefabChanged("Unknown");  // nothing

    // An item destroyed by the caller leaves the shown list.
    QvnLoopListViewItem* two = list->GetShownItemByItemIndex(2);
    DestroyImmediate(two->GetSceneObject());
    EXPECT_EQ(list->GetIndexInShownItemList(two), -1);
    Run(1);
    EXPECT_EQ(log.Count(LogType::Error), 0u);
}

// ---- snapping ------------------------------------------------------------------------------

struct SnapCase {
    float startY;
    int nearest;
    float endY;
};

TEST_F(ListFixture, SnapsTheNearestCentreToTheViewportCentre) {
    // Items 100 high in 600: item i's centre is 100 i + 50 - y below the top; the viewport's
    // centre is 300 below it. A tie (y 100: items 3 and 4 both 50 away) takes the lower index.
    const SnapCase cases[] = {{130, 4, 150}, {100, 3, 50}, {260, 5, 250}};
    for (const SnapCase& c : cases) {
        Make(ListItemArrangeType::TopToBottom, {500, 600}, 100);
        list->mItemSnapEnable = true;
        list->mViewPortSnapPivot = {0.5f, 0.5f};
        list->mItemSnapPivot = {0.5f, 0.5f};
        std::vector<int> finished;
        list->mOnSnapItemFinished = [&](QvnLoopListView*, QvnLoopListViewItem* item) {
            finished.push_back(item->ItemIndex);
        };
        Run(1);
        SetY(c.startY);
        Run(1);
        EXPECT_EQ(list->CurSnapNearestItemIndex(), c.nearest) << c.startY;
        Run(180);
        EXPECT_NEAR(content->AnchoredPosition().y, c.endY, 1e-3) << c.startY;
        EXPECT_EQ(finished, (std::vector<int>{c.nearest})) << c.startY;
        DestroyImmediate(view);
    }
}

TEST_F(ListFixture, SnapWaitsForSlowSpeedAndForTheRangeAndFinishesAtItsThreshold) {
    Make(ListItemArrangeType::TopToBottom, {500, 600}, 100);
    list->mItemSnapEnable = true;
    list->mViewPortSnapPivot = {0.5f, 0.5f};
    list->mItemSnapPivot = {0.5f, 0.5f};
    Run(1);
    SetY(130);
    scroll->SetVelocity({0, 146});  // faster than 145: no snap
    Run(1);
    EXPECT_EQ(list->CurSnapData().snapStatus, SnapStatus::NoTargetSet);
    scroll->SetVelocity({0, 145});
    Run(1);
    EXPECT_EQ(list->CurSnapData().snapStatus, SnapStatus::SnapMoving);
    EXPECT_EQ(scroll->Velocity().y, 0);  // the snap takes over
    // Pulled more than 3 past the top at a speed of 2 or more: waits.
    scroll->SetMovementType(ScrollRect::MovementType::Unrestricted);
    SetY(-10);
    scroll->SetVelocity({0, 5});
    Run(1);
    EXPECT_EQ(list->CurSnapData().snapStatus, SnapStatus::NoTargetSet);
    // A named target that is not shown clears the snap.
    scroll->StopMovement();
    SetY(130);
    list->SetSnapTargetItemIndex(60);
    Run(1);
    EXPECT_EQ(list->CurSnapData().snapStatus, SnapStatus::NoTargetSet);
    EXPECT_FALSE(list->CurSnapData().isForceSnapTo);
    EXPECT_NEAR(content->AnchoredPosition().y, 130, 1e-3);

    // Thresholds: 0.1 by the view's default, 0.01 with init parameters; both land exactly.
    auto framesToFinish = [&](const LoopListViewInitParam* param) {
        DestroyImmediate(view);
        Make(ListItemArrangeType::TopToBottom, {500, 600}, 100, 0, param);
        list->mItemSnapEnable = true;
        list->mViewPortSnapPivot = {0.5f, 0.5f};
        list->mItemSnapPivot = {0.5f, 0.5f};
        Run(1);
        SetY(130);
        int frames = 0;
        do {
            Run(1);
            ++frames;
        } while (list->CurSnapData().snapStatus != SnapStatus::SnapMoveFinish && frames < 1000);
        EXPECT_NEAR(content->AnchoredPosition().y, 150, 1e-3);
        return frames;
    };
    const int coarse = framesToFinish(nullptr);
    LoopListViewInitParam param;
    const int fine = framesToFinish(&param);
    EXPECT_GT(fine, coarse);
    EXPECT_LT(fine, 1000);
    // A content not longer than its viewport never snaps.
    DestroyImmediate(view);
    Make(ListItemArrangeType::TopToBottom, {500, 600}, 3);
    list->mItemSnapEnable = true;
    Run(5);
    EXPECT_EQ(list->CurSnapData().snapStatus, SnapStatus::NoTargetSet);
}

// ---- the animated move and the shrink --------------------------------------------------------

TEST_F(ListFixture, MoveToIndexLandsExactlyOrEndsAtOnce) {
    Make(ListItemArrangeType::TopToBottom, {500, 600}, 200);
    Run(1);
    int done = 0;
    auto data = LoopListAnimData::New();
    data.callBack = [&] { ++done; };
    list->MoveToIndex(0, data);  // already there
    EXPECT_FALSE(list->IsPlayingAnim());
    EXPECT_EQ(done, 1);

    data.callBack = [&] { ++done; };
    list->MoveToIndex(60, data);
    EXPECT_TRUE(list->IsPlayingAnim());
    EXPECT_GT(scroll->Velocity().y, 0);  // toward higher indices
    int frames = 0;
    while (list->IsPlayingAnim() && frames < 600) {
        Run(1);
        ++frames;
    }
    EXPECT_FALSE(list->IsPlayingAnim());
    EXPECT_EQ(done, 2);
    EXPECT_NEAR(Corner(60, ItemCornerEnum::LeftTop).y, 0, 1e-3);

    auto bad = LoopListAnimData::New();
    bad.offset = 9999;
    list->MoveToIndex(62, bad);
    for (int i = 0; i < 600 && list->IsPlayingAnim(); ++i) Run(1);
    EXPECT_TRUE(log.Contains("[QvnLoopListView] offset invalid."));
    EXPECT_NEAR(Corner(62, ItemCornerEnum::LeftTop).y, 0, 1e-3);  // at the leading edge
}

TEST_F(ListFixture, ShrinkTimelines) {
    Make(ListItemArrangeType::TopToBottom, {500, 600}, 20);
    Run(1);
    QvnLoopListViewItem* item = list->GetShownItemByItemIndex(2);
    auto* shrink = item->GetSceneObject()->AddComponent<LoopItemShrink>();
    auto* group = item->GetSceneObject()->AddComponent<CanvasGroup>();
    shrink->Init(item);
    struct Step {
        double at;  // seconds after the start
        float scale;
        int ended;
    };
    auto play = [&](bool resize, const std::vector<Step>& steps) {
        int ended = 0;
        const double start = now;
        shrink->PlayShrink([&] { ++ended; }, resize);
        shrink->PlayShrink([&] { ended += 100; }, resize);  // ignored while playing
        for (const Step& s : steps) {
            now = start + s.at - 1.0 / 60;
            Run(1);
            EXPECT_NEAR(item->GetSceneObject()->LocalScale().x, s.scale, 1e-3) << resize << " " << s.at;
            EXPECT_NEAR(group->Alpha(), s.scale, 1e-3);
            EXPECT_EQ(ended, s.ended) << resize << " " << s.at;
        }
    };
    play(true, {{0.075, 0.75f, 0}, {0.15, 0.5f, 0}, {0.27, 0.1f, 0}, {0.31, 1, 1}});
    play(false, {{0.15, 0.5f, 0}, {0.31, 0.1f, 0}, {0.35, 0.5f, 0}, {0.41, 1, 1}});
    // A zero duration skips its phase.
    shrink->shrinkDuration = 0;
    play(false, {{0.05, 0.5f, 0}, {0.11, 1, 1}});
}

}  // namespace
