// The game state machine: switch order and timing, additive states beside the main one,
// re-entering, failures that never stop the machine, and the faked loading progress.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/Routine.hpp"
#include "infrastructure/GameState/GameStateManager.hpp"

namespace {

using namespace Qvn::GameState;

std::vector<std::string> g_calls;

class Recorded : public GSBase {
public:
    explicit Recorded(std::string name, bool needLoading = false) : GSBase(needLoading) {
        m_Name = std::move(name);
    }
    Engine::Task<void> Prepare() override {
        g_calls.push_back("prepare " + m_Name);
        if (failPrepare) throw std::runtime_error("prepare failed");
        co_await GSBase::Prepare();
    }
    Engine::Task<void> Enter() override {
        g_calls.push_back("enter " + m_Name);
        co_await GSBase::Enter();
        if (failEnter) throw std::runtime_error("enter failed");
    }
    void Exit() override {
        g_calls.push_back("exit " + m_Name);
        GSBase::Exit();
        if (failExit) throw std::runtime_error("exit failed");
    }
    void OnProgressing(float progress) override { progressSeen.push_back(progress); }
    void MarkPrepared() { SetPrepared(true); }

    bool failPrepare = false, failEnter = false, failExit = false;
    std::vector<float> progressSeen;
};

class Overlay : public AdditiveState {
public:
    explicit Overlay(std::string tag, int frames = 1) : m_tag(std::move(tag)), m_frames(frames) {}
    Engine::Routine Enter() override { return Steps("enter " + m_tag); }
    Engine::Routine Exit() override { return Steps("exit " + m_tag); }

private:
    Engine::Routine Steps(std::string what) {
        g_calls.push_back(what);
        for (int i = 0; i < m_frames; ++i) co_yield nullptr;
        g_calls.push_back(what + " done");
    }
    std::string m_tag;
    int m_frames;
};
class OtherOverlay : public Overlay {
public:
    OtherOverlay() : Overlay("other") {}
};

class PendingOverlay : public Overlay {
public:
    PendingOverlay() : Overlay("pending") {}
};

class FailingOverlay : public AdditiveState {
public:
    Engine::Routine Enter() override { co_return; }
    Engine::Routine Exit() override {
        throw std::runtime_error("overlay exit failed");
        co_return;
    }
};

struct Flag : Engine::IYieldObject {
    bool done = false;
    bool IsDone() override { return done; }
};

// Its entry waits for an object that the test holds too (the state keeps no reference).
class WaitingOverlay : public AdditiveState {
public:
    explicit WaitingOverlay(std::shared_ptr<Flag> flag) : m_flag(std::move(flag)) {}
    Engine::Routine Enter() override { return WaitFor(std::move(m_flag)); }
    Engine::Routine Exit() override { return WaitFor(nullptr); }

private:
    static Engine::Routine WaitFor(std::shared_ptr<Flag> flag) {
        if (flag) co_yield flag;
        g_calls.push_back(flag ? "waited" : "exit");
    }
    std::shared_ptr<Flag> m_flag;
};

struct GameStateTest : ::testing::Test {
    Engine::Loop loop;
    std::vector<Engine::EventHandle> handles;
    void SetUp() override {
        GameStateManager::ResetForTests();
        g_calls.clear();
        handles.push_back(GameStateManager::OnEnterGameState().Add(
            [](GSBase* s) { g_calls.push_back("entered " + s->Name()); }));
        handles.push_back(GameStateManager::OnEnterAdditiveState().Add(
            [](IGAState* s) { g_calls.push_back("on enter additive " + s->Name()); }));
        handles.push_back(GameStateManager::OnExitAdditiveState().Add(
            [](IGAState* s) { g_calls.push_back("on exit additive " + s->Name()); }));
    }
    void TearDown() override {
        RunIdle();
        GameStateManager::OnEnterGameState().Remove(handles[0]);
        GameStateManager::OnEnterAdditiveState().Remove(handles[1]);
        GameStateManager::OnExitAdditiveState().Remove(handles[2]);
        GameStateManager::ResetForTests();
    }
    void RunIdle() {
        for (int i = 0; i < 100 && GameStateManager::IsIterating(); ++i) Frame();
    }
    void Frame() {
        loop.Step(1.0 / 30);
        GameStateManager::Update();
        GameStateManager::LateUpdate();
    }
};

TEST_F(GameStateTest, SwitchesRunInRequestOrderAndStartWithinTheCall) {
    auto a = std::make_shared<Recorded>("A");
    auto b = std::make_shared<Recorded>("B");
    GameStateManager::AddState(a);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"prepare A"})) << "the switch starts inside AddState";
    GameStateManager::AddState(b);
    RunIdle();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"prepare A", "enter A", "entered A", "exit A", "prepare B",
                                                 "enter B", "entered B"}));
    EXPECT_EQ(GameStateManager::CurrentState(), b.get());
    EXPECT_TRUE(GameStateManager::IsCurrentState("B"));
    EXPECT_TRUE(GameStateManager::IsCurrentState<Recorded>());
    EXPECT_EQ(a->Status(), GSStatus::Exit);
    EXPECT_EQ(b->Status(), GSStatus::Enter);

    // From an idle machine the current state's Exit runs before AddState returns.
    g_calls.clear();
    GameStateManager::AddState(a);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"exit B"}));
    RunIdle();

    // Re-entering the same object resets it and raises the event again.
    g_calls.clear();
    GameStateManager::ReenterCurrentStage();
    RunIdle();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"exit A", "prepare A", "enter A", "entered A"}));
    GameStateManager::ResetForTests();
    g_calls.clear();
    GameStateManager::ReenterCurrentStage();
    EXPECT_FALSE(GameStateManager::IsIterating()) << "nothing to re-enter";
}

TEST_F(GameStateTest, FailuresAreLoggedAndTheMachineGoesOn) {
    Engine::LogCapture log;
    auto a = std::make_shared<Recorded>("A");
    a->failExit = true;
    auto b = std::make_shared<Recorded>("B");
    b->failPrepare = true;
    auto c = std::make_shared<Recorded>("C");
    c->failEnter = true;
    GameStateManager::AddState({a, nullptr, b, c});
    RunIdle();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"prepare A", "enter A", "entered A", "exit A", "prepare B",
                                                 "enter B", "entered B", "exit B", "prepare C", "enter C"}));
    EXPECT_TRUE(log.Contains("Null state"));
    EXPECT_TRUE(log.Contains("std::runtime_error: exit failed"));
    EXPECT_TRUE(log.Contains("std::runtime_error: prepare failed"));
    EXPECT_TRUE(log.Contains("std::runtime_error: enter failed"));
    EXPECT_EQ(GameStateManager::CurrentState(), c.get());
}

TEST_F(GameStateTest, AdditiveStatesStackBesideTheMainState) {
    Engine::LogCapture log;
    GameStateManager::AddState(std::make_shared<Recorded>("Main"));
    RunIdle();
    g_calls.clear();

    GameStateManager::PushAdditiveState(std::make_shared<Overlay>("first"));
    GameStateManager::PushAdditiveState(std::make_shared<Overlay>("same class"));
    GameStateManager::PushAdditiveState(std::make_shared<OtherOverlay>());
    RunIdle();
    EXPECT_TRUE(log.Contains("PushAdditiveState Error . Additive Same State."));
    EXPECT_EQ(g_calls, (std::vector<std::string>{"enter first", "enter first done",
                                                 "on enter additive Overlay", "enter other",
                                                 "enter other done", "on enter additive OtherOverlay"}));
    EXPECT_TRUE(GameStateManager::IsCurrentAdditiveState<OtherOverlay>());
    EXPECT_EQ(GameStateManager::Debug(), "CurState:Recorded \nCurAddState:OtherOverlay Overlay ");

    // A main switch drops the pushes and pops still pending and closes the stack, top
    // first, before the old main state leaves.
    g_calls.clear();
    GameStateManager::PushAdditiveState(std::make_shared<Overlay>("third"));  // starts at once
    GameStateManager::PushAdditiveState(std::make_shared<PendingOverlay>());
    GameStateManager::PopAdditiveState();
    GameStateManager::AddState(std::make_shared<Recorded>("Next"));
    RunIdle();
    EXPECT_EQ(g_calls,
              (std::vector<std::string>{"enter third", "enter third done", "on enter additive Overlay",
                                        "exit third", "exit third done", "on exit additive Overlay",
                                        "exit other", "exit other done", "on exit additive OtherOverlay",
                                        "exit first", "exit first done", "on exit additive Overlay",
                                        "exit Main", "prepare Next", "enter Next", "entered Next"}));
    EXPECT_EQ(GameStateManager::CurrentAdditiveState(), nullptr);

    // A pop with nothing to pop is consumed.
    g_calls.clear();
    GameStateManager::PopAdditiveState();
    RunIdle();
    GameStateManager::PushAdditiveState(std::make_shared<Overlay>("after"));
    RunIdle();
    EXPECT_EQ(g_calls,
              (std::vector<std::string>{"enter after", "enter after done", "on enter additive Overlay"}));
}

TEST_F(GameStateTest, AnEntryWaitsForACustomObjectAndLeavesItToItsOwner) {
    auto flag = std::make_shared<Flag>();
    GameStateManager::PushAdditiveState(std::make_shared<WaitingOverlay>(flag));
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_TRUE(g_calls.empty()) << "still waiting";
    flag->done = true;
    RunIdle();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"waited", "on enter additive WaitingOverlay"}));
    // The wait released what it held, once.
    EXPECT_EQ(flag.use_count(), 1);
}

TEST_F(GameStateTest, FakedLoadingProgress) {
    auto slow = GSBase::Create<Recorded>("Slow", true);
    EXPECT_EQ(slow->progressSeen, (std::vector<float>{0})) << "the construction's report reaches the state";
    EXPECT_TRUE(GSBase::Create<Recorded>("Quiet", false)->progressSeen.empty());
    slow->progressSeen.clear();
    slow->LateUpdate();
    slow->LateUpdate();
    slow->LateUpdate();
    EXPECT_EQ(slow->progressSeen, (std::vector<float>{1, 2, 3}));
    slow->MarkPrepared();
    for (int i = 0; i < 6; ++i) slow->LateUpdate();
    // 3 + 2 + 4 + 8 + 16 + 32 + 64: capped at 100, then silent.
    EXPECT_EQ(slow->progressSeen, (std::vector<float>{1, 2, 3, 5, 9, 17, 33, 65, 100}));
    slow->LateUpdate();
    EXPECT_EQ(slow->progressSeen.size(), 9u);

    auto entered = std::make_shared<Recorded>("Entered", true);
    GameStateManager::AddState(entered);
    RunIdle();
    Frame();
    EXPECT_EQ(entered->progressSeen.back(), 100) << "an entered state jumps to 100";
    entered->ResetGS();
    EXPECT_EQ(entered->Progress(), 0);
    EXPECT_EQ(entered->Status(), GSStatus::Hang);
}

}  // namespace

TEST_F(GameStateTest, AFailingAdditiveExitLogsItsFullTextAndItsMessageAsStateInfo) {
    Qvn::D::SetEnable(true);
    Engine::LogCapture log;
    GameStateManager::PushAdditiveState(std::make_shared<FailingOverlay>());
    RunIdle();
    GameStateManager::PopAdditiveState();
    RunIdle();
    Qvn::D::SetEnable(false);
    EXPECT_TRUE(log.Contains("std::runtime_error: overlay exit failed"));
    // The state-info line carries the message alone, then ":" and the stack.
    EXPECT_TRUE(log.Contains("LogStateInfo: LogStateInfo: overlay exit failed:"));
    EXPECT_FALSE(log.Contains("LogStateInfo: LogStateInfo: std::runtime_error"));
    EXPECT_EQ(GameStateManager::CurrentAdditiveState(), nullptr);
}
