#pragma once
// The boot's message box: reports errors, asks for retries, announces maintenance or a
// forced update before the window framework, the gameplay or any table is there. One box:
// a new message while one shows replaces it. When the component wakes it installs its
// prompts into CommonMsgUIProxy; a newer box destroys the older one and takes over.
//
// The template holds the box under `root` with the children "Board",
// "Board/TitleBar/BtnClose" and "Board/Content/ButtonGroup" (the six buttons, each with a
// "UniformText" child), and a child "time" with a text under `countDownRoot`.
// Main thread only.

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/Component.hpp"
#include "engine/Object.hpp"
#include "engine/Routine.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Task.hpp"
#include "engine/UI/Text.hpp"
#include "infrastructure/Boot/UI/Delegate.hpp"

namespace Qvn::LogoMessage {

// The digit word is the number of buttons; 11 and 12 hide the close button.
enum class EMsgBoxType : std::int32_t { zero = 0, one = 1, two = 2, zero_nc = 10, one_nc = 11, two_nc = 12 };

enum class ButtonColorGroup : std::int32_t {
    Red = 0,
    Blue = 1,
    Green = 2,
    Golden = 3,
    RedGreen = 4,
    RedGold = 5,
    RedBlue = 6,
    GreenGold = 7,
    GreenBlue = 8,
    GoldBlue = 9,
    Default = 10,
};

struct MsgBoxBtnParam {
    std::string str;
    std::function<void(const std::any&)> func;
    std::any param;
    bool shouldHide = true;  // hide the box before func runs
};
using BtnParam = std::shared_ptr<MsgBoxBtnParam>;

struct UIMsgBoxInitData {
    EMsgBoxType typ = EMsgBoxType::zero;
    ButtonColorGroup colorGroup = ButtonColorGroup::Default;
    std::string title;  // empty hides the title bar
    std::string content;
    BtnParam btn1data;
    BtnParam btn2data;
    std::int64_t endTimeStamp = 0;             // ms since 1970 (UTC); below 1: no count-down
    std::function<std::int64_t()> timeGetter;  // empty: the framework's UTC clock
    std::function<void()> timeUp;
};

class LogoMessage : public Engine::Component {
public:
    using Callback = std::function<void()>;

    LogoMessage() = default;
    // Settings only (the template's references are remapped by the copy).
    LogoMessage(const LogoMessage& other);
    ~LogoMessage() override;

    // Template fields.
    Engine::Ref<Engine::SceneObject> root;
    Engine::Ref<Engine::SceneObject> BluredBG;
    Engine::Ref<Engine::SceneObject> BG;
    Engine::Ref<Engine::Text> title;
    Engine::Ref<Engine::Text> content;
    Engine::Ref<Engine::SceneObject> countDownRoot;

    bool EnableCountdown = false;

    static LogoMessage* Instance;
    // true when a message is shown, false when the box hides.
    static UI::Delegate<void(bool shown)> onLogoMessageShow;
    // Set by the gameplay.
    static std::function<float()> GetPayTotalFunc;
    static std::function<bool()> IsZvZInvader;

    void ShowMessage(EMsgBoxType typ, std::string titleText, std::string contentText, BtnParam btn1data,
                     BtnParam btn2data, ButtonColorGroup colorGroup = ButtonColorGroup::Default,
                     std::int64_t endTimeStamp = 0, std::function<void()> timeUp = {},
                     std::function<std::int64_t()> timeGetter = {});
    void Show();
    void Hide();
    void TryEnableCameraZoom(bool canZoom);
    void SetCountDownTime();

    // The chosen buttons and the current message, for inspection.
    Engine::SceneObject* BtnOne() const { return m_BtnOne.Get(); }
    Engine::SceneObject* BtnTwo() const { return m_BtnTwo.Get(); }
    const std::shared_ptr<UIMsgBoxInitData>& MessageData() const { return m_MessageData; }

    // ---- prompts (they use the one box, Instance) ----
    static void ShowCommonRetryMessage(Callback onClick, std::string message);
    static void ShowInternalErrorMessage(Callback onClick, std::string errorCode);
    static void ShowNetworkError(Callback onClick);
    static void ShowFixAssetConfirm(Callback callback);
    static void ShowAccountAlreadyBondMessage(std::function<void(bool)> onClick);
    static void ShowCertificationMessage(std::string message, Callback callback);
    static void ShowCertificatedRemindMessage(Callback callback);
    static void ShowPhoneNotBindingRemindMessage(Callback callback);
    static void ShowForceUpdateMessage();
    static Engine::Task<void> PushNetDisconnectBox(Callback onClick);
    static Engine::Task<void> ShowOtherDeviceLoginTip(Callback onConfirm, std::string describe);
    static Engine::Task<void> ShowServerMaintenanceTip(std::int64_t tipEndTime, bool bAllServerClosed);
    // These two use the window framework's message box. size in megabytes.
    static void ShowHotFixMessage(float size, Callback onCancel, Callback onConfirm);
    // size in bytes; completes when the player confirms.
    static Engine::Task<void> ShowHotFixMessage(std::int64_t size);
    static Engine::Routine ShowUpdateMessage(std::int64_t size);

    static void ReLogin();
    static float GetPayTotal();
    static bool GetIsZvzInvader();

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void SetButtons();
    void OnClickBtn1();
    void OnClickBtn2();
    void OnClickBtn(const BtnParam& data);
    Engine::SceneObject* Child(std::string_view path) const;
    void SetBackgroundActive(bool active);

    Engine::Ref<Engine::SceneObject> m_BtnRoot;
    Engine::Ref<Engine::SceneObject> m_BtnOne;
    Engine::Ref<Engine::SceneObject> m_BtnTwo;
    BtnParam m_BtnOneData;
    BtnParam m_BtnTwoData;
    std::shared_ptr<UIMsgBoxInitData> m_MessageData;
    Engine::Ref<Engine::Text> m_CountDownText;
};

}  // namespace Qvn::LogoMessage
