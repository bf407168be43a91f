#include "infrastructure/Boot/UI/UILoginProtocol.hpp"

#include <optional>
#include <string_view>
#include <utility>

#include "common/Runtime/Debug/D.hpp"
#include "common/Runtime/Debug/StringBuilderCache.hpp"
#include "core/Runtime/Localization/LocalizationMgr.hpp"
#include "core/Runtime/UI/Component/RichText/QvnRichText.hpp"
#include "core/Runtime/UI/Window/WndMgr.hpp"
#include "engine/Browser/SystemBrowser.hpp"
#include "engine/UI/Layout.hpp"

namespace Qvn::UI {

namespace {

constexpr std::string_view kLinkStart = "[-1#";
constexpr std::string_view kAddressStart = "(herf=";

// "." of the expression takes any character but "\n".
bool IsLineEnd(char c) { return c == '\n'; }

// The length of the white space character (Unicode's White_Space, as "\s" reads it) that
// starts at `at`, 0 when there is none. The text is UTF-8.
std::size_t SpaceAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) {
        return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u;
    };
    const unsigned b0 = byte(0);
    if (b0 == ' ' || (b0 >= '\t' && b0 <= '\r')) return 1;
    if (b0 == 0xC2 && (byte(1) == 0x85 || byte(1) == 0xA0)) return 2;  // U+0085, U+00A0
    if (b0 == 0xE1 && byte(1) == 0x9A && byte(2) == 0x80) return 3;    // U+1680
    if (b0 == 0xE2 && byte(1) == 0x80) {
        const unsigned b2 = byte(2);
        // U+2000..U+200A, U+2028, U+2029, U+202F
        if ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF) return 3;
    }
    if (b0 == 0xE2 && byte(1) == 0x81 && byte(2) == 0x9F) return 3;  // U+205F
    if (b0 == 0xE3 && byte(1) == 0x80 && byte(2) == 0x80) return 3;  // U+3000
    return 0;
}

struct Link {
    std::size_t at = 0;      // where "[-1#" begins
    std::size_t length = 0;  // up to and with the closing ")"
};

// The next match of \[-1#.+?\]\s*\(herf=.+?\) from `from` on, found without a backtracking
// regular expression (whose recursion overflows the stack on long lines): the shortest label
// whose "]" is followed by optional white space and "(herf=", then the shortest address up
// to a ")". Neither label nor address crosses a "\n".
std::optional<Link> FindLink(std::string_view text, std::size_t from) {
    for (std::size_t at = text.find(kLinkStart, from); at != std::string_view::npos;
         at = text.find(kLinkStart, at + 1)) {
        const std::size_t labelStart = at + kLinkStart.size();
        for (std::size_t close = labelStart + 1; close < text.size() && !IsLineEnd(text[close - 1]);
             ++close) {
            if (text[close] != ']') continue;
            std::size_t open = close + 1;
            while (const std::size_t space = SpaceAt(text, open)) open += space;
            if (text.substr(open, kAddressStart.size()) != kAddressStart) continue;
            const std::size_t addressStart = open + kAddressStart.size();
            for (std::size_t end = addressStart + 1; end < text.size() && !IsLineEnd(text[end - 1]); ++end)
                if (text[end] == ')') return Link{at, end + 1 - at};
        }
    }
    return std::nullopt;
}

}  // namespace

void UILoginProtocol::ShowMenu(bool isView) {
    m_IsView = isView;
    WndMgr::Show<UILoginProtocol>(std::string(), nullptr, false);
}

std::string UILoginProtocol::MatchHyperLinks(const std::string& input, HyperLinkActions& hrefInfo) {
    auto link = FindLink(input, 0);
    if (!link) return input;

    StringBuilderPtr builder = StringBuilderCache::Acquire(256);
    std::size_t start = 0;
    for (; link; link = FindLink(input, start)) {
        const std::string_view text = std::string_view(input).substr(link->at, link->length);
        const std::size_t addressStart = text.find(kAddressStart);
        // The visible "[-1#label]" and any white space before the address stay.
        builder->Append(std::string_view(input).substr(start, link->at + addressStart - start));
        // The label ends at the "]" closing the visible part, so a "]" inside the address
        // cannot pull the address into the label.
        const std::size_t labelEnd = text.rfind(']', addressStart);
        const std::string label =
            Localization::LocalizationMgr::Fix(text.substr(kLinkStart.size(), labelEnd - kLinkStart.size()));
        const std::size_t urlStart = addressStart + kAddressStart.size();
        std::string address(text.substr(urlStart, text.size() - 1 - urlStart));
        if (hrefInfo.contains(label)) {
            D::Error("Duplicate href key: " + label);
        } else {
            hrefInfo.emplace(
                label, [address = std::move(address)] { Engine::Browser::SystemBrowser::OpenURL(address); });
        }
        start = link->at + link->length;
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
