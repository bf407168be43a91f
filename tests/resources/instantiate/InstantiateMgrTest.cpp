// The instantiation queue on a driven loop and a stopwatch the test advances: copies are
// charged to the stopwatch by their handlers, so each frame's budget is exact.

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "common/Runtime/Collection/ListPool.hpp"
#include "common/Runtime/Timer/FrameUpdateRegistry.hpp"
#include "engine/Bundle/AssetObjects.hpp"
#include "engine/Bundle/BuiltinResources.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "resources/Runtime/Asset/InstantiateMgr.hpp"
#include "resources/Runtime/Settings/ProjectSettings.hpp"

namespace {

using Qvn::InstantiateMgr;
using Qvn::InstantiateTask;
using SceneObjectPtr = std::shared_ptr<Engine::SceneObject>;

// Drives one InstantiateMgr by hand: a test queues copies with Queue, runs them with Frame, then
// compares the priorities and frame numbers the callbacks left in m_order and m_frames. Time is
// the plain number m_nowMs, so results don't depend on how fast the machine is.
class InstantiateQueue : public ::testing::Test {
protected:
    void SetUp() override {
        m_loop = std::make_unique<Engine::Loop>();
        Engine::BuiltinResources::Register(
            "ResourceSettings", [] { return std::make_shared<Qvn::ResourceManagement::ResourceSettings>(); });
        m_mgr = std::make_unique<InstantiateMgr>();
        // Both values are read before the overrides below, so that TearDown can put them back.
        m_saved = {m_mgr->Settings().frameInstantiate, m_mgr->Settings().instantiateTime};
        m_mgr->Settings().frameInstantiate = true;
        m_mgr->Settings().instantiateTime = 6;
        // The stopwatch reads m_nowMs through `this`, so time moves only when a Queue callback
        // adds its cost; the real duration of a copy counts for nothing.
        m_mgr->SetStopwatchForTests([this] { return m_nowMs; });
        m_template = Engine::SceneObject::CreateTemplate("Hero");
        Engine::SceneObject::Create("Body", m_template.get());
    }
    void TearDown() override {
        // The settings are reached through m_mgr, so they are restored before it is reset. A test
        // that drops the manager must therefore create another one before it ends.
        m_mgr->Settings().frameInstantiate = m_saved.first;
        m_mgr->Settings().instantiateTime = m_saved.second;
        m_mgr.reset();
        m_template.reset();
        m_loop.reset();
        Qvn::Settings::SerializedUtils::ClearCacheForTests();
        Engine::BuiltinResources::Clear();
    }

    // One frame: the registry's per-frame list (the queue's share), then the loop (the
    // awaiting side resumes there).
    void Frame() {
        // Counted up before the update, so copies made in the first call are recorded as frame 1,
        // not 0.
        ++m_frame;
        Qvn::FrameUpdateRegistry::Update(0.016f);
        m_loop->Step(0.016);
    }

    // Queues a copy that costs `costMs` of stopwatch time and records its frame.
    Engine::Task<SceneObjectPtr> Queue(int32_t priority, double costMs = 0) {
        return m_mgr->Add(
            m_template,
            [this, priority, costMs](SceneObjectPtr copy) {
                EXPECT_TRUE(copy);
                // The cost is added after the copy exists, so a copy can overrun the budget but is
                // never cut short; the overrun only delays the copies behind it.
                m_nowMs += costMs;
                m_order.push_back(priority);
                m_frames.push_back(m_frame);
            },
            true, priority);
    }

    std::unique_ptr<Engine::Loop> m_loop;
    std::unique_ptr<InstantiateMgr> m_mgr;
    std::pair<bool, float> m_saved;
    SceneObjectPtr m_template;
    // Starts away from zero: a budget compared with the absolute reading, rather than with the
    // time spent in the frame, would look used up from the start.
    double m_nowMs = 1000;
    int m_frame = 0;
    // This list and m_frames grow by one entry per copy, in the order the copies are made. A test
    // that loops over cases clears the list it compares.
    std::vector<int32_t> m_order;
    std::vector<int> m_frames;
};

TEST_F(InstantiateQueue, CopiesAtOnceWhenNotSpreadOverFrames) {
    // Built with the same names and the same single child as m_template, so one set of checks fits
    // the three cases.
    auto prefab = std::make_shared<Engine::PrefabAsset>(
        "Hero", Engine::ObjectTemplate{"Hero", true, {}, {Engine::ObjectTemplate{"Body", true, {}, {}}}});
    struct Case {
        const char* name;
        bool frameInstantiate;
        bool framing;
        std::shared_ptr<Engine::Object> target;
    };
    // In the last row both switches ask for queueing, so only the kind of target explains the
    // immediate copy.
    const Case cases[] = {
        {"setting off", false, true, m_template},
        {"caller asks for no framing", true, false, m_template},
        {"stored template asset", false, true, prefab},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_mgr->Settings().frameInstantiate = c.frameInstantiate;
        SceneObjectPtr handed;
        auto task = m_mgr->Add(
            c.target, [&](SceneObjectPtr copy) { handed = copy; }, c.framing, 0);
        ASSERT_TRUE(task.IsCompleted()) << "the copy is made inside Add";
        ASSERT_TRUE(handed) << "the callback ran before Add returned";
        EXPECT_EQ(task.Result(), handed);
        EXPECT_EQ(handed->Name(), "Hero(Clone)");
        EXPECT_FALSE(handed->IsTemplate());
        ASSERT_EQ(handed->ChildCount(), 1u);
        EXPECT_EQ(handed->GetChild(0)->Name(), "Body");
        EXPECT_EQ(m_mgr->QueuedCount(), 0);
    }
}

TEST_F(InstantiateQueue, MissingOrDestroyedTemplateYieldsNothing) {
    // The local pointer keeps the destroyed object's memory, so the second target is a non-null
    // pointer to a dead object, a different case from the null one.
    auto dead = Engine::SceneObject::CreateTemplate("Dead");
    Engine::DestroyImmediate(dead.get());
    // Both modes are tried because the dead target must be caught in Add itself: with queueing on,
    // the task is still complete at once and nothing enters the queue.
    for (bool frameInstantiate : {false, true}) {
        m_mgr->Settings().frameInstantiate = frameInstantiate;
        for (const auto& target :
             {std::shared_ptr<Engine::Object>(), std::shared_ptr<Engine::Object>(dead)}) {
            bool called = false;
            auto task = m_mgr->Add(
                target, [&](SceneObjectPtr) { called = true; }, true, 0);
            ASSERT_TRUE(task.IsCompleted());
            EXPECT_EQ(task.Result(), nullptr);
            EXPECT_FALSE(called);
            EXPECT_EQ(m_mgr->QueuedCount(), 0);
        }
    }
}

TEST_F(InstantiateQueue, QueuedCopyWaitsForTheFrameAndResumesTheAwaiter) {
    SceneObjectPtr handed;
    auto task = m_mgr->Add(
        m_template, [&](SceneObjectPtr copy) { handed = copy; }, true, 0);
    EXPECT_FALSE(task.IsCompleted());
    EXPECT_FALSE(handed) << "nothing is copied inside Add";
    EXPECT_EQ(m_mgr->QueuedCount(), 1);

    // One call is enough for both checks: the registry update makes the copy and the loop step
    // after it lets the task complete.
    Frame();
    ASSERT_TRUE(handed) << "the registry's frame update made the copy";
    ASSERT_TRUE(task.IsCompleted());
    EXPECT_EQ(task.Result(), handed);
    EXPECT_EQ(handed->Name(), "Hero(Clone)");
}

TEST_F(InstantiateQueue, TasksArePooled) {
    // The pool is a shared instance that may already hold tasks from elsewhere, so the test
    // compares its count before and after instead of expecting a fixed number.
    auto& pool = Qvn::Utility::Pool<InstantiateTask>::Instance();
    for (int round = 0; round < 2; ++round) {
        auto a = Queue(0);
        auto b = Queue(0);
        Frame();
        ASSERT_TRUE(a.IsCompleted() && b.IsCompleted());
    }
    const int made = pool.CountAll();
    // Two tasks are queued together here as in the warm-up. A larger number at once could need new
    // tasks and would break the comparison.
    for (int round = 0; round < 3; ++round) {
        auto a = Queue(0);
        auto b = Queue(0);
        Frame();
        ASSERT_TRUE(a.IsCompleted() && b.IsCompleted());
    }
    EXPECT_EQ(pool.CountAll(), made) << "steady state makes no new tasks";
}

TEST_F(InstantiateQueue, GreatestPriorityFirstWithoutOverflow) {
    struct Case {
        const char* name;
        std::vector<int32_t> queued;
        std::vector<int32_t> finished;
    };
    const Case cases[] = {
        {"plain", {1, 5, 3}, {5, 3, 1}},
        // A subtracted difference wraps for these and would put INT_MIN first.
        {"extremes", {INT_MIN, 0, INT_MAX, -1}, {INT_MAX, 0, -1, INT_MIN}},
        {"negative", {-7, -2, -100}, {-2, -7, -100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_order.clear();
        std::vector<Engine::Task<SceneObjectPtr>> tasks;
        for (int32_t p : c.queued) tasks.push_back(Queue(p));
        // These copies cost 0 ms, so the 6 ms budget never runs out and one frame shows the whole
        // order.
        Frame();
        EXPECT_EQ(m_order, c.finished);
        for (auto& t : tasks) EXPECT_TRUE(t.IsCompleted());
    }

    // Compared directly as well, because a sort can hide a wrong sign. With 32-bit wrapping,
    // INT_MIN - INT_MAX gives 1, which would rank the lowest priority above the highest.
    InstantiateTask low(INT_MIN, nullptr, nullptr), high(INT_MAX, nullptr, nullptr);
    EXPECT_GT(high.CompareTo(low), 0);
    EXPECT_LT(low.CompareTo(high), 0);
    EXPECT_EQ(low.CompareTo(low), 0);
}

TEST_F(InstantiateQueue, BudgetSpreadsCopiesOverFrames) {
    struct Case {
        const char* name;
        float budgetMs;
        std::vector<double> costsMs;  // in the order the copies are made
        std::vector<int> frames;      // the frame of each copy
    };
    // The rows fit one rule: after a copy, the frame goes on while the elapsed whole milliseconds
    // are not above the budget. In the first row 5 is within 6, so a second copy follows; 10 is
    // above it, so the third waits. In the third row 6.9 counts as 6 and lets another copy in,
    // then 7.1 counts as 7 and ends the frame.
    const Case cases[] = {
        {"three 5 ms copies in a 6 ms budget", 6, {5, 5, 5}, {1, 1, 2}},
        {"over budget after the first", 6, {7, 1, 1}, {1, 2, 2}},
        {"6.9 ms counts as 6 whole ms", 6, {6.9, 0.2, 1}, {1, 1, 2}},
        {"a zero budget still copies once a frame", 0, {1, 1, 1}, {1, 2, 3}},
        {"cheap copies all in one frame", 6, {0.5, 0.5, 0.5, 0.5}, {1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_frames.clear();
        // Frame numbers restart so that the expected ones are relative to the case. m_nowMs simply
        // runs on, since only differences matter.
        m_frame = 0;
        m_mgr->Settings().instantiateTime = c.budgetMs;
        std::vector<Engine::Task<SceneObjectPtr>> tasks;
        // Descending priorities fix the order of the costs.
        for (size_t i = 0; i < c.costsMs.size(); ++i)
            tasks.push_back(Queue(static_cast<int32_t>(100 - i), c.costsMs[i]));
        // The longest row needs three frames; the limit of five keeps a queue that never drains
        // from hanging the test.
        for (int f = 0; f < 5 && m_mgr->QueuedCount() > 0; ++f) Frame();
        EXPECT_EQ(m_frames, c.frames);
        // Gives the loop one more step before the tasks are checked; the queue is already expected
        // to be empty.
        Frame();
        for (auto& t : tasks) EXPECT_TRUE(t.IsCompleted());
    }
}

TEST_F(InstantiateQueue, QueueGrowsBeyondItsInitialCapacity) {
    // With free copies and a budget this large, time can't split the batch, so one frame has to
    // empty the queue.
    m_mgr->Settings().instantiateTime = 1000;
    std::vector<Engine::Task<SceneObjectPtr>> tasks;
    // Priorities repeat from 0 to 6, which mixes the order of insertion and creates many ties. The
    // check below therefore accepts equal neighbours and says nothing about the order among them.
    for (int i = 0; i < InstantiateMgr::QueueCapacity + 50; ++i) tasks.push_back(Queue(i % 7));
    EXPECT_EQ(m_mgr->QueuedCount(), InstantiateMgr::QueueCapacity + 50);
    Frame();
    EXPECT_EQ(m_mgr->QueuedCount(), 0);
    EXPECT_EQ(m_order.size(), tasks.size());
    for (size_t i = 1; i < m_order.size(); ++i) ASSERT_GE(m_order[i - 1], m_order[i]) << "at " << i;
    for (auto& t : tasks) EXPECT_TRUE(t.IsCompleted());
}

TEST_F(InstantiateQueue, TemplateDestroyedWhileQueuedYieldsNothing) {
    auto doomed = Engine::SceneObject::CreateTemplate("Doomed");
    bool called = false;
    // Priority 10 puts the doomed task ahead of the kept one at 0, so the test also shows that a
    // dead template doesn't stop the tasks behind it.
    auto gone = m_mgr->Add(
        doomed, [&](SceneObjectPtr) { called = true; }, true, 10);
    auto kept = Queue(0);
    // Destroyed only after Add accepted it, so the template has to be checked again when the
    // task's turn comes.
    Engine::DestroyImmediate(doomed.get());
    Frame();
    ASSERT_TRUE(gone.IsCompleted()) << "the awaiter is not left hanging";
    EXPECT_EQ(gone.Result(), nullptr);
    EXPECT_FALSE(called);
    ASSERT_TRUE(kept.IsCompleted());
    EXPECT_TRUE(kept.Result());
}

TEST_F(InstantiateQueue, UnregistersFromTheFrameUpdates) {
    // Leaves one copy waiting when the manager goes; if it were still made, its priority would
    // show up in m_order. Nobody awaits the task, hence Forget.
    Queue(0).Forget();
    m_mgr.reset();
    Frame();  // would reach the freed manager if it stayed registered
    EXPECT_TRUE(m_order.empty());
    // TearDown restores the settings through m_mgr and would dereference null without a new
    // manager.
    m_mgr = std::make_unique<InstantiateMgr>();
}

}  // namespace
