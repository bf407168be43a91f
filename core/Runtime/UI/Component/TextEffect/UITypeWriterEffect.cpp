/*
 * Play resets the state, works out which characters belong to tags and starts Reveal as a routine;
 * Reveal adds up the frame time and lets UpdateText turn it into characters. A non-empty m_Task
 * means that a routine is running, so both exits of Reveal clear it. It is cleared before the
 * completion callback, which may therefore call Play again without stopping the routine it is
 * called from.
 */
#include "core/Runtime/UI/Component/TextEffect/UITypeWriterEffect.hpp"

#include "common/Runtime/Timer/RoutineMgr.hpp"
#include "core/Runtime/UI/Component/Text/QvnText.hpp"
#include "engine/Text/Format.hpp"
#include "engine/Text/Utf16.hpp"
#include "engine/Time.hpp"

namespace Qvn::UI {

int UITypeWriterEffect::m_GlobalUID = 0;

UITypeWriterEffect::UITypeWriterEffect(QvnText* text) : m_QvnText(text) {}

UITypeWriterEffect::~UITypeWriterEffect() {
    if (!m_Task.empty()) RoutineMgr::StopRoutine(m_Task);
}

void UITypeWriterEffect::Show(std::u16string_view text) {
    if (QvnText* label = m_QvnText.Get()) label->SetText(Engine::Utf16::ToUtf8(text));
}

void UITypeWriterEffect::Play(std::string_view text) {
    QvnText* label = m_QvnText.Get();
    if (!label) return;
    m_Text = Engine::Utf16::FromUtf8(text);
    label->SetText("");
    m_ElapsedTi = 0;
    m_Length = 0;
    TagPairs::ParseTagPositions(m_Text, m_TagNodes);
    TagPairs::TagMask(m_TagNodes, m_Text.size(), m_inTag);
    if (!m_Task.empty()) RoutineMgr::StopRoutine(m_Task);
    m_Task = Engine::Format("typewriter_{0}", ++m_GlobalUID);
    RoutineMgr::StartRoutine(Reveal(), m_Task);
}

Engine::Routine UITypeWriterEffect::Reveal() {
    for (;;) {
        // Checked before the step, so the callback comes a frame after the last character appears;
        // an empty text completes without a step.
        if (m_Length >= static_cast<int>(m_Text.size())) {
            m_Task.clear();
            if (completeCallback) completeCallback();
            co_return;
        }
        m_ElapsedTi += Engine::Time::DeltaTime();
        if (!m_QvnText) {
            m_Task.clear();
            co_return;
        }
        UpdateText();
        co_yield Engine::WaitForNextFrame{};
    }
}

void UITypeWriterEffect::UpdateText() {
    const int n = static_cast<int>(wordsPerSeconds * m_ElapsedTi);
    if (n <= 0) return;
    // Only the time of the n characters is used up and the rest counts towards later frames: at 60
    // per second, 0.04 s gives 2.4, so 2 are shown and about 0.0067 s remains.
    m_ElapsedTi -= static_cast<float>(n) / wordsPerSeconds;
    const int length = static_cast<int>(m_Text.size());
    int index = m_Length;
    for (int k = 0; k < n && index < length; ++k) {
        while (index < length - 1 && m_inTag[static_cast<std::size_t>(index)]) ++index;
        ++index;
    }
    m_Length = index;
    std::u16string shown = m_Text.substr(0, static_cast<std::size_t>(m_Length));
    shown += TagPairs::GetEndTagText(m_Text, m_TagNodes, m_Length);
    Show(shown);
}

void UITypeWriterEffect::SkipToEnd() {
    if (!m_QvnText) return;
    if (!m_Task.empty()) RoutineMgr::StopRoutine(m_Task);
    m_Task.clear();
    Show(m_Text);
    if (completeCallback) completeCallback();
}

}  // namespace Qvn::UI
