// Restart, quit, permissions and native dialogs, as calls against the Java-bridge fakes.
#include <gtest/gtest.h>

#include "apps/DemoPhone/DeviceFakes.hpp"
#include "apps/DemoPhone/JavaFakes.hpp"
#include "apps/DemoPhone/SystemFakes.hpp"
#include "core/Runtime/Device/AndroidDialog.hpp"
#include "core/Runtime/Device/PlatformUtil.hpp"
#include "engine/Application.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/Permission.hpp"
#include "engine/SceneObject.hpp"
#include "engine/SystemInfo.hpp"
#include "engine/Time.hpp"
#include "support/PlatformScope.hpp"
#include "support/TestSupport.hpp"

using Qvn::PlatformUtil;

namespace {

// Adds nothing to Component; it exists so that a scene object has something to start routines on.
struct RoutineHost : Engine::Component {};

class AndroidSystemTest : public ::testing::Test {
protected:
    // The bridge is emptied before the fakes are installed into it. Its journal is cleared last,
    // so the calls a test finds there are not those of the installation.
    void SetUp() override {
        Engine::SystemInfo::Reset();
        Engine::Permission::Reset();
        Engine::JavaBridge::Clear();
        DemoPhone::JavaFakes::InstallPlayer();
        DemoPhone::DeviceFakes::Install({});
        DemoPhone::SystemFakes::Install();
        Engine::JavaBridge::ClearJournal();
    }
    void TearDown() override {
        // Checked first, while the bridge is still as the test left it. This covers every test of
        // the fixture, including those in which a Java call throws halfway.
        EXPECT_EQ(Engine::JavaBridge::LiveHandles(), 0);
        Engine::JavaBridge::Clear();
        Engine::Permission::Reset();
        Engine::SystemInfo::Reset();
        PlatformUtil::ResetForTests();
    }
    // A component to run routines on.
    Engine::Component* Host() {
        if (!m_Object) m_Object = Engine::SceneObject::Create("host");
        return m_Object->AddComponent<RoutineHost>();
    }

    // Declared before the object, so the object is destroyed first and the loop is still there
    // while its components go.
    Engine::Loop m_Loop;
    std::shared_ptr<Engine::SceneObject> m_Object;
};

using Lines = std::vector<std::string>;

}  // namespace

TEST_F(AndroidSystemTest, RestartAppSetsAnAlarmThenKills) {
    DemoPhone::SystemFakes::SetCurrentTimeMillis(1700000000000);
    Engine::LogCapture log;
    PlatformUtil::RestartApp();
    // The order matters: the alarm that brings the app back has to be set before the process is
    // killed. It is due 1000 ms after the faked clock, 1700000000000 + 1000 = 1700000001000.
    EXPECT_EQ(DemoPhone::SystemFakes::Journal(),
              (Lines{"launchIntent " + Engine::Application::Identifier(), "addFlags 536870912",
                     "pendingIntent 0 134217728", "alarm set 1 1700000001000", "finish", "kill 4242"}));
    EXPECT_TRUE(log.Contains("alarm_manager set time 17000000000001000"));
    EXPECT_TRUE(m_Loop.IsQuitting());
}

TEST_F(AndroidSystemTest, RestartGameStartsAFreshTaskThenExits) {
    PlatformUtil::RestartGame();
    EXPECT_EQ(DemoPhone::SystemFakes::Journal(), (Lines{"startActivity", "exit 0"}));
    size_t restarts = 0;
    // This call is recorded by the bridge and not by the system fakes, so it is counted
    // separately; each match adds one.
    for (const auto& e : Engine::JavaBridge::Journal()) restarts += e.method == "makeRestartActivityTask";
    EXPECT_EQ(restarts, 1u);
    EXPECT_TRUE(m_Loop.IsQuitting());
}

TEST_F(AndroidSystemTest, QuitGameEndsTheLoopAndFailuresReachTheCaller) {
    int frames = 0;
    Engine::Loop::Post([] { PlatformUtil::QuitGame(); });
    m_Loop.SetFast(true);
    // The limit is 100 frames, but the posted call runs in the first and ends the loop, so Run
    // returns 1.
    frames = static_cast<int>(m_Loop.Run(100));
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(DemoPhone::SystemFakes::Journal(), (Lines{"kill 4242"}));

    // A failing Java call ends a restart before the kill, with every handle released.
    Engine::JavaBridge::Find("android.app.PendingIntent")
        ->SetFailure("getActivity", "java.lang.SecurityException", "no");
    DemoPhone::SystemFakes::Reset();
    EXPECT_THROW(PlatformUtil::RestartApp(), Engine::JavaException);
    EXPECT_EQ(DemoPhone::SystemFakes::Journal(),
              (Lines{"launchIntent " + Engine::Application::Identifier(), "addFlags 536870912"}));
}

TEST_F(AndroidSystemTest, OffAndroidRestartIsUnavailableAndQuitEndsTheLoop) {
    QvnTest::PlatformScope linux("linux");
    // The error is dereferenced only if the assertion fails, which is when it holds a value.
    ASSERT_FALSE(linux.Error().has_value()) << *linux.Error();
    Engine::LogCapture log;
    PlatformUtil::RestartApp();
    PlatformUtil::RestartGame();
    // One warning for each of the two restart calls, and neither touches the loop. Quitting still
    // works here, though without any Java call.
    EXPECT_EQ(log.Count(Engine::LogType::Warning), 2u);
    EXPECT_FALSE(m_Loop.IsQuitting());
    PlatformUtil::QuitGame();
    EXPECT_TRUE(m_Loop.IsQuitting());
    EXPECT_TRUE(DemoPhone::SystemFakes::Journal().empty());
}

TEST_F(AndroidSystemTest, RequestPermissionRunsUntilGranted) {
    auto* host = Host();
    auto routine = host->StartRoutine(PlatformUtil::RequestPermission("android.permission.CAMERA"));
    // The request is already there before the first Step, so the routine runs up to its first wait
    // as soon as it is started.
    EXPECT_EQ(Engine::Permission::Requests(), (Lines{"android.permission.CAMERA"}));
    for (int i = 0; i < 5; ++i) m_Loop.Step(0.016);
    EXPECT_TRUE(routine.IsRunning());  // refused so far: it runs on
    // If the frame count is 5, the grant comes at frame 8: the steps to 6 and 7 leave the routine
    // running and the step to 8 ends it.
    Engine::Permission::GrantAtFrame("android.permission.CAMERA", Engine::Time::FrameCount() + 3);
    m_Loop.Step(0.016);
    m_Loop.Step(0.016);
    EXPECT_TRUE(routine.IsRunning());
    m_Loop.Step(0.016);
    EXPECT_FALSE(routine.IsRunning());
    // Eight frames of waiting still make one request, so the routine polls for the answer without
    // asking again.
    EXPECT_EQ(Engine::Permission::Requests().size(), 1u);
}

TEST_F(AndroidSystemTest, DialogButtonsRunOnTheMainThreadAtTheNextFrame) {
    std::vector<std::string> ran;
    bool onMain = false;
    Qvn::UI::AndroidDialog::ShowDialog(
        "Limit", "Play time is <b>over</b>", "Quit", "",
        [&] {
            ran.push_back("confirm");
            onMain = Engine::Loop::IsMainThread();
        },
        nullptr, true);
    // A copy of the dialogs as they are now; it does not follow later changes, which is why it is
    // fetched again further on.
    auto dialogs = DemoPhone::SystemFakes::Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].title, "Limit");
    EXPECT_EQ(dialogs[0].message, "html:Play time is <b>over</b>");
    EXPECT_TRUE(dialogs[0].linksEnabled);
    EXPECT_FALSE(dialogs[0].cancelable);
    EXPECT_EQ(dialogs[0].positive, "Quit");
    // Button -2 is cancel and -1 is confirm. An empty cancel text creates no such button, so the
    // tap finds nothing.
    EXPECT_FALSE(DemoPhone::SystemFakes::TapButton(0, -2));  // no cancel button
    EXPECT_FALSE(DemoPhone::SystemFakes::PressBack(0));      // back closes nothing
    EXPECT_TRUE(DemoPhone::SystemFakes::Dialogs()[0].open);

    ASSERT_TRUE(DemoPhone::SystemFakes::TapButton(0, -1));
    // Once the Java threads are idle, an action run directly on them would already have shown in
    // the list. The empty list proves that it is waiting for the loop, and the next Step runs it.
    ASSERT_TRUE(Engine::JavaThreads::WaitIdle());
    EXPECT_TRUE(ran.empty());  // not on the Java thread
    m_Loop.Step(0.016);
    EXPECT_EQ(ran, (Lines{"confirm"}));
    EXPECT_TRUE(onMain);

    // A plain message: no link handling; the cancel button runs its own action.
    Qvn::UI::AndroidDialog::ShowDialog(
        "T", "plain", "OK", "Cancel", nullptr, [&] { ran.push_back("cancel"); }, false);
    dialogs = DemoPhone::SystemFakes::Dialogs();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[1].message, "plain");
    EXPECT_FALSE(dialogs[1].linksEnabled);
    ASSERT_TRUE(DemoPhone::SystemFakes::TapButton(1, -2));
    ASSERT_TRUE(Engine::JavaThreads::WaitIdle());
    m_Loop.Step(0.016);
    EXPECT_EQ(ran, (Lines{"confirm", "cancel"}));
    EXPECT_FALSE(DemoPhone::SystemFakes::TapButton(1, -1));  // closed
}

TEST_F(AndroidSystemTest, CastAndJavaStrings) {
    Engine::JavaObject view(Engine::JavaBridge::NewRef("android.view.View"));
    auto text = Qvn::UI::AndroidUtils::CastToJavaObject(view, "android.widget.TextView");
    EXPECT_EQ(text.Ref().className, "android.widget.TextView");
    // The cast keeps the object's id and changes only the class name, so both refer to the same
    // Java object. An unrelated class and an unknown one both throw.
    EXPECT_EQ(text.Ref().id, view.Ref().id);
    EXPECT_THROW(Qvn::UI::AndroidUtils::CastToJavaObject(view, "android.app.Activity"),
                 Engine::JavaException);
    EXPECT_THROW(Qvn::UI::AndroidUtils::CastToJavaObject(view, "no.such.Class"), Engine::JavaException);
    auto str = Qvn::UI::AndroidUtils::ToJavaString("héllo");
    EXPECT_EQ(str.Get<std::string>("value"), "héllo");
}

TEST(PlatformUtilCpuInfoTest, ThisMachinesFileGivesWhatPythonFinds) {
    const std::string python = QvnTest::PythonPath();
    if (python.empty()) GTEST_SKIP() << "no python3";
    QvnTest::TempDir dir("cpuinfo");
    QvnTest::ChildProcess child;
    // The script works out the expected text from the same /proc/cpuinfo, so the test holds on any
    // machine that has Python and needs no fixed value.
    ASSERT_TRUE(child.Start({python, (QvnTest::SourceDir() / "tests/core/device/cpu_hardware.py").string(),
                             "/proc/cpuinfo", (dir / "want").string()}));
    ASSERT_EQ(child.Wait(std::chrono::seconds(30)), 0);
    std::string want = QvnTest::ReadFile(dir / "want");
    PlatformUtil::ResetForTests();
    // NONE is the script's answer when it finds no hardware entry; the processor type from
    // SystemInfo is then expected instead.
    if (want == "NONE") want = Engine::SystemInfo::Get().processorType;
    EXPECT_EQ(PlatformUtil::GetCpuHardware(), want);
    PlatformUtil::ResetForTests();
}
