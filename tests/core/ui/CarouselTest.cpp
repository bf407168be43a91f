// The carousel: the circle layout, indices that wrap or park, the out-state latches, the
// centre event, a plain list that fits; the 17 easings against an independent numpy script;
// drag gain, end resistance, cross gestures, release snapping, brake and pull-back, tweens to
// an index, the 0.001 s frame, ShowNext and ShowPrev.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "core/Runtime/UI/Component/Carousel/ScrollViewPro.hpp"
#include "core/Runtime/UI/Component/EventTrigger/EventTriggerListener.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/EventSystem.hpp"
#include "engine/UI/Image.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Screen.hpp"
#include "support/TestSupport.hpp"

namespace {

using namespace Engine;
using namespace Qvn::UI;

constexpr float kPi = 3.14159265358979f;

struct CarouselScene : ::testing::Test {
    Loop loop;
    std::shared_ptr<SceneObject> canvas;
    SceneObject* container = nullptr;
    std::shared_ptr<SceneObject> base;
    Image* colourTarget = nullptr;

    CarouselScene() {
        Screen::SetSize(1000, 1000);
        canvas = SceneObject::Create("canvas");
        canvas->AddComponent<RectTransform>();
        canvas->AddComponent<Canvas>();
        SceneObject::Create("es")->AddComponent<EventSystem>();
    }
    ~CarouselScene() override {
        DestroyImmediate(canvas.get());
        Screen::ResetForTests();
    }
    // A carousel whose container is `windowWidth` wide and whose items are `itemWidth` wide;
    // each item carries a colour component over one image.
    ScrollViewPro* Make(DragCycleGroupType type, int showNum, int maxNum, float itemWidth = 100,
                        float windowWidth = 600) {
        auto holder = SceneObject::Create("carousel", canvas.get());
        holder->AddComponent<RectTransform>()->SetSizeDelta({windowWidth, 200});
        container = holder.get();
        base = SceneObject::Create("item", holder.get());
        base->AddComponent<RectTransform>()->SetSizeDelta({itemWidth, 100});
        auto img = SceneObject::Create("img", base.get());
        img->AddComponent<RectTransform>();
        colourTarget = img->AddComponent<Image>();
        auto* item = base->AddComponent<ScrollViewProItem>();
        item->colorControlList.emplace_back(img.get());
        auto* pro = holder->AddComponent<ScrollViewPro>();
        pro->type = type;
        pro->parent = holder.get();
        pro->baseItem = base.get();
        pro->set_showNum(showNum);
        pro->set_maxNum(maxNum);
        return pro;
    }
    void Run(int frames, double dt = 1.0 / 60) {
        for (int i = 0; i < frames; ++i) loop.Step(dt);
    }
    static PointerEventData Ped(Vector2 position, Vector2 delta) {
        PointerEventData e(EventSystem::Current());
        e.position = position;
        e.delta = delta;
        return e;
    }
    static float Degrees(float pixels, float radius) { return pixels / radius / kPi * 180 * 2.35f; }
};

TEST_F(CarouselScene, CycleLayoutAtFourItems) {
    ScrollViewPro* pro = Make(DragCycleGroupType::Cycle, 4, 10);
    pro->set_angle(0);
    ASSERT_EQ(pro->Items().size(), 4u);
    const float xs[] = {0, 300, 0, -300};
    const float scales[] = {1, 0.75f, 0.5f, 0.75f};
    for (std::size_t k = 0; k < 4; ++k) {
        SceneObject* o = pro->GetSVItemObject(static_cast<int>(k));
        EXPECT_NEAR(o->LocalPosition().x, xs[k], 1e-3) << k;
        EXPECT_NEAR(o->LocalScale().x, scales[k], 1e-6) << k;
        EXPECT_TRUE(o->ActiveSelf());
    }
    auto* front = pro->GetSVItemObject(0)->GetComponent<ScrollViewProItem>();
    EXPECT_EQ(front->Depth(), 50000);
    EXPECT_EQ(pro->GetSVItemObject(0)->GetChild(0)->GetComponent<Image>()->GetColor(), (Color{1, 1, 1, 1}));
    // The back item: the fade colour; the sides halfway.
    EXPECT_EQ(pro->GetSVItemObject(2)->GetChild(0)->GetComponent<Image>()->GetColor(), (Color{0, 0, 0, 1}));
    EXPECT_NEAR(pro->GetSVItemObject(1)->GetChild(0)->GetComponent<Image>()->GetColor().r, 0.5f, 1e-6);
    EXPECT_FALSE(base->ActiveSelf());  // the template is hidden
    EXPECT_EQ(pro->GetSVItemObject(4), nullptr);
    EXPECT_EQ(pro->GetSVItemObject(-1), nullptr);
}

TEST_F(CarouselScene, IndicesWrapOrParkAndTheLatches) {
    ScrollViewPro* wrap = Make(DragCycleGroupType::List, 4, 7);
    wrap->connectBeginEnd = true;
    struct Case {
        float angle;
        std::vector<int> indices;
    };
    // Computed indices 1, 2, -1, 0 at 0 (0 and -1 wrap to 7 and 6); 9, 10, 7, 8 two turns on.
    const Case cases[] = {{0, {1, 2, 6, 7}}, {-720, {2, 3, 7, 1}}};
    for (const Case& c : cases) {
        wrap->set_angle(c.angle);
        EXPECT_EQ(wrap->ItemIndices(), c.indices) << c.angle;
    }
    DestroyImmediate(container);

    ScrollViewPro* park = Make(DragCycleGroupType::List, 4, 3);
    std::vector<int> initialised;
    park->onInitializeItem.Add([&](SceneObject*, int i) { initialised.push_back(i); });
    park->set_angle(0);
    EXPECT_EQ(park->ItemIndices(), (std::vector<int>{1, 2, -1, 0}));
    for (int k : {2, 3}) {
        EXPECT_FLOAT_EQ(park->GetSVItemObject(k)->LocalPosition().x, -99999) << k;
        EXPECT_FLOAT_EQ(park->GetSVItemObject(k)->LocalScale().x, 0) << k;
    }
    park->set_angle(-360);  // a full turn adds showNum to every index
    EXPECT_EQ(park->ItemIndices(), (std::vector<int>{5, 6, 3, 4}));
    EXPECT_NE(park->GetSVItemObject(2)->LocalScale().x, 0);
    EXPECT_FLOAT_EQ(park->GetSVItemObject(0)->LocalPosition().x, -99999);
    EXPECT_EQ(initialised.back(), 3);

    // The start latch: up at 50, down at 5, nothing in between.
    std::vector<int> outStart;
    park->onOutStart.Add([&](bool v) { outStart.push_back(v ? 1 : 0); });
    for (float a : {30.0f, 50.0f, 60.0f, 10.0f, 6.0f, 5.0f, 2.0f, 55.0f}) park->set_angle(a);
    EXPECT_EQ(outStart, (std::vector<int>{1, 0, 1}));
    // The end latch at angleMin - 50 for a list... here angleMin (List).
    std::vector<int> outEnd;
    park->onOutEnd.Add([&](bool v) { outEnd.push_back(v ? 1 : 0); });
    park->set_angle(park->AngleMin() - 1);
    park->set_angle(park->AngleMin() - 10);
    park->set_angle(park->AngleMin() + 1);
    EXPECT_EQ(outEnd, (std::vector<int>{1, 0}));

    // The front item of a List has scale exactly 1: the centre event names it.
    std::vector<int> centred;
    park->onCenterItemChange.Add([&](SceneObject*, int i) { centred.push_back(i); });
    park->set_angle(-90);
    EXPECT_EQ(centred, (std::vector<int>{2}));
}

TEST_F(CarouselScene, PlainListThatFitsCannotMoveAndSettlesAtZero) {
    ScrollViewPro* pro = Make(DragCycleGroupType::NormalList, 0, 3, 100, 500);
    EXPECT_EQ(pro->showNum(), 6);  // ceil(500 / 100) + 1
    EXPECT_FALSE(pro->CanMove());
    EXPECT_EQ(pro->Angle(), 0);
    auto e = Ped({100, 0}, {10, 0});
    pro->onDragStart(nullptr, e);
    e.position = {300, 0};
    pro->onDrag(nullptr, e);
    pro->onDragEnd(nullptr, e);
    Run(60);
    EXPECT_EQ(pro->Angle(), 0);
    // Index 1 sits against the start edge of the window, the next one item further.
    const float x0 = pro->GetSVItemObject(0)->LocalPosition().x;
    EXPECT_NEAR(pro->GetSVItemObject(1)->LocalPosition().x - x0, 100, 1e-2);
    EXPECT_NEAR(x0, -200, 1e-2);
    pro->ForceCanMove = true;
    pro->set_maxNum(2);
    EXPECT_TRUE(pro->CanMove());
}

TEST_F(CarouselScene, DegenerateSetUpsLayOutNothing) {
    LogCapture log;
    ScrollViewPro* pro = Make(DragCycleGroupType::NormalList, 0, 5, 0, 500);  // a zero-wide item
    auto e = Ped({0, 0}, {10, 0});
    pro->onDragStart(nullptr, e);
    pro->tweenToIndex(3);
    EXPECT_FALSE(pro->IsTweening());
    EXPECT_GE(log.Count(LogType::Error), 1u);
    for (const auto& item : pro->Items()) EXPECT_FALSE(std::isnan(item->GetSceneObject()->LocalPosition().x));
}

TEST_F(CarouselScene, EasingsMatchAnIndependentScript) {
    const std::string python = QVN_PYTHON;
    if (std::system((python + " -c 'import numpy' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "numpy is not installed for " << python;
    std::vector<float> rs;
    for (int i = 0; i <= 64; ++i) rs.push_back(static_cast<float>(i) / 64);
    for (float r : {0.1234f, 0.4999f, 0.5001f, 0.3636f, 0.7272f, 0.9090f, 0.9545f}) rs.push_back(r);
    QvnTest::TempDir dir("easings");
    std::ostringstream in;
    for (float r : rs) in << r << "\n";
    QvnTest::WriteFile(dir / "in.txt", in.str());
    const std::string script = (QvnTest::SourceDir() / "tests/core/ui/carousel_easings.py").string();
    const std::string cmd =
        python + " " + script + " < " + (dir / "in.txt").string() + " > " + (dir / "out.txt").string();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::istringstream out(QvnTest::ReadFile(dir / "out.txt"));
    int lines = 0;
    std::string line;
    double worst = 0;
    while (std::getline(out, line)) {
        std::istringstream ls(line);
        int method = 0;
        ls >> method;
        for (float r : rs) {
            double expected = 0;
            ls >> expected;
            const float ours = CarouselEasing::Apply(static_cast<Method>(method), r);
            worst = std::max(worst, std::fabs(ours - expected));
            EXPECT_NEAR(ours, expected, 2e-6) << "method " << method << " at " << r;
        }
        ++lines;
    }
    EXPECT_EQ(lines, 17);
    RecordProperty("worst_difference", std::to_string(worst));
    // The two back kinds overshoot in their own ways.
    EXPECT_LT(CarouselEasing::Apply(Method::EASE_IN_BACK, 0.2f), 0);
    EXPECT_GT(CarouselEasing::Apply(Method::EASE_OUT_BACK, 0.8f), 1);
}

TEST_F(CarouselScene, DragGainResistanceAndCrossGestures) {
    ScrollViewPro* pro = Make(DragCycleGroupType::Cycle, 10, 10);
    pro->connectBeginEnd = true;
    auto e = Ped({100, 0}, {10, 0});
    pro->onDragStart(nullptr, e);
    e.position = {160, 0};
    pro->onDrag(nullptr, e);
    EXPECT_NEAR(pro->TargetAngle(), Degrees(60, 300), 1e-4);
    pro->onDragEnd(nullptr, e);
    pro->listDirection = Direction::horizontalLeft;
    e.position = {100, 0};
    pro->onDragStart(nullptr, e);
    const float start = pro->RealAngle();
    e.position = {160, 0};
    pro->onDrag(nullptr, e);
    EXPECT_NEAR(pro->TargetAngle(), start - Degrees(60, 300), 1e-4);
    pro->onDragEnd(nullptr, e);
    DestroyImmediate(container);

    // 40 degrees past the start end with a stop value of 0.5 shows 20 past.
    ScrollViewPro* list = Make(DragCycleGroupType::List, 4, 5);
    e = Ped({100, 0}, {10, 0});
    list->onDragStart(nullptr, e);
    e.position = {100 + 40 / Degrees(1, 300), 0};
    list->onDrag(nullptr, e);
    EXPECT_NEAR(list->TargetAngle(), 20, 1e-3);
    list->onDragEnd(nullptr, e);
    Run(120);
    EXPECT_NEAR(list->Angle(), 0, 1e-3);

    // A gesture across the axis leaves the list still; the old movability comes back after.
    e = Ped({100, 100}, {0, 10});
    list->onDragStart(nullptr, e);
    EXPECT_FALSE(list->CanMove());
    e.position = {300, 100};
    list->onDrag(nullptr, e);
    EXPECT_FALSE(list->IsTweening());
    list->onDragEnd(nullptr, e);
    EXPECT_TRUE(list->CanMove());
    EXPECT_NEAR(list->Angle(), 0, 1e-3);
}

TEST_F(CarouselScene, ReleaseSnapsBrakesAndPullsBack) {
    struct Case {
        float move;
        float target;
    };
    const Case cases[] = {{-3, -36}, {3, 36}};
    for (const Case& c : cases) {
        ScrollViewPro* wrap = Make(DragCycleGroupType::Cycle, 10, 10);
        wrap->connectBeginEnd = true;
        auto e = Ped({100, 0}, {1, 0});
        wrap->onDragStart(nullptr, e);
        e.position = {100 + c.move, 0};
        wrap->onDragEnd(nullptr, e);  // no frame between: no fling speed
        EXPECT_FLOAT_EQ(wrap->TargetAngle(), c.target) << c.move;
        Run(60);
        EXPECT_NEAR(std::fmod(wrap->Angle() + 720, 360.0f), std::fmod(c.target + 720, 360.0f),
                    1e-3);  // normalised to 0 or below
        DestroyImmediate(container);
    }

    // A release whose target lies past the start end: the tween brakes on crossing it, coasts
    // with a shrinking step, then is pulled back to the end.
    ScrollViewPro* list = Make(DragCycleGroupType::List, 4, 5);
    list->set_angle(-10);
    list->set_index(1);
    list->tweenAngle(0.0001f, TweenValueType::Angle, -10, Method::LINEAR,
                     [&] { list->set_angle(list->Angle()); });
    Run(2);
    ASSERT_NEAR(list->Angle(), -10, 1e-4);
    int stops = 0;
    list->onStopMove.Add([&](int) { ++stops; });
    auto e = Ped({100, 0}, {1, 0});
    list->onDragStart(nullptr, e);
    e.position = {100 + 30 / Degrees(1, 300), 0};
    list->onDragEnd(nullptr, e);
    EXPECT_NEAR(list->TargetAngle(), 20, 1e-3);
    std::vector<float> angles;
    for (int i = 0; i < 90; ++i) {
        Run(1);
        angles.push_back(list->Angle());
    }
    float peak = -1000;
    std::size_t peakAt = 0;
    for (std::size_t i = 0; i < angles.size(); ++i)
        if (angles[i] > peak) peak = angles[i], peakAt = i;
    EXPECT_GT(peak, 0);  // it went past the end
    EXPECT_LT(peakAt, 30u);
    // Past the end it coasts: each step no larger than the one before.
    std::size_t crossed = 0;
    while (crossed < angles.size() && angles[crossed] <= 0) ++crossed;
    ASSERT_LT(crossed + 2, peakAt);
    for (std::size_t i = crossed + 2; i <= peakAt; ++i)
        EXPECT_LE(angles[i] - angles[i - 1], angles[i - 1] - angles[i - 2] + 1e-4) << i;
    EXPECT_NEAR(angles.back(), 0, 1e-3);  // pulled back
    EXPECT_FALSE(list->IsTweening());
    EXPECT_EQ(stops, 2);  // the near-completion callback runs twice per settle
}

TEST_F(CarouselScene, TweensToIndicesAndTheFrozenClockFrame) {
    ScrollViewPro* wrap = Make(DragCycleGroupType::Cycle, 10, 10);
    wrap->connectBeginEnd = true;
    wrap->set_angle(0);
    wrap->tweenToIndex(10);  // one turn up is nearer than down to -324
    Run(60);
    EXPECT_NEAR(wrap->Angle(), 36, 1e-3);
    EXPECT_EQ(wrap->CurrIndex(), 10);

    // A frame whose clock did not move counts 0.001 s: 1 % of a 0.1 s linear tween.
    wrap->tweenAngle(0.1f, TweenValueType::Angle, 136, Method::LINEAR,
                     [&] { wrap->set_angle(wrap->Angle()); });
    Run(1, 0);
    EXPECT_NEAR(wrap->Angle(), 37, 1e-3);
    Run(30);
    EXPECT_NEAR(wrap->Angle(), 136, 1e-3);
    DestroyImmediate(container);

    ScrollViewPro* list = Make(DragCycleGroupType::List, 4, 8);
    list->ShowNext();
    EXPECT_LT(list->TargetAngle(), 0);
    Run(90);
    const int next = list->CurrIndex();
    EXPECT_GT(next, 1);
    list->ShowPrev();
    Run(90);
    EXPECT_LT(list->CurrIndex(), next);
    list->tweenToIndex(100);  // past the end: the last index
    Run(120);
    EXPECT_TRUE(list->IsAtEnd());
    EXPECT_NEAR(list->Angle(), list->AngleMin(), 1e-3);
}

TEST_F(CarouselScene, FullDisplayTakesTheFirstItemShowingTheIndex) {
    // A wrapping plain list with two data items on four slots: indices 1, 2, 1, 2. The first
    // item showing 2 is fully visible, the second (x -200) sticks out at the start edge.
    ScrollViewPro* pro = Make(DragCycleGroupType::NormalList, 0, 2, 100, 300);
    pro->connectBeginEnd = true;
    pro->refresh_list();
    ASSERT_EQ(pro->ItemIndices(), (std::vector<int>{1, 2, 1, 2}));
    EXPECT_NEAR(pro->GetSVItemObject(1)->LocalPosition().x, 0, 1e-2);
    EXPECT_NEAR(pro->GetSVItemObject(3)->LocalPosition().x, -200, 1e-2);
    pro->fullDisplayItem(2);
    EXPECT_FALSE(pro->IsTweening());
}

TEST_F(CarouselScene, DragFilterHandsCrossDragsToTheCarousel) {
    // A child with its own hub and a drag filter: a sideways drag goes to the carousel.
    ScrollViewPro* pro = Make(DragCycleGroupType::Cycle, 10, 10);
    pro->connectBeginEnd = true;
    auto child = SceneObject::Create("button", container);
    child->AddComponent<RectTransform>();
    auto* hub = child->AddComponent<Qvn::EventTriggerListener>();
    auto* filter = child->AddComponent<Qvn::ScrollRectFilter>();
    filter->m_kScrollViewPro = pro;
    hub->SRFilter = filter;
    int childDrags = 0;
    hub->AddListener(Qvn::EventTriggerType::BeginDrag,
                     [&](SceneObject*, PointerEventData&) { ++childDrags; });
    // The carousel reads the event system's own pointer, which is what a real dispatch passes.
    PointerEventData& e = EventSystem::Current()->PointerData();
    e.pressPosition = {100, 0};
    e.position = {130, 2};
    e.delta = {30, 2};
    hub->OnBeginDrag(e);
    e.position = {190, 2};
    hub->OnDrag(e);
    EXPECT_NEAR(pro->TargetAngle(), Degrees(60, 300), 1e-3);
    hub->OnEndDrag(e);
    EXPECT_EQ(childDrags, 0);
    // Along the other axis the child keeps its drag.
    e.pressPosition = {100, 0};
    e.position = {102, 40};
    hub->OnBeginDrag(e);
    EXPECT_EQ(childDrags, 1);
}

TEST_F(CarouselScene, PlainListShowsPartlyHiddenItemsFully) {
    // Items 100 wide in a window of 300: 4 slots of 90 degrees, index 1 against the start edge.
    ScrollViewPro* pro = Make(DragCycleGroupType::NormalList, 0, 10, 100, 300);
    ASSERT_EQ(pro->showNum(), 4);
    EXPECT_FLOAT_EQ(pro->AngleSpace(), 90);
    EXPECT_NEAR(pro->AngleMin(), -630, 1e-3);
    pro->set_angle(-45);  // half a slot on: index 1 sticks out at the start, index 4 at the end
    auto xOf = [&](int index) {
        for (std::size_t k = 0; k < pro->ItemIndices().size(); ++k)
            if (pro->ItemIndices()[k] == index)
                return pro->GetSVItemObject(static_cast<int>(k))->LocalPosition().x;
        return -1e9f;
    };
    EXPECT_NEAR(xOf(1), -150, 1e-2);
    EXPECT_NEAR(xOf(4), 150, 1e-2);
    pro->fullDisplayItem(2);  // fully visible: nothing
    EXPECT_FALSE(pro->IsTweening());
    pro->fullDisplayItem(4);  // past the end edge of a right-running list: to the start
    Run(30);
    EXPECT_NEAR(pro->Angle(), -270, 1e-3);
    pro->set_angle(-45);
    pro->fullDisplayItem(1);  // past the start edge: shown at the end, clamped to the start bound
    Run(30);
    EXPECT_NEAR(pro->Angle(), 0, 1e-3);
    pro->tweenToNear(10, true);  // the last index at the end of the window
    Run(30);
    EXPECT_NEAR(pro->Angle(), pro->AngleMin(), 1e-3);

    // A separate drag surface hands its drags to the carousel.
    auto surface = SceneObject::Create("surface", canvas.get());
    surface->AddComponent<RectTransform>();
    surface->AddComponent<ScrollViewProDragItem>()->esv = pro;
    Run(1);
    auto* hub = surface->GetComponent<Qvn::EventTriggerListener>();
    ASSERT_NE(hub, nullptr);
    auto e = Ped({100, 0}, {10, 0});
    const float before = pro->RealAngle();
    hub->OnBeginDrag(e);
    e.position = {130, 0};
    hub->OnDrag(e);
    EXPECT_NEAR(pro->TargetAngle(), before + Degrees(30, pro->radius()), 1e-3);
    hub->OnEndDrag(e);
}

TEST_F(CarouselScene, DynamicListKeepsOneExtraSlot) {
    ScrollViewPro* pro = Make(DragCycleGroupType::List, 4, 3);
    std::vector<int> initialised, outEnd;
    pro->onInitializeItem.Add([&](SceneObject*, int i) { initialised.push_back(i); });
    pro->onOutEnd.Add([&](bool v) { outEnd.push_back(v ? 1 : 0); });
    pro->SetDynamic(true);  // tweens slowly back to the current index
    Run(60);
    pro->set_angle(-360);  // indices 5, 6, 3, 4: index 4 (maxNum + 1) stays as laid out
    const auto& indices = pro->ItemIndices();
    ASSERT_EQ(indices, (std::vector<int>{5, 6, 3, 4}));
    EXPECT_NE(pro->GetSVItemObject(3)->LocalPosition().x, -99999);
    EXPECT_NE(pro->GetSVItemObject(3)->LocalScale().x, 0);
    EXPECT_EQ(pro->GetSVItemObject(0)->LocalPosition().x, -99999);  // 5 is parked
    EXPECT_NE(std::find(initialised.begin(), initialised.end(), 4), initialised.end());
    // The end latch of a dynamic list sits one slot past angleMin (-180 - 90): -360 is past
    // it, -190 not, -270 on it.
    EXPECT_EQ(outEnd, (std::vector<int>{1}));
    pro->set_angle(pro->AngleMin() - 10);
    EXPECT_EQ(outEnd, (std::vector<int>{1, 0}));
    pro->set_angle(pro->AngleMin() - pro->AngleSpace());
    EXPECT_EQ(outEnd, (std::vector<int>{1, 0, 1}));
}

}  // namespace
