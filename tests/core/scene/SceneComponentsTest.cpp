// Small scene components and the engine event bridges on a driven loop.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/Scene/AngleTool.hpp"
#include "core/Runtime/Scene/EngineEventBridges.hpp"
#include "core/Runtime/Scene/SceneComponents.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/SceneRandom.hpp"
#include "engine/Time.hpp"
#include "engine/UI/Camera.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/EventSystem.hpp"
#include "engine/UI/Material.hpp"
#include "engine/UI/Mesh.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Renderer.hpp"
#include "engine/UI/Screen.hpp"

namespace {

using Engine::SceneObject;
using Engine::Vector3;
using Qvn::AngleTool;

// Drives small components frame by frame and checks what they write to canvases, renderers and
// lines, or report through delegates. Most tests attach a component to root or to a child of it,
// change the scene, call Frame and compare the result. Adding a component to an active object
// initialises it at once, so tests that must set delegates first keep the holder inactive. Screen
// size, time scale, random seed and the debug switch are shared between tests, so each test sets
// or restores the ones it depends on.
struct ComponentFixture : ::testing::Test {
    Engine::Loop loop;
    std::shared_ptr<SceneObject> root = SceneObject::Create("root");
    ComponentFixture() { Engine::Screen::ResetForTests(); }
    void Frame() { loop.Step(1.0 / 60); }
    // The shared pointer returned by Create is dropped here. The parent keeps the child alive, so
    // the raw pointer is good only as long as the parent holds it.
    static SceneObject* Child(SceneObject* parent, const char* name) {
        return SceneObject::Create(name, parent).get();
    }
};

TEST(AngleToolTest, OffsetsStepsAndHeadings) {
    // The turn is the shorter way round, with its sign: 350 to 10 is +20 through zero, and 0 to
    // 181 is -179. Exactly half a turn stays positive, and whole turns such as 720 cancel out.
    struct Offset {
        float from, to, turn;
    } offsets[] = {{350, 10, 20}, {10, 350, -20}, {0, 180, 180}, {0, 181, -179}, {720, 0, 0}, {-30, 30, 60}};
    for (const auto& k : offsets)
        EXPECT_NEAR(AngleTool::AngleOffset(k.from, k.to), k.turn, 1e-4) << k.from << "->" << k.to;
    // A step never passes the target: 0 towards 10 by 30 stops at 10. The result is not wrapped,
    // so 350 towards 10 by 30 adds the full turn of 20 and gives 370.
    struct Step {
        float from, to, step, at;
    } steps[] = {{350, 10, 5, 355}, {0, 10, 30, 10}, {10, 350, 5, 5}, {350, 10, 30, 370}};
    for (const auto& k : steps) EXPECT_NEAR(AngleTool::AngleStep(k.from, k.to, k.step), k.at, 1e-4) << k.from;
    // Headings are measured from +z towards +x, and the height is ignored: {-1, 5, 0} still gives
    // -90.
    struct Heading {
        Vector3 dir;
        float angle;
    } headings[] = {{{1, 0, 0}, 90}, {{0, 0, -1}, 180}, {{0, 0, 1}, 0}, {{-1, 5, 0}, -90}};
    for (const auto& k : headings) EXPECT_NEAR(AngleTool::DirToAngle(k.dir), k.angle, 1e-4);
}

TEST_F(ComponentFixture, CommonPropertyLaterKeyWinsAndEmptyIsNull) {
    Qvn::CommonProperty filled;
    // The second "hp" replaces the first, so three entries give a map of two.
    filled.properties = {{"hp", "10"}, {"mp", "3"}, {"hp", "12"}};
    const auto* config = filled.Properties();
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->size(), 2u);
    EXPECT_EQ(config->at("hp"), "12");
    filled.properties.push_back({"late", "x"});
    EXPECT_EQ(filled.Properties()->count("late"), 0u);  // built once

    // Joining an active object builds the map at once, while the list is still empty. An empty
    // list gives null rather than an empty map, and entries added later do not change that.
    auto* empty = root->AddComponent<Qvn::CommonProperty>();
    EXPECT_EQ(empty->Properties(), nullptr);
    empty->properties = {{"a", "b"}};
    EXPECT_EQ(empty->Init(), nullptr);  // initialised when created, with nothing
}

TEST_F(ComponentFixture, CachedParamsAndRendererOverrides) {
    auto* cached = root->AddComponent<Qvn::QvnCore::Script::Utils::Extension::CacehedParamsComponent>();
    EXPECT_TRUE(cached->IsInitialized());
    EXPECT_EQ(cached->sceneObject(), root.get());
    EXPECT_EQ(cached->transform(), root.get());
    // AddComponent has already initialised it, and a repeated call reports false.
    EXPECT_FALSE(cached->Initialize());

    auto material = std::make_shared<Engine::Material>(Engine::Shader::Find("UI/Default"));
    auto* renderer = root->AddComponent<Engine::MeshRenderer>();
    renderer->SetSharedMaterial(material);
    Qvn::RendererUtility::SetFloat(renderer, "_Cutoff", 0.25f);
    // The colour must be merged into the block that already holds _Cutoff; writing a fresh block
    // would lose the first override.
    Qvn::RendererUtility::SetColor(renderer, "_Color", {0, 1, 0, 1});
    // A null renderer is accepted and does nothing.
    Qvn::RendererUtility::SetColor(nullptr, "_Color", {0, 1, 0, 1});
    Engine::MaterialPropertyBlock block;
    renderer->GetPropertyBlock(block);
    EXPECT_EQ(block.GetFloat(Engine::Shader::PropertyToID("_Cutoff")), 0.25f);  // earlier override kept
    EXPECT_EQ(block.GetColor(Engine::Shader::PropertyToID("_Color")), (Engine::Color{0, 1, 0, 1}));
    // Overrides live in the renderer's property block, so the material shared with other renderers
    // stays the same object.
    EXPECT_EQ(renderer->SharedMaterial(), material);
}

TEST_F(ComponentFixture, LightningChainOfSeventeenPointsFromASeededRandom) {
    auto* line = root->AddComponent<Engine::LineRenderer>();
    auto* chain = root->AddComponent<Qvn::Utils::LightningChain>();
    chain->startPosition = {0, 0, 0};
    chain->targetPosition = {32, 0, 0};
    // Raises both ends, which is why the first and last point have y = 2.
    chain->yOffset = 2;
    Engine::SceneRandom::InitState(42);
    Frame();
    const auto first = line->Positions();
    // Four rounds of halving cut the line into 16 segments, which have 17 points.
    ASSERT_EQ(first.size(), 17u);
    EXPECT_EQ(first.front(), (Vector3{0, 2, 0}));
    EXPECT_EQ(first.back(), (Vector3{32, 2, 0}));
    // Points stay within the summed displacements of the line: 15 + 7.5 + ... < 30 halved.
    for (const auto& p : first) {
        // The four displacements 15, 7.5, 3.75 and 1.875 add up to 28.125, and half of that is
        // about 14.1. A margin of 15 around the line from 0 to 32 therefore holds every point.
        EXPECT_GE(p.x, -15);
        EXPECT_LE(p.x, 47);
        EXPECT_LE(std::abs(p.y - 2), 15);
    }
    Engine::SceneRandom::InitState(42);
    Frame();
    EXPECT_EQ(line->Positions(), first);  // the same seed draws the same chain
    // Without a new seed the random sequence goes on, so the next frame draws another chain.
    Frame();
    EXPECT_NE(line->Positions(), first);

    // Time stopped: nothing is redrawn.
    Engine::Time::SetTimeScale(0);
    const auto frozen = line->Positions();
    Frame();
    EXPECT_EQ(line->Positions(), frozen);
    // The time scale is static, so it is put back for the frames of later tests.
    Engine::Time::SetTimeScale(1);

    // Two points are the bare ends with no subdivision. A detail of zero or less gives them too,
    // as halving would never get below it. From 15 down to 1e-30 takes over 100 halvings, and
    // since each one doubles the segments, the depth is capped at kMaxDepth.
    struct Case {
        const char* name;
        float detail, displacement;
        size_t points;
    } cases[] = {
        {"displacement below detail", 1, 0.5f, 2},
        {"zero detail", 0, 15, 2},
        {"negative detail", -3, 15, 2},
        {"tiny detail is capped", 1e-30f, 15, (1u << Qvn::Utils::LightningChain::kMaxDepth) + 1},
    };
    for (const auto& k : cases) {
        chain->detail = k.detail;
        chain->displacement = k.displacement;
        // Called directly, so these cases need no frame and no running time.
        chain->Redraw();
        EXPECT_EQ(line->Positions().size(), k.points) << k.name;
        if (k.points == 2) {
            EXPECT_EQ(line->Positions()[0], (Vector3{0, 2, 0})) << k.name;
        }
    }
    // A start object wins over the start position; offsets apply to the recursion only.
    auto* from = Child(root.get(), "from");
    from->SetPosition({-4, 0, 0});
    chain->start = from;
    chain->detail = 1;
    chain->displacement = 0.5f;
    chain->startOffset = {0, 0, 1};
    chain->targetOffset = {0, 0, 9};
    chain->Redraw();
    // Here the start offset is visible, z being 1, along with the y offset of 2. The last point
    // does not carry the target offset of 9.
    EXPECT_EQ(line->Positions()[0], (Vector3{-4, 2, 1}));
    EXPECT_EQ(line->Positions()[1], (Vector3{32, 2, 0}));
}

TEST_F(ComponentFixture, SortOrderFollowsTheParentCanvasForSixFrames) {
    root->AddComponent<Engine::RectTransform>();
    auto* canvas = root->AddComponent<Engine::Canvas>();
    canvas->SetSortingOrder(10);
    auto* ui = Child(root.get(), "ui");
    ui->AddComponent<Engine::RectTransform>();
    auto* sync = ui->AddComponent<Qvn::Script::Utils::SyncCanvasSortLayer>();
    // With isUI set the component gives its object a canvas of its own that overrides sorting.
    // Without it, as on "world" below, it writes the order to the renderers of the object and its
    // descendants.
    sync->isUI = true;
    sync->mOfferOrder = 3;

    auto* world = Child(root.get(), "world");
    auto* deep = Child(world, "deep");
    auto* r1 = world->AddComponent<Engine::MeshRenderer>();
    auto* r2 = deep->AddComponent<Engine::MeshRenderer>();
    auto* line = deep->AddComponent<Engine::LineRenderer>();
    auto* worldSync = world->AddComponent<Qvn::Script::Utils::SyncCanvasSortLayer>();
    worldSync->mOfferOrder = -2;

    Frame();
    ASSERT_NE(sync->OwnCanvas(), nullptr);
    EXPECT_TRUE(sync->OwnCanvas()->OverrideSorting());
    EXPECT_NE(ui->GetComponent<Engine::GraphicRaycaster>(), nullptr);
    EXPECT_EQ(sync->ParentCanvas(), canvas);
    // The order is the parent canvas's order plus the offset: 10 + 3 here, and 10 - 2 for the
    // renderers.
    EXPECT_EQ(sync->OwnCanvas()->SortingOrder(), 13);
    EXPECT_EQ(r1->SortingOrder(), 8);
    EXPECT_EQ(r2->SortingOrder(), 8);
    EXPECT_EQ(line->SortingOrder(), 8);

    // Frames 2 to 6 follow a change of the parent; the seventh does not.
    for (int frame = 2; frame <= 7; ++frame) {
        // In frame 6 the parent stands at 106, giving 109. In frame 7 the parent moves to 107, but
        // the own canvas stays at 109.
        canvas->SetSortingOrder(100 + frame);
        Frame();
        EXPECT_EQ(sync->OwnCanvas()->SortingOrder(), frame <= 6 ? 103 + frame : 109) << frame;
    }
    // A new offset makes the component read the parent again: 107 + 1 is 108.
    sync->SetOffsetOrder(1);
    Frame();
    EXPECT_EQ(sync->OwnCanvas()->SortingOrder(), 108);
}

TEST_F(ComponentFixture, LifeCycleBridgesReportInOrder) {
    std::vector<std::string> calls;
    auto* holder = Child(root.get(), "holder");
    // The holder is inactive so that no event fires before the delegates below are set.
    holder->SetActive(false);
    auto* bridge = holder->AddComponent<Qvn::EngineEventFuncToAction>();
    bridge->OnEngineCreated = [&] { calls.push_back("created"); };
    bridge->OnEngineBeforeFirstFrame = [&] { calls.push_back("first"); };
    bridge->OnEngineFrame = [&] { calls.push_back("frame"); };
    bridge->OnEngineEnabled = [&] { calls.push_back("enabled"); };
    bridge->OnEngineDisabled = [&] { calls.push_back("disabled"); };
    bridge->OnEngineDestroyed = [&] { calls.push_back("destroyed"); };
    holder->SetActive(true);
    Frame();
    Frame();
    // Disabling first puts the "disabled" report here, and the destruction that follows must not
    // report it a second time.
    bridge->SetEnabled(false);
    Engine::Destroy(holder);
    // Destroy is deferred, so the last report needs one more frame.
    Frame();
    EXPECT_EQ(calls, (std::vector<std::string>{"created", "enabled", "first", "frame", "frame", "disabled",
                                               "destroyed"}));

    auto* anim = root->AddComponent<Qvn::EngineAnimationEventToCallback>();
    anim->NewEvent("ignored without a delegate");
    std::string got;
    // The parameter is only a view, and assigning it to a string keeps a copy that outlasts the
    // call.
    anim->OnEngineAnimationEvent = [&](std::string_view p) { got = p; };
    anim->NewEvent("hit");
    EXPECT_EQ(got, "hit");
}

TEST_F(ComponentFixture, ActiveStateReportsTheObjectNotTheComponent) {
    auto* holder = Child(root.get(), "holder");
    auto* notifier = holder->AddComponent<Qvn::ActiveStateChangeNotifier>();
    std::vector<bool> states;
    notifier->SetOnActiveStateChange([&](bool active) { states.push_back(active); });
    holder->SetActive(false);
    holder->SetActive(true);
    notifier->SetEnabled(false);
    notifier->SetEnabled(true);
    // The first two values come from switching the object off and on. Switching the component also
    // reports, but passes the state of the object, which is active both times.
    EXPECT_EQ(states, (std::vector<bool>{false, true, true, true}));
    notifier->SetOnActiveStateChange(nullptr);  // the scene outlives `states`
}

TEST_F(ComponentFixture, VisibilityFollowsAMovingCamera) {
    Engine::Screen::SetSize(800, 600);
    auto* camObj = Child(root.get(), "cam");
    camObj->AddComponent<Engine::Camera>();
    auto* target = Child(root.get(), "target");
    // In front of the camera, which stands at the origin and looks along +z.
    target->SetPosition({0, 0, 10});
    target->AddComponent<Engine::MeshRenderer>();
    auto* visible = target->AddComponent<Qvn::EngineVisibleFuncToAction>();
    std::vector<bool> reports;
    visible->OnEngineVisible = [&](bool v) { reports.push_back(v); };

    Frame();
    EXPECT_TRUE(visible->IsVisible);
    camObj->SetRotation(Engine::Quaternion::Euler({0, 180, 0}));  // turned away
    Frame();
    EXPECT_FALSE(visible->IsVisible);
    camObj->SetPosition({0, 0, 20});  // now looking back at it
    Frame();
    // The second frame changes nothing, and the list below shows that only changes are reported.
    Frame();
    EXPECT_TRUE(visible->IsVisible);
    EXPECT_EQ(reports, (std::vector<bool>{true, false, true}));

    // Switching off only the component leaves the renderer seen: nothing is reported; the
    // object going inactive hides the renderer with it.
    visible->SetEnabled(false);
    EXPECT_TRUE(visible->IsVisible);
    visible->SetEnabled(true);
    Frame();
    target->SetActive(false);
    // No frame has run since the object went inactive, so the flag and the report must follow at
    // once.
    EXPECT_FALSE(visible->IsVisible);
    EXPECT_EQ(reports, (std::vector<bool>{true, false, true, false}));
    target->SetActive(true);
    Frame();
    EXPECT_TRUE(visible->IsVisible);

    // Without a delegate the flag is still kept.
    visible->OnEngineVisible = nullptr;
    // The camera still faces -z, so from the origin the target at z = 10 is behind it.
    camObj->SetPosition({0, 0, 0});
    Frame();
    EXPECT_FALSE(visible->IsVisible);
}

// The renderer's bounds decide, not its pivot; the renderer's own flag follows, and a camera
// whose culling mask leaves the layer out sees nothing.
TEST_F(ComponentFixture, VisibilityTestsTheRendererBounds) {
    Engine::Screen::SetSize(800, 600);
    auto* camObj = Child(root.get(), "cam");
    auto* camera = camObj->AddComponent<Engine::Camera>();
    auto* wide = Child(root.get(), "wide");
    wide->SetPosition({100, 0, 10});  // pivot far to the right of the view
    auto mesh = std::make_shared<Engine::Mesh>();
    // Added to the pivot at x = 100, the vertices span x from 0 to 1, right in the middle of the
    // view.
    ASSERT_TRUE(mesh->SetVertices({{-100, -1, 0}, {-99, 1, 0}}));  // reaches back to the centre
    wide->AddComponent<Engine::MeshFilter>()->SetSharedMesh(mesh);
    auto* renderer = wide->AddComponent<Engine::MeshRenderer>();
    auto* visible = wide->AddComponent<Qvn::EngineVisibleFuncToAction>();
    // The counterpart has the same pivot but no mesh reaching back into the view, so it must stay
    // unseen.
    auto* away = Child(root.get(), "away");
    away->SetPosition({100, 0, 10});
    auto* awayRenderer = away->AddComponent<Engine::MeshRenderer>();
    auto* awayVisible = away->AddComponent<Qvn::EngineVisibleFuncToAction>();
    Frame();
    EXPECT_TRUE(visible->IsVisible);
    EXPECT_TRUE(renderer->IsVisible());
    EXPECT_FALSE(awayVisible->IsVisible);
    EXPECT_FALSE(awayRenderer->IsVisible());
    wide->SetLayer(5);
    // The mask has every bit set except bit 5, the layer the object was just moved to.
    camera->SetCullingMask(~(1 << 5));
    Frame();
    EXPECT_FALSE(visible->IsVisible);
    EXPECT_FALSE(renderer->IsVisible());
}

TEST_F(ComponentFixture, TemplateReplacerReportsAMissingTemplate) {
    Qvn::D::SetEnable(true);
    Engine::LogCapture capture;
    auto* holder = Child(root.get(), "holder");
    // Keeps the component from waking, so OnLoaded is tested before any load of its own.
    holder->SetActive(false);
    auto* replacer = holder->AddComponent<Qvn::TemplateReplacer>();
    // A null instance counts as a failed load: it is logged with the empty template name and the
    // loaded flag stays false.
    replacer->OnLoaded(nullptr);
    EXPECT_TRUE(capture.Contains("[PrefabReplacer] Failed to load game object ''"));
    EXPECT_FALSE(replacer->IsLoaded());

    // A delivered instance goes under the holder with a reset placement and its layer.
    holder->SetActive(true);  // awake, with no template to load
    EXPECT_FALSE(replacer->IsLoaded());
    // Set before the delivery, because the layer is handed on when the instance arrives, down to
    // its nested objects.
    holder->SetLayer(5);
    auto instance = SceneObject::Create("instance");
    auto* inner = Child(instance.get(), "inner");
    // A position other than zero makes the reset visible.
    instance->SetLocalPosition({3, 3, 3});
    replacer->OnLoaded(instance);
    EXPECT_TRUE(replacer->IsLoaded());
    EXPECT_EQ(instance->Parent(), holder);
    EXPECT_EQ(instance->LocalPosition(), Vector3{});
    EXPECT_EQ(inner->Layer(), 5);
    EXPECT_EQ(replacer->TemplateGo(), instance.get());
    // Disabling drops it (deferred); with unloadTemplate cleared it would stay.
    holder->SetActive(false);
    // The instance is still reachable until the next frame carries out the deferred destruction.
    EXPECT_EQ(replacer->TemplateGo(), instance.get());
    Frame();
    EXPECT_EQ(replacer->TemplateGo(), nullptr);
    // The flag records that a template was delivered, not that its instance still exists.
    EXPECT_TRUE(replacer->IsLoaded());
    // The switch is static. The test uses only EXPECT checks, which carry on after a failure, so
    // this line is still reached when one of them fails.
    Qvn::D::SetEnable(false);
}

}  // namespace
