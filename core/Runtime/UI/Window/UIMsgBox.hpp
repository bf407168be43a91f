/*
 * Declares the data that describes a message box and the window that shows it. A caller fills a
 * UIMsgBoxData, or hands the same kinds of values to Push one by one, with each button as a shared
 * MsgBoxBtnParam. The static functions need no window instance, while the open window has its own
 * buttons, reminder key and callbacks in private members. As UIMsgBoxData derives from UIData, it
 * can travel through the window manager's generic show calls.
 */
#pragma once
// The framework's built-in window: a modal message box with a title, a content text, up to
// two buttons from a set of coloured templates, a close button, an optional do-not-remind
// toggle, a countdown and an info button. The static pushes decide whether a box shows at
// all (daily, once-only and in-memory reminders; gem spends below the configured amount).

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/Runtime/UI/Window/UIBase.hpp"
#include "core/Runtime/UI/Window/UIPanelTypes.hpp"

namespace Engine {
class Text;
}

namespace Qvn::UI {

class MsgBoxBtnParam {
public:
    std::string str;
    std::function<void(const std::any&)> func;
    // A callback has to cast to the exact stored type: a string literal put in here is held as
    // const char*, so a cast to std::string fails.
    std::any param;
    std::string iconDisplayPath;
    std::string btnDesc;
    std::string btnTopDesc;
    bool enable = true;
};

// The numbers are written out and run from 0 to 22 without gaps, so the lines can be reordered
// freely, but renumbering changes the meaning of a value kept as a number.
enum class ButtonColorGroup : std::int32_t {
    Red = 0,
    Blue = 1,
    Green = 2,
    Golden = 3,
    GoldM2 = 4,
    GreenM2 = 5,
    RedGreen = 6,
    RedGold = 7,
    RedBlue = 8,
    BlueRed = 9,
    GreenGold = 10,
    GreenBlue = 11,
    GoldBlue = 12,
    BlueGold = 13,
    RedGreenM2 = 14,
    RedGoldM2 = 15,
    GoldM2GreenM2 = 16,
    GoldGreen = 17,
    BlueGreen = 18,
    GreenRed = 19,
    BlueGreenM2 = 20,
    BlueGreenM3 = 21,
    Default = 22,
};

class UIMsgBoxData : public UIData {
public:
    MsgBoxType typ = MsgBoxType::NoneButton;
    ButtonColorGroup colorGroup = ButtonColorGroup::Default;
    std::string title;
    std::string content;
    std::int32_t contentFontSize = 0;
    std::shared_ptr<MsgBoxBtnParam> btn1data;
    std::shared_ptr<MsgBoxBtnParam> btn2data;
    std::string remainKey;
    // False by default here, whereas the everyday argument of Push defaults to true, so a box
    // described by hand has to set it explicitly to match.
    bool everyday = false;
    bool once = false;
    // Empty unless set; calling an empty std::function throws std::bad_function_call, so test it
    // before use. The same holds for infoFunc.
    std::function<std::string(float)> countDownFunc;
    std::function<void()> infoFunc;
    EPopPanelType panelType = EPopPanelType::PopUp;
};

class UIMsgBox : public UIBase {
public:
    static constexpr const char* TypeGold = "gold";
    static constexpr const char* kName = "UIMsgBox";
    using Btn = std::shared_ptr<MsgBoxBtnParam>;

    UIMsgBox() = default;
    ~UIMsgBox() override;

    static void Init();
    static void DeInit();
    // The defaults are positional: passing contentFontSize means spelling out everything before
    // it. There is no argument for the once flag, which a caller sets on a UIMsgBoxData instead.
    static void Push(MsgBoxType typ, const std::string& title, const std::string& content,
                     Btn btn1data = nullptr, Btn btn2data = nullptr,
                     ButtonColorGroup colorGroup = ButtonColorGroup::Default,
                     const std::string& remainKey = {}, std::int64_t needVm = 0, bool everyday = true,
                     const std::string& extraKey = {}, std::function<std::string(float)> countDownFunc = {},
                     EPopPanelType panelType = EPopPanelType::PopUp, std::int32_t contentFontSize = 0);
    static void PushMsgWithOnceReminder(std::shared_ptr<UIMsgBoxData> msgBoxData);
    static void PushMsgWithEveryReminder(MsgBoxType typ, const std::string& title, const std::string& content,
                                         Btn btn1data = nullptr, Btn btn2data = nullptr,
                                         ButtonColorGroup colorGroup = ButtonColorGroup::Default,
                                         const std::string& remainKey = {},
                                         EPopPanelType panelType = EPopPanelType::PopUp);
    static void Pop();
    // The in-memory reminders while Init is in force (tests, inspection).
    static std::optional<bool> TempReminder(const std::string& key);
    // Whether Init has made the in-memory reminder map.
    static bool TempRemindersReady();

    virtual void CallHideFunc();

    // Fixed at 10010, which is above the 100 where the window manager's order counter starts and
    // below SceneLoading at 20010.
    ESortingOrder SortingOrder() const override { return ESortingOrder::CommonTopUi; }
    std::string assetPath() const override { return "Other/Ui_MessageBox"; }
    void OnInit() override;
    void OnLoad() override;
    void OnDestroyed() override;

    // The chosen button templates, for inspection.
    Engine::SceneObject* Button1() const { return m_Btn1.Get(); }
    Engine::SceneObject* Button2() const { return m_Btn2.Get(); }
    bool Tip() const { return m_Tip; }

private:
    static void ShowBox(std::shared_ptr<UIMsgBoxData> data);
    static void RunAction(const Btn& btn);
    static void GemRule(std::shared_ptr<UIMsgBoxData> data, std::int64_t needVm);
    void SetUpButtons(Engine::SceneObject* root);
    void OnButton1();
    void OnButton2();
    void OnClose();

    Engine::Ref<Engine::SceneObject> m_Btn1, m_Btn2;
    Btn m_Btn1data, m_Btn2data;
    std::shared_ptr<UIMsgBoxData> Data;
    std::string m_RemainKey;
    bool m_Tip = false;
    bool m_EveryDay = false;
    bool m_Once = false;
    std::function<std::string(float)> m_CountDownFunc;
    std::function<void()> m_InfoFunc;
    Engine::Ref<Engine::Text> m_CountDownText;
    bool m_perSecondRegistered = false;
};

}  // namespace Qvn::UI
