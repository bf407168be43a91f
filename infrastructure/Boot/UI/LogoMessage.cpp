/*
 * Shows one modal message box during start-up and offers ready-made prompts that fill it. A prompt
 * builds its button data and passes it through ShowPrompt, or straight from the maintenance tip,
 * to ShowMessage, which stores the message and calls Show to fill the scene objects, choose
 * buttons and start a count-down. A click or an expired count-down hides the box first and then
 * runs the stored action, so that action may show the next message. Prompts find the box through
 * the static Instance, which Awake sets, so a box must have woken before they display anything.
 * The hot-fix prompts go to UIMsgBox instead and need no Instance.
 */
#include "infrastructure/Boot/UI/LogoMessage.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/Device/PlatformUtil.hpp"
#include "core/Runtime/Localization/LocalizationMgr.hpp"
#include "core/Runtime/Scene/SceneObjectExtensions.hpp"
#include "core/Runtime/UI/Component/EventTrigger/EventTriggerListener.hpp"
#include "core/Runtime/UI/Component/TextEffect/UniformText.hpp"
#include "core/Runtime/UI/Helper/UIHelper.hpp"
#include "core/Runtime/UI/Window/UIMsgBox.hpp"
#include "core/Runtime/Utils/CommonTimestamps.hpp"
#include "engine/Module/Assembly.hpp"
#include "engine/Module/ModuleTypes.hpp"
#include "engine/Text/Format.hpp"
#include "infrastructure/App/GameApp.hpp"
#include "infrastructure/Boot/UI/CommonMsgUIProxy.hpp"
#include "infrastructure/GameState/GSBase.hpp"
#include "infrastructure/HotFix/HotFixMgr.hpp"
#include "infrastructure/HotFix/HotUpdateConfig.hpp"
#include "sdkhost/CustomerService/CustomerServices.hpp"
#include "sdkhost/SDK/StatisticsModule.hpp"

namespace Qvn::LogoMessage {

using Localization::LocalizationMgr;

// Set by Awake and cleared by OnDestroy or the destructor, each time only if it still points to
// the box being removed. It does not own the box.
LogoMessage* LogoMessage::Instance = nullptr;
// Static, so subscribers stay attached when one box replaces another.
UI::Delegate<void(bool)> LogoMessage::onLogoMessageShow;
std::function<float()> LogoMessage::GetPayTotalFunc;
std::function<bool()> LogoMessage::IsZvZInvader;

namespace {

// Both paths are resolved below `root` by Child(), so renaming these objects in the template
// breaks the lookup.
constexpr std::string_view kButtonGroup = "Board/Content/ButtonGroup";
constexpr std::string_view kCloseButton = "Board/TitleBar/BtnClose";
// SetButtons hides every name in this list before it shows the chosen ones. A name returned by
// OneButton or TwoButtons must also be here, or that button would stay visible under a later
// message.
constexpr std::array<std::string_view, 6> kButtons = {"BtnBlueM1",  "BtnGreenM2", "BtnRedM1",
                                                      "BtnGreenM1", "BtnGoldM1",  "BtnGoldM2"};

// A null object passes quietly because callers hand over unchecked lookups, while an object that
// lacks the listener component is logged. Both give null.
EventTriggerListener* ListenerOf(Engine::SceneObject* object) {
    if (!object) return nullptr;
    auto* listener = object->GetComponent<EventTriggerListener>();
    if (!listener) D::Error("[LogoMessage] Failed to find EventTriggerListener on " + object->Name() + ".");
    return listener;
}

// Adds a handler without removing earlier ones. A caller that binds the same object repeatedly
// must call RemoveClicks first, or one click would run several actions.
void AddClick(Engine::SceneObject* object, std::function<void()> onClick) {
    if (auto* listener = ListenerOf(object))
        listener->AddListener(
            EventTriggerType::Click,
            [onClick = std::move(onClick)](Engine::SceneObject*, Engine::PointerEventData&) { onClick(); });
}

void RemoveClicks(Engine::SceneObject* object) {
    if (auto* listener = ListenerOf(object)) listener->RemoveListener(EventTriggerType::Click, 0);
}

// Accepts null so that an optional or unassigned template object can be switched without a check
// at each call.
void SetActive(Engine::SceneObject* object, bool active) {
    if (object) object->SetActive(active);
}

// The single button of each colour group.
std::string_view OneButton(ButtonColorGroup group) {
    // Blue, Default and the two-colour groups all take the default case. A one-button prompt with
    // Default, such as the forced update, therefore gets BtnBlueM1.
    switch (group) {
        case ButtonColorGroup::Red:
            return "BtnRedM1";
        case ButtonColorGroup::Green:
            return "BtnGreenM1";
        case ButtonColorGroup::Golden:
            return "BtnGoldM1";
        default:
            return "BtnBlueM1";
    }
}

std::pair<std::string_view, std::string_view> TwoButtons(ButtonColorGroup group) {
    // The order matters: the first name receives btn1data and the second btn2data. With GreenBlue,
    // the retry prompts put customer service on the green button and retry on the blue one.
    switch (group) {
        case ButtonColorGroup::RedGreen:
            return {"BtnRedM1", "BtnGreenM1"};
        case ButtonColorGroup::RedGold:
            return {"BtnRedM1", "BtnGoldM1"};
        case ButtonColorGroup::RedBlue:
            return {"BtnRedM1", "BtnBlueM1"};
        case ButtonColorGroup::GreenGold:
            return {"BtnGreenM1", "BtnGoldM1"};
        case ButtonColorGroup::GreenBlue:
            return {"BtnGreenM1", "BtnBlueM1"};
        case ButtonColorGroup::GoldBlue:
        case ButtonColorGroup::Default:
            return {"BtnGoldM1", "BtnBlueM1"};
        // Reached by the single-colour groups Red, Blue, Green and Golden when a message has two
        // buttons.
        default:
            return {"BtnBlueM1", "BtnRedM1"};
    }
}

// Builds button data for this box. The label is looked up now, not at click time, and the wrapper
// around `action` lets an empty callback stand for a button that only hides the box.
BtnParam Button(std::string_view key, std::function<void()> action, bool shouldHide = true) {
    auto b = std::make_shared<MsgBoxBtnParam>();
    b->str = LocalizationMgr::Get(key);
    b->func = [action = std::move(action)](const std::any&) {
        if (action) action();
    };
    b->shouldHide = shouldHide;
    return b;
}

// The customer-service button: the box stays.
BtnParam CustomerServiceButton() {
    // The pay total is read inside the handler, so it is the value at the moment of the click.
    return Button(
        "LC_PLAYER_customer_service",
        [] { CustomerServices::Instance().ShowFaqs(LogoMessage::GetPayTotal()); }, false);
}

// Without a statistics module the trace is skipped and the restart that follows still goes ahead.
void TraceRestart(const std::string& parameter) {
    if (auto* statistics = StatisticsModule::Statistics())
        statistics->TraceApplicationLog("GameApp Restart", parameter);
}

// The box the prompts use; an error line when no box has been made.
LogoMessage* Box() {
    if (!LogoMessage::Instance) D::Error("[LogoMessage] No message box to show the prompt.");
    return LogoMessage::Instance;
}

// Shared path of the prompts without a count-down. Leaving out `second` suits the one-button
// types; with no box the message is dropped after the error line from Box().
void ShowPrompt(EMsgBoxType typ, ButtonColorGroup colors, std::string_view titleKey, std::string text,
                BtnParam first, BtnParam second = nullptr) {
    if (auto* box = Box())
        box->ShowMessage(typ, LocalizationMgr::Get(titleKey), std::move(text), std::move(first),
                         std::move(second), colors);
}

// Calling an empty std::function throws, so optional callbacks go through this check.
void Call(const std::function<void()>& callback) {
    if (callback) callback();
}

}  // namespace

// Copies just the six template references. The count-down flag, current message, button data and
// chosen buttons start at their defaults, so a copy never inherits a message in progress, and
// Instance is untouched until the copy wakes.
LogoMessage::LogoMessage(const LogoMessage& other)
    : Engine::Component(other),
      root(other.root),
      BluredBG(other.BluredBG),
      BG(other.BG),
      title(other.title),
      content(other.content),
      countDownRoot(other.countDownRoot) {}

// Repeats the check in OnDestroy, so Instance cannot dangle if the component is deleted without
// that call.
LogoMessage::~LogoMessage() {
    if (Instance == this) Instance = nullptr;
}

Engine::SceneObject* LogoMessage::Child(std::string_view path) const {
    return SceneObjectExtensions::FindByFullPath(root.Get(), path);
}

void LogoMessage::Awake() {
    // The older box may be torn down after Instance has moved on to this one. The `Instance ==
    // this` tests in OnDestroy and the destructor keep that late teardown from clearing the new
    // pointer.
    if (Instance && Instance != this) Engine::Destroy(Instance);
    // Handlers reach the box weakly: a newer box destroys this component, not its objects.
    AddClick(Child(kCloseButton), [self = Engine::Ref<LogoMessage>(this)] {
        if (auto* box = self.Get()) box->Hide();
    });
    m_BtnRoot = Child("Board");
    Instance = this;

    using UI::CommonMsgUIProxy;
    // The installed prompts are static and look up Instance when called, so they reach whichever
    // box is current then and not necessarily this one.
    CommonMsgUIProxy::ShowForceUpdateMessage = ShowForceUpdateMessage;
    // ShowHotFixMessage is overloaded, so the lambda selects the version that takes bytes.
    CommonMsgUIProxy::ShowResUpdateMessage = [](std::int64_t size) { return ShowHotFixMessage(size); };
    CommonMsgUIProxy::ShowUpdateMessage = ShowUpdateMessage;
    CommonMsgUIProxy::ShowCommonRetryMessage = ShowCommonRetryMessage;
    CommonMsgUIProxy::ShowInternalErrorMessage = ShowInternalErrorMessage;
    CommonMsgUIProxy::ShowNetworkError = ShowNetworkError;
    CommonMsgUIProxy::ShowServerMaintenanceTip = ShowServerMaintenanceTip;
    CommonMsgUIProxy::ShowOtherDeviceLoginTip = ShowOtherDeviceLoginTip;
    CommonMsgUIProxy::OnNeedConfirmToRecconect = PushNetDisconnectBox;
    CommonMsgUIProxy::ShowAccountAlreadyBondMessage = ShowAccountAlreadyBondMessage;
    // The box that installed it hides; a later box installs its own.
    CommonMsgUIProxy::OnNetReconnected = [self = Engine::Ref<LogoMessage>(this)] {
        if (auto* box = self.Get()) box->Hide();
    };
    CommonMsgUIProxy::ShowCertificationMessage = ShowCertificationMessage;
    CommonMsgUIProxy::ShowCertificatedRemindMessage = ShowCertificatedRemindMessage;
    CommonMsgUIProxy::ShowPhoneNotBindingRemindMessage = ShowPhoneNotBindingRemindMessage;
    CommonMsgUIProxy::ShowFixAssetConfirm = ShowFixAssetConfirm;
}

void LogoMessage::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void LogoMessage::Update() { SetCountDownTime(); }

void LogoMessage::ShowMessage(EMsgBoxType typ, std::string titleText, std::string contentText,
                              BtnParam btn1data, BtnParam btn2data, ButtonColorGroup colorGroup,
                              std::int64_t endTimeStamp, std::function<void()> timeUp,
                              std::function<std::int64_t()> timeGetter) {
    // Each message gets a fresh data object instead of overwriting the old one. Code still holding
    // the previous message, such as a running time-up action, keeps it intact.
    auto data = std::make_shared<UIMsgBoxInitData>();
    data->typ = typ;
    data->colorGroup = colorGroup;
    data->title = std::move(titleText);
    data->content = std::move(contentText);
    data->btn1data = std::move(btn1data);
    data->btn2data = std::move(btn2data);
    data->endTimeStamp = endTimeStamp;
    data->timeGetter = std::move(timeGetter);
    data->timeUp = std::move(timeUp);
    m_MessageData = std::move(data);
    Show();
}

void LogoMessage::SetBackgroundActive(bool active) {
    SetActive(BG.Get(), active);
    SetActive(BluredBG.Get(), active);
}

// Applies the stored message to the scene. Without one it shows a blank message of type zero,
// which has a close button and no others. After Hide the last message is still stored, so calling
// this directly shows it again with its clicks bound anew.
void LogoMessage::Show() {
    if (!m_MessageData) m_MessageData = std::make_shared<UIMsgBoxInitData>();
    const auto data = m_MessageData;
    SetActive(root.Get(), true);
    SetActive(m_BtnRoot.Get(), true);
    // While IsLogin() holds, both backgrounds appear and camera zoom is turned off; Hide undoes
    // both. Otherwise the backgrounds stay hidden and the camera is left alone.
    if (GameApp::I()->IsLogin()) {
        SetBackgroundActive(true);
        TryEnableCameraZoom(false);
    } else {
        SetBackgroundActive(false);
    }

    if (auto* titleText = title.Get()) {
        // The bar is the title text's parent object. It is hidden first and shown again only for a
        // non-empty title, so an untitled message does not keep the bar of the one before it.
        auto* bar = titleText->GetSceneObject() ? titleText->GetSceneObject()->Parent() : nullptr;
        SetActive(bar, false);
        if (!data->title.empty()) {
            titleText->SetText(data->title);
            SetActive(bar, true);
        }
    }
    if (auto* contentText = content.Get()) contentText->SetText(data->content);

    SetButtons();

    // Looked up for every message. If the child or its text is missing, the count-down still runs
    // and expires, just without a display.
    auto* time = SceneObjectExtensions::FindByFullPath(countDownRoot.Get(), "time");
    m_CountDownText = time ? time->GetComponent<Engine::Text>() : nullptr;
    if (data->endTimeStamp < 1) {
        EnableCountdown = false;
        SetActive(countDownRoot.Get(), false);
    } else {
        EnableCountdown = true;
        SetActive(countDownRoot.Get(), true);
        // Fills in the time at once, so the text left from an earlier count-down is not seen until
        // the next Update.
        SetCountDownTime();
    }
    onLogoMessageShow(true);
}

// Turns the message type into visible buttons: hides all six, sets the close button, then picks
// objects by colour group and binds them.
void LogoMessage::SetButtons() {
    const auto data = m_MessageData;
    auto* group = Child(kButtonGroup);
    for (auto name : kButtons) SetActive(SceneObjectExtensions::FindByFullPath(group, name), false);
    const auto typ = static_cast<std::int32_t>(data->typ);
    // Types 0, 1, 2 and 10 keep the close button; 11 and 12 hide it.
    SetActive(Child(kCloseButton), typ < 11);
    // Reduces 11 and 12 to the button count: two_nc is 12, so 12 - 10 = 2. A value of 10 is not
    // reduced and matches neither 1 nor 2, so it shows no buttons, as 0 does.
    const std::int32_t count = typ > 10 ? typ - 10 : typ;

    // Cleared so that a one-button message after a two-button one does not leave m_BtnTwo pointing
    // at a hidden button.
    m_BtnOne = nullptr;
    m_BtnTwo = nullptr;
    m_BtnOneData = data->btn1data;
    m_BtnTwoData = data->btn2data;
    auto find = [group](std::string_view name) { return SceneObjectExtensions::FindByFullPath(group, name); };
    if (count == 1) {
        m_BtnOne = find(OneButton(data->colorGroup));
    } else if (count == 2) {
        const auto [first, second] = TwoButtons(data->colorGroup);
        m_BtnOne = find(first);
        m_BtnTwo = find(second);
    } else {
        return;  // a box without buttons ignores button data
    }
    // A button without data is still shown, but its label and clicks are left as they are.
    auto bind = [](Engine::SceneObject* button, const BtnParam& param, std::function<void()> onClick) {
        if (!button) return;
        button->SetActive(true);
        if (!param) return;
        if (auto* label = SceneObjectExtensions::FindByFullPath(button, "UniformText"))
            if (auto* text = label->GetComponent<UI::UniformText>()) text->SetText(param->str);
        // A message can replace another without Hide running in between, so the previous handler
        // may still be attached and has to go before the new one is added.
        RemoveClicks(button);
        AddClick(button, std::move(onClick));
    };
    const Engine::Ref<LogoMessage> self(this);
    // The handler carries no button data; OnClickBtn1 reads m_BtnOneData when clicked, so it acts
    // on the current message.
    bind(m_BtnOne.Get(), m_BtnOneData, [self] {
        if (auto* box = self.Get()) box->OnClickBtn1();
    });
    bind(m_BtnTwo.Get(), m_BtnTwoData, [self] {
        if (auto* box = self.Get()) box->OnClickBtn2();
    });
}

void LogoMessage::OnClickBtn1() { OnClickBtn(m_BtnOneData); }
void LogoMessage::OnClickBtn2() { OnClickBtn(m_BtnTwoData); }

void LogoMessage::OnClickBtn(const BtnParam& data) {
    // Held here: the action may show the next message, which replaces the button data.
    const BtnParam param = data;
    if (!param) return;
    // Hiding must come before the action. In the other order, an action that shows a new message
    // would have that message hidden straight away.
    if (param->shouldHide) Hide();
    if (param->func) param->func(param->param);
}

// Detaches the clicks, hides the objects and stops the count-down before subscribers are told, so
// they see the box already closed. The stored message is not cleared.
void LogoMessage::Hide() {
    if (auto* one = m_BtnOne.Get()) RemoveClicks(one);
    if (auto* two = m_BtnTwo.Get()) RemoveClicks(two);
    SetActive(root.Get(), false);
    if (GameApp::I()->IsLogin()) {
        SetBackgroundActive(false);
        TryEnableCameraZoom(true);
    }
    // Stops Update from counting on; otherwise a box closed early would still run its time-up
    // action later.
    EnableCountdown = false;
    onLogoMessageShow(false);
}

// Runs every frame through Update and leaves at once when no count-down is active.
void LogoMessage::SetCountDownTime() {
    if (!EnableCountdown || !m_MessageData) return;
    // Holds the message while timeUp runs, since that action may show another message and replace
    // m_MessageData.
    const auto data = m_MessageData;
    // A supplied clock must use the same unit as endTimeStamp, because the two are subtracted
    // directly. With an end of 1,000,000 and a clock at 940,000, 60,000 remains and is formatted;
    // at 1,000,000 the result is 0 and the box closes.
    const std::int64_t now = data->timeGetter ? data->timeGetter() : Common::GetUtcTimestamp();
    const std::int64_t remaining = data->endTimeStamp - now;
    if (remaining <= 0) {
        // Hide also clears EnableCountdown, so timeUp runs once and not again on the next frame.
        Hide();
        Call(data->timeUp);
        return;
    }
    if (auto* text = m_CountDownText.Get()) text->SetText(UI::UIHelper::GetFormatTime(remaining));
}

// The map camera's zoom switch: a public static operation of the downloaded gameplay,
// reached by name in its loaded assembly.
void LogoMessage::TryEnableCameraZoom(bool canZoom) {
    if (GameState::GameStateUtility::IsInNewbieFTE) return;
    const auto config = HotUpdateConfig::Instance();
    // The assembly list in the configuration decides which camera is addressed. If it names
    // "Qvn.Camera", the call goes to QvnCamera.CameraSystem.EnableZoom; without that entry or
    // without a configuration, it goes to Qvn.Map.MapCameraMgr.EnableCameraZoom in MapCore.
    const bool cameraModule =
        config && std::find(config->HotupdateAsmdefNames.begin(), config->HotupdateAsmdefNames.end(),
                            "Qvn.Camera") != config->HotupdateAsmdefNames.end();
    const char* assemblyName = cameraModule ? "Qvn.Camera" : "MapCore";
    const char* typeName = cameraModule ? "QvnCamera.CameraSystem" : "Qvn.Map.MapCameraMgr";
    const char* methodName = cameraModule ? "EnableZoom" : "EnableCameraZoom";

    // A missing assembly, type or method: nothing happens.
    const auto assembly = HotFix::HotFixMgr::GetAssembly(assemblyName);
    const Engine::ModuleType* type = assembly ? assembly->GetType(typeName) : nullptr;
    // The same argument list serves the method lookup and the call, so the flag must be held as a
    // bool to fit the target's parameter.
    Engine::Arguments args{std::any(canZoom)};
    const Engine::TypeMethod* method =
        type ? type->GetMethod(methodName, Engine::BindingFlags::Public | Engine::BindingFlags::Static, args)
             : nullptr;
    // The target is static, hence the null instance.
    if (method) method->call(nullptr, args);
}

// ---- prompts ----

void LogoMessage::ShowCommonRetryMessage(Callback onClick, std::string message) {
    // Customer service leaves the box open, so the player can come back from it and still press
    // retry, which closes the box and runs onClick.
    ShowPrompt(EMsgBoxType::two_nc, ButtonColorGroup::GreenBlue, "LC_MENU_prompt_title", std::move(message),
               CustomerServiceButton(), Button("LC_MENU_retry_cap", std::move(onClick)));
}

void LogoMessage::ShowInternalErrorMessage(Callback onClick, std::string errorCode) {
    ShowPrompt(EMsgBoxType::two_nc, ButtonColorGroup::GreenBlue, "LC_MENU_prompt_title",
               LocalizationMgr::Format("LC_MENU_internal_error", errorCode), CustomerServiceButton(),
               Button("LC_MENU_retry_cap", std::move(onClick)));
}

void LogoMessage::ShowNetworkError(Callback onClick) {
    ShowPrompt(EMsgBoxType::two_nc, ButtonColorGroup::GreenBlue, "LC_MENU_prompt_title",
               LocalizationMgr::Get("LC_MENU_server_disconnected_desc"), CustomerServiceButton(),
               Button("LC_MENU_retry_cap", std::move(onClick)));
}

void LogoMessage::ShowFixAssetConfirm(Callback callback) {
    ShowPrompt(EMsgBoxType::two_nc, ButtonColorGroup::GreenBlue, "LC_MENU_prompt_title",
               LocalizationMgr::Get("LC_ERRCODE_resourcerepairtips_01"), CustomerServiceButton(),
               Button("LC_MENU_confirm_cap", std::move(callback)));
}

// One callback serves both buttons: cancel on the red button reports false, confirm on the blue
// one reports true. Each handler holds its own copy, and the box is already hidden when it runs.
void LogoMessage::ShowAccountAlreadyBondMessage(std::function<void(bool)> onClick) {
    ShowPrompt(EMsgBoxType::two_nc, ButtonColorGroup::RedBlue, "LC_MENU_prompt_title",
               LocalizationMgr::Get("LC_MENU_account_bind_bound"),
               Button("LC_MENU_cancel",
                      [onClick] {
                          if (onClick) onClick(false);
                      }),
               Button("LC_MENU_confirm", [onClick] {
                   if (onClick) onClick(true);
               }));
}

void LogoMessage::ShowCertificationMessage(std::string message, Callback callback) {
    ShowPrompt(EMsgBoxType::one_nc, ButtonColorGroup::Green, "LC_CHINA_anti_addiction_new_title",
               std::move(message), Button("LC_CHINA_understand_button", std::move(callback)));
}

void LogoMessage::ShowCertificatedRemindMessage(Callback callback) {
    ShowPrompt(EMsgBoxType::one_nc, ButtonColorGroup::Green, "LC_CHINA_real_name_reminder_title",
               LocalizationMgr::Get("LC_CHINA_real_name_already_esists_desc"),
               Button("LC_CHINA_determine_button", std::move(callback)));
}

void LogoMessage::ShowPhoneNotBindingRemindMessage(Callback callback) {
    ShowPrompt(EMsgBoxType::one_nc, ButtonColorGroup::Green, "LC_CHINA_tip_title",
               LocalizationMgr::Get("LC_CHINA_phone_number_not_bind"),
               Button("LC_CHINA_determine_button", std::move(callback)));
}

void LogoMessage::ShowForceUpdateMessage() {
    ShowPrompt(EMsgBoxType::one_nc, ButtonColorGroup::Default, "LC_MENU_prompt_title",
               LocalizationMgr::Get("LC_MENU_need_new_version"),
               Button("LC_MENU_go_to", [] { GameApp::OpenMarket(); }));
}

// Returns at once with a task that the reconnect button completes. The handler holds its own copy
// of the completion source, so the task can still be completed after this function has returned.
Engine::Task<void> LogoMessage::PushNetDisconnectBox(Callback onClick) {
    Engine::TaskCompletionSource<void> done;
    ShowPrompt(EMsgBoxType::one_nc, ButtonColorGroup::Default, "LC_MENU_server_disconnected_title",
               LocalizationMgr::Get("LC_MENU_server_disconnected_desc"),
               Button("LC_MENU_reconnect_cap", [done, onClick]() mutable {
                   // The task is completed before the callback runs, so it is already done if
                   // onClick looks at it or shows another message.
                   done.TrySetResult();
                   Call(onClick);
               }));
    return done.Task();
}

Engine::Task<void> LogoMessage::ShowOtherDeviceLoginTip(Callback onConfirm, std::string describe) {
    Engine::TaskCompletionSource<void> done;
    std::string text =
        describe.empty() ? LocalizationMgr::Get("LC_MENU_account_login_other_device") : describe;
    ShowPrompt(EMsgBoxType::one_nc, ButtonColorGroup::Default, "LC_MENU_prompt_title", std::move(text),
               Button("LC_MENU_confirm_cap", [done, onConfirm]() mutable {
                   // The restart comes last, so the task, the caller's callback and the trace are
                   // all dealt with before the application restarts.
                   done.TrySetResult();
                   Call(onConfirm);
                   TraceRestart("ShowOtherDeviceLoginTip_ReLogin");
                   ReLogin();
               }));
    return done.Task();
}

// Shows the maintenance notice with or without a count-down, depending on tipEndTime, and restarts
// the game on confirm. Nothing is awaited here; the caller gets the task immediately.
Engine::Task<void> LogoMessage::ShowServerMaintenanceTip(std::int64_t tipEndTime, bool) {
    Engine::TaskCompletionSource<void> done;
    // Uses the same limit as Show, where an end time below 1 means no count-down: 0 gives the
    // plain titled notice, any positive value the timed one.
    const bool countDown = tipEndTime >= 1;
    auto confirm = Button("LC_MENU_confirm_cap", [done, countDown]() mutable {
        done.TrySetResult();
        // The trace suffix tells the restarts apart: 1 is confirm during a count-down, 2 is the
        // count-down running out, 3 is confirm on the plain notice.
        TraceRestart(countDown ? "ShowServerMaintenanceTip_ReLogin1" : "ShowServerMaintenanceTip_ReLogin3");
        ReLogin();
    });
    if (auto* box = Box()) {
        if (countDown) {
            // The empty title hides the title bar in the timed version.
            box->ShowMessage(EMsgBoxType::one_nc, "", LocalizationMgr::Get("LC_MENU_server_in_progress"),
                             std::move(confirm), nullptr, ButtonColorGroup::Default, tipEndTime, [] {
                                 TraceRestart("ShowServerMaintenanceTip_ReLogin2");
                                 ReLogin();
                             });
        } else {
            box->ShowMessage(EMsgBoxType::one_nc, LocalizationMgr::Get("LC_MENU_prompt_title"),
                             LocalizationMgr::Get("LC_MENU_server_in_progress"), std::move(confirm), nullptr,
                             ButtonColorGroup::Default);
        }
    }
    return done.Task();
}

// Expects megabytes and prints two decimals, so 1.5 appears as "1.50M".
void LogoMessage::ShowHotFixMessage(float size, Callback, Callback onConfirm) {
    auto confirm = std::make_shared<UI::MsgBoxBtnParam>();
    confirm->str = LocalizationMgr::Get("LC_MENU_confirm_cap");
    confirm->func = [onConfirm = std::move(onConfirm)](const std::any&) { Call(onConfirm); };
    UI::UIMsgBox::Push(UI::MsgBoxType::OneButtonWithoutClose, LocalizationMgr::Get("LC_MENU_prompt_title"),
                       LocalizationMgr::Format("LC_MENU_need_dlc", Engine::Format("{0:F2}M", size)),
                       std::move(confirm), nullptr, UI::ButtonColorGroup::Blue, {}, 0, true, {}, {},
                       UI::EPopPanelType::PopUp, 0);
}

Engine::Task<void> LogoMessage::ShowHotFixMessage(std::int64_t size) {
    Engine::TaskCompletionSource<void> done;
    // Two divisions by 1024 turn bytes into megabytes: 1,572,864 becomes 1,536 and then 1.5.
    const float megabytes = static_cast<float>(size) * (1.0f / 1024) * (1.0f / 1024);
    ShowHotFixMessage(
        megabytes, [] { PlatformUtil::QuitGame(); }, [done]() mutable { done.TrySetResult(); });
    return done.Task();
}

// Coroutine form of the size prompt: it yields once per frame until the player confirms. `size` is
// taken by value, so it remains valid across the suspensions.
Engine::Routine LogoMessage::ShowUpdateMessage(std::int64_t size) {
    const auto confirmed = ShowHotFixMessage(size);
    while (!confirmed.IsCompleted()) co_yield Engine::WaitForNextFrame{};
}

void LogoMessage::ReLogin() { GameApp::I()->Restart(); }

// Gives 0 until the gameplay has set its function, so customer service can be opened early in
// start-up.
float LogoMessage::GetPayTotal() { return GetPayTotalFunc ? GetPayTotalFunc() : 0.0f; }

// Gives false as long as no function has been set.
bool LogoMessage::GetIsZvzInvader() { return IsZvZInvader ? IsZvZInvader() : false; }

}  // namespace Qvn::LogoMessage
