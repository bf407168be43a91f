#include <cmath>
#include <tuple>

#include "VertexAnimFixture.hpp"

using namespace VertexAnimTest;
using Type = AnimatorControllerParameterType;
using M = TransitionConditionMode;

namespace {

class StateMachineTest : public SceneFixture {
protected:
    CustomAnimator* Animator() { return dynamic_cast<CustomAnimator*>(m_Wrapper->animator()); }
    void SetUp() override {
        SceneFixture::SetUp();
        if (IsSkipped()) return;
        m_Wrapper = Hero(m_Data);
        Animator()->RegisterAnimationEventCallback(
            [this](const std::string& e, const std::string& s) {
                m_Events.push_back("string " + e + " " + s);
            },
            [this](const std::string& e, int32_t i) {
                m_Events.push_back("int " + e + " " + std::to_string(i));
            },
            [this](const std::string& e, float f) {
                m_Events.push_back("float " + e + " " + std::to_string(f));
            });
    }
    AnimatorWrapper* m_Wrapper = nullptr;
    std::vector<std::string> m_Events;
};

}  // namespace

TEST_F(StateMachineTest, BuildWritesTheInitialClipAndEventsFireOncePerLoop) {
    EXPECT_EQ(Animator()->GetCurrentStateName(), "Idle");
    EXPECT_EQ(AnimationData("A"), (Engine::Vector4{0, 100000000, 1, 0.5f}));
    EXPECT_EQ(SampleOffset("A"), 0);
    EXPECT_EQ(SampleOffset("B"), 1);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_TRUE(m_Events.empty());
    Frame();  // t = 0.5
    EXPECT_EQ(m_Events, (std::vector<std::string>{"int step 7", "string step left", "float step 1.500000"}));
    for (int i = 0; i < 4; ++i) Frame();  // t = 1.0: still inside the 30/29 s of a 30-frame clip
    EXPECT_EQ(m_Events.size(), 3u);
    Frame();  // t = 1.125: wraps to 0, re-armed
    EXPECT_EQ(Animator()->GetCurrentNormalizedTime(), 0);
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_EQ(m_Events.size(), 6u);
    // Values are written at the build and at switches only.
    EXPECT_EQ(AnimationData("A"), (Engine::Vector4{0, 100000000, 1, 0.5f}));
}

// Each delivery reads the callbacks registered at that moment: one that unregisters or
// registers during an event changes who receives the rest of it.
TEST_F(StateMachineTest, ACallbackChangingTheRegistrationChangesWhoGetsTheRestOfTheEvent) {
    Animator()->RegisterAnimationEventCallback(
        [this](const std::string& e, const std::string& s) {
            m_Events.push_back("old string " + e + " " + s);
        },
        [this](const std::string& e, int32_t) {
            m_Events.push_back("int " + e);
            Animator()->UnregisterAnimationEventCallback();
        },
        [this](const std::string& e, float) { m_Events.push_back("float " + e); });
    for (int i = 0; i < 4; ++i) Frame();  // t = 0.5: the int callback unregisters everything
    EXPECT_EQ(m_Events, (std::vector<std::string>{"int step"}));
    Animator()->RegisterAnimationEventCallback(
        nullptr,
        [this](const std::string& e, int32_t) {
            m_Events.push_back("int " + e);
            Animator()->RegisterAnimationEventCallback(
                [this](const std::string& e2, const std::string& s) {
                    m_Events.push_back("new string " + e2 + " " + s);
                },
                nullptr, nullptr);
        },
        [this](const std::string& e, float) { m_Events.push_back("float " + e); });
    for (int i = 0; i < 9; ++i) Frame();  // wraps, then t = 0.5 again
    EXPECT_EQ(m_Events, (std::vector<std::string>{"int step", "int step", "new string step left"}));
}

TEST_F(StateMachineTest, TriggerSwitchesAtTheNextUpdateAndAClipEndTakesTheConditionLessTransition) {
    Frame();
    // The records a reader holds are the machine's own: they show later changes.
    const auto& records = Animator()->parameters();
    Animator()->SetTrigger("attack");
    EXPECT_EQ(&records, &Animator()->parameters());
    EXPECT_EQ(Animator()->GetNextStateName(), "Attack");
    EXPECT_TRUE(Animator()->IsPlayingAnimation("Attack"));
    EXPECT_FALSE(Animator()->GetBool("attack"));  // a trigger reads false
    EXPECT_FALSE(records[0].defaultBool);         // consumed by the taken transition
    Animator()->SetFloat("mult", 0.75f);
    bool seen = false;
    for (const auto& p : records)
        seen = seen || (p.nameHash == Engine::AnimatorNameHash("mult") && p.defaultFloat == 0.75f);
    EXPECT_TRUE(seen);
    Animator()->SetFloat("mult", 1.0f);
    Frame();
    const float t1 = GameTime();
    EXPECT_EQ(Animator()->GetCurrentStateName(), "Attack");
    EXPECT_EQ(Animator()->GetNextStateName(), "");
    EXPECT_EQ(AnimationData("A"), (Engine::Vector4{t1, t1 + 0.5f - 0.01f, 0.5f, 0.6f}));
    EXPECT_EQ(SampleOffset("B"), 11);
    // Speed 2 x mult 1: 0.25 s a frame; the clip ends at 0.55 s.
    Frame();
    EXPECT_FLOAT_EQ(Animator()->GetCurrentNormalizedTime(), 1);
    Frame();  // past the end: holds the last frame, Idle pending
    EXPECT_EQ(Animator()->GetCurrentStateName(), "Attack");
    EXPECT_EQ(Animator()->GetNextStateName(), "Idle");
    EXPECT_FLOAT_EQ(Animator()->GetCurrentNormalizedTime(), 1);
    Frame();
    EXPECT_EQ(Animator()->GetCurrentStateName(), "Idle");
    EXPECT_EQ(AnimationData("A").x, GameTime());

    // The speed parameter scales the state: mult 0.5 gives 0.125 s a frame.
    Animator()->SetFloat("mult", 0.5f);
    Animator()->SetTrigger("attack");
    Frame();
    Frame();
    EXPECT_FLOAT_EQ(Animator()->GetCurrentNormalizedTime(), 0.5f);
}

TEST_F(StateMachineTest, PlayRules) {
    Frame();
    const auto before = AnimationData("A");
    Animator()->Play("Idle", 0.5f);  // the current state, nothing pending: no restart
    EXPECT_EQ(Animator()->GetNextStateName(), "");
    Frame();
    EXPECT_EQ(AnimationData("A"), before);

    Animator()->Play("Pose", 0);
    EXPECT_EQ(Animator()->GetNextStateName(), "Pose");
    Animator()->Play(Engine::AnimatorNameHash("Attack"), 0.5f);  // replaces and switches at once
    EXPECT_EQ(Animator()->GetCurrentStateName(), "Attack");
    EXPECT_EQ(AnimationData("A").x, GameTime() - 0.25f);

    Engine::LogCapture log;
    Animator()->Play("Nowhere", 0);
    Animator()->Play(42, 0);
    Animator()->PlayInFixedTime("Nowhere", 0);
    EXPECT_TRUE(log.Contains("animation state Nowhere not found!"));
    EXPECT_TRUE(log.Contains("animation state 42 not found!"));
    EXPECT_EQ(log.Count(Engine::LogType::Error), 3u);
    EXPECT_EQ(Animator()->GetCurrentStateName(), "Attack");

    // CrossFade is Play: a quarter of the clip at once.
    Animator()->CrossFade("Idle", 0.25f);
    Frame();
    EXPECT_EQ(AnimationData("A").x, GameTime() - 0.25f);
    Animator()->PlayInFixedTime("Pose", 3);  // seconds
    Frame();
    EXPECT_EQ(AnimationData("A").x, GameTime() - 3);
    // A one-frame clip stays on frame 0.
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(Animator()->stateMachine()->currentState()->currentFrame(), 0);
}

TEST_F(StateMachineTest, ExitTimesLoopsAndParameterChecks) {
    for (int i = 0; i < 4; ++i) Frame();  // t = 0.5
    Animator()->SetBool("run", true);     // exit time 0.9 not reached: no switch
    EXPECT_EQ(Animator()->GetNextStateName(), "");
    for (int i = 0; i < 5; ++i) Frame();  // the wrap checks again, n above 1
    EXPECT_EQ(Animator()->GetNextStateName(), "Run");
    Frame();
    EXPECT_EQ(Animator()->GetCurrentStateName(), "Run");
    // An undeclared speed parameter leaves speed 1: 0.125 s of a 0.5 s clip.
    EXPECT_FLOAT_EQ(Animator()->GetCurrentNormalizedTime(), 0.25f);
    Animator()->SetBool("run", false);  // IfNot run
    EXPECT_EQ(Animator()->GetNextStateName(), "Idle");

    // Undeclared or mistyped parameters are ignored.
    Animator()->SetInteger("run", 5);
    Animator()->SetFloat("count", 5);
    Animator()->SetBool("nothing", true);
    EXPECT_EQ(Animator()->GetInteger("count"), 2);
    EXPECT_EQ(Animator()->GetFloat("run"), 0);
    Animator()->SetInteger(Engine::AnimatorNameHash("count"), 9);
    EXPECT_EQ(Animator()->GetInteger("count"), 9);
    EXPECT_FALSE(Animator()->GetParameter(-1).has_value());
    EXPECT_FALSE(Animator()->GetParameter(Animator()->parameterCount()).has_value());
    EXPECT_TRUE(Animator()->HasState(3, Engine::AnimatorNameHash("Pose")));
    EXPECT_FALSE(Animator()->HasState(0, Engine::AnimatorNameHash("Ghost")));
    EXPECT_EQ(Animator()->GetAnimationNames(),
              (std::vector<std::string>{"idle", "attack", "pose", "attack"}));
}

TEST(TransitionConditions, TypesModesAndTolerance) {
    AnimationInfo clip{"g", "c", 1, false, 2, 0};
    AnimationStateInfo info;
    CustomAnimationState from(1, info, clip, {}), to(2, info, clip, {});
    auto param = [](Type type, float f, int32_t i, bool b) {
        AnimationParameterInfo p;
        p.name = "p";
        p.type = type;
        p.defaultFloat = f;
        p.defaultInt = i;
        p.defaultBool = b;
        return p;
    };
    struct Row {
        AnimationParameterInfo p;
        int mode;
        float threshold;
        bool want;
    };
    const Row rows[] = {
        {param(Type::Float, 1, 0, false), 3, 0.5f, true},
        {param(Type::Float, 0.5f, 0, false), 3, 0.5f, false},
        {param(Type::Float, 0.5f, 0, false), 4, 0.6f, true},
        {param(Type::Float, 1, 0, false), 6, 1.0000005f, true},  // inside the tolerance
        {param(Type::Float, 1, 0, false), 6, 1.00001f, false},
        {param(Type::Float, 1, 0, false), 7, 1.0000005f, false},
        {param(Type::Float, 0, 0, false), 6, 0, true},
        {param(Type::Float, 1, 0, true), 1, 0, false},
        {param(Type::Int, 0, 3, false), 3, 2.5f, true},
        {param(Type::Int, 0, 2, false), 3, 2.5f, false},
        {param(Type::Int, 0, 2, true), 1, 0, false},
        {param(Type::Int, 0, 2, false), 6, 2, true},
        {param(Type::Bool, 0, 0, true), 1, 0, true},
        {param(Type::Bool, 0, 0, false), 2, 0, true},
        {param(Type::Bool, 5, 5, true), 3, 0, false},
        {param(Type::Trigger, 0, 0, true), 1, 0, true},
        {param(Type::Trigger, 0, 0, false), 2, 0, true},
        {param(Type::Float, 5, 0, false), 5, 0, false},  // no mode 5
        {param(static_cast<Type>(2), 5, 5, true), 1, 0, false},
    };
    for (const auto& row : rows) {
        CustomAnimStateTransition t(&from, &to, {{static_cast<M>(row.mode), "p", row.threshold}}, false, 0, 0,
                                    0, true);
        Parameters ps{row.p};
        EXPECT_EQ(t.Match(0, ps), row.want) << static_cast<int>(row.p.type) << " mode " << row.mode;
    }
    // A condition on an undeclared parameter fails.
    CustomAnimStateTransition missing(&from, &to, {{M::If, "q", 0}}, false, 0, 0, 0, true);
    Parameters none;
    EXPECT_FALSE(missing.Match(0, none));

    // Triggers are consumed only by a taken transition.
    CustomAnimStateTransition both(&from, &to, {{M::If, "t", 0}, {M::If, "b", 0}}, true, 0.5f, 0, 0.25f,
                                   false);
    Parameters ps{param(Type::Trigger, 0, 0, true), param(Type::Bool, 0, 0, false)};
    ps[0].name = "t";
    ps[1].name = "b";
    EXPECT_FALSE(both.Match(1, ps));
    EXPECT_TRUE(ps[0].defaultBool);
    ps[1].defaultBool = true;
    EXPECT_FALSE(both.Match(0.4f, ps));  // exit time
    EXPECT_TRUE(both.Match(0.5f, ps));
    EXPECT_FALSE(ps[0].defaultBool);
    EXPECT_FLOAT_EQ(both.transitionDuration(), 0.25f);  // a fraction of a 1 s clip
}
