/*
 * Runs the boot loading screen and binds it to the LoginUIProxy table. Init subscribes the static
 * methods; those that need a screen call Prepare, which loads the parts and lets SetUp publish the
 * new screen as m_Instance. Reported progress becomes the target of a tween, and the per-frame
 * Update moves the slider along it. Hiding only deactivates the objects, while Release later
 * destroys them and gives up the loaded parts. Static state is shared by all of this: the current
 * screen, the part cache and the flag that login has begun.
 */
#include "infrastructure/Boot/UI/LogoLoading.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "common/Runtime/Debug/D.hpp"
#include "common/Runtime/Timer/FrameUpdateRegistry.hpp"
#include "common/Runtime/Timer/TimerManager.hpp"
#include "core/Runtime/Config/GameConfig.hpp"
#include "core/Runtime/Scene/SceneObjectExtensions.hpp"
#include "core/Runtime/UI/Window/WndMgr.hpp"
#include "engine/Bundle/AssetBundle.hpp"
#include "engine/UI/Camera.hpp"
#include "engine/UI/Canvas.hpp"
#include "infrastructure/App/AppInfos.hpp"
#include "infrastructure/App/GameApp.hpp"
#include "infrastructure/Boot/GameBoot.hpp"
#include "infrastructure/Boot/UI/LoginUIProxy.hpp"
#include "infrastructure/Boot/UI/LogoMessage.hpp"
#include "infrastructure/Boot/UI/UILoginProtocol.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"
#include "resources/Runtime/Bundle/BundleSource.hpp"
#include "sdkhost/CustomerService/CustomerServices.hpp"
#include "sdkhost/SDK/SDKHandler.hpp"
#include "sdkhost/Statistics/SDKStatistics.hpp"

namespace Qvn::UI {

namespace {

using Ext = SceneObjectExtensions;

// The subscriptions Init made, so that a later Init can take them back.
struct Bindings {
    // Handles stay 0 until Init has run. Delegate::Remove refuses 0, so the first Init removes
    // nothing.
    Delegate<void(float, std::string, std::string)>::Handle show = 0;
    Delegate<void(bool, float)>::Handle hide = 0;
    Delegate<bool()>::Handle isHide = 0;
    Delegate<void(bool)>::Handle networkErrorMark = 0;
    Delegate<void(LoginProgress)>::Handle sync = 0;
};
Bindings& Bound() {
    static Bindings bindings;
    return bindings;
}

void HideFixAssetButton() {
    if (auto* boot = GameBoot::Instance()) boot->SetFixAssetButtonActive(false);
}

bool Reconnecting() { return GameApp::I()->Reconnecting(); }

void SetActive(Engine::SceneObject* object, bool active) {
    if (object) object->SetActive(active);
}

void OnClick(EventTriggerListener* listener, std::function<void()> action) {
    // A template without this control is accepted: the click is simply not bound.
    if (!listener) return;
    listener->AddListener(
        EventTriggerType::Click,
        [action = std::move(action)](Engine::SceneObject*, Engine::PointerEventData&) { action(); });
}

// Differ by at least the larger of 1e-6 of the larger magnitude and 8 times the smallest
// positive float.
bool Approximately(float a, float b) {
    // The tolerance follows the size of the values: near 50 it is 5e-5, so 50 and 50.00004 count
    // as equal. The tiny lower bound matters at zero, where a strict comparison with 0 would call
    // two zeros different.
    return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)),
                                       8 * std::numeric_limits<float>::denorm_min());
}

}  // namespace

// ---- TweenInfo ----

float LogoLoading::TweenInfo::Percentage() const {
    // A duration of zero or less counts as finished, which also avoids dividing by zero.
    if (m_Duration <= 0) return 1;
    return std::clamp(m_ElapsedTime / m_Duration, 0.0f, 1.0f);
}

void LogoLoading::TweenInfo::Set(float start, float target) {
    m_StartValue = start;
    m_TargetValue = target;
    // Only a rise is animated. With a positive duration, going from 20 to 80 starts at Percentage
    // 0, while going from 80 to 20 starts at 1, so the bar does not glide backwards.
    m_ElapsedTime = start > target ? m_Duration : 0;
}

// ---- the login table ----

void LogoLoading::Init() {
    // May be called again: the earlier subscriptions are taken back first, otherwise each report
    // would reach the screen twice. Subscribers added by others to these five entries stay, but
    // the two entries cleared below are replaced whole.
    auto& bound = Bound();
    LoginUIProxy::OnShowProgress.Remove(bound.show);
    LoginUIProxy::OnHideProgress.Remove(bound.hide);
    LoginUIProxy::IsHideProgress.Remove(bound.isHide);
    LoginUIProxy::ToggleNetworkErrorMark.Remove(bound.networkErrorMark);
    LoginUIProxy::SyncLoginProgress.Remove(bound.sync);
    LoginUIProxy::ShowUserProtocol.Clear();
    LoginUIProxy::ToggleCustomServiceEntry.Clear();

    bound.show =
        LoginUIProxy::OnShowProgress.Add([](float progress, std::string label, std::string background) {
            ShowLoading(progress, label, background);
        });
    bound.hide = LoginUIProxy::OnHideProgress.Add(HideLoading);
    bound.isHide = LoginUIProxy::IsHideProgress.Add(IsProgressNone);
    bound.networkErrorMark = LoginUIProxy::ToggleNetworkErrorMark.Add(ToggleNetworkErrorMark);
    bound.sync = LoginUIProxy::SyncLoginProgress.Add([](LoginProgress p) { SetNetProgress(p); });
    LoginUIProxy::ShowUserProtocol = ShowUserProtocol;
    LoginUIProxy::ToggleCustomServiceEntry = ToggleCustomServiceEntry;
}

// Calls the screen directly and not through a Delegate, so it works before Init as well.
void LoginUIProxy::ShowBackground() { LogoLoading::ShowBackground(); }

void LogoLoading::ShowLoading(float progress, const std::string& label, const std::string& backgroundName) {
    if (Reconnecting()) return;
    Prepare();
    HideFixAssetButton();
    if (!m_Instance) return;
    // The local copy shares ownership, so the screen outlives these calls even if m_Instance is
    // replaced during them.
    const auto screen = m_Instance;
    screen->ShowLoadingInternal(backgroundName);
    screen->SetLabel(label);
    screen->SetProgress(progress);
    screen->SetVersion();
}

void LogoLoading::HideLoading(bool destroy, float delayHideTime) {
    if (!m_Instance) return;
    HideFixAssetButton();
    m_Instance->HideLoadingInternal(destroy, delayHideTime);
}

// The value is -1 before the first marking and after TearDown, and 0 for the None step; both count
// as no progress.
bool LogoLoading::IsProgressNone() { return !m_Instance || m_Instance->m_NetProgress <= 0; }

void LogoLoading::ToggleNetworkErrorMark(bool show) {
    Prepare();
    if (m_Instance) SetActive(m_Instance->m_NetworkErrorMark.Get(), show);
}

void LogoLoading::SetNetProgress(LoginProgress progress) {
    if (Reconnecting()) return;
    Prepare();
    if (m_Instance) m_Instance->SetNetProgress(static_cast<int>(progress));
    // The step becomes a percentage of the last step: GatewayConnected is 2 / (5 - 1) * 100 = 50,
    // and GameServerLoginSucceed gives 100. None must not get here, because SetUp and
    // HideLoadingInternal report it, and hiding would then show the screen again.
    if (progress != LoginProgress::None)
        ShowLoading(static_cast<float>(progress) / (kLoginProgressCount - 1) * 100, "", LogoPartBackground);
}

void LogoLoading::ShowUserProtocol(std::function<void()> onConfirm) {
    auto data = std::make_shared<UILoginProtocolData>();
    // Declining does nothing here. Accepting sets m_LoginBegin before onConfirm runs, so the
    // account button is already ignored while the login starts.
    data->callback = [onConfirm = std::move(onConfirm)](bool accepted) {
        if (!accepted) return;
        m_LoginBegin = true;
        if (onConfirm) onConfirm();
    };
    WndMgr::Show<UILoginProtocol>(std::string(), data, false);
}

void LogoLoading::ToggleCustomServiceEntry(bool toggle) {
    // Unlike the network mark, this does not create a screen; without one the request is dropped.
    if (m_Instance) SetActive(m_Instance->m_CustomServiceEntry.Get(), toggle);
}

void LogoLoading::ShowBackground() { Prepare(LogoPartBackground); }

// ---- parts ----

std::string LogoLoading::LogoLoadingRoot() { return QvnConfig::GameConfig::ResRoot() + kTemplateFolder; }

// Creates the screen once. When the loading part cannot be loaded, m_Instance stays null, so
// callers must test it after this call, and the next call tries again.
void LogoLoading::Prepare() {
    if (m_Instance) return;
    Engine::SceneObject* part = Prepare(LogoPartLoading);
    if (!part) {
        D::Error("Failed to load LogoLoading");
        return;
    }
    // SetUp calls shared_from_this, so the object has to be owned by a shared_ptr before that.
    auto screen = std::make_shared<LogoLoading>();
    screen->SetUp(part);
    screen->m_Background = Prepare(LogoPartBackground);
    Prepare(LogoPartMessageBox);
    auto* canvas = part->GetComponent<Engine::Canvas>();
    auto* cameraObject = Engine::SceneObject::Find("Logo/UICamera");
    if (canvas && cameraObject)
        if (auto* camera = cameraObject->GetComponent<Engine::Camera>()) canvas->SetWorldCamera(camera);
}

Engine::SceneObject* LogoLoading::Prepare(const std::string& partName) {
    // Looks in the cache first, then in the scene, and loads only as a last resort. A cached
    // reference whose object has been destroyed is erased and looked up afresh.
    if (auto it = m_LogoParts.find(partName); it != m_LogoParts.end()) {
        if (auto* part = it->second.Get()) return part;
        m_LogoParts.erase(it);
    }
    // An object found in the scene is not entered in m_LogoParts, so LogoPartNames does not list
    // it and Release does not destroy an owner for it.
    if (auto* existing = Engine::SceneObject::Find("Logo/" + partName)) return existing;

    const std::string path = LogoLoadingRoot() + "/" + partName + kTemplateExtension;
    auto owner = ResourceMgr::GetOwner(partName);
    auto part = ResourceMgr::Load<Engine::SceneObject>(AssetOwner(owner), path);
    if (!Engine::IsAlive(part)) {
        D::Error("Failed to load logo part: " + path);
        return nullptr;
    }
    // The name has to equal partName, since the scene lookup above searches by it.
    part->SetName(partName);
    part->SetParent(GameBoot::LogoRoot(), true);
    m_LogoParts[partName] = part.get();
    return part.get();
}

std::string LogoLoading::GetResBuildRevision() {
    // Falls back to the build's own version when there is no cached source manager, no "hotfix"
    // source, an empty version or an invalid_argument. Other exceptions reach the caller.
    if (auto cached = ResourceManagement::BundleSourceMgr::Cached()) {
        if (auto source = cached->Get("hotfix")) {
            try {
                std::string version = source->LatestVersion();
                if (!version.empty()) return version;
            } catch (const std::invalid_argument&) {
                // Not a version list: shown as the build's own.
            }
        }
    }
    return AppInfos::BuildVersion;
}

std::vector<std::string> LogoLoading::LogoPartNames() {
    std::vector<std::string> names;
    for (const auto& [name, part] : m_LogoParts)
        if (part) names.push_back(name);
    return names;
}

void LogoLoading::ResetForTests() {
    if (m_Instance) m_Instance->TearDown();
    m_Instance = nullptr;
    m_LogoParts.clear();
    m_LoginBegin = false;
    // Forgets the handles without unsubscribing; LoginUIProxy::ResetToDefaultsForTests is what
    // empties the table itself.
    Bound() = Bindings();
}

// ---- the screen ----

void LogoLoading::SetUp(Engine::SceneObject* part) {
    if (m_Instance) m_Instance->Destroy();
    partObject = part;
    SetObjs();
    // Must come before SetNetProgress below: its static form calls Prepare, which would start
    // building another screen while m_Instance is null.
    m_Instance = shared_from_this();
    // No clamped progress equals -1, so the first marking passes the "unchanged" test and sets
    // every mark, even for 0.
    m_NetProgress = -1;
    SetNetProgress(LoginProgress::None);  // the static form: nothing while reconnecting
    SetDomesticEditionOnlyObjectsActive(AppInfos::IsDomesticEdition);
    // The listeners and the frame registry hold only weak references, so they do not keep a
    // released screen alive. A successful lock keeps it alive for the length of one callback.
    std::weak_ptr<LogoLoading> weak = weak_from_this();
    auto call = [weak](void (LogoLoading::*fn)()) {
        return [weak, fn] {
            if (auto self = weak.lock()) ((*self).*fn)();
        };
    };
    OnClick(m_AgeHintListener.Get(), call(&LogoLoading::OnAgeHintClick));
    if (auto* entry = m_CustomServiceEntry.Get())
        OnClick(entry->GetComponent<EventTriggerListener>(), call(&LogoLoading::OnCustomServiceClick));
    OnClick(loginAccountListener.Get(), call(&LogoLoading::OnLoginAccountClick));
    if (LogoMessage::LogoMessage::GetIsZvzInvader())
        if (auto* account = loginAccountListener.Get()) SetActive(account->GetSceneObject(), false);
    // Registered under this pointer, which TearDown uses to unregister.
    FrameUpdateRegistry::RegisterUpdate(this, [weak](float dt) {
        if (auto self = weak.lock()) self->Update(dt);
    });
}

void LogoLoading::SetObjs() {
    Engine::SceneObject* part = partObject.Get();
    netProgressMarks.clear();
    // The object names count from 1 and the vector from 0: Status_1 is netProgressMarks[0].
    for (int i = 1; i <= kNetProgressMarks; ++i)
        netProgressMarks.emplace_back(
            Ext::Find(part, "Bottom/Other/NetworkStatus/Status_" + std::to_string(i) + "/Light"));
    auto* slider = Ext::Find(part, "Bottom/Other/Slider");
    m_Slider = slider ? slider->GetComponent<Engine::Slider>() : nullptr;
    auto* label = Ext::Find(part, "Bottom/Other/Label");
    m_Label = label ? label->GetComponent<Engine::Text>() : nullptr;
    m_NetworkErrorMark = Ext::Find(part, "Disconnected");
    m_DomesticEditionOnlyObjects = {Ext::Find(part, "Bottom/TxtInfo"), Ext::Find(part, "Hint")};
    m_AgeHintListener = Ext::FindComponent<EventTriggerListener>(part, "Hint/BtnHint");
    m_AgeHintMessage = Ext::Find(part, "HintBox");
    Engine::SceneObject* buttons = Ext::FindByFullPath(part, "Side/Buttons");
    m_CustomServiceEntry = Ext::FindByFullPath(buttons, "BtnService");
    loginAccountListener =
        buttons ? Ext::FindComponent<EventTriggerListener>(buttons, "BtnTopRight") : nullptr;
    m_VersionText = Ext::FindComponent<Engine::Text>(part, "Side/Version");
}

void LogoLoading::SetLabel(const std::string& text) {
    if (auto* label = m_Label.Get()) label->SetText(text);
}

void LogoLoading::SetProgress(float progress) {
    auto* slider = m_Slider.Get();
    if (!slider) return;
    // Values outside the slider's range are cut to it: with a range of 0 to 100, 120 becomes 100.
    // The slider itself is not moved here; the tween starts at its present value and Update does
    // the moving.
    const float clamped = std::clamp(progress, slider->MinValue(), slider->MaxValue());
    m_TweenInfo.Set(slider->Value(), clamped);
    if (auto* object = slider->GetSceneObject(); object && !object->ActiveSelf()) object->SetActive(true);
}

void LogoLoading::SetVersion() {
    const std::string revision = GetResBuildRevision();
    // The text is rebuilt only when the resource revision changes. For version "1.2", build "34"
    // and revision "56" it reads "App: 1.2.34 Res: 56"; an empty build leaves out ".34".
    if (revision == m_ResVersion) return;
    std::string text = "App: " + AppInfos::Version();
    if (!std::string(AppInfos::BuildVersion).empty()) text += std::string(".") + AppInfos::BuildVersion;
    text += " Res: " + revision;
    if (auto* version = m_VersionText.Get()) version->SetText(text);
    m_ResVersion = revision;
}

void LogoLoading::SetNetProgress(int progress) {
    // After clamping, the value is the number of lit marks: 2 lights indices 0 and 1 and turns the
    // rest off.
    progress = std::clamp(progress, 0, static_cast<int>(netProgressMarks.size()));
    if (progress == m_NetProgress) return;
    m_NetProgress = progress;
    for (std::size_t i = 0; i < netProgressMarks.size(); ++i)
        SetActive(netProgressMarks[i].Get(), static_cast<int>(i) < progress);
}

void LogoLoading::SetDomesticEditionOnlyObjectsActive(bool active) {
    for (const auto& object : m_DomesticEditionOnlyObjects) SetActive(object.Get(), active);
}

void LogoLoading::ShowLoadingInternal(const std::string& backgroundName) {
    Engine::SceneObject* part = Prepare(backgroundName);
    // If the requested background cannot be loaded, the present one stays in use. A new one is
    // sorted one below the loading canvas, for example 9 under 10, so that it does not cover the
    // bar.
    if (part && part != m_Background.Get()) {
        SetActive(m_Background.Get(), false);
        m_Background = part;
        auto* backgroundCanvas = part->GetComponent<Engine::Canvas>();
        auto* loadingCanvas = partObject ? partObject->GetComponent<Engine::Canvas>() : nullptr;
        if (backgroundCanvas && loadingCanvas)
            backgroundCanvas->SetSortingOrder(loadingCanvas->SortingOrder() - 1);
    }
    SetActive(m_Background.Get(), true);
    SetActive(partObject.Get(), true);
}

void LogoLoading::HideLoadingInternal(bool destroy, float delayHideTime) {
    // Runs before any delay, so outside a reconnection IsProgressNone is already true while the
    // screen is still visible.
    SetNetProgress(LoginProgress::None);
    auto hide = [weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self || self != m_Instance) return;  // released meanwhile
        SetActive(self->m_Background.Get(), false);
        SetActive(self->partObject.Get(), false);
    };
    if (delayHideTime > 0)
        TimerManager::CountDown(delayHideTime, hide);
    else
        hide();
    // Release counts its own time from now and does not wait for delayHideTime. If it finishes
    // first, the delayed hide finds its screen gone or no longer current and returns.
    if (destroy) Release();
}

void LogoLoading::Release() {
    TimerManager::CountDown(1, [weak = weak_from_this()] {
        auto self = weak.lock();
        // With two releases pending, the second finds the part destroyed and stops here.
        if (!self || !self->partObject) return;
        Engine::Destroy(self->m_Background.Get());
        self->Destroy();
        self->m_Background = nullptr;
        // Cleared only if this screen is still the current one, so a newer screen is not dropped.
        if (m_Instance == self) m_Instance = nullptr;
        // Parts named in m_DoNotDestroyParts keep their owner, but the cache forgets them as well,
        // so a later Prepare has to look them up again.
        for (const auto& [name, part] : m_LogoParts)
            if (!m_DoNotDestroyParts.contains(name)) ResourceMgr::DestroyOwner(name);
        m_LogoParts.clear();
        Engine::UnloadUnusedAssets().Forget();
    });
}

void LogoLoading::TearDown() {
    // Back to -1, so that a screen torn down but still referenced reports no progress.
    m_NetProgress = -1;
    FrameUpdateRegistry::UnregisterUpdate(this);
}

void LogoLoading::Destroy() {
    TearDown();
    Engine::Destroy(partObject.Get());
}

void LogoLoading::Update(float dt) {
    m_TweenInfo.Update(dt);
    // The slider is written only when it differs noticeably from the tween, which spares needless
    // updates once the target is reached.
    if (auto* slider = m_Slider.Get(); slider && !Approximately(slider->Value(), m_TweenInfo.Value()))
        slider->SetValue(m_TweenInfo.Value());
    // Checked again on each update because the flag may turn true after SetUp has read it.
    if (LogoMessage::LogoMessage::GetIsZvzInvader())
        if (auto* account = loginAccountListener.Get()) SetActive(account->GetSceneObject(), false);
}

void LogoLoading::OnCustomServiceClick() { CustomerServices::Instance().ShowFaqs(0); }

void LogoLoading::OnAgeHintClick() { SetActive(m_AgeHintMessage.Get(), true); }

void LogoLoading::OnLoginAccountClick() {
    // Once the agreement has been accepted, switching accounts from this screen is ignored.
    if (m_LoginBegin) return;
    if (auto* statistics = SDKHandler::Statistics())
        statistics->TraceUserClick("UILoginSwitchAccount", "", "", "");
    // An open agreement window is closed before the logout, so it cannot be accepted for the
    // account being left.
    if (WndMgr::Get<UILoginProtocol>()) WndMgr::Hide<UILoginProtocol>();
    GameApp::I()->LogoutAccount(true);
}

}  // namespace Qvn::UI
