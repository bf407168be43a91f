// Tabs and tab groups: stepping with wrap-around, the two errors, the callback a frame
// later, the default tab at start, clicks, and a screen shot of the page switch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Runtime/UI/Component/Tab/QvnTab.hpp"
#include "engine/Time.hpp"
#include "engine/UI/ImageCodec.hpp"
#include "engine/UI/Renderer.hpp"
#include "support/TestSupport.hpp"
#include "tests/core/ui/UiTestScene.hpp"

namespace {

using namespace Engine;
using Qvn::UI::QvnTab;
using Qvn::UI::QvnTabGroup;

struct TabFixture : ::testing::Test {
    QvnTest::UiTestScene scene;
    SceneObject* groupObject = nullptr;
    QvnTabGroup* group = nullptr;

    TabFixture() {
        groupObject = scene.Rect(nullptr, "tabs", {0, 0, 400, 300});
        group = groupObject->AddComponent<QvnTabGroup>();
    }
    // A tab enabled inside `g`, with one page of its own; an empty tag keeps the name.
    QvnTab* AddTab(QvnTabGroup* g, const char* name, Rect r, const char* tag = "",
                   SceneObject** page = nullptr) {
        auto* o = scene.Rect(g->GetSceneObject(), name, r);
        o->SetActive(false);
        auto* tab = o->AddComponent<QvnTab>();
        tab->TabTag = tag;
        tab->SetTargetGraphic(o->GetComponent<Engine::Image>());
        tab->SetGroup(g);
        auto* p = scene.Rect(nullptr, (std::string(name) + "-page").c_str(), {0, 100, 400, 200});
        tab->TabPage.emplace_back(p);
        if (page) *page = p;
        o->SetActive(true);
        return tab;
    }
};

TEST_F(TabFixture, SteppingLookupAndErrors) {
    auto* a = AddTab(group, "a", {0, 0, 50, 50});
    auto* b = AddTab(group, "b", {50, 0, 50, 50}, "second");
    auto* c = AddTab(group, "c", {100, 0, 50, 50});
    ASSERT_EQ(group->TabList.size(), 3u);
    EXPECT_EQ(group->FindNextTab(), nullptr);
    EXPECT_EQ(group->FindPreviousTab(), nullptr);
    EXPECT_EQ(group->GetTab("a"), a) << "an empty tag becomes the object's name";
    EXPECT_EQ(group->GetTab("second"), b);
    EXPECT_EQ(group->GetTab("b"), nullptr);

    group->TurnTabOn(c);
    EXPECT_EQ(group->CurTab(), c);
    EXPECT_EQ(group->FindNextTab(), a);
    EXPECT_EQ(group->FindPreviousTab(), b);
    group->TurnTabOn("a");
    EXPECT_EQ(group->FindPreviousTab(), c);
    EXPECT_TRUE(a->IsOn());
    EXPECT_FALSE(c->IsOn());

    // A tab of another group and an unknown tag: one error each, nothing changes, and the
    // callback never runs.
    auto otherObject = SceneObject::Create("other", scene.canvas.get());
    auto* other = otherObject->AddComponent<QvnTabGroup>();
    auto* foreign = AddTab(other, "foreign", {200, 0, 50, 50});
    scene.Frames(1);  // the other group starts
    const bool foreignOn = foreign->IsOn();
    LogCapture log;
    int called = 0;
    group->TurnTabOn(foreign, [&] { ++called; });
    group->TurnTabOn("nothing", [&] { ++called; });
    group->TurnTabOn(static_cast<QvnTab*>(nullptr), [&] { ++called; });
    scene.Frames(2);
    EXPECT_EQ(called, 0);
    EXPECT_TRUE(log.Contains("Tab foreign is not part of this tag group, path: canvas/other/foreign"));
    EXPECT_EQ(log.Count(LogType::Error), 3u);
    EXPECT_TRUE(log.Contains("Tab can not be null"));
    EXPECT_EQ(group->CurTab(), a);
    EXPECT_EQ(foreign->IsOn(), foreignOn);

    // A disabled tab leaves the list; enabled again it goes to the end.
    b->GetSceneObject()->SetActive(false);
    EXPECT_EQ(group->TabList.size(), 2u);
    b->GetSceneObject()->SetActive(true);
    ASSERT_EQ(group->TabList.size(), 3u);
    EXPECT_EQ(group->TabList.back().Get(), b);
}

TEST_F(TabFixture, CallbackOnTheNextFrameAndDelayedSet) {
    auto* a = AddTab(group, "a", {0, 0, 50, 50});
    scene.Frames(1);
    std::int64_t calledAt = -1;
    const std::int64_t now = Time::FrameCount();
    group->TurnTabOn(a, [&] { calledAt = Time::FrameCount(); });
    EXPECT_EQ(calledAt, -1) << "never within the call";
    scene.Frames(2);
    EXPECT_EQ(calledAt, now + 1);

    // A group destroyed before the next frame runs nothing.
    calledAt = -1;
    group->TurnTabOn(a, [&] { calledAt = Time::FrameCount(); });
    DestroyImmediate(group);
    scene.Frames(2);
    EXPECT_EQ(calledAt, -1);

    // Set: one frame later, only when the flag differs; a missing object is ignored.
    auto* target = scene.Rect(nullptr, "target", {0, 0, 1, 1});
    a->Set(target, false);
    a->Set(nullptr, true);
    EXPECT_TRUE(target->ActiveSelf());
    scene.Frames(1);
    EXPECT_FALSE(target->ActiveSelf());
}

TEST_F(TabFixture, DefaultTabAppliedAtStart) {
    groupObject->SetActive(false);
    SceneObject *pageA = nullptr, *pageB = nullptr;
    auto* a = AddTab(group, "a", {0, 0, 50, 50}, "", &pageA);
    auto* b = AddTab(group, "b", {50, 0, 50, 50}, "", &pageB);
    auto* shown = scene.Rect(nullptr, "shown-while-on", {0, 0, 1, 1});
    auto* hidden = scene.Rect(nullptr, "shown-while-off", {0, 0, 1, 1});
    b->Activate.emplace_back(shown);
    b->DeActivate.emplace_back(hidden);
    groupObject->SetActive(true);
    // b already on, its page and lists hidden by hand before the group starts.
    b->Toggle::SetIsOnWithoutNotify(true);
    pageB->SetActive(false);
    shown->SetActive(false);
    hidden->SetActive(true);
    group->SetDefaultTabOn("b");
    scene.Frames(1);
    EXPECT_TRUE(b->IsOn());
    EXPECT_TRUE(pageB->ActiveSelf());
    EXPECT_TRUE(shown->ActiveSelf());
    EXPECT_FALSE(hidden->ActiveSelf());
    EXPECT_EQ(group->CurTab(), b);
    // While on, the tab's background graphic is culled.
    EXPECT_TRUE(b->TargetGraphic()->GetCanvasRenderer()->Cull());
    EXPECT_FALSE(a->TargetGraphic()->GetCanvasRenderer()->Cull());
    group->SetDefaultTabOn("nothing");
    EXPECT_EQ(group->mDefaultTab.Get(), b) << "no match leaves the default";
}

TEST_F(TabFixture, ClickSwitchesThePageOnScreen) {
    SceneObject *pageA = nullptr, *pageB = nullptr;
    auto* a = AddTab(group, "a", {0, 0, 100, 50}, "", &pageA);
    auto* b = AddTab(group, "b", {100, 0, 100, 50}, "", &pageB);
    pageA->GetComponent<Engine::Image>()->SetColor({1, 0, 0, 1});
    pageB->GetComponent<Engine::Image>()->SetColor({0, 0, 1, 1});
    pageB->SetActive(false);  // as the template has it: only the default tab's page shows
    group->SetDefaultTabOn(a);
    std::vector<std::string> clicks;
    const int all =
        group->AddTabsClickEvent([&](QvnTab* t, PointerEventData&) { clicks.push_back(t->Name()); });
    scene.Frames(2);

    QvnTest::TempDir dir("tabshot");
    auto shot = [&](const char* name) {
        const auto path = dir / name;
        EXPECT_EQ(ImageCodec::WritePng(path, UIRenderer::RenderScreenNow()), "");
        auto img = ImageCodec::DecodeFile(path);
        EXPECT_TRUE(img);
        return img ? img->At(200, 200) : Color32{};
    };
    EXPECT_EQ(shot("before.png"), (Color32{255, 0, 0, 255}));
    PointerDriver::Tap({150, 25});
    scene.RunPointer();
    EXPECT_EQ(shot("after.png"), (Color32{0, 0, 255, 255}));
    EXPECT_EQ(group->CurTab(), b);
    EXPECT_FALSE(pageA->ActiveSelf());
    EXPECT_EQ(clicks, std::vector<std::string>{"b"});

    // The handler added to all tabs leaves all of them.
    group->RemoveTabsClickEvent(all);
    PointerDriver::Tap({50, 25});
    scene.RunPointer();
    EXPECT_EQ(clicks.size(), 1u);
    EXPECT_EQ(group->CurTab(), a);
}

}  // namespace
