/*
 * Checks how a phone's safe area is corrected and then turned into the anchors of a UI panel, on a
 * simulated device. The first three tests describe a device, and Use installs it in process-wide
 * state: Java fakes, system facts, screen size, safe area and status bar height. Panels read that
 * state as soon as they go active, so the device has to be in place before them. Safe areas are
 * given as x, y, width and height in pixels. The last test checks the lists of device models on
 * their own.
 */
#include <gtest/gtest.h>

#include "apps/DemoPhone/DeviceFakes.hpp"
#include "apps/DemoPhone/JavaFakes.hpp"
#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/Device/AndroidDeviceInfo.hpp"
#include "core/Runtime/Device/AndroidDeviceStorage.hpp"
#include "core/Runtime/Device/GameQuality.hpp"
#include "core/Runtime/Device/PlatformUtil.hpp"
#include "core/Runtime/Device/UISafeArea.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/SystemInfo.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Screen.hpp"

using Engine::Rect;
using Qvn::UISafeArea;

namespace {

// Answers the status bar height from a plain field. Use hands the same number to the code twice,
// through this reading and through UISafeArea::StatusBarHeight.
struct StatusBar : Qvn::IDeviceReadings {
    int32_t height = 0;
    int32_t GetAndroidStatusBarHeight() override { return height; }
};

// Writes down each notification with its rectangle, so a test can check both order and arguments.
// The list belongs to the test and the overrides dereference the pointer unchecked: set calls
// before a panel that knows this handler goes active.
struct Recorder : Qvn::UI::UISafeAreaEventHandler {
    std::vector<std::pair<std::string, Rect>>* calls = nullptr;
    void BeforeApplySafeArea(Rect r) override { calls->emplace_back("before", r); }
    void AfterApplySafeArea(Rect r) override { calls->emplace_back("after", r); }
};

// Orientation numbers for SystemInfo. In the rows below, 3 keeps an inset at the left edge, while
// 4 gives a corrected area with x at 0 and the inset at the right.
constexpr int kLeft = 3, kRight = 4;

// A landscape phone without any inset; a test changes only what matters to it. raw and width
// differ where the resolution was lowered after the start.
struct Device {
    int width = 2400, height = 1080, raw = 2400;
    Rect safe{0, 0, 2400, 1080};
    int statusBar = 80, orientation = kLeft, sdk = 33, realX = 0;
    std::string model = "Google Pixel 7";
    bool initList = false;
};

class SafeAreaTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override {
        m_Root.reset();
        Reset();
        Engine::JavaBridge::Clear();
    }
    static void Reset() {
        Engine::SystemInfo::Reset();
        Engine::Screen::ResetForTests();
        Qvn::GameQuality::ResetForTests();
        Qvn::AndroidDeviceInfo::ResetForTests();
        Qvn::AndroidDeviceStorage::ResetForTests();
        Qvn::PlatformUtil::ResetForTests();
        UISafeArea::ResetForTests();
    }

    void Use(const Device& d) {
        Reset();
        Engine::JavaBridge::Clear();
        DemoPhone::JavaFakes::InstallPlayer();
        DemoPhone::DeviceFakes::Device device;
        device.sdkInt = d.sdk;
        DemoPhone::DeviceFakes::Install(device);
        Engine::JavaBridge::Find(DemoPhone::JavaFakes::ActivityClass)
            ->SetInstanceMethod(
                "getWindowManager", [](const Engine::JavaRef&, const std::vector<Engine::JavaValue>&) {
                    return Engine::JavaValue(Engine::JavaBridge::NewRef("android.view.WindowManager"));
                });
        auto point = Engine::JavaBridge::Register("android.graphics.Point");
        const int realX = d.realX;
        Engine::JavaBridge::Find("android.view.Display")
            ->SetInstanceMethod("getRealSize",
                                [point, realX, h = d.height](const Engine::JavaRef&,
                                                             const std::vector<Engine::JavaValue>& a) {
                                    const auto& p = std::get<Engine::JavaRef>(a.at(0));
                                    point->SetField(p, "x", int32_t{realX});
                                    point->SetField(p, "y", int32_t{h});
                                    return Engine::JavaValue{};
                                });
        auto facts = Engine::SystemInfo::Get();
        facts.orientation = d.orientation;
        facts.deviceModel = d.model;
        Engine::SystemInfo::Set(facts);
        // The quality class captures the raw width when it starts; the screen may be lower now.
        Engine::Screen::SetSize(d.raw, d.height);
        // Has to stay between the two SetSize calls. ASSERT_EQ also needs a method that returns
        // void, and on failure it leaves only Use, not the calling test.
        ASSERT_EQ(Qvn::GameQuality::RawScreenWidth(), d.raw);
        Engine::Screen::SetSize(d.width, d.height);
        Engine::Screen::SetSafeArea(d.safe);
        m_StatusBar->height = d.statusBar;
        Qvn::PlatformUtil::SetDeviceReadings(m_StatusBar);
        UISafeArea::StatusBarHeight = d.statusBar;
        if (d.initList) Qvn::AndroidDeviceStorage::InitDeviceList();
    }

    template <class T = UISafeArea>
    T* Panel(const std::string& name = "panel") {
        // The parent keeps the object alive, so the raw pointer holds while m_Root does. The
        // RectTransform goes on first because the component looks for one on its own object and
        // reports an error without it.
        auto* obj = Engine::SceneObject::Create(name, m_Root.get()).get();
        obj->AddComponent<Engine::RectTransform>();
        return obj->AddComponent<T>();
    }

    Engine::Loop m_Loop;
    std::shared_ptr<Engine::SceneObject> m_Root = Engine::SceneObject::Create("root");
    std::shared_ptr<StatusBar> m_StatusBar = std::make_shared<StatusBar>();
};

}  // namespace

TEST_F(SafeAreaTest, CorrectedSafeAreaAndAnchors) {
    struct Row {
        const char* name;
        Device device;
        Rect want;
        Rect anchors;  // min x, min y, max x, max y with both mirrors
    };
    auto android8 = [](int width, std::string model, bool initList, int realX = 0) {
        Device d;
        d.width = width;
        d.raw = width;
        d.safe = {0, 0, static_cast<float>(width), 1080};
        d.statusBar = 72;
        d.sdk = 27;
        d.realX = realX;
        d.model = std::move(model);
        d.initList = initList;
        return d;
    };
    Device right;
    right.orientation = kRight;
    right.safe = {80, 0, 2320, 1080};
    Device left = right;
    left.orientation = kLeft;
    // The raw width is still 2400 while the screen is 1920 wide, so the 80 pixel inset shrinks to
    // 80 * 1920 / 2400 = 64, and the corrected width is 1920 - 64 = 1856.
    Device lowered = left;
    lowered.width = 1920;
    lowered.height = 864;
    lowered.safe = {80, 0, 1840, 864};
    // The system insets both sides by 88 (88 + 2224 + 88 = 2400). The correction keeps only the
    // side that fits the orientation, giving a width of 2400 - 88 = 2312.
    Device equal = left;
    equal.safe = {88, 0, 2224, 1080};
    Device equalRight = equal;
    equalRight.orientation = kRight;
    Device kept = left;
    kept.safe = {30, 0, 2370, 1080};
    // This model has a manual offset of -40, which takes the width from 2400 to 2360. With SDK 26,
    // as in the copy below, no offset is applied.
    Device huawei;
    huawei.model = "HUAWEI MRX-W29";
    huawei.sdk = 28;
    Device huaweiOn8 = huawei;
    huaweiOn8.sdk = 26;
    huaweiOn8.width = huaweiOn8.raw = 1920;
    huaweiOn8.safe = {0, 0, 1920, 1080};
    const float m = 80.0f / 2400;
    // In the 8.1 rows an unknown model gets the 72 pixel bar at 2280 wide with an equal real
    // width: 2280 - 72 = 2208. At 1920 only a listed model does, matched without regard to case,
    // and only once the lists are filled. With a real width of 2400, beyond the screen's 2280,
    // even a listed model keeps the full rectangle.
    const Row rows[] = {
        {"landscape left", left, {80, 0, 2320, 1080}, {m, 0, 1 - m, 1}},
        {"landscape right", right, {0, 0, 2320, 1080}, {m, 0, 1 - m, 1}},
        {"lowered width", lowered, {64, 0, 1856, 864}, {64.0f / 1920, 0, 1 - 64.0f / 1920, 1}},
        {"equal insets", equal, {88, 0, 2312, 1080}, {88.0f / 2400, 0, 1 - 88.0f / 2400, 1}},
        {"equal insets right", equalRight, {0, 0, 2312, 1080}, {88.0f / 2400, 0, 1 - 88.0f / 2400, 1}},
        {"inset below the bar", kept, {30, 0, 2370, 1080}, {30.0f / 2400, 0, 1 - 30.0f / 2400, 1}},
        {"8.1 wide",
         android8(2280, "Unknown X1", false, 2280),
         {72, 0, 2208, 1080},
         {72.0f / 2280, 0, 1 - 72.0f / 2280, 1}},
        {"8.1 plain", android8(1920, "Unknown X1", false), {0, 0, 1920, 1080}, {0, 0, 1, 1}},
        {"8.1 listed",
         android8(1920, "SAMSUNG sm-G973f", true),
         {72, 0, 1848, 1080},
         {72.0f / 1920, 0, 1 - 72.0f / 1920, 1}},
        {"8.1 listed, lists not filled",
         android8(1920, "samsung SM-G973F", false),
         {0, 0, 1920, 1080},
         {0, 0, 1, 1}},
        {"8.1 real size beyond",
         android8(2280, "samsung SM-G973F", true, 2400),
         {0, 0, 2280, 1080},
         {0, 0, 1, 1}},
        {"manual offset", huawei, {0, 0, 2360, 1080}, {40.0f / 2400, 0, 1 - 40.0f / 2400, 1}},
        {"manual offset only after 8.x", huaweiOn8, {0, 0, 1920, 1080}, {0, 0, 1, 1}},
    };
    for (const auto& row : rows) {
        Use(row.device);
        EXPECT_EQ(UISafeArea::GetSafeArea(), row.want) << row.name;
        Engine::LogCapture log;
        // Debug output is on only while the panel is created, which is when it applies the area;
        // no loop step is needed. Each row has its own capture, so earlier lines can't satisfy the
        // check below.
        Qvn::D::SetEnable(true);
        auto* panel = Panel();
        Qvn::D::SetEnable(false);
        auto* rt = panel->Panel;
        ASSERT_NE(rt, nullptr);
        EXPECT_EQ(panel->LastSafeArea, row.want) << row.name;
        // The inset is mirrored to the opposite side. For landscape right, x 0 and width 2320
        // leave 80 at the right, and the left anchor moves in to 80 / 2400 as well.
        EXPECT_NEAR(rt->AnchorMin().x, row.anchors.x, 1e-5) << row.name;
        EXPECT_NEAR(rt->AnchorMin().y, row.anchors.y, 1e-5) << row.name;
        EXPECT_NEAR(rt->AnchorMax().x, row.anchors.width, 1e-5) << row.name;
        EXPECT_NEAR(rt->AnchorMax().y, row.anchors.height, 1e-5) << row.name;
        if (std::string(row.name) == "landscape left") {
            EXPECT_TRUE(
                log.Contains("New safe area applied to panel: x=80, y=0, w=2240, h=1080 on full extents "
                             "w=2400, h=1080"));
        }
    }
}

TEST_F(SafeAreaTest, ConformAndListeners) {
    Device d;
    d.safe = {80, 0, 2320, 1080};
    Use(d);
    std::vector<std::pair<std::string, Rect>> calls;
    auto* listenerObj = Engine::SceneObject::Create("listener", m_Root.get()).get();
    auto* listener = listenerObj->AddComponent<Recorder>();
    listener->calls = &calls;

    auto* holder = Engine::SceneObject::Create("panel", m_Root.get()).get();
    // On an active object the component would apply the area at once, with its default settings
    // and no listener. Inactive, it can be set up first.
    holder->SetActive(false);
    holder->AddComponent<Engine::RectTransform>();
    auto* panel = holder->AddComponent<UISafeArea>();
    panel->MirrorX = false;
    panel->ConformY = false;
    panel->m_SafeAreaEventHandlers = {Engine::Ref<Qvn::UI::UISafeAreaEventHandler>(listener)};
    holder->SetActive(true);
    m_Loop.Step(0.016);  // the first refresh
    const Rect r{80, 0, 2320, 1080};
    EXPECT_EQ(calls, (std::vector<std::pair<std::string, Rect>>{{"before", r}, {"after", r}}));
    EXPECT_NEAR(panel->Panel->AnchorMin().x, 80.0f / 2400, 1e-6);
    EXPECT_NEAR(panel->Panel->AnchorMax().x, 1, 1e-6);

    // Unchanged: nobody is called, the anchors stay.
    calls.clear();
    // A marker value: had the panel applied the same area again, this would be back at 80 / 2400.
    panel->Panel->SetAnchorMin({0.5f, 0.5f});
    m_Loop.Step(0.016);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(panel->Panel->AnchorMin().x, 0.5f);

    // A change is heard the next frame.
    Engine::Screen::SetSafeArea({0, 0, 2300, 1080});
    m_Loop.Step(0.016);
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].second, (Rect{0, 0, 2300, 1080}));
}

TEST_F(SafeAreaTest, ChooseHordeMovesItsMarkerAndAPanelWithoutARectIsDestroyed) {
    Device d;
    d.safe = {80, 0, 2320, 1080};
    Use(d);
    auto* markerObj = Engine::SceneObject::Create("marker", m_Root.get()).get();
    auto* marker = markerObj->AddComponent<Engine::RectTransform>();
    auto* holder = Engine::SceneObject::Create("horde", m_Root.get()).get();
    holder->SetActive(false);
    holder->AddComponent<Engine::RectTransform>();
    auto* horde = holder->AddComponent<Qvn::UISafeAreaChooseHorde>();
    horde->rectTest = marker;
    holder->SetActive(true);
    EXPECT_EQ(marker->AnchoredPosition().x, 80);
    EXPECT_EQ(marker->AnchoredPosition().y, 0);

    Engine::LogCapture log;
    auto bare = Engine::SceneObject::Create("bare", m_Root.get());
    auto weak = std::weak_ptr<Engine::SceneObject>(bare);
    bare->AddComponent<UISafeArea>();
    // Drops the test's own reference, so that only the scene can keep the object alive. Below, a
    // freed object and one flagged as destroyed both count as gone.
    bare.reset();
    m_Loop.Step(0.016);
    EXPECT_EQ(log.Count(Engine::LogType::Error), 1u);
    EXPECT_TRUE(log.Contains("Cannot apply safe area - no RectTransform found on bare"));
    auto alive = weak.lock();
    EXPECT_TRUE(!alive || alive->Destroyed());
}

TEST_F(SafeAreaTest, DeviceListsFillOnce) {
    int32_t size = -1;
    // The fixture's reset leaves the lists empty, so a model that is listed later isn't found yet.
    EXPECT_FALSE(Qvn::AndroidDeviceStorage::IsInBlackList("Xiaomi MI 8 Pro", size));
    Qvn::AndroidDeviceStorage::InitDeviceList();
    EXPECT_EQ(Qvn::AndroidDeviceStorage::NotchDeviceID_array().size(), 143u);
    EXPECT_TRUE(Qvn::AndroidDeviceStorage::IsInBlackList("xiaomi mi 8 PRO", size));
    EXPECT_EQ(size, 0);
    EXPECT_FALSE(Qvn::AndroidDeviceStorage::IsInWhiteList("Xiaomi MI 8 Pro"));
    Engine::LogCapture log;
    Qvn::AndroidDeviceStorage::InitDeviceList();
    EXPECT_EQ(log.Count(Engine::LogType::Error), 1u);
    EXPECT_TRUE(log.Contains("samsung SM-G973F"));
    EXPECT_TRUE(Qvn::AndroidDeviceStorage::IsInBlackList("samsung SM-G973F", size));
    Engine::Vector2 offset;
    EXPECT_TRUE(Qvn::AndroidDeviceStorage::IsInMannualAdjustAndroidDeviceList("huawei mrx-w29", offset));
    EXPECT_EQ(offset.x, -40);
}
