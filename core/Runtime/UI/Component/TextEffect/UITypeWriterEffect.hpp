#pragma once
// Reveals a rich text on a label character by character at wordsPerSeconds, tags appearing
// whole and at once, an open tag closed at every step. Runs as a named routine of the
// framework's runner ("typewriter_N"); destroying the effect stops its routine, and a
// destroyed label stops it quietly (without the completion callback).

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Runtime/UI/Helper/TagNodes.hpp"
#include "engine/Object.hpp"
#include "engine/Routine.hpp"

namespace Qvn::UI {

class QvnText;

class UITypeWriterEffect {
public:
    using TagNodes = Qvn::UI::TagNodes;

    explicit UITypeWriterEffect(QvnText* text);
    ~UITypeWriterEffect();
    UITypeWriterEffect(const UITypeWriterEffect&) = delete;
    UITypeWriterEffect& operator=(const UITypeWriterEffect&) = delete;

    float wordsPerSeconds = 60;
    std::function<void()> completeCallback;

    bool isPlaying() const { return !m_Task.empty(); }
    void Play(std::string_view text);
    void SkipToEnd();
    static bool IsAlphabet(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

    const std::string& TaskName() const { return m_Task; }
    int ShownLength() const { return m_Length; }

private:
    Engine::Routine Reveal();
    void UpdateText();
    void Show(std::u16string_view text);

    std::vector<TagNodes> m_TagNodes;
    std::vector<bool> m_inTag;
    static int m_GlobalUID;
    Engine::Ref<QvnText> m_QvnText;
    std::u16string m_Text;
    float m_ElapsedTi = 0;
    int m_Length = 0;
    std::string m_Task;
};

}  // namespace Qvn::UI
