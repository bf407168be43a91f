// The reminder store across midnight, players and servers and a restart of the preferences;
// the message box's reminder rules, its button templates, the close button and its order.
#include <gtest/gtest.h>

#include "core/Runtime/UI/Component/ButtonScale/ButtonScale.hpp"
#include "core/Runtime/UI/Component/EventTrigger/EventTriggerListener.hpp"
#include "core/Runtime/UI/Window/LDayRemainCheck.hpp"
#include "core/Runtime/UI/Window/UIMsgBox.hpp"
#include "core/Runtime/Utils/CommonTimestamps.hpp"
#include "engine/Application.hpp"
#include "engine/Prefs.hpp"
#include "engine/UI/Selectable.hpp"
#include "engine/UI/Text.hpp"
#include "support/TestSupport.hpp"
#include "tests/core/ui/WindowTestSupport.hpp"

namespace {

using namespace Engine;
using namespace Qvn::UI;
using Logic::LDayRemainCheck;

// Turns a calendar minute into the millisecond count used by the reminder clock, with the seconds
// at 0. Adding 59'999 therefore gives the last millisecond of that minute.
std::int64_t LocalMs(int y, int mo, int d, int h, int mi) {
    return Qvn::Common::TicksToUTCTimestamp(DateTime(y, mo, d, h, mi, 0).Ticks());
}

// A logged-in player with fixed ids. Installing another one in AppShellSeam::PlayerInfo is how a
// test changes player or server.
struct Player : Qvn::IPlayerInfoProvider {
    std::int64_t id;
    std::int32_t server;
    Player(std::int64_t i, std::int32_t s) : id(i), server(s) {}
    std::int64_t PlayerID() const override { return id; }
    std::int32_t ServerID() const override { return server; }
    bool IsLogin() const override { return true; }
    float PayTotal() const override { return 0; }
};

// Gives each test its own preference folder and a clock it can set. The clock reads now through
// this on each call, so assigning now is enough to move the time.
struct ReminderFixture : ::testing::Test {
    QvnTest::TempDir dir{"remind"};
    std::int64_t now = LocalMs(2026, 12, 27, 23, 59);
    ReminderFixture() {
        ApplicationSettings app;
        app.persistentDataPath = (dir / "data").string();
        EXPECT_FALSE(Application::Apply(app).has_value());
        // The store is read again only after the data path has been set, so it works on the
        // temporary folder.
        Prefs::Reload();
        LDayRemainCheck::SetClockForTests([this] { return now; });
    }
    ~ReminderFixture() override {
        // The clock refers to this fixture and has to be dropped before the fixture is gone. The
        // preferences are emptied while the folder still exists, since members are destroyed after
        // this body.
        LDayRemainCheck::SetClockForTests({});
        Qvn::AppShellSeam::ResetForTests();
        Prefs::DeleteAll();
    }
};

TEST_F(ReminderFixture, DailyOnceAndPlayers) {
    // An empty key has nothing to remember, so the box is shown.
    EXPECT_TRUE(LDayRemainCheck::CheckShowByRemainKey(""));
    EXPECT_TRUE(LDayRemainCheck::CheckShowByRemainKey("k"));
    LDayRemainCheck::SetRemindKey("k", true);  // ticked at 23:59
    // A daily reminder is stored under the player id, a caret and the key. Its value is the time
    // of the tick in milliseconds, as text.
    EXPECT_EQ(Prefs::GetString("0^k"), std::to_string(now)) << "no provider: player 0";
    EXPECT_FALSE(LDayRemainCheck::CheckShowByRemainKey("k"));
    // This is 23:59:59.999, the last moment of the same day. The next check is one millisecond
    // later and shows the box, so it is the calendar day that counts and not 24 hours.
    now = LocalMs(2026, 12, 27, 23, 59) + 59'999;
    EXPECT_FALSE(LDayRemainCheck::CheckShowByRemainKey("k"));
    now = LocalMs(2026, 12, 28, 0, 0);
    EXPECT_TRUE(LDayRemainCheck::CheckShowByRemainKey("k")) << "from midnight on";
    // The stored tick now lies in the future. It still hides the box, so turning the clock back
    // does not bring the box up early.
    now = LocalMs(2026, 12, 26, 12, 0);
    EXPECT_FALSE(LDayRemainCheck::CheckShowByRemainKey("k")) << "a clock set back";
    // Clearing works at once, even though the clock still stands on the day before the tick.
    LDayRemainCheck::SetRemindKey("k", false);
    EXPECT_TRUE(LDayRemainCheck::CheckShowByRemainKey("k"));

    // Two players keep apart; once-flags are per server.
    Qvn::AppShellSeam::PlayerInfo = std::make_shared<Player>(7, 1);
    LDayRemainCheck::SetRemindKey("k", true);
    LDayRemainCheck::SetOnceRemainKey("o", true);
    EXPECT_FALSE(LDayRemainCheck::CheckShowByRemainKey("k"));
    EXPECT_FALSE(LDayRemainCheck::CheckShowByOnceRemainKey("o"));
    // A once-flag is stored as the number 1 under player, server and key joined by underscores,
    // whereas the daily key holds no server. That difference decides the two checks for player 7
    // on server 2 below.
    EXPECT_EQ(Prefs::GetInt("7_1_o"), 1);
    Qvn::AppShellSeam::PlayerInfo = std::make_shared<Player>(8, 1);
    EXPECT_TRUE(LDayRemainCheck::CheckShowByRemainKey("k"));
    EXPECT_TRUE(LDayRemainCheck::CheckShowByOnceRemainKey("o"));
    Qvn::AppShellSeam::PlayerInfo = std::make_shared<Player>(7, 2);
    EXPECT_TRUE(LDayRemainCheck::CheckShowByOnceRemainKey("o")) << "another server shows it";
    EXPECT_FALSE(LDayRemainCheck::CheckShowByRemainKey("k")) << "the daily kind ignores the server";

    // Written preferences survive a restart of the store; a damaged value reads as cleared.
    ASSERT_TRUE(Prefs::Save());
    Prefs::Reload();
    EXPECT_FALSE(LDayRemainCheck::CheckShowByRemainKey("k"));
    // Text that cannot be read as a time must count as no reminder: the box is shown rather than
    // hidden for good.
    Prefs::SetString("7^k", "not a number");
    EXPECT_TRUE(LDayRemainCheck::CheckShowByRemainKey("k"));
    // Removing deletes the entry itself, which HasKey can see.
    LDayRemainCheck::RemoveRemindKey("k");
    EXPECT_FALSE(Prefs::HasKey("7^k"));
}

// The message box's template as the content has it.
ObjectTemplate MessageBoxTemplate() {
    // Creates a template object with a RectTransform under the given parent, or on its own when
    // the parent is null. The parent link is made before any components are added.
    auto make = [](const char* name, SceneObject* parent) {
        auto o = SceneObject::CreateTemplate(name);
        if (parent) o->SetParent(parent, false);
        o->AddComponent<RectTransform>();
        return o;
    };
    auto root = make("Ui_MessageBox", nullptr);
    root->AddComponent<Canvas>();
    auto centre = make("CentreOther", root.get());
    auto board = make("Board", centre.get());
    auto title = make("TitleBar", board.get());
    make("TxtTitle", title.get())->AddComponent<Text>();
    // Both title buttons start inactive, so an active close button in a test proves that the box
    // switched it on.
    for (const char* b : {"BtnClose", "BtnDescription"}) {
        auto btn = make(b, title.get());
        btn->AddComponent<Qvn::EventTriggerListener>();
        btn->SetActive(false);
    }
    auto content = make("Content", board.get());
    make("TxtInfo", content.get())->AddComponent<Text>();
    // The label's Text sits on "Toggle" and the tick itself on its child "CheckBox". Tests read
    // the first and set the second, so the two names must stay as they are.
    auto toggle = make("Toggle", content.get());
    toggle->AddComponent<Text>();
    make("CheckBox", toggle.get())->AddComponent<Toggle>();
    auto group = make("ButtonGroup", content.get());
    // The order here differs from the order on screen: the box moves the two templates it chooses
    // to the front of the group, which the table test checks.
    for (const char* b :
         {"BtnBlueM1", "BtnGreenM2", "BtnGreenM3", "BtnRedM1", "BtnGreenM1", "BtnGoldM1", "BtnGoldM2"}) {
        auto btn = make(b, group.get());
        btn->AddComponent<Qvn::EventTriggerListener>();
        btn->AddComponent<ButtonScale>();
        // This is the text in which a test finds the button's label.
        make("UniformText", btn.get())->AddComponent<Text>();
        auto layout = make("Layout", btn.get());
        make("icon", layout.get())->AddComponent<Engine::Image>();
        make("txt", layout.get())->AddComponent<Text>();
        make("OwnTxt", btn.get())->AddComponent<Text>();
    }
    auto countdown = make("Countdown", content.get());
    countdown->SetActive(false);
    make("time", countdown.get())->AddComponent<Text>();
    // The tree is turned into plain template data before the local pointers release their objects.
    return ComponentFields::ToTemplate(*root);
}

// Builds on the reminder fixture, whose constructor has already set up the preferences and the
// clock when the scene is created. On the way out DeInit runs first, while the scene, the
// preferences and the test clock are still there.
struct MsgBoxFixture : ReminderFixture {
    QvnTest::WindowScene scene;
    std::vector<std::string> ran;
    MsgBoxFixture() {
        // The box's prefab is entered under its asset path before a test can push a box that needs
        // it.
        scene.content->templates["Assets/K5/Res/UI/Prefab/Other/Ui_MessageBox.prefab"] = {
            MessageBoxTemplate(), 0};
        UIMsgBox::Init();
    }
    ~MsgBoxFixture() override { UIMsgBox::DeInit(); }
    // A button whose action writes its label into ran, so a test can see which actions ran, in
    // what order and how often. The action refers to this fixture.
    UIMsgBox::Btn Button(const std::string& label) {
        auto b = std::make_shared<MsgBoxBtnParam>();
        b->str = label;
        b->func = [this, label](const std::any&) { ran.push_back(label); };
        return b;
    }
    // Null when no message box is open, which is how the tests tell a suppressed box from a shown
    // one.
    std::shared_ptr<UIMsgBox> Box() { return WndMgr::Get<UIMsgBox>("UIMsgBox"); }
    // Calls the click event directly, with no pointer position involved, and runs one frame, so
    // the checks that follow see the state after it. A failed assertion here leaves this helper
    // only, not the calling test.
    void Click(SceneObject* o) {
        ASSERT_NE(o, nullptr);
        PointerEventData e(EventSystem::Current());
        o->GetComponent<Qvn::EventTriggerListener>()->onClick().Invoke(o, e);
        scene.Frames(1);
    }
    // Sets the reminder toggle as a player's tick would. A box must be open, since the result of
    // Box() is used unchecked.
    void Tick(bool on) {
        auto* toggle =
            Qvn::UIMgr::GetChildByPath(Box()->gameObject(), "Toggle/CheckBox", true)->GetComponent<Toggle>();
        toggle->SetIsOn(on);
    }
    SceneObject* Close() { return Qvn::UIMgr::GetChildByPath(Box()->gameObject(), "BtnClose", true); }
};

// Walks through the ways a box can be held back. The parts share one store and one clock, so their
// order matters: the tick under "gold" is still stored when the next day comes. ran is cleared
// where a part checks which actions ran.
TEST_F(MsgBoxFixture, ReminderRules) {
    // Below the configured gem amount: no box, button 2's action.
    UIMsgBox::Push(MsgBoxType::TwoButton, "t", "c", Button("b1"), Button("b2"), ButtonColorGroup::Default,
                   "gold", 99);
    EXPECT_EQ(Box(), nullptr);
    EXPECT_EQ(ran, std::vector<std::string>{"b2"});

    // A daily gem box: shown, ticked, button 2: skipped for the day, shown the next.
    ran.clear();
    UIMsgBox::Push(MsgBoxType::TwoButton, "t", "", Button("b1"), Button("b2"), ButtonColorGroup::Default,
                   "gold", 150);
    ASSERT_NE(Box(), nullptr);
    EXPECT_EQ(Box()->CanvasOrder(), 10010);
    EXPECT_TRUE(Box()->Button2()->ActiveSelf());
    // The tick alone stores nothing here; it takes effect with the click on button 2.
    Tick(true);
    Click(Box()->Button2());
    EXPECT_EQ(Box(), nullptr);
    EXPECT_EQ(ran, std::vector<std::string>{"b2"});
    UIMsgBox::Push(MsgBoxType::TwoButton, "t", "", Button("b1"), Button("b2"), ButtonColorGroup::Default,
                   "gold", 150);
    EXPECT_EQ(Box(), nullptr);
    // The first entry comes from the click, the second from the suppressed push, which ran button
    // 2's action without showing a box.
    EXPECT_EQ(ran, (std::vector<std::string>{"b2", "b2"}));
    now = LocalMs(2026, 12, 28, 9, 0);
    UIMsgBox::Push(MsgBoxType::TwoButton, "t", "", Button("b1"), Button("b2"), ButtonColorGroup::Default,
                   "gold", 150);
    ASSERT_NE(Box(), nullptr) << "the next day it shows again";
    Click(Close());
    EXPECT_EQ(Box(), nullptr);

    // A gem box without the daily kind: remembered in memory until DeInit.
    ran.clear();
    // The amount is 500 and the daily kind is switched off by the false. The reminder key is
    // "gold" followed by "x", which gives the "goldx" looked up below.
    auto pushMemory = [&] {
        UIMsgBox::Push(MsgBoxType::TwoButton, "t", "c", Button("b1"), Button("b2"), ButtonColorGroup::Default,
                       "gold", 500, false, "x");
    };
    pushMemory();
    ASSERT_NE(Box(), nullptr);
    Tick(true);
    Click(Box()->Button2());
    EXPECT_EQ(UIMsgBox::TempReminder("goldx"), true);
    pushMemory();
    EXPECT_EQ(Box(), nullptr);
    // DeInit forgets the ticks held in memory. A push right after it opens the box again, without
    // another Init.
    UIMsgBox::DeInit();
    pushMemory();
    EXPECT_NE(Box(), nullptr);
    Click(Close());

    // The close button stores nothing, whatever the toggle says.
    UIMsgBox::Push(MsgBoxType::TwoButton, "t", "c", Button("b1"), Button("b2"), ButtonColorGroup::Default,
                   "daily");
    ASSERT_NE(Box(), nullptr);
    Tick(true);
    Click(Close());
    EXPECT_TRUE(LDayRemainCheck::CheckShowByRemainKey("daily"));

    // Once reminders: an empty key never shows; a ticked key stays hidden.
    ran.clear();
    auto once = std::make_shared<UIMsgBoxData>();
    once->typ = MsgBoxType::TwoButton;
    once->btn1data = Button("b1");
    once->btn2data = Button("b2");
    // The data has no key yet. For the once kind that means the box is skipped and button 2 runs
    // at once, whereas a box pushed without a key through Push is shown.
    UIMsgBox::PushMsgWithOnceReminder(once);
    EXPECT_EQ(Box(), nullptr);
    EXPECT_EQ(ran, std::vector<std::string>{"b2"});
    once->remainKey = "intro";
    once->once = true;
    UIMsgBox::PushMsgWithOnceReminder(once);
    ASSERT_NE(Box(), nullptr);
    Tick(true);
    // The toggle is ticked, but button 1 declines in a two-button box, so the flag stays unset and
    // the same data can be pushed again. Only the click on button 2 further down stores it.
    Click(Box()->Button1());
    EXPECT_TRUE(LDayRemainCheck::CheckShowByOnceRemainKey("intro"))
        << "button 1 of a two-button box stores nothing";
    UIMsgBox::PushMsgWithOnceReminder(once);
    Tick(true);
    Click(Box()->Button2());
    EXPECT_FALSE(LDayRemainCheck::CheckShowByOnceRemainKey("intro"));

    // A suppressed one-button box pushed with the daily reminder runs button 1.
    ran.clear();
    // The reminder is set directly, so the box is suppressed on its first push. A one-button box
    // falls back to button 1, although a second button is passed as well.
    LDayRemainCheck::SetRemindKey("one", true);
    UIMsgBox::PushMsgWithEveryReminder(MsgBoxType::OneButton, "t", "c", Button("b1"), Button("b2"),
                                       ButtonColorGroup::Default, "one");
    EXPECT_EQ(ran, std::vector<std::string>{"b1"});
    // Without a key a box always shows.
    UIMsgBox::Push(MsgBoxType::OneButton, "t", "c", Button("b1"));
    EXPECT_NE(Box(), nullptr);
}

TEST_F(MsgBoxFixture, TemplatesCloseButtonAndTexts) {
    // One row per kind and colour group: the templates expected for the two buttons, null for
    // none, and whether the close button shows. A group that does not fit the kind falls back:
    // RedGold on a one-button box gives BtnBlueM1 like Default, and Green on a two-button box
    // gives blue and red. Both kinds without buttons keep the close button.
    struct Case {
        MsgBoxType typ;
        ButtonColorGroup group;
        const char* first;
        const char* second;
        bool close;
    } cases[] = {
        {MsgBoxType::OneButton, ButtonColorGroup::Default, "BtnBlueM1", nullptr, true},
        {MsgBoxType::OneButton, ButtonColorGroup::Red, "BtnRedM1", nullptr, true},
        {MsgBoxType::OneButton, ButtonColorGroup::GoldM2, "BtnGoldM2", nullptr, true},
        {MsgBoxType::OneButtonWithoutClose, ButtonColorGroup::RedGold, "BtnBlueM1", nullptr, false},
        {MsgBoxType::TwoButton, ButtonColorGroup::Default, "BtnGoldM1", "BtnBlueM1", true},
        {MsgBoxType::TwoButton, ButtonColorGroup::BlueRed, "BtnBlueM1", "BtnRedM1", true},
        {MsgBoxType::TwoButton, ButtonColorGroup::GoldM2GreenM2, "BtnGoldM2", "BtnGreenM2", true},
        {MsgBoxType::TwoButton, ButtonColorGroup::BlueGreenM3, "BtnBlueM1", "BtnGreenM3", true},
        {MsgBoxType::TwoButton, ButtonColorGroup::Green, "BtnBlueM1", "BtnRedM1", true},
        {MsgBoxType::TwoButtonWithoutClose, ButtonColorGroup::GreenRed, "BtnGreenM1", "BtnRedM1", false},
        {MsgBoxType::NoneButtonWithoutClose, ButtonColorGroup::Default, nullptr, nullptr, true},
        {MsgBoxType::NoneButton, ButtonColorGroup::Default, nullptr, nullptr, true},
    };
    for (const auto& k : cases) {
        // Names the failing row by its two enum numbers, since the assertions sit in a loop.
        const std::string label =
            std::to_string(static_cast<int>(k.typ)) + "/" + std::to_string(static_cast<int>(k.group));
        // Both buttons are passed for all kinds, so a null Button2() below comes from the kind and
        // not from missing data.
        UIMsgBox::Push(k.typ, "Title", "Body", Button("b1"), Button("b2"), k.group);
        auto box = Box();
        ASSERT_NE(box, nullptr) << label;
        // A missing button and a null in the table both become an empty string, so one comparison
        // covers presence and name.
        EXPECT_EQ(box->Button1() ? box->Button1()->Name() : "", k.first ? k.first : "") << label;
        EXPECT_EQ(box->Button2() ? box->Button2()->Name() : "", k.second ? k.second : "") << label;
        EXPECT_EQ(Close()->ActiveSelf(), k.close) << label;
        // The buttons must stand in reading order whatever their place in the prefab. For the
        // default two-button group, BtnGoldM1 moves from index 5 to 0, and BtnBlueM1 goes from 0
        // to 1.
        if (box->Button1() && box->Button2()) {
            EXPECT_EQ(box->Button1()->SiblingIndex(), 0) << label;
            EXPECT_EQ(box->Button2()->SiblingIndex(), 1) << label;
        }
        if (box->Button1()) {
            auto* text =
                Qvn::UIMgr::GetChildByPath(box->Button1(), "UniformText", false)->GetComponent<Text>();
            EXPECT_EQ(text->GetText(), "b1") << label;
        }
        auto* title = Qvn::UIMgr::GetChildByPath(box->gameObject(), "TxtTitle", true)->GetComponent<Text>();
        EXPECT_EQ(title->GetText(), "Title");
        // No key: no toggle.
        EXPECT_FALSE(
            Qvn::UIMgr::GetChildByPath(box->gameObject(), "Board/Content/Toggle", true)->ActiveSelf());
        // Pop takes the box away without a frame, so the next row starts with none open.
        UIMsgBox::Pop();
        EXPECT_EQ(Box(), nullptr) << label;
    }

    // A box shown directly with data that is not a message box's: no buttons, its close button.
    auto plain = std::make_shared<UIData>();
    auto box = WndMgr::Show<UIMsgBox>("UIMsgBox", plain);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Button1(), nullptr);
    EXPECT_TRUE(Close()->ActiveSelf());
    Click(Close());
    EXPECT_EQ(Box(), nullptr);
}

}  // namespace

#include <cstdlib>

#include "core/Runtime/Localization/LocalizationMgr.hpp"
#include "core/localization/LocalizationFixtures.hpp"

namespace {

// The box's own texts come from the language table "<lang>.bytes".
class MsgBoxTextsTest : public QvnLocalizationTest::LocalizationFixtureTest {
protected:
    // Used both to write the table and to start the localization, so the two agree on where
    // en.bytes lies.
    const std::string kFolder = "Assets/K5/Config/Gen/i18n/";
    std::unique_ptr<QvnTest::WindowScene> scene;
    // The order counts: the table is written and the language chosen before LocalizationMgr
    // starts, and the scene and the box come after that, so they find the texts ready.
    void SetUp() override {
        LocalizationFixtureTest::SetUp();
        // A skip inside the base SetUp returns only from that function, so it has to be checked
        // here before going on.
        if (IsSkipped()) return;
        ApplicationSettings app;
        app.persistentDataPath = (m_Dir / "data").string();
        ASSERT_FALSE(Application::Apply(app).has_value());
        Prefs::Reload();
        Prefs::DeleteAll();
        // Selects the language whose table is written below: en_US leads to en.bytes. The last
        // argument replaces a value already set in the environment.
        setenv("LANGUAGE", "en_US", 1);
        Encode(kFolder + "en.bytes", {{"LC_MENU_prompt_title", "Attention"},
                                      {"LC_MENU_consume_cd_confimation_desc", "Spend {0} gems?"},
                                      {"LC_MENU_dont_show_again_desc", "Not again today"},
                                      {"LC_MENU_no_longer_remind", "Never again"}});
        Qvn::Localization::LocalizationMgr::ResetForTests();
        Qvn::Localization::LocalizationMgr::Init(kFolder, "");
        scene = std::make_unique<QvnTest::WindowScene>();
        scene->content->templates["Assets/K5/Res/UI/Prefab/Other/Ui_MessageBox.prefab"] = {
            MessageBoxTemplate(), 0};
        UIMsgBox::Init();
    }
    // Takes things down in reverse: the box, then the scene, then the texts. GoogleTest calls this
    // after a skipped SetUp too; scene is then still empty and reset does nothing.
    void TearDown() override {
        UIMsgBox::DeInit();
        scene.reset();
        Qvn::Localization::LocalizationMgr::ResetForTests();
        unsetenv("LANGUAGE");
        Prefs::DeleteAll();
        LocalizationFixtureTest::TearDown();
    }
    // Reads the text component of an object in the open box. Neither the box nor the object is
    // checked for null, so a box must be open.
    std::string TextAt(const char* path) {
        auto box = WndMgr::Get<UIMsgBox>("UIMsgBox");
        return Qvn::UIMgr::GetChildByPath(box->gameObject(), path, true)->GetComponent<Text>()->GetText();
    }
};

TEST_F(MsgBoxTextsTest, GemBoxTextsFromTheLanguageTable) {
    // The passed title is not used: a gem box with empty content takes its title and body from the
    // table, with the amount 150 put in place of {0}. The buttons may be null.
    UIMsgBox::Push(MsgBoxType::TwoButton, "unused", "", nullptr, nullptr, ButtonColorGroup::Default, "gold",
                   150);
    ASSERT_NE(WndMgr::Get<UIMsgBox>("UIMsgBox"), nullptr);
    EXPECT_EQ(TextAt("TxtTitle"), "Attention");
    EXPECT_EQ(TextAt("TxtInfo"), "Spend 150 gems?");
    EXPECT_EQ(TextAt("Board/Content/Toggle"), "Not again today");
    // The first box has to go, so that the next TextAt reads the box with the once reminder and
    // its different toggle text.
    UIMsgBox::Pop();
    auto once = std::make_shared<UIMsgBoxData>();
    once->typ = MsgBoxType::OneButton;
    once->remainKey = "intro";
    once->once = true;
    UIMsgBox::PushMsgWithOnceReminder(once);
    EXPECT_EQ(TextAt("Board/Content/Toggle"), "Never again");
}

}  // namespace

#include "engine/UI/ImageCodec.hpp"
#include "engine/UI/Renderer.hpp"
#include "engine/UI/Screen.hpp"

namespace {

// A two-button box with its toggle, drawn: each button template gets a colour and a place
// (offsets from the screen centre), so the shot shows which templates were chosen and that the
// toggle is up; a template the box did not choose stays out of the picture.
TEST_F(MsgBoxFixture, ScreenShotOfATwoButtonBoxWithItsToggle) {
    // The centre of this screen is (200, 150). The sample points below are that centre plus each
    // offset, with y counted upwards: {-100, -80} gives (100, 70).
    Screen::SetSize(400, 300);
    // The key is what brings up the toggle; a box without one hides it.
    UIMsgBox::Push(MsgBoxType::TwoButton, "t", "c", Button("b1"), Button("b2"), ButtonColorGroup::Default,
                   "daily");
    auto box = Box();
    ASSERT_NE(box, nullptr);
    // Puts a 50 by 40 block of one colour at the offset. The blocks do not overlap, so each sample
    // point, at a block's middle, can show one object only.
    auto paint = [](SceneObject* o, Vector2 offset, Color c) {
        ASSERT_NE(o, nullptr);
        auto* rt = o->GetRectTransform();
        rt->SetAnchoredPosition(offset);
        rt->SetSizeDelta({50, 40});
        o->AddComponent<Engine::Image>()->SetColor(c);
        // The templates' icon layers stay out of the picture.
        for (const auto& child : o->Children())
            if (child->Name() == "Layout") child->SetActive(false);
    };
    paint(box->Button1(), {-100, -80}, {1, 0.8f, 0, 1});
    paint(box->Button2(), {100, -80}, {0, 0, 1, 1});
    // Painted like the others but not activated. If the box left this template on, red would
    // appear at (200, 70) instead of the black background.
    paint(Qvn::UIMgr::GetChildByPath(box->gameObject(), "ButtonGroup/BtnRedM1", true), {0, -80},
          {1, 0, 0, 1});
    paint(Qvn::UIMgr::GetChildByPath(box->gameObject(), "Toggle/CheckBox", true), {0, 60}, {1, 1, 1, 1});
    // One frame runs after the changes and before the picture is taken.
    scene.Frames(1);
    QvnTest::TempDir shots("msgbox");
    const auto path = shots / "two-button-box.png";
    // WritePng returns an error text, and an empty one means success. Reading the file back makes
    // the checks cover what was really stored.
    ASSERT_EQ(ImageCodec::WritePng(path, UIRenderer::RenderScreenNow()), "");
    auto img = ImageCodec::DecodeFile(path);
    ASSERT_TRUE(img);
    // The channel value 0.8 becomes 0.8 * 255 = 204.
    EXPECT_EQ(img->At(100, 70), (Color32{255, 204, 0, 255})) << "button 1: BtnGoldM1";
    EXPECT_EQ(img->At(300, 70), (Color32{0, 0, 255, 255})) << "button 2: BtnBlueM1";
    EXPECT_EQ(img->At(200, 70), (Color32{0, 0, 0, 255})) << "BtnRedM1 was not chosen";
    EXPECT_EQ(img->At(200, 210), (Color32{255, 255, 255, 255})) << "the toggle of a box with a key";
}

}  // namespace
