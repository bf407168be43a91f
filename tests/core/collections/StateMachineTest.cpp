/*
 * Drives a state machine with recording states and compares the ordered trace of their hook calls
 * with the expected one. Each state appends its name and the hook to the Owner that the machine
 * hands it, so a single list shows the order across states. The machine is given only the
 * addresses of owner and states, so each test declares those before the machine and they outlive
 * it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Runtime/Collection/StateMachine.hpp"

namespace {

struct Owner {
    std::vector<std::string> calls;
};

class Recorded : public Qvn::IState<Owner*> {
public:
    explicit Recorded(std::string name) : m_name(std::move(name)) {}
    void Init() override {}
    void DeInit() override {}
    void Enter(Owner* owner) override { Record(owner, "Enter"); }
    void Execute(Owner* owner) override { Record(owner, "Execute"); }
    void Exit(Owner* owner) override {
        // Recorded before the throw, so a failing Exit still shows in the trace.
        Record(owner, "Exit");
        if (failExit) throw std::runtime_error("exit failed");
    }
    bool failExit = false;

private:
    void Record(Owner* owner, const char* what) { owner->calls.push_back(m_name + "." + what); }
    std::string m_name;
};

using Machine = Qvn::StateMachine<Owner*>;
using Calls = std::vector<std::string>;

TEST(StateMachine, ChangeStateRules) {
    Owner owner;
    Recorded a("A"), b("B");
    Machine m(&owner);
    struct Step {
        const char* what;
        std::function<void()> op;
        Calls calls;
        Qvn::IState<Owner*>* current;
        Qvn::IState<Owner*>* previous;
    };
    // One continuous run: each step starts from the state the step before left. A revert swaps
    // current and previous, so reverting twice from B ends at B again. Changing to the state that
    // is already current, null included, calls nothing and keeps the previous state.
    const std::vector<Step> steps = {
        {"start with A", [&] { m.ChangeState(&a); }, {"A.Enter"}, &a, nullptr},
        {"A again", [&] { m.ChangeState(&a); }, {}, &a, nullptr},
        {"to B", [&] { m.ChangeState(&b); }, {"A.Exit", "B.Enter"}, &b, &a},
        {"revert", [&] { m.RevertToPreviousState(); }, {"B.Exit", "A.Enter"}, &a, &b},
        {"revert again", [&] { m.RevertToPreviousState(); }, {"A.Exit", "B.Enter"}, &b, &a},
        {"to none", [&] { m.ChangeState(nullptr); }, {"B.Exit"}, nullptr, &b},
        {"none again", [&] { m.ChangeState(nullptr); }, {}, nullptr, &b},
        {"revert from none", [&] { m.RevertToPreviousState(); }, {"B.Enter"}, &b, nullptr},
    };
    for (const Step& s : steps) {
        owner.calls.clear();
        s.op();
        EXPECT_EQ(owner.calls, s.calls) << s.what;
        EXPECT_EQ(m.CurrentState(), s.current) << s.what;
        EXPECT_EQ(m.PreviousState(), s.previous) << s.what;
        EXPECT_TRUE(m.IsInState(s.current)) << s.what;
    }
}

TEST(StateMachine, UpdateRunsTheGlobalStateFirst) {
    Owner owner;
    Recorded g("G"), a("A");
    Machine m(&owner);
    // With neither a global nor a current state set, an update calls nothing.
    m.Update();
    EXPECT_TRUE(owner.calls.empty());

    m.GlobalState(&g);
    m.CurrentState(&a);  // the setters call nothing
    EXPECT_TRUE(owner.calls.empty());
    m.Update();
    EXPECT_EQ(owner.calls, (Calls{"G.Execute", "A.Execute"}));
    EXPECT_EQ(m.Owner(), &owner);
}

TEST(StateMachine, FailingExitLeavesTheOldStateCurrent) {
    Owner owner;
    Recorded a("A"), b("B"), c("C");
    Machine m(&owner);
    m.ChangeState(&a);
    m.ChangeState(&b);
    // At this point current is B and previous is A. The change stores B as previous before Exit
    // runs and replaces current only after Exit returns, so the throw leaves both at B.
    b.failExit = true;
    EXPECT_THROW(m.ChangeState(&c), std::runtime_error);
    EXPECT_EQ(m.CurrentState(), &b);
    EXPECT_EQ(m.PreviousState(), &b) << "already replaced";
}

}  // namespace
