/*
 * Decides whether a message box is needed, and builds, runs and closes it. The Push methods ask
 * the reminder stores first and, when the user has opted out, run a button's action directly
 * instead of opening a window. Otherwise the data travels through WndMgr to OnInit, which copies
 * it into members, and OnLoad, which fills the texts, buttons and countdown from them. A tap hides
 * the box, then runs the action, then stores the state of the reminder toggle for the next Push.
 * Answers that are neither daily nor once-only live in a map in memory, which Init must create
 * first.
 */
#include "core/Runtime/UI/Window/UIMsgBox.hpp"

#include <utility>

#include "common/Runtime/Debug/D.hpp"
#include "common/Runtime/Timer/FrameUpdateRegistry.hpp"
#include "core/Runtime/Config/GameConfig.hpp"
#include "core/Runtime/Localization/LocalizationMgr.hpp"
#include "core/Runtime/UI/Component/ButtonScale/ButtonScale.hpp"
#include "core/Runtime/UI/Component/EventTrigger/EventTriggerListener.hpp"
#include "core/Runtime/UI/Component/TextEffect/UniformText.hpp"
#include "core/Runtime/UI/Window/LDayRemainCheck.hpp"
#include "core/Runtime/UI/Window/UIMgr.hpp"
#include "core/Runtime/UI/Window/WndMgr.hpp"
#include "engine/UI/Image.hpp"
#include "engine/UI/Selectable.hpp"
#include "engine/UI/Text.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"

namespace Qvn::UI {

namespace {

using Localization::LocalizationMgr;
using Logic::LDayRemainCheck;

// No value means Init has not run; an empty map means it has, with no answers yet. The key is a
// box's remainKey, and true means the user ticked the toggle.
std::optional<std::map<std::string, bool>>& TempSW() {
    static std::optional<std::map<std::string, bool>> map;
    return map;
}

// Holds each name the two template functions below can return. SetUpButtons switches these off
// before choosing, so a new template name has to be added here as well.
constexpr const char* kButtons[] = {"BtnBlueM1",  "BtnGreenM2", "BtnGreenM3", "BtnRedM1",
                                    "BtnGreenM1", "BtnGoldM1",  "BtnGoldM2"};

// Default and the two-colour groups have no case here and end up with the blue button.
const char* OneButtonTemplate(ButtonColorGroup g) {
    switch (g) {
        case ButtonColorGroup::Red:
            return "BtnRedM1";
        case ButtonColorGroup::Green:
            return "BtnGreenM1";
        case ButtonColorGroup::Golden:
            return "BtnGoldM1";
        case ButtonColorGroup::GoldM2:
            return "BtnGoldM2";
        case ButtonColorGroup::GreenM2:
            return "BtnGreenM2";
        default:
            return "BtnBlueM1";
    }
}

// The first name is for button 1, the second for button 2. Default shares gold and blue with
// GoldBlue, while a single-colour group such as Green falls through to blue and red.
std::pair<const char*, const char*> TwoButtonTemplates(ButtonColorGroup g) {
    switch (g) {
        case ButtonColorGroup::RedGreen:
            return {"BtnRedM1", "BtnGreenM1"};
        case ButtonColorGroup::RedGold:
            return {"BtnRedM1", "BtnGoldM1"};
        case ButtonColorGroup::RedBlue:
            return {"BtnRedM1", "BtnBlueM1"};
        case ButtonColorGroup::BlueRed:
            return {"BtnBlueM1", "BtnRedM1"};
        case ButtonColorGroup::GreenGold:
            return {"BtnGreenM1", "BtnGoldM1"};
        case ButtonColorGroup::GreenBlue:
            return {"BtnGreenM1", "BtnBlueM1"};
        case ButtonColorGroup::GoldBlue:
        case ButtonColorGroup::Default:
            return {"BtnGoldM1", "BtnBlueM1"};
        case ButtonColorGroup::BlueGold:
            return {"BtnBlueM1", "BtnGoldM1"};
        case ButtonColorGroup::RedGreenM2:
            return {"BtnRedM1", "BtnGreenM2"};
        case ButtonColorGroup::RedGoldM2:
            return {"BtnRedM1", "BtnGoldM2"};
        case ButtonColorGroup::GoldM2GreenM2:
            return {"BtnGoldM2", "BtnGreenM2"};
        case ButtonColorGroup::GoldGreen:
            return {"BtnGoldM1", "BtnGreenM1"};
        case ButtonColorGroup::BlueGreen:
            return {"BtnBlueM1", "BtnGreenM1"};
        case ButtonColorGroup::GreenRed:
            return {"BtnGreenM1", "BtnRedM1"};
        case ButtonColorGroup::BlueGreenM2:
            return {"BtnBlueM1", "BtnGreenM2"};
        case ButtonColorGroup::BlueGreenM3:
            return {"BtnBlueM1", "BtnGreenM3"};
        default:
            return {"BtnBlueM1", "BtnRedM1"};
    }
}

// Accepts a null root, so lookups can be chained without a check in between and without the error
// line that GetChildByPath gives for null.
Engine::SceneObject* Child(Engine::SceneObject* root, const std::string& path) {
    return root ? UIMgr::GetChildByPath(root, path, true) : nullptr;
}

void SetChildText(Engine::SceneObject* root, const std::string& path, const std::string& text) {
    Engine::SceneObject* o = Child(root, path);
    if (!o) return;
    // A button's label layers go through its uniform text; a plain text otherwise.
    if (auto* uniform = o->GetComponent<UniformText>())
        uniform->SetText(text);
    else if (auto* t = o->GetComponent<Engine::Text>())
        t->SetText(text);
}

void SetActive(Engine::SceneObject* o, bool active) {
    if (o) o->SetActive(active);
}

void SetIcon(UIMsgBox* owner, Engine::SceneObject* button, const std::string& path) {
    Engine::SceneObject* icon = Child(button, "Layout/icon");
    auto* image = icon ? icon->GetComponent<Engine::Image>() : nullptr;
    // An empty path keeps the sprite the template already has. A loaded sprite is owned by the
    // box's own object.
    if (!image || path.empty()) return;
    image->SetSprite(ResourceMgr::LoadSprite(AssetOwner(owner->gameObject()), path));
}

}  // namespace

// Last chance to unregister: the per-second callback captures a raw this, so the registration must
// not outlive the box.
UIMsgBox::~UIMsgBox() {
    if (m_perSecondRegistered) FrameUpdateRegistry::UnregisterPerSecondUpdate(LoopListener(this));
}

// A repeated call replaces the map with an empty one, so earlier answers are lost.
void UIMsgBox::Init() { TempSW().emplace(); }
// Drops the answers but keeps the map, so TempRemindersReady still returns true afterwards.
void UIMsgBox::DeInit() {
    if (TempSW()) TempSW()->clear();
}

bool UIMsgBox::TempRemindersReady() { return TempSW().has_value(); }

// No value covers two cases, no map yet and a key never answered; false means the box was
// confirmed with the toggle off.
std::optional<bool> UIMsgBox::TempReminder(const std::string& key) {
    if (!TempSW()) return std::nullopt;
    auto it = TempSW()->find(key);
    if (it == TempSW()->end()) return std::nullopt;
    return it->second;
}

void UIMsgBox::ShowBox(std::shared_ptr<UIMsgBoxData> data) {
    WndMgr::Show<UIMsgBox>(kName, std::move(data), false);
}

// A null button or an empty function is a valid "do nothing".
void UIMsgBox::RunAction(const Btn& btn) {
    if (btn && btn->func) btn->func(btn->param);
}

void UIMsgBox::Push(MsgBoxType typ, const std::string& title, const std::string& content, Btn btn1data,
                    Btn btn2data, ButtonColorGroup colorGroup, const std::string& remainKey,
                    std::int64_t needVm, bool everyday, const std::string& extraKey,
                    std::function<std::string(float)> countDownFunc, EPopPanelType panelType,
                    std::int32_t contentFontSize) {
    auto data = std::make_shared<UIMsgBoxData>();
    data->typ = typ;
    data->btn1data = std::move(btn1data);
    data->btn2data = std::move(btn2data);
    data->colorGroup = colorGroup;
    data->panelType = panelType;
    data->everyday = everyday;
    data->contentFontSize = contentFontSize;
    // On this path the title argument is not used, and an empty content is replaced by a standard
    // text with needVm filled in. The extraKey suffix gives each use its own reminder answer.
    if (remainKey == TypeGold) {
        data->title = LocalizationMgr::Get("LC_MENU_prompt_title");
        data->content = !content.empty() ? content
                                         : LocalizationMgr::Format("LC_MENU_consume_cd_confimation_desc",
                                                                   Engine::FormatArg(needVm));
        data->remainKey = std::string(TypeGold) + extraKey;
        GemRule(std::move(data), needVm);
        return;
    }
    if (LDayRemainCheck::CheckShowByRemainKey(remainKey)) {
        data->title = title;
        data->content = content;
        data->remainKey = remainKey;
        data->countDownFunc = std::move(countDownFunc);
        ShowBox(std::move(data));
    } else {
        // Opting out counts as confirming, so button 2's action runs within this call, before Push
        // returns.
        RunAction(data->btn2data);
    }
}

// Small amounts skip the question whatever the reminder says. With a minimum of 50, a needVm of 49
// runs button 2 at once, while 50 goes on to the reminder check. The everyday flag then picks the
// store: the daily check, or the map in memory.
void UIMsgBox::GemRule(std::shared_ptr<UIMsgBoxData> data, std::int64_t needVm) {
    if (needVm < QvnConfig::GameConfig::GemConsumeConfirmMinCnt()) {
        RunAction(data->btn2data);
        return;
    }
    if (data->everyday) {
        if (LDayRemainCheck::CheckShowByRemainKey(data->remainKey))
            ShowBox(data);
        else
            RunAction(data->btn2data);
        return;
    }
    // An optional without a value does not equal true, so a key never answered shows the box, just
    // as a stored false does.
    if (TempReminder(data->remainKey) == true)
        RunAction(data->btn2data);
    else
        ShowBox(std::move(data));
}

// An empty remainKey goes straight to button 2's action without a box. The answer is saved as
// once-only just when the caller has set once in the data and left everyday off, because this
// method sets neither.
void UIMsgBox::PushMsgWithOnceReminder(std::shared_ptr<UIMsgBoxData> msgBoxData) {
    if (!msgBoxData) return;
    if (!msgBoxData->remainKey.empty() && LDayRemainCheck::CheckShowByOnceRemainKey(msgBoxData->remainKey))
        ShowBox(std::move(msgBoxData));
    else
        RunAction(msgBoxData->btn2data);
}

void UIMsgBox::PushMsgWithEveryReminder(MsgBoxType typ, const std::string& title, const std::string& content,
                                        Btn btn1data, Btn btn2data, ButtonColorGroup colorGroup,
                                        const std::string& remainKey, EPopPanelType panelType) {
    if (LDayRemainCheck::CheckShowByRemainKey(remainKey)) {
        auto data = std::make_shared<UIMsgBoxData>();
        data->title = title;
        data->content = content;
        data->btn1data = std::move(btn1data);
        data->btn2data = std::move(btn2data);
        data->typ = typ;
        data->colorGroup = colorGroup;
        data->remainKey = remainKey;
        data->panelType = panelType;
        data->everyday = true;
        ShowBox(std::move(data));
        return;
    }
    // With the box skipped, a one-button type has its confirming action on button 1, so that one
    // runs; other types confirm with button 2.
    if (typ == MsgBoxType::OneButton || typ == MsgBoxType::OneButtonWithoutClose)
        RunAction(btn1data);
    else
        RunAction(btn2data);
}

// Goes straight to the manager without CallHideFunc, which leaves the per-second registration for
// OnDestroyed or the destructor to remove.
void UIMsgBox::Pop() { WndMgr::Hide<UIMsgBox>(kName); }

void UIMsgBox::OnInit() {
    // The cast gives null for missing data or data of another type; the members then keep their
    // defaults. OnLoad reads these members, so this has to run before it.
    Data = std::dynamic_pointer_cast<UIMsgBoxData>(InitData());
    if (!Data) return;
    m_RemainKey = Data->remainKey;
    m_EveryDay = Data->everyday;
    m_Once = Data->once;
    m_CountDownFunc = Data->countDownFunc;
    m_InfoFunc = Data->infoFunc;
    PopPanelType(Data->panelType);
}

// Fills the window from the members set in OnInit and calls Show last, once texts, buttons and
// countdown are in place. Missing children are skipped one by one, so a layout without a toggle or
// countdown still opens.
void UIMsgBox::OnLoad() {
    Engine::SceneObject* root = GetChild("CentreOther");
    Engine::SceneObject* toggleObject = Child(root, "Board/Content/Toggle");
    if (toggleObject) {
        if (auto* label = toggleObject->GetComponent<Engine::Text>())
            label->SetText(m_EveryDay ? LocalizationMgr::Get("LC_MENU_dont_show_again_desc")
                           : m_Once   ? LocalizationMgr::Get("LC_MENU_no_longer_remind")
                                      : std::string());
        if (Engine::SceneObject* box = Child(toggleObject, "CheckBox"))
            if (auto* toggle = box->GetComponent<Engine::Toggle>()) {
                // The toggle may still fire when the box is gone, so its listener locks a weak
                // pointer instead of using this.
                std::weak_ptr<UIBase> weak = weak_from_this();
                toggle->OnValueChanged().AddListener([weak](bool on) {
                    if (auto self = std::static_pointer_cast<UIMsgBox>(weak.lock())) self->m_Tip = on;
                });
                // The box starts unticked; no notification is sent, so this reset does not go
                // through the listener into m_Tip.
                toggle->SetIsOnWithoutNotify(false);
            }
        // Without a key there is nothing to store the answer under, so the toggle is hidden.
        toggleObject->SetActive(!m_RemainKey.empty());
    }
    if (Data) {
        SetChildText(root, "Board/TitleBar/TxtTitle", Data->title);
        SetChildText(root, "Board/Content/TxtInfo", Data->content);
        // Zero or less keeps the font size set in the layout.
        if (Data->contentFontSize > 0)
            if (Engine::SceneObject* info = Child(root, "Board/Content/TxtInfo"))
                if (auto* t = info->GetComponent<Engine::Text>()) t->SetFontSize(Data->contentFontSize);
    }
    SetUpButtons(root);
    if (m_CountDownFunc) {
        Engine::SceneObject* countdown = GetChild("CentreOther/Board/Content/Countdown");
        SetActive(countdown, true);
        if (Engine::SceneObject* time = Child(countdown, "time"))
            m_CountDownText = time->GetComponent<Engine::Text>();
        // Captures a raw this, which is why each way out of the box has to unregister it while
        // m_perSecondRegistered is set.
        auto update = [this](float elapsed) {
            if (auto* t = m_CountDownText.Get()) t->SetText(m_CountDownFunc(elapsed));
        };
        FrameUpdateRegistry::RegisterPerSecondUpdate(LoopListener(this), update);
        m_perSecondRegistered = true;
        // Fills the text at once with an elapsed time of 0; otherwise it would stay as laid out
        // until the first per-second call.
        update(0);
    }
    if (m_InfoFunc) {
        if (Engine::SceneObject* info = GetChild("CentreOther/Board/TitleBar/BtnDescription")) {
            AddListener(EventTriggerType::Click, info,
                        [this](Engine::SceneObject*, Engine::PointerEventData&) {
                            if (m_InfoFunc) m_InfoFunc();
                        });
            info->SetActive(true);
        }
    }
    Show();
}

// Works from a blank state: hides the templates, derives the button count from the type, picks
// templates by colour group, then fills and orders the ones that have data. Missing data is
// treated as a box without buttons.
void UIMsgBox::SetUpButtons(Engine::SceneObject* root) {
    Engine::SceneObject* group = Child(root, "Board/Content/ButtonGroup");
    for (const char* name : kButtons) SetActive(Child(group, name), false);
    const int typ = Data ? static_cast<int>(Data->typ) : static_cast<int>(MsgBoxType::NoneButton);
    std::weak_ptr<UIBase> weak = weak_from_this();
    // Wraps a member function as a click handler. The weak pointer makes a late click do nothing.
    auto handler = [weak](void (UIMsgBox::*fn)()) {
        return [weak, fn](Engine::SceneObject*, Engine::PointerEventData&) {
            // Alive until the handler returns: the hide may let the manager destroy it.
            if (auto self = std::static_pointer_cast<UIMsgBox>(weak.lock())) ((*self).*fn)();
        };
    };
    if (Engine::SceneObject* close = Child(root, "Board/TitleBar/BtnClose")) {
        close->SetActive(typ < 11);
        if (typ < 11) AddUniqListener(EventTriggerType::Click, close, handler(&UIMsgBox::OnClose));
    }
    // Types above 10 are the same layouts without the close button. So 2 gives two buttons and a
    // close button, 12 gives two buttons and no close button, and 10 gives a close button alone.
    const int count = typ > 10 ? typ - 10 : (typ == 10 ? 0 : typ);
    m_Btn1data = Data ? Data->btn1data : nullptr;
    m_Btn2data = Data ? Data->btn2data : nullptr;
    ButtonColorGroup effective = Data ? Data->colorGroup : ButtonColorGroup::Default;
    m_Btn1 = nullptr;
    m_Btn2 = nullptr;
    if (count == 1) {
        m_Btn1 = Child(group, OneButtonTemplate(effective));
        if (effective == ButtonColorGroup::Default) effective = ButtonColorGroup::Blue;
    } else if (count == 2) {
        auto [first, second] = TwoButtonTemplates(effective);
        m_Btn1 = Child(group, first);
        m_Btn2 = Child(group, second);
        if (effective == ButtonColorGroup::BlueRed && m_Btn1 && m_Btn2) {
            const int a = m_Btn1->SiblingIndex(), b = m_Btn2->SiblingIndex();
            m_Btn1->SetSiblingIndex(b);
            m_Btn2->SetSiblingIndex(a);
        }
        if (effective == ButtonColorGroup::Default) effective = ButtonColorGroup::GoldBlue;
    }
    SetActive(m_Btn1.Get(), true);
    SetActive(m_Btn2.Get(), true);
    // Happens when the type allows fewer buttons than were passed, or when the chosen template is
    // not in the layout. That button's action then cannot be reached by a tap.
    if (m_Btn1data && !m_Btn1)
        if (auto* d = D::I()) d->Warning("[UIMsgBox] button 1 given without a template to hold it", __func__);
    if (m_Btn2data && !m_Btn2)
        if (auto* d = D::I()) d->Warning("[UIMsgBox] button 2 given without a template to hold it", __func__);
    if (Engine::SceneObject* b1 = m_Btn1.Get(); b1 && m_Btn1data) {
        SetChildText(b1, "UniformText", m_Btn1data->str);
        if (auto* scale = b1->GetComponent<ButtonScale>()) scale->interactable(m_Btn1data->enable);
        AddUniqListener(EventTriggerType::Click, b1, handler(&UIMsgBox::OnButton1));
        // These groups put an M2 template in button 1's place, which has an icon, a text beside it
        // and a separate OwnTxt line to fill.
        if (effective == ButtonColorGroup::GoldM2 || effective == ButtonColorGroup::GreenM2 ||
            effective == ButtonColorGroup::GoldM2GreenM2) {
            SetIcon(this, b1, m_Btn1data->iconDisplayPath);
            SetChildText(b1, "Layout/txt", m_Btn1data->btnDesc);
            SetActive(Child(b1, "OwnTxt"), true);
            SetChildText(b1, "OwnTxt", m_Btn1data->btnTopDesc);
        }
        // The templates have a fixed order in the layout that need not match the colour pair, so
        // button 1 is moved to the front and button 2 right behind it.
        b1->SetSiblingIndex(0);
    }
    if (Engine::SceneObject* b2 = m_Btn2.Get(); b2 && m_Btn2data) {
        SetChildText(b2, "UniformText", m_Btn2data->str);
        AddUniqListener(EventTriggerType::Click, b2, handler(&UIMsgBox::OnButton2));
        if (auto* scale = b2->GetComponent<ButtonScale>()) scale->interactable(m_Btn2data->enable);
        // The name test catches the pairs that end in BtnGreenM2, such as RedGreenM2 and
        // BlueGreenM2. The icon is switched off for an empty path, since SetIcon would leave the
        // template's sprite showing.
        if (effective == ButtonColorGroup::GoldM2GreenM2 || b2->Name() == "BtnGreenM2") {
            SetActive(Child(b2, "OwnTxt"), true);
            SetActive(Child(b2, "Layout/icon"), !m_Btn2data->iconDisplayPath.empty());
            SetIcon(this, b2, m_Btn2data->iconDisplayPath);
            SetChildText(b2, "Layout/txt", m_Btn2data->btnDesc);
            SetChildText(b2, "OwnTxt", m_Btn2data->btnTopDesc);
        }
        if (effective == ButtonColorGroup::BlueGreenM3) {
            SetActive(Child(b2, "OwnTxt"), true);
            SetChildText(b2, "OwnTxt", m_Btn2data->btnTopDesc);
        }
        b2->SetSiblingIndex(1);
    }
}

// Common way out for both buttons and the close button. Clearing the flag keeps OnDestroyed and
// the destructor from unregistering a second time. The click listeners come off before the hide,
// so a further tap does not run an action again.
void UIMsgBox::CallHideFunc() {
    if (m_perSecondRegistered) {
        FrameUpdateRegistry::UnregisterPerSecondUpdate(LoopListener(this));
        m_perSecondRegistered = false;
    }
    if (Engine::SceneObject* b1 = m_Btn1.Get())
        if (b1->GetComponent<EventTriggerListener>()) UIBase::RemoveListener(EventTriggerType::Click, b1);
    if (Engine::SceneObject* b2 = m_Btn2.Get())
        if (b2->GetComponent<EventTriggerListener>()) UIBase::RemoveListener(EventTriggerType::Click, b2);
    WndMgr::Hide<UIMsgBox>(kName);
}

void UIMsgBox::OnButton1() {
    // Hiding comes first because the action may push another box under the same window name, which
    // a later hide would close.
    CallHideFunc();
    RunAction(m_Btn1data);
    const int typ = Data ? static_cast<int>(Data->typ) : 0;
    // Only in one-button boxes does button 1 confirm and save the toggle. In a two-button box it
    // leaves the reminder untouched, even when the toggle is ticked.
    if ((typ == static_cast<int>(MsgBoxType::OneButton) ||
         typ == static_cast<int>(MsgBoxType::OneButtonWithoutClose)) &&
        !m_RemainKey.empty()) {
        if (m_EveryDay)
            LDayRemainCheck::SetRemindKey(m_RemainKey, m_Tip);
        else if (m_Once)
            LDayRemainCheck::SetOnceRemainKey(m_RemainKey, m_Tip);
    }
}

// Saves the toggle to one store, with everyday winning over once and the map in memory as the
// fallback. For example, a ticked gem box without either flag stores true, and GemRule then runs
// button 2 for that key without asking until the map is cleared. The save follows the action, so a
// box pushed from within the action still sees the old answer.
void UIMsgBox::OnButton2() {
    CallHideFunc();
    RunAction(m_Btn2data);
    if (m_RemainKey.empty()) return;
    if (m_EveryDay)
        LDayRemainCheck::SetRemindKey(m_RemainKey, m_Tip);
    else if (m_Once)
        LDayRemainCheck::SetOnceRemainKey(m_RemainKey, m_Tip);
    else if (TempSW())
        (*TempSW())[m_RemainKey] = m_Tip;
}

// Closing runs no action and saves no answer, so a ticked toggle is forgotten.
void UIMsgBox::OnClose() { CallHideFunc(); }

void UIMsgBox::OnDestroyed() {
    // Covers a box destroyed without a tap, for example after Pop; after CallHideFunc the flag is
    // already false and this is skipped.
    if (m_perSecondRegistered) {
        FrameUpdateRegistry::UnregisterPerSecondUpdate(LoopListener(this));
        m_perSecondRegistered = false;
    }
    UIBase::OnDestroyed();
}

}  // namespace Qvn::UI
