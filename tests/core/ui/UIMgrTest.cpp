// The UI root, its child lookup and the dynamic-font tracker on a driven loop.
#include <gtest/gtest.h>

#include <memory>

#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/MergeUI/MergeUIMgr.hpp"
#include "core/Runtime/UI/Window/UIMgr.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Font.hpp"

namespace {

using Engine::SceneObject;
using Qvn::DynamicFontTextureRebuildTracker;
using Qvn::UIMgr;

// A font whose atlas growth the test triggers.
class GrowingFont : public Engine::FixedFont {
public:
    // The name matters: the rebuild test looks for "Growing" in the logged line.
    GrowingFont() : Engine::FixedFont("Growing") {}
    void Grow() { AtlasGrew(); }
};

// The loop is a member, so it exists before a test body runs and outlives everything the body
// creates. The debug switch is global and is turned off again, because later tests in the same
// process would otherwise inherit it.
struct UIMgrFixture : ::testing::Test {
    Engine::Loop loop;
    UIMgrFixture() { Qvn::D::SetEnable(true); }
    ~UIMgrFixture() override { Qvn::D::SetEnable(false); }
    void Frame() { loop.Step(1.0 / 60); }
};

TEST_F(UIMgrFixture, OneRootAndOneTracker) {
    UIMgr::Initialize();
    SceneObject* root = UIMgr::UIRoot();
    ASSERT_NE(root, nullptr);
    // A second call must leave the first root in place; a pointer taken earlier stays valid.
    UIMgr::Initialize();
    EXPECT_EQ(UIMgr::UIRoot(), root);
    EXPECT_EQ(root->Name(), "UIRoot");
    EXPECT_EQ(SceneObject::Find("UIRoot"), root);
    auto* tracker = root->GetComponent<DynamicFontTextureRebuildTracker>();
    ASSERT_NE(tracker, nullptr);
    EXPECT_EQ(DynamicFontTextureRebuildTracker::Instance(), tracker);

    Engine::LogCapture capture;
    auto other = SceneObject::Create("other");
    // The error is logged while the component is being added, but its object goes away only when
    // the next frame runs. Until then both trackers exist, and Instance() must still name the
    // first.
    other->AddComponent<DynamicFontTextureRebuildTracker>();
    EXPECT_TRUE(capture.Contains("There is only one DynamicFontTextureRebuildTracker instance allowed!"));
    Frame();
    // The whole object is destroyed, not just the extra component. The shared pointer held here
    // makes it possible to ask.
    EXPECT_TRUE(other->Destroyed());
    EXPECT_EQ(DynamicFontTextureRebuildTracker::Instance(), tracker);
}

TEST_F(UIMgrFixture, FontRebuiltThriceInAFrameIsReLaidOnce) {
    UIMgr::Initialize();
    Frame();  // the tracker starts and subscribes
    auto font = std::make_shared<GrowingFont>();
    int relayouts = 0;
    font->OnRelayout([&] { ++relayouts; });
    Engine::LogCapture capture;
    // All three growths fall between two frames. They are gathered and handled by the next Frame()
    // as one relayout and one log line.
    font->Grow();
    font->Grow();
    font->Grow();
    Frame();
    EXPECT_EQ(relayouts, 1);
    size_t lines = 0;
    for (const auto& e : capture.Entries())
        if (e.message.find("Texture of dynamic font \"Growing\" is enlarged to") != std::string::npos)
            ++lines;
    EXPECT_EQ(lines, 1u);
    // A frame without growth must do nothing, which shows that the pending work was cleared.
    // Growth after that counts as new, so the total goes from 1 to 2.
    Frame();
    EXPECT_EQ(relayouts, 1);
    font->Grow();
    Frame();
    EXPECT_EQ(relayouts, 2);
    // The font grew in two separate frames but is listed once.
    EXPECT_EQ(DynamicFontTextureRebuildTracker::Instance()->FontUpdateList().size(), 1u);
}

TEST_F(UIMgrFixture, ChildLookupByPath) {
    UIMgr::Initialize();
    // Only raw pointers are kept; the parent's ownership holds these objects after the temporary
    // shared pointers are gone.
    auto* window = SceneObject::Create("Window", UIMgr::UIRoot()).get();
    auto* button = SceneObject::Create("Button", SceneObject::Create("Panel", window).get()).get();
    EXPECT_EQ(UIMgr::GetChildByPath(window, "Panel/Button"), button);
    // The fuzzy search is on unless the third argument is false, so the nested button is found by
    // name alone here and missed on the next line.
    EXPECT_EQ(UIMgr::GetChildByPath(window, "Button"), button);
    EXPECT_EQ(UIMgr::GetChildByPath(window, "Button", false), nullptr);
    Engine::LogCapture capture;
    EXPECT_EQ(UIMgr::GetChildByPath(nullptr, "Button"), nullptr);
    EXPECT_TRUE(capture.Contains("Null root node"));
}

// Without a setting asset merging starts with no atlases, silently (debug is off), and a
// second start-up does the same again.
TEST_F(UIMgrFixture, MergeStartUpWithoutItsSetting) {
    using Qvn::MergeUI::MergeUIMgr;
    UIMgr::Initialize();
    for (int round = 0; round < 2; ++round) {
        // A new capture for each round, so lines from the first start-up cannot affect the checks
        // of the second.
        Engine::LogCapture capture;
        // Starting without the setting still counts as success.
        EXPECT_TRUE(UIMgr::InitMergeUI());
        EXPECT_FALSE(MergeUIMgr::IsDebug());
        EXPECT_TRUE(MergeUIMgr::AtlasList().empty());
        Qvn::MergeUI::MergeUISettingObj obj;
        EXPECT_FALSE(MergeUIMgr::CheckAtlas("Common", obj));
        EXPECT_FALSE(capture.Contains("[MergeUI"));
        // The resource system's own line names the path asked for (once).
        if (round == 0) {
            EXPECT_TRUE(capture.Contains("Assets/K5/Res/UI/MergeUI/MergeUI.asset"));
        }
    }
}

}  // namespace
