// The interface's slots, driven from the same slot list the code is generated from.
#include <tuple>
#include <type_traits>
#include <typeindex>

#include "VertexAnimFixture.hpp"
#include "engine/Animation/Animator.hpp"

using namespace VertexAnimTest;

namespace {

// A default value of each parameter type; references get a value that lives.
template <class T>
std::decay_t<T>& Arg() {
    // std::type_index has no default constructor, so it needs a starting value of its own.
    if constexpr (std::is_same_v<std::decay_t<T>, std::type_index>) {
        static std::type_index value = typeid(void);
        return value;
    } else {
        // Static, so a slot that takes a reference gets an object that outlives the call; the
        // braces make numbers zero and strings empty.
        static std::decay_t<T> value{};
        return value;
    }
}

// The parameter types are deduced from the member pointer, so a caller names only the slot. Const
// and non-const member pointers are different types, hence the two overloads.
template <class O, class R, class... A>
R CallDefault(O* object, R (O::*method)(A...)) {
    return (object->*method)(Arg<A>()...);
}
template <class O, class R, class... A>
R CallDefault(O* object, R (O::*method)(A...) const) {
    return (object->*method)(Arg<A>()...);
}

template <class T>
bool Same(const T& a, const T& b) {
    // A graph is compared by its valid flag and an optional parameter by presence alone; the
    // contents of a present parameter are not looked at.
    if constexpr (std::is_same_v<T, Engine::PlayableGraph>)
        return a.valid == b.valid;
    else if constexpr (std::is_same_v<T, std::optional<AnimationParameterInfo>>)
        return a.has_value() == b.has_value();
    else
        return a == b;
}

// Calls `call` and expects one error line holding `message` and the neutral result.
template <class F, class N>
void ExpectOneLine(const char* slot, const char* message, F call, N neutral) {
    Engine::LogCapture log;
    // A void slot has no result to compare, and neutral is not called on this branch. That is why
    // the setters can pass an empty lambda for it.
    if constexpr (std::is_void_v<decltype(call())>) {
        call();
    } else {
        auto got = call();
        // Naming the type converts the neutral value to the slot's own result type before the
        // comparison, so a row may spell it as a plain literal.
        EXPECT_TRUE(Same<decltype(got)>(got, neutral())) << slot;
    }
    // Exactly one line: a slot that stays silent fails here, and so does one that reports twice.
    EXPECT_EQ(log.Count(Engine::LogType::Error), 1u) << slot;
    EXPECT_TRUE(log.Contains(message))
        << slot << ": " << (log.Entries().empty() ? "" : log.Entries()[0].message);
}

using StringEventCallback = AnimatorBase::StringEventCallback;
using IntEventCallback = AnimatorBase::IntEventCallback;
using FloatEventCallback = AnimatorBase::FloatEventCallback;

template <class T>
std::string ArgText(const T& v) {
    // Bools count as arithmetic, so true gives "1", and 0.5f gives "0.500000". Callbacks, type
    // indexes and other types give "?", so only their presence can be checked.
    if constexpr (std::is_same_v<T, std::string>)
        return v;
    else if constexpr (std::is_arithmetic_v<T>)
        return std::to_string(v);
    else
        return "?";
}

// "Name" and, when it has any, its arguments: "Play Run 0.500000".
template <class... A>
std::string Describe(const char* name, const std::tuple<A...>& args) {
    std::string out = name;
    // The comma fold runs left to right and puts a space before each argument. An empty string
    // therefore still leaves its space, and an empty tuple leaves the bare name.
    std::apply([&](const auto&... a) { ((out += " " + ArgText(a)), ...); }, args);
    return out;
}

// What the recorder writes for a call with default arguments.
template <class O, class R, class... A>
std::string DescribeDefaults(const char* name, R (O::*)(A...)) {
    // Uses the same Arg values as CallDefault, so this text matches what RecordingAnimator writes
    // when those defaults reach it unchanged.
    return Describe(name, std::make_tuple(Arg<A>()...));
}

// Records each slot it is called through (methods with their arguments) and answers
// neutrally.
class RecordingAnimator : public AnimatorBase {
public:
    explicit RecordingAnimator(Engine::SceneObject* obj) : AnimatorBase(obj) {}
    // Mutable because the property getters are const and must record too.
    mutable std::vector<std::string> calls;

#define VA_LIFE(Name) \
    void Name() override { calls.push_back(#Name); }
// Getters and setters record the name alone; the value given to a setter is not kept. The first
// two macro parameters are unused in this class.
#define VA_PROP_R(c, e, T, name, neutral) \
    T name() const override {             \
        calls.push_back(#name);           \
        return neutral;                   \
    }
#define VA_PROP_RW(c, e, T, name, setter, neutral) \
    T name() const override {                      \
        calls.push_back(#name);                    \
        return neutral;                            \
    }                                              \
    void setter(T) override { calls.push_back(#setter); }
// Both params and args arrive with their own parentheses, so the first completes the declaration
// and the second becomes the argument list of std::make_tuple.
#define VA_METHOD(c, e, R, Name, params, args, neutral)         \
    R Name params override {                                    \
        calls.push_back(Describe(#Name, std::make_tuple args)); \
        return neutral;                                         \
    }
#define VA_EVENT_METHOD VA_METHOD
#include "vertexanim/AnimatorSlots.inc"
#include "vertexanim/AnimatorSlotsEnd.inc"
};

class AnimatorInterfaceTest : public SceneFixture {};

}  // namespace

// Expands the slot list into one check for each not-implemented slot of the custom animator. The
// first column of a row picks the macro: NiP in a VA_PROP_R row pastes to VA_R_NiP, which emits a
// check, while Impl pastes to VA_R_Impl, which emits nothing.
TEST_F(AnimatorInterfaceTest, EveryNotImplementedSlotWritesOneLineAndItsValue) {
    auto* custom = Custom(Hero(m_Data));
    ASSERT_NE(custom, nullptr);
    int slots = 0;
// Life-cycle and event slots expand to nothing here, so they are neither called nor counted in
// slots.
#define VA_LIFE(Name)
#define VA_EVENT_METHOD(...)
#define VA_R_Impl(T, name, neutral)
// The cast names the const getter's exact signature, which also settles the choice if the name is
// overloaded.
#define VA_R_NiP(T, name, neutral)                                                                         \
    ++slots;                                                                                               \
    ExpectOneLine(                                                                                         \
        #name, "Not implemented",                                                                          \
        [&] {                                                                                              \
            return CallDefault(custom, static_cast<T (CustomAnimator::*)() const>(&CustomAnimator::name)); \
        },                                                                                                 \
        [] { return T(neutral); });
#define VA_RW_Impl(T, name, setter, neutral)
// Counts two slots, the getter and the setter. The getter's expansion ends in a semicolon, so the
// "++" after it belongs to the slots that follows and starts a new statement.
#define VA_RW_NiP(T, name, setter, neutral) \
    VA_R_NiP(T, name, neutral)++ slots;     \
    ExpectOneLine(                          \
        #setter, "Not implemented", [&] { custom->setter(T(neutral)); }, [] {});
#define VA_M_Impl(R, Name, params, neutral)
// Shared body of the two method kinds below, which differ only in the expected text: one has a
// capital N, the other a small one.
#define VA_M_Ni(R, Name, params, neutral, message)                                                       \
    ++slots;                                                                                             \
    ExpectOneLine(                                                                                       \
        #Name, message,                                                                                  \
        [&] {                                                                                            \
            return CallDefault(custom, static_cast<R(CustomAnimator::*) params>(&CustomAnimator::Name)); \
        },                                                                                               \
        [] { return neutral; });
#define VA_M_NiP(R, Name, params, neutral) VA_M_Ni(R, Name, params, neutral, "Not implemented")
#define VA_M_NiM(R, Name, params, neutral) VA_M_Ni(R, Name, params, neutral, "not implemented")
// These three dispatch on c. A row whose c has no matching macro does not compile, so a new kind
// of slot cannot slip past unnoticed.
#define VA_PROP_R(c, e, T, name, neutral) VA_R_##c(T, name, neutral)
#define VA_PROP_RW(c, e, T, name, setter, neutral) VA_RW_##c(T, name, setter, neutral)
#define VA_METHOD(c, e, R, Name, params, args, neutral) VA_M_##c(R, Name, params, neutral)
#include "vertexanim/AnimatorSlots.inc"
#include "vertexanim/AnimatorSlotsEnd.inc"
    // With the hand-written setLogWarnings, the 105 of the not-implemented table.
    EXPECT_EQ(slots, 104);
    // Checked by hand and left out of slots, which gives 104 + 1 = 105.
    ExpectOneLine(
        "setLogWarnings", "Not implemented", [&] { custom->setLogWarnings(true); }, [] {});
    // The setter reported and stored nothing: the getter still answers false after being set to
    // true.
    EXPECT_FALSE(custom->logWarnings());
    // The list holds the interface's 149 slots.
    int all = 0;
// A second pass over the same list that only counts. A read-write property adds two, one for its
// getter and one for its setter.
#define VA_LIFE(Name) ++all;
#define VA_PROP_R(c, e, T, name, neutral) ++all;
#define VA_PROP_RW(c, e, T, name, setter, neutral) all += 2;
#define VA_METHOD(c, e, R, Name, params, args, neutral) ++all;
#define VA_EVENT_METHOD VA_METHOD
#include "vertexanim/AnimatorSlots.inc"
#include "vertexanim/AnimatorSlotsEnd.inc"
    EXPECT_EQ(all, 149);
}

// Calls the wrapper slot by slot with a recorder behind it, builds the expected texts in the same
// order, then compares the two lists whole.
TEST_F(AnimatorInterfaceTest, TheWrapperForwardsEverySlotWithItsArgumentsAndResult) {
    auto* wrapper = Hero(m_Data);
    auto recording = std::make_unique<RecordingAnimator>(m_Hero.get());
    // The wrapper takes ownership in the next line, so this raw pointer is good only while the
    // wrapper keeps that animator.
    auto* rec = recording.get();
    wrapper->SetAnimatorForTests(std::move(recording));
    std::vector<std::string> want;
#define VA_LIFE(Name)
#define VA_PROP_R(c, e, T, name, neutral)                                                      \
    CallDefault(wrapper, static_cast<T (AnimatorWrapper::*)() const>(&AnimatorWrapper::name)); \
    want.push_back(#name);
// The getter goes first, then the setter; want must follow the order of the calls, because the
// lists are compared element by element.
#define VA_PROP_RW(c, e, T, name, setter, neutral) \
    VA_PROP_R(c, e, T, name, neutral)              \
    wrapper->setter(T(neutral));                   \
    want.push_back(#setter);
// The expected text is derived from the wrapper's own signature, so it holds one default for each
// parameter the method declares.
#define VA_METHOD(c, e, R, Name, params, args, neutral)                                      \
    CallDefault(wrapper, static_cast<R(AnimatorWrapper::*) params>(&AnimatorWrapper::Name)); \
    want.push_back(                                                                          \
        DescribeDefaults(#Name, static_cast<R(AnimatorWrapper::*) params>(&AnimatorWrapper::Name)));
#define VA_EVENT_METHOD VA_METHOD
#include "vertexanim/AnimatorSlots.inc"
#include "vertexanim/AnimatorSlotsEnd.inc"
    // Fails on a slot that is not forwarded, is forwarded twice or reaches a neighbour's method.
    EXPECT_EQ(rec->calls, want);
    rec->calls.clear();
    // Defaults of one type look alike, so two calls with telling values show that the arguments
    // themselves get through.
    wrapper->Play("Run", 0.5f);
    wrapper->SetBool("run", true);
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"Play Run 0.500000", "SetBool run 1"}));
    // The template ends in the GetBehaviourOfType slot; its argument is neither text nor a number,
    // so it is written as "?".
    wrapper->GetBehaviour<Engine::StateMachineBehaviour>();
    EXPECT_EQ(rec->calls.back(), "GetBehaviourOfType ?");
}

// Follows the wrapper as its initialisers swap the animator behind it. The hero has no engine
// animator component, so the adapter can only give empty answers here.
TEST_F(AnimatorInterfaceTest, TheEngineAdapterAndTheWrappersInitialisers) {
    auto* wrapper = Hero(m_Data);
    ASSERT_NE(Custom(wrapper), nullptr);
    wrapper->InitInEditor(true, m_Hero.get());  // the same flag: nothing
    ASSERT_NE(Custom(wrapper), nullptr);
    wrapper->InitInGame();
    auto* engine = dynamic_cast<EngineAnimator*>(wrapper->animator());
    ASSERT_NE(engine, nullptr);
    // A double negative: useCustomAnimator is still true although the engine adapter is now in
    // place.
    EXPECT_FALSE(wrapper->useCustomAnimator == false);  // InitInGame leaves the flag
    EXPECT_TRUE(wrapper->parameters().empty());
    EXPECT_FALSE(wrapper->GetParameter(-1).has_value());
    // With no parameters even index 0 is out of range.
    EXPECT_FALSE(wrapper->GetParameter(0).has_value());
    EXPECT_TRUE(wrapper->GetAnimationNames().empty());
    EXPECT_FALSE(wrapper->IsPlayingAnimation("Idle"));
    Engine::LogCapture log;
    EXPECT_EQ(wrapper->GetCurrentStateName(), "");
    EXPECT_EQ(wrapper->GetNextStateName(), "");
    // One line for each of the two state name getters; the capture was opened after the quiet
    // reads above.
    EXPECT_EQ(log.Count(Engine::LogType::Error), 2u);
    EXPECT_TRUE(log.Contains("Not implemented!"));
    log.Clear();
    wrapper->SetBool("run", true);
    EXPECT_FALSE(wrapper->GetBool("run"));
    // The setter and the getter write two lines between them, and the value set is not remembered.
    EXPECT_EQ(log.Count(Engine::LogType::Error), 2u);
    EXPECT_TRUE(log.Contains("EngineAnimator.SetBool: no animator component on hero"));

    // InitInEditor with the other flag: a new custom animator, not yet enabled.
    wrapper->InitInEditor(false, m_Hero.get());
    EXPECT_NE(dynamic_cast<EngineAnimator*>(wrapper->animator()), nullptr);
    wrapper->InitInEditor(true, m_Hero.get());
    auto* custom = Custom(wrapper);
    ASSERT_NE(custom, nullptr);
    // The machine is built by OnEnable, not by InitInEditor, so a caller that swaps animators must
    // enable the new one itself.
    EXPECT_EQ(custom->stateMachine(), nullptr);
    custom->OnEnable();
    EXPECT_NE(custom->stateMachine(), nullptr);

    // A wrapper set to the engine adapter from the start.
    auto other = Engine::SceneObject::Create("plain");
    // Kept inactive until useCustomAnimator is set, so that activation already sees the flag.
    other->SetActive(false);
    auto* plain = other->AddComponent<AnimatorWrapper>();
    plain->useCustomAnimator = false;
    other->SetActive(true);
    EXPECT_NE(dynamic_cast<EngineAnimator*>(plain->animator()), nullptr);
}

// Puts a real engine animator component beside the wrapper and checks which calls reach it, and in
// what form.
TEST_F(AnimatorInterfaceTest, TheEngineAdapterOverAnAnimationController) {
    auto obj = Engine::SceneObject::Create("knight");
    obj->SetActive(false);
    auto* controller = obj->AddComponent<Engine::Animator>();
    // The values given here come back as defaultBool of run and defaultFloat of speed further
    // down.
    controller->AddParameter("run", 4, 0, 0, true);
    controller->AddParameter("speed", 1, 2.5f);
    controller->AddState("Idle", "idle_clip", 2.0f, true);
    controller->AddState("Attack", "attack_clip", 0.5f);
    auto* wrapper = obj->AddComponent<AnimatorWrapper>();
    wrapper->useCustomAnimator = false;
    obj->SetActive(true);
    ASSERT_NE(dynamic_cast<EngineAnimator*>(wrapper->animator()), nullptr);

    // The snapshot keeps the defaults; the component holds the live values.
    wrapper->SetBool("run", false);
    EXPECT_FALSE(wrapper->GetBool("run"));
    EXPECT_TRUE(wrapper->parameters().at(0).defaultBool);
    EXPECT_EQ(wrapper->parameters().at(1).nameHash, Engine::AnimatorNameHash("speed"));
    EXPECT_EQ(wrapper->parameterCount(), 2);
    // Two parameters make 0 and 1 the valid indexes; -1 and 2 lie just outside either end.
    EXPECT_FALSE(wrapper->GetParameter(-1).has_value());
    EXPECT_FALSE(wrapper->GetParameter(2).has_value());
    EXPECT_EQ(wrapper->GetParameter(1)->defaultFloat, 2.5f);
    // The two damping arguments do not soften the change: the full 4 is there at once, and reading
    // by hash finds the parameter set by name.
    wrapper->SetFloat("speed", 4, 0.1f, 0.016f);
    EXPECT_EQ(wrapper->GetFloat(Engine::AnimatorNameHash("speed")), 4);
    // Clip names, not state names, in the order the states were added.
    EXPECT_EQ(wrapper->GetAnimationNames(), (std::vector<std::string>{"idle_clip", "attack_clip"}));

    // Play drops the offset; the normalised time is not clamped; a cross-fade takes its time.
    wrapper->Play("Idle", 0.5f);
    EXPECT_EQ(wrapper->GetCurrentNormalizedTime(), 0);
    // 5 s over Idle's 2 s gives 2.5, that is two and a half rounds.
    wrapper->UpdateAnimator(5);
    EXPECT_FLOAT_EQ(wrapper->GetCurrentNormalizedTime(), 2.5f);
    wrapper->CrossFade("Attack", 0.5f);
    // During the fade the wrapper already counts the target as playing, while the component still
    // reports the state being left.
    EXPECT_TRUE(wrapper->IsPlayingAnimation("Attack"));
    EXPECT_EQ(controller->CurrentState(), "Idle");
    // 0.75 is past the fade's 0.5, so this one update completes the change to Attack.
    wrapper->UpdateAnimator(1.5f);  // 0.75 of Idle's 2 s
    EXPECT_EQ(controller->CurrentState(), "Attack");
    EXPECT_TRUE(wrapper->HasState(0, Engine::AnimatorNameHash("Attack")));
    // The state is known on layer 0 only.
    EXPECT_FALSE(wrapper->HasState(1, Engine::AnimatorNameHash("Attack")));

    // Other operations keep what they were given and are journalled.
    wrapper->setApplyRootMotion(true);
    EXPECT_TRUE(wrapper->applyRootMotion());
    wrapper->SetLayerWeight(0, 1);
    const auto& journal = controller->JournalLines();
    EXPECT_NE(std::find(journal.begin(), journal.end(), "setApplyRootMotion"), journal.end());
    // The weight was set last, so its entry closes the journal; the earlier one is searched for
    // instead of being tied to a position.
    EXPECT_EQ(journal.back(), "SetLayerWeight");
    Engine::LogCapture log;
    EXPECT_EQ(wrapper->GetCurrentStateName(), "");
    // The state name stays unsupported even with a component present: an empty text and one error
    // line.
    EXPECT_EQ(log.Count(Engine::LogType::Error), 1u);
}
