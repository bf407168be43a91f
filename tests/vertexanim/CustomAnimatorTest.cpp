/*
 * Runs the custom animator on a small hero scene and checks what a frame changes: the bones, the
 * global time, the events and the renderers' property blocks. Hero builds and enables the wrapper,
 * Frame advances the clock, and Custom gives access to the animator behind the wrapper.
 */
#include "VertexAnimFixture.hpp"

using namespace VertexAnimTest;

namespace {
class CustomAnimatorTest : public SceneFixture {};
}  // namespace

TEST_F(CustomAnimatorTest, BonesFollowTheFrameWhileARendererIsVisible) {
    auto* wrapper = Hero(m_Data);
    Frame(0.14);  // frame 4 of the 30-frame second
    EXPECT_EQ(Custom(wrapper)->stateMachine()->currentState()->currentFrame(), 4);
    // The tables hold their own index, so at frame 4 the three bones read 42, 43 and 44.
    for (int b = 0; b < 3; ++b) {
        EXPECT_EQ(m_Bones[b]->LocalPosition().x, static_cast<float>(30 + 4 * 3 + b)) << b;
        EXPECT_EQ(m_Bones[b]->LocalScale().y, static_cast<float>(30 + 4 * 3 + b));
    }
    EXPECT_EQ(Engine::RenderSettings::GetGlobalFloat(CustomAnimator::AnimGlobalTime(), -1), GameTime());

    // Out of the camera's view: the clock and events go on, the bones stay.
    for (const char* r : {"A", "B"}) m_Renderers[r]->GetSceneObject()->SetLocalPosition({500, 0, 0});
    int events = 0;
    Custom(wrapper)->RegisterAnimationEventCallback(
        nullptr, [&](const std::string&, int32_t) { ++events; }, nullptr);
    for (int i = 0; i < 3; ++i) Frame(0.14);
    // The hidden frames run from 0.14 s to 0.56 s, and one event falls in that span.
    EXPECT_EQ(events, 1);
    // Still the value of frame 4, written before the renderers left the view.
    EXPECT_EQ(m_Bones[2]->LocalPosition().x, 44);
    EXPECT_EQ(Engine::RenderSettings::GetGlobalFloat(CustomAnimator::AnimGlobalTime(), -1), GameTime());
    EXPECT_FALSE(m_Renderers["A"]->IsVisible());
    m_Renderers["B"]->GetSceneObject()->SetLocalPosition({0, 0, 0});
    Frame(0.14);
    EXPECT_TRUE(m_Renderers["B"]->IsVisible());
    // One visible renderer is enough to move the bones again. They jump to the current pose: 0.7 s
    // lies at the edge of frame 21, and frame 20 is expected, 30 + 60 + 2 = 92.
    EXPECT_EQ(m_Bones[2]->LocalPosition().x, static_cast<float>(30 + 20 * 3 + 2));
}

TEST_F(CustomAnimatorTest, ASecondEnableKeepsTheBuildAndDestroyEmptiesTheLists) {
    auto* wrapper = Hero(m_Data);
    const auto* machine = Custom(wrapper)->stateMachine();
    ASSERT_NE(machine, nullptr);
    Frame();
    Custom(wrapper)->OnEnable();
    EXPECT_EQ(Custom(wrapper)->stateMachine(), machine);
    // The second enable did not add the two renderers again.
    EXPECT_EQ(Custom(wrapper)->renderers().size(), 2u);
    EXPECT_EQ(Custom(wrapper)->layerCount(), 1);
    EXPECT_FALSE(Custom(wrapper)->logWarnings());
    Engine::LogCapture log;
    // Answers true and still writes the not-implemented line.
    EXPECT_TRUE(Custom(wrapper)->isInitialized());
    EXPECT_TRUE(log.Contains("Not implemented"));
    Custom(wrapper)->OnDestroy();
    EXPECT_TRUE(Custom(wrapper)->renderers().empty());
}

TEST_F(CustomAnimatorTest, WithoutDataThereIsNoMachine) {
    // Opened before Hero, because the error is written while the hero is being set up.
    Engine::LogCapture log;
    auto* wrapper = Hero(nullptr);
    EXPECT_EQ(log.Count(Engine::LogType::Error), 1u);
    EXPECT_TRUE(log.Contains("No baked animation data on hero"));
    auto* a = Custom(wrapper);
    a->Play("Idle", 0);
    a->SetTrigger("attack");
    Frame();
    EXPECT_EQ(a->stateMachine(), nullptr);
    EXPECT_EQ(a->GetCurrentStateName(), "");
    EXPECT_EQ(a->GetCurrentNormalizedTime(), 0);
    EXPECT_FALSE(a->IsPlayingAnimation("Idle"));
    EXPECT_EQ(a->parameterCount(), 0);
    EXPECT_TRUE(a->GetAnimationNames().empty());
    EXPECT_EQ(log.Count(Engine::LogType::Error), 1u);  // reported once
}

TEST_F(CustomAnimatorTest, ATagWithoutARendererKeepsItsSlot) {
    auto* wrapper = Hero(m_Data);
    (void)wrapper;
    // A second hero whose first tag has no renderer: B keeps entry 1 of each clip.
    auto hero = Engine::SceneObject::Create("hero2");
    hero->SetActive(false);
    // Created first, so this tag takes entry 0 although it has nothing to draw.
    Engine::SceneObject::Create("empty", hero.get())->AddComponent<RendererTag>();
    auto* b = Engine::SceneObject::Create("B", hero.get()).get();
    auto* renderer = b->AddComponent<Engine::MeshRenderer>();
    b->AddComponent<RendererTag>();
    hero->AddComponent<AnimatorWrapper>()->SetAnimationData(m_Data);
    hero->SetActive(true);
    Engine::MaterialPropertyBlock block;
    renderer->GetPropertyBlock(block);
    // Entry 1 of clip 0 has offset 0 * 10 + 1 = 1; had the empty tag been skipped, B would have
    // received entry 0.
    EXPECT_EQ(block.GetFloat(Engine::Shader::PropertyToID("_AnimSampleOffset")), 1);
    EXPECT_EQ(block.GetVector(Engine::Shader::PropertyToID("_BoundMin")), (Engine::Vector4{0, 1, 2, 0}));
}
