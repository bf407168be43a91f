// The prompt and loading-screen tables: their defaults as the boot meets them before any
// real presentation is installed, and the multicast entries the loading screen binds to.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "infrastructure/Boot/UI/CommonMsgUIProxy.hpp"
#include "infrastructure/Boot/UI/LoginUIProxy.hpp"

namespace {

using Qvn::UI::CommonMsgUIProxy;
using Qvn::UI::Delegate;
using Qvn::UI::LoginProgress;
using Qvn::UI::LoginUIProxy;
using Qvn::UI::NotImplementedException;

// Both prompt tables are static, so they are reset before and after each test; a replaced entry
// would otherwise change the defaults another test checks. The log capture lives as long as the
// fixture and also sees what SetUp logs, which is why tests clear it before comparing whole lists.
class PromptTablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The task defaults wait for a frame, so a loop has to exist before any of them is called.
        m_loop = std::make_unique<Engine::Loop>();
        CommonMsgUIProxy::ResetToDefaults();
        LoginUIProxy::ResetToDefaultsForTests();
    }
    void TearDown() override {
        // The tables are reset before the loop goes, so callables they hold are released while it
        // still exists.
        CommonMsgUIProxy::ResetToDefaults();
        LoginUIProxy::ResetToDefaultsForTests();
        m_loop.reset();
    }
    // The error lines logged so far, in order.
    std::vector<std::string> Errors() const {
        // Keeps error entries alone, so messages of other levels do not disturb the exact
        // comparisons.
        std::vector<std::string> lines;
        for (const auto& e : m_log.Entries())
            if (e.type == Engine::LogType::Error) lines.push_back(e.message);
        return lines;
    }
    std::unique_ptr<Engine::Loop> m_loop;
    Engine::LogCapture m_log;
};

TEST_F(PromptTablesTest, CallbackDefaultsLogThenCallBackAtOnce) {
    std::vector<std::string> order;
    // The text is captured by value because it is a parameter of this helper and is gone when the
    // returned callback runs; the list is captured by reference.
    auto note = [&](std::string what) { return [&order, what] { order.push_back(what); }; };
    // Copies the newest error line at the moment of the callback, which proves the line was
    // written first. It needs at least one logged error, since back() on an empty list is
    // undefined.
    auto logged = [&] { order.push_back("log:" + Errors().back()); };
    m_log.Clear();

    // The network error uses the internal error's line with an empty code, so nothing stands
    // between the colon and the comma. With E42 the same line carries the code.
    CommonMsgUIProxy::ShowNetworkError([&] {
        logged();
        order.push_back("retry");
    });
    CommonMsgUIProxy::ShowInternalErrorMessage(note("internal"), "E42");
    CommonMsgUIProxy::ShowCommonRetryMessage(note("common"), "whatever");
    // Starts as true so that the default's answer, false, can be told from a callback that never
    // ran.
    bool bound = true;
    CommonMsgUIProxy::ShowAccountAlreadyBondMessage([&](bool value) { bound = value; });
    // Empty callbacks are skipped.
    CommonMsgUIProxy::ShowNetworkError(nullptr);

    EXPECT_EQ(order, (std::vector<std::string>{"log:关键步骤发生错误:, 请项目完善界面表现，方便客服定位问题",
                                               "retry", "internal", "common"}));
    EXPECT_FALSE(bound);
    // Five lines for five calls: an empty callback skips the call but not the log line, so the
    // last network error still appears. The text passed to the common retry prompt does not show
    // up in its line.
    EXPECT_EQ(Errors(), (std::vector<std::string>{
                            "关键步骤发生错误:, 请项目完善界面表现，方便客服定位问题",
                            "关键步骤发生错误:E42, 请项目完善界面表现，方便客服定位问题",
                            "通用‘客服帮助’&‘重试’提示，请项目完善界面表现",
                            "本账号已经绑定了其他角色，请项目完善界面表现",
                            "关键步骤发生错误:, 请项目完善界面表现，方便客服定位问题",
                        }));
}

TEST_F(PromptTablesTest, LogOnlyDefaultsWriteTheirLine) {
    struct Case {
        std::function<void()> call;
        std::string line;
    };
    // The lambdas bring entries with different parameters to one signature, and each looks its
    // entry up when it is called.
    const std::vector<Case> cases = {
        {[] { CommonMsgUIProxy::ShowFloatTips("hi"); }, "显示浮窗信息 hi, 请项目组完善界面表现"},
        {[] { CommonMsgUIProxy::ShowForceUpdateMessage(); },
         "强制更新！！请项目完善本游戏强制更新的界面表现"},
        {[] { CommonMsgUIProxy::OnNetReconnected(); },
         "网络重新链接上，请项目控制好界面表现，比如关闭失去链接提示界面"},
        {[] { CommonMsgUIProxy::ShowLoadingMask(); },
         "网络失去链接，开始转圈圈，请项目完善本界面表现的具体细节"},
        {[] { CommonMsgUIProxy::HideLoadingMask(); },
         "关闭网络失去链接的转圈圈蒙板，请项目完善本界面表现的具体细节"},
    };
    for (const auto& c : cases) {
        // Cleared for each row, so the comparison also fails if an entry writes more than one
        // line.
        m_log.Clear();
        c.call();
        EXPECT_EQ(Errors(), std::vector<std::string>{c.line});
    }
}

TEST_F(PromptTablesTest, ThrowingDefaultsNameWhatIsMissing) {
    std::vector<std::string> phone;
    struct Case {
        std::function<void()> call;
        std::string message;
    };
    const std::vector<Case> cases = {
        {[&] {
             // The values are recorded so that the check after the loop can tell that the callback
             // ran, and with empty strings and false, although the call itself ends in an
             // exception.
             CommonMsgUIProxy::ShowPhoneLogin([&](std::string a, std::string b, bool c) {
                 phone = {a, b, c ? "true" : "false"};
             });
         },
         "Phone login not implemented"},
        {[] { CommonMsgUIProxy::HidePhoneLogin(); }, "Hide phone login not implemented"},
        {[] { CommonMsgUIProxy::Certificate([](Zel::AuthV3CallbackCode, Zel::AntiAddictionInfo) {}); },
         "Certificate not implemented"},
        {[] { CommonMsgUIProxy::ShowCertificationMessage("m", [] {}); },
         "Certificate message not implemented"},
        {[] { CommonMsgUIProxy::ShowCertificatedRemindMessage([] {}); },
         "Certificated remind message not implemented"},
        {[] { CommonMsgUIProxy::ShowPhoneNotBindingRemindMessage([] {}); },
         "Phone not binding remind message not implemented"},
        {[] { CommonMsgUIProxy::ShowFixAssetConfirm([] {}); }, "Show fix asset confirm not implemented"},
        {[] { LoginUIProxy::ToggleCustomServiceEntry(true); }, "Custom service not implemented"},
    };
    for (const auto& c : cases) {
        // Reaching the line after the call means nothing was thrown, which is reported by hand. An
        // exception of another type is not caught here and fails the test as well.
        try {
            c.call();
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const NotImplementedException& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // The phone login's callback ran before the error.
    EXPECT_EQ(phone, (std::vector<std::string>{"", "", "false"}));
}

TEST_F(PromptTablesTest, TaskDefaultsCompleteOneFrameLater) {
    int called = 0;
    auto other = CommonMsgUIProxy::ShowOtherDeviceLoginTip([&] { ++called; }, "any");
    auto reconnect = CommonMsgUIProxy::OnNeedConfirmToRecconect([&] { ++called; });
    auto maintenance = CommonMsgUIProxy::ShowServerMaintenanceTip(0, true);
    auto anonymous = CommonMsgUIProxy::ShowAnonymousWarning();
    // Cleared after four of the five tasks have started. Had one of them logged at once, its line
    // would be lost here and missing from the final list, so that list also proves they log after
    // the frame.
    m_log.Clear();
    auto resUpdate = CommonMsgUIProxy::ShowResUpdateMessage(2048);
    // The resource-update line is written at once, the others after the frame.
    EXPECT_EQ(Errors(), std::vector<std::string>{"需要玩家同意更新资源:2048, 请项目完善界面表现"});
    for (const auto* task : {&other, &reconnect, &maintenance, &anonymous, &resUpdate})
        EXPECT_FALSE(task->IsCompleted());
    EXPECT_EQ(called, 0);

    // One step is enough for all five tasks to finish.
    m_loop->Step(1.0 / 60);
    for (const auto* task : {&other, &reconnect, &maintenance, &anonymous, &resUpdate})
        EXPECT_TRUE(task->IsCompletedSuccessfully());
    // Five tasks ran, but only the first two were given a callback, so the count is 2.
    EXPECT_EQ(called, 2);
    EXPECT_EQ(Errors(), (std::vector<std::string>{
                            "需要玩家同意更新资源:2048, 请项目完善界面表现",
                            "账号在其他设备已登录，请项目完善界面表现",
                            "网络失去链接，请项目完善本提示的界面表现",
                            "服务器维护中，请项目完善界面表现",
                            "显示游客账号警告，请项目完善界面表现",
                        }));
}

TEST_F(PromptTablesTest, ACallbackErrorEndsTheTaskInsteadOfEscaping) {
    auto task =
        CommonMsgUIProxy::ShowOtherDeviceLoginTip([] { throw std::runtime_error("caller broke"); }, "");
    // The callback throws inside this step. The exception must be stored in the task and not leave
    // Step, or it would stop the loop for everything else.
    m_loop->Step(1.0 / 60);
    ASSERT_TRUE(task.IsFaulted());
    // Asking for the result throws the stored exception again with its own type.
    EXPECT_THROW(task.Result(), std::runtime_error);
}

TEST_F(PromptTablesTest, UpdateRoutineLogsOnItsFirstStepAndEnds) {
    m_log.Clear();
    // Creating the routine runs none of its body, so the log stays empty until the first MoveNext.
    // The resource-update task with the same line differs here: it logs as soon as it is called.
    auto routine = CommonMsgUIProxy::ShowUpdateMessage(7);
    EXPECT_TRUE(Errors().empty());
    EXPECT_FALSE(routine.MoveNext());
    EXPECT_EQ(Errors(), std::vector<std::string>{"需要玩家同意更新资源:7, 请项目完善界面表现"});
}

TEST_F(PromptTablesTest, ReplacementsStayAndDefaultsCanBeAssignedBack) {
    int shown = 0;
    CommonMsgUIProxy::ShowForceUpdateMessage = [&] { ++shown; };
    CommonMsgUIProxy::ShowForceUpdateMessage();
    CommonMsgUIProxy::ShowForceUpdateMessage();
    EXPECT_EQ(shown, 2);

    // The replacement returns a finished task, while the default stays pending until a frame has
    // run. The loop is not stepped in this test, so the completion state alone tells which of the
    // two is installed.
    CommonMsgUIProxy::ShowResUpdateMessage = [](std::int64_t) { return Engine::CompletedTask(); };
    EXPECT_TRUE(CommonMsgUIProxy::ShowResUpdateMessage(1).IsCompleted());
    CommonMsgUIProxy::ShowResUpdateMessage = CommonMsgUIProxy::DefaultResUpdateMessage;
    EXPECT_FALSE(CommonMsgUIProxy::ShowResUpdateMessage(1).IsCompleted());
}

TEST_F(PromptTablesTest, UserProtocolDefaultConfirmsBeforeItsLine) {
    // The order is the reverse of the callback prompts above, which log first. Starting from false
    // also makes the test fail if the callback is never called.
    bool confirmedBeforeLine = false;
    m_log.Clear();
    LoginUIProxy::ShowUserProtocol([&] { confirmedBeforeLine = Errors().empty(); });
    EXPECT_TRUE(confirmedBeforeLine);
    EXPECT_EQ(Errors(), std::vector<std::string>{"请项目完善相关的用户协议界面表现"});
}

TEST_F(PromptTablesTest, ForwardingSkipsEmptyEntriesAndHonoursReconnection) {
    // Nothing subscribed: every forward is a no-op and no progress counts as none.
    LoginUIProxy::SetLoginProcess(LoginProgress::AuthSucceed);
    LoginUIProxy::ShowProgress(10, "l", "Background");
    LoginUIProxy::HideProgress(true, 0);
    EXPECT_TRUE(LoginUIProxy::IsProgressNone());

    std::vector<LoginProgress> synced;
    LoginUIProxy::SyncLoginProgress = [&](LoginProgress p) { synced.push_back(p); };
    // The second argument marks a reconnection. When it is true the progress is not passed on, so
    // the list stays empty until the same call is made with false.
    LoginUIProxy::SetLoginProgress(LoginProgress::AuthSucceed, true);
    EXPECT_TRUE(synced.empty());
    LoginUIProxy::SetLoginProgress(LoginProgress::AuthSucceed, false);
    EXPECT_EQ(synced, std::vector<LoginProgress>{LoginProgress::AuthSucceed});

    std::string shown;
    // The cast to int makes 25 print as 25; std::to_string on the float would give 25.000000.
    LoginUIProxy::OnShowProgress.Add(
        [&](float p, std::string label, std::string bg) { shown = std::to_string(int(p)) + label + bg; });
    LoginUIProxy::ShowProgress(25, "/x/", "Background");
    EXPECT_EQ(shown, "25/x/Background");

    bool answer = false;
    LoginUIProxy::IsHideProgress.Add([] { return true; });
    const auto last = LoginUIProxy::IsHideProgress.Add([&] { return answer; });
    EXPECT_FALSE(LoginUIProxy::IsProgressNone());  // the last subscriber answers
    answer = true;
    EXPECT_TRUE(LoginUIProxy::IsProgressNone());
    // Set to false before the removal so that the two subscribers disagree. The result can then be
    // true only if the remaining one answers.
    answer = false;
    EXPECT_TRUE(LoginUIProxy::IsHideProgress.Remove(last));
    EXPECT_TRUE(LoginUIProxy::IsProgressNone());
}

TEST(DelegateTest, CombinesAssignsAndRemovesByHandle) {
    std::vector<int> calls;
    // An empty delegate converts to false and throws when called, as an empty std::function does.
    // The forwards in LoginUIProxy are no-ops in that state, as the test above shows.
    Delegate<void(int)> d;
    EXPECT_FALSE(d);
    EXPECT_THROW(d(0), std::bad_function_call);

    // Assignment installs one callable and Add appends after it. Calls follow that order, so d(1)
    // records 1, 10, 100, and after the middle one is removed d(2) records 2, 200.
    d = [&](int v) { calls.push_back(v); };
    const auto second = d.Add([&](int v) { calls.push_back(v * 10); });
    const auto third = d.Add([&](int v) { calls.push_back(v * 100); });
    d(1);
    EXPECT_EQ(calls, (std::vector<int>{1, 10, 100}));
    EXPECT_TRUE(d.Remove(second));
    EXPECT_FALSE(d.Remove(second));
    // An empty callable is not added and yields handle 0, so 0 can stand for no subscription.
    EXPECT_EQ(d.Add(nullptr), 0u);
    calls.clear();
    d(2);
    EXPECT_EQ(calls, (std::vector<int>{2, 200}));

    // A callable removed while a call runs still runs in that call (the list it began with).
    Delegate<void()> self;
    int ran = 0;
    // Declared first and captured by reference, because the handle is known only once the second
    // callable has been added. The first call runs both callables; by the second call the removed
    // one is gone, so the count stays at 1.
    Delegate<void()>::Handle later = 0;
    self.Add([&] { self.Remove(later); });
    later = self.Add([&] { ++ran; });
    self();
    self();
    EXPECT_EQ(ran, 1);

    // Assignment replaces everything held.
    d = [&](int v) { calls.push_back(-v); };
    calls.clear();
    d(3);
    EXPECT_EQ(calls, std::vector<int>{-3});
    EXPECT_FALSE(d.Remove(third));
    d = nullptr;
    EXPECT_FALSE(d);
}

}  // namespace

namespace {

// Adds and removes from several threads while another calls: no change is lost.
TEST(DelegateTest, ChangesFromManyThreadsAreNotLost) {
    Delegate<void(int)> d;
    std::atomic<long> calls{0};
    // No worker removes this one, so it is present during each call the other thread makes and
    // must still be removable at the end.
    const auto keep = d.Add([&](int) { calls.fetch_add(1, std::memory_order_relaxed); });
    std::atomic<bool> stop{false};
    std::thread caller([&] {
        while (!stop.load()) d(1);
    });
    std::vector<std::thread> workers;
    // Atomic because four workers add their totals to it without any other lock.
    std::atomic<int> kept{0};
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&] {
            std::vector<Delegate<void(int)>::Handle> mine;
            for (int i = 0; i < 500; ++i) mine.push_back(d.Add([](int) {}));
            int removed = 0;
            // Each worker touches its own handles alone and removes those at even positions, 250
            // of 500. If each removal succeeds, 4 * 250 = 1000 remain, and with the one added
            // first the count is 1001. The total is taken from what Remove returned.
            for (std::size_t i = 0; i < mine.size(); i += 2) removed += d.Remove(mine[i]) ? 1 : 0;
            kept.fetch_add(static_cast<int>(mine.size()) - removed);
        });
    for (auto& t : workers) t.join();
    // The calling thread is stopped after the workers have joined, so calls can overlap their
    // changes throughout. It is joined before the count is read, so no other thread uses the
    // delegate then.
    stop = true;
    caller.join();
    EXPECT_EQ(d.Count(), 1u + static_cast<std::size_t>(kept.load()));
    EXPECT_TRUE(d.Remove(keep));
    EXPECT_GT(calls.load(), 0);
}

}  // namespace
