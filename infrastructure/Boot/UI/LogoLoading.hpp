#pragma once
// The boot loading screen: a progress bar with a label, four marks for the login steps, a
// network-error mark, the application and resource versions, and the customer-service,
// switch-account and age-hint buttons. It is built from "logo parts", objects made from the
// templates under LogoLoadingRoot() and kept under the boot scene's root object "Logo": the
// screen ("LogoLoading"), a background ("Background" or another name) drawn just behind it,
// and the boot message box ("LogoMessage", never released). One screen at a time, reached
// through LoginUIProxy once Init() has bound it. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/Runtime/UI/Component/EventTrigger/EventTriggerListener.hpp"
#include "engine/Object.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Slider.hpp"
#include "engine/UI/Text.hpp"
#include "infrastructure/Boot/UI/LoginProgress.hpp"

namespace Qvn::UI {

class LogoLoading : public std::enable_shared_from_this<LogoLoading> {
public:
    static constexpr const char* LogoPartLoading = "LogoLoading";
    static constexpr const char* LogoPartBackground = "Background";
    static constexpr const char* LogoPartMessageBox = "LogoMessage";
    // The templates' folder inside "Loading" and their file extension, as the content has them.
    static constexpr const char* kTemplateFolder = "Loading/Prefab";
    static constexpr const char* kTemplateExtension = ".prefab";
    static constexpr int kNetProgressMarks = 4;

    // Eases the bar: a rise runs linearly over the duration, a drop shows at once.
    struct TweenInfo {
        float m_StartValue = 0;
        float m_TargetValue = 0;
        float m_ElapsedTime = 0;
        float m_Duration = 0.5f;

        float Percentage() const;
        float Value() const { return m_StartValue + (m_TargetValue - m_StartValue) * Percentage(); }
        void Set(float start, float target);
        void Update(float deltaTime) { m_ElapsedTime += deltaTime; }
    };

    // ---- what the login table binds ----
    static void Init();
    // progress in percent (the bar's range is 0 to 100).
    static void ShowLoading(float progress, const std::string& label, const std::string& backgroundName);
    static void HideLoading(bool destroy, float delayHideTime);
    static bool IsProgressNone();
    static void ToggleNetworkErrorMark(bool show);
    static void SetNetProgress(LoginProgress progress);
    static void ShowUserProtocol(std::function<void()> onConfirm);
    static void ToggleCustomServiceEntry(bool toggle);
    static void ShowBackground();

    static void Prepare();
    // The part of that name: made from its template when it is neither made nor in the scene.
    static Engine::SceneObject* Prepare(const std::string& partName);
    static std::string GetResBuildRevision();
    static LogoLoading* I() { return m_Instance.get(); }
    static std::string LogoLoadingRoot();
    // The user accepted the agreement and login has begun (for the rest of the process).
    static bool LoginBegin() { return m_LoginBegin; }

    // ---- the screen ----
    void SetUp(Engine::SceneObject* part);
    void SetObjs();
    void SetLabel(const std::string& text);
    void SetProgress(float progress);
    void SetVersion();
    void SetNetProgress(int progress);
    void SetDomesticEditionOnlyObjectsActive(bool active);
    void ShowLoadingInternal(const std::string& backgroundName);
    void HideLoadingInternal(bool destroy, float delayHideTime);
    void Release();
    void Destroy();
    void Update(float dt);
    Engine::SceneObject* Background() const { return m_Background.Get(); }
    void OnCustomServiceClick();
    void OnAgeHintClick();
    void OnLoginAccountClick();

    // For inspection.
    Engine::SceneObject* PartObject() const { return partObject.Get(); }
    int NetProgress() const { return m_NetProgress; }
    const TweenInfo& Tween() const { return m_TweenInfo; }
    // Every part made from a template and not yet released, by name.
    static std::vector<std::string> LogoPartNames();
    // Back to the start-up state: forgets the screen, the parts and the agreement (tests).
    static void ResetForTests();

private:
    void TearDown();

    std::vector<Engine::Ref<Engine::SceneObject>> netProgressMarks;
    Engine::Ref<Engine::SceneObject> partObject;
    Engine::Ref<Engine::Slider> m_Slider;
    Engine::Ref<Engine::Text> m_Label;
    Engine::Ref<Engine::SceneObject> m_NetworkErrorMark;
    std::vector<Engine::Ref<Engine::SceneObject>> m_DomesticEditionOnlyObjects;
    Engine::Ref<EventTriggerListener> m_AgeHintListener;
    Engine::Ref<Engine::SceneObject> m_AgeHintMessage;
    Engine::Ref<Engine::SceneObject> m_CustomServiceEntry;
    Engine::Ref<EventTriggerListener> loginAccountListener;
    Engine::Ref<Engine::Text> m_VersionText;
    std::string m_ResVersion = " ";
    TweenInfo m_TweenInfo;
    int m_NetProgress = -1;
    Engine::Ref<Engine::SceneObject> m_Background;

    static inline std::shared_ptr<LogoLoading> m_Instance;
    static inline bool m_LoginBegin = false;
    static inline std::map<std::string, Engine::Ref<Engine::SceneObject>> m_LogoParts;
    static inline const std::set<std::string> m_DoNotDestroyParts = {LogoPartMessageBox};
};

}  // namespace Qvn::UI
