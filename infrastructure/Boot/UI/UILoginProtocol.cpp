#include "infrastructure/Boot/UI/UILoginProtocol.hpp"

#include <regex>
#include <utility>

#include "common/Runtime/Debug/D.hpp"
#include "common/Runtime/Debug/StringBuilderCache.hpp"
#include "core/Runtime/Localization/LocalizationMgr.hpp"
#include "core/Runtime/UI/Component/RichText/QvnRichText.hpp"
#include "core/Runtime/UI/Window/WndMgr.hpp"
#include "engine/Store/SystemBrowser.hpp"
#include "engine/UI/Layout.hpp"

namespace Qvn::UI {

namespace {

constexpr std::string_view kAddressStart = "(herf=";

const std::regex& LinkPattern() {
    static const std::regex pattern(R"(\[-1#.+?\]\s*\(herf=.+?\))");
    return pattern;
}

}  // namespace

void UILoginProtocol::ShowMenu(bool isView) {
    m_IsView = isView;
    WndMgr::Show<UILoginProtocol>(std::string(), nullptr, false);
}

std::string UILoginProtocol::MatchHyperLinks(const std::string& input, HyperLinkActions& hrefInfo) {
    auto it = std::sregex_iterator(input.begin(), input.end(), LinkPattern());
    if (it == std::sregex_iterator()) return input;

    StringBuilderPtr builder = StringBuilderCache::Acquire(256);
    std::size_t start = 0;
    for (; it != std::sregex_iterator(); ++it) {
        const auto& match = *it;
        const std::string text = match.str();
        const auto at = static_cast<std::size_t>(match.position());
        const std::size_t addressStart = text.find(kAddressStart);
        // The visible "[-1#label]" and any white space before the address stay.
        builder->Append(std::string_view(input).substr(start, at + addressStart - start));
        // The label ends at the "]" closing the visible part, so a "]" inside the address
        // cannot pull the address into the label.
        const std::size_t labelEnd = text.rfind(']', addressStart);
        const std::string label = Localization::LocalizationMgr::Fix(text.substr(4, labelEnd - 4));
        const std::size_t urlStart = addressStart + kAddressStart.size();
        std::string address = text.substr(urlStart, text.size() - 1 - urlStart);
        if (hrefInfo.contains(label)) {
            D::Error("Duplicate href key: " + label);
        } else {
            hrefInfo.emplace(label,
                             [address = std::move(address)] { Engine::SystemBrowser::OpenURL(address); });
        }
        start = at + text.size();
    }
    builder->Append(std::string_view(input).substr(start));
    return StringBuilderCache::GetStringAndRelease(builder);
}

void UILoginProtocol::OnInit() {
    m_UIData = std::dynamic_pointer_cast<UILoginProtocolData>(InitData());
    m_HyperLinkActions = std::make_unique<HyperLinkActions>();
}

void UILoginProtocol::OnLoad() {
    std::weak_ptr<UIBase> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<UILoginProtocol>(weak.lock()); };

    Engine::SceneObject* toggleObject = GetChild(kAgreeTogglePath);
    Engine::SceneObject* button = GetChild(kAgreeButtonPath);
    auto* toggle = toggleObject ? toggleObject->GetComponent<Engine::Toggle>() : nullptr;
    if (toggle)
        toggle->OnValueChanged().AddListener([self](bool value) {
            if (auto window = self()) window->OnAgreeToggleValueChanged(value);
        });
    if (toggleObject) toggleObject->SetActive(!m_IsView);
    m_AgreeButton = button ? button->GetComponent<ButtonScale>() : nullptr;
    m_AgreeToggle = toggle;

    if (auto* rich = GetComponent<QvnRichText>(kTextPath)) {
        rich->SetText(
            MatchHyperLinks(Localization::LocalizationMgr::Get(kAgreementKey), *m_HyperLinkActions));
        rich->OnHrefClick.Add([self](const std::string& name, int id) {
            if (auto window = self()) window->OnHyperLinkClick(name, id);
        });
        Engine::LayoutRebuilder::ForceRebuildLayoutImmediate(rich->GetRectTransform());
    }

    AddListener(EventTriggerType::Click, button, [self](Engine::SceneObject*, Engine::PointerEventData&) {
        if (auto window = self()) window->OnConfirmClick();
    });
}

void UILoginProtocol::OnDestroyed() {
    m_HyperLinkActions.reset();
    UIBase::OnDestroyed();
}

void UILoginProtocol::OnHyperLinkClick(const std::string& name, int) {
    if (!m_HyperLinkActions) return;
    auto it = m_HyperLinkActions->find(name);
    if (it != m_HyperLinkActions->end() && it->second) it->second();
}

void UILoginProtocol::OnAgreeToggleValueChanged(bool value) {
    if (auto* button = m_AgreeButton.Get()) button->interactable(value);
}

void UILoginProtocol::OnConfirmClick() {
    if (!m_IsView) {
        auto* toggle = m_AgreeToggle.Get();
        if (!toggle || !toggle->IsOn()) return;
        if (m_UIData && m_UIData->callback) m_UIData->callback(true);
    }
    WndMgr::Hide<UILoginProtocol>();
}

}  // namespace Qvn::UI
