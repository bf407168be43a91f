#pragma once
// The user-agreement window shown before login. The agreement is one localized text with
// links written "[-1#label](herf=address)"; each link opens its address in the system
// browser. In consent mode (opened with a UILoginProtocolData) the accept button reports
// true once the agree box is ticked; in view-only mode (ShowMenu(true)) it only closes.
// Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/Runtime/UI/Component/ButtonScale/ButtonScale.hpp"
#include "core/Runtime/UI/Window/UIBase.hpp"
#include "engine/Object.hpp"
#include "engine/UI/Selectable.hpp"

namespace Qvn::UI {

class UILoginProtocolData : public UIData {
public:
    // Called with true when the player accepts; never with false.
    std::function<void(bool)> callback;
};

class UILoginProtocol : public UIBase {
public:
    using HyperLinkActions = std::map<std::string, std::function<void()>>;

    static constexpr const char* kAgreementKey = "LC_MENU_agreement_content";
    static constexpr const char* kTextPath = "Animation/TxtList/ViewPort/Content/Txt";
    static constexpr const char* kAgreeButtonPath = "Animation/BtnGreen";
    static constexpr const char* kAgreeTogglePath = "Agree";

    std::string assetPath() const override { return "Login/UILoginProtocol"; }
    ESortingOrder SortingOrder() const override { return ESortingOrder::MaxOrder; }

    // Opens the window by type, without start data and without hiding other windows.
    static void ShowMenu(bool isView);
    static bool IsView() { return m_IsView; }

    // Turns the agreement text into rich text (address parts dropped) and stores one action
    // per link label in hrefInfo; the first of two links with one label wins.
    static std::string MatchHyperLinks(const std::string& input, HyperLinkActions& hrefInfo);

    void OnHyperLinkClick(const std::string& name, int id);
    void OnAgreeToggleValueChanged(bool value);
    void OnConfirmClick();

    // For inspection.
    ButtonScale* AgreeButton() const { return m_AgreeButton.Get(); }
    Engine::Toggle* AgreeToggle() const { return m_AgreeToggle.Get(); }
    const HyperLinkActions* Links() const { return m_HyperLinkActions.get(); }

protected:
    void OnInit() override;
    void OnLoad() override;
    void OnDestroyed() override;

private:
    std::shared_ptr<UILoginProtocolData> m_UIData;
    Engine::Ref<ButtonScale> m_AgreeButton;
    Engine::Ref<Engine::Toggle> m_AgreeToggle;
    std::unique_ptr<HyperLinkActions> m_HyperLinkActions;

    static inline bool m_IsView = false;
};

}  // namespace Qvn::UI
