#pragma once
// The framework's UI text: the engine text plus a localization key instead of a literal,
// "\n" escapes turned into line breaks, the right-to-left fix of Arabic text (with line
// breaking before reordering, so wrapped lines stay in reading order), left alignments
// mirrored to the right and the game's fonts swapped for Arabic ones once per component.
//
// Reading the text answers the displayed form and keeps the last input and output of the
// fix, so that reads during layout and mesh rebuilds do not fix again. The headless client
// always plays (there is no editor mode): a text assigned at run time unbinds the key. A
// template object is the stored form, which holds a key and a literal side by side: a text
// assigned to it keeps the key, whatever order the template's fields come in.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/Cancellation.hpp"
#include "engine/Object.hpp"
#include "engine/Task.hpp"
#include "engine/UI/Layout.hpp"
#include "engine/UI/Text.hpp"

namespace Qvn::UI {

class QvnText : public Engine::Text {
public:
    QvnText() = default;
    // Copies the settings, not the caches or a pending alignment change.
    QvnText(const QvnText& other);
    ~QvnText() override;

    // The `text` property: the displayed form (localized when a key is bound).
    const std::string& GetText() const override;
    void SetText(std::string value) override;

    const std::string& Key() const { return m_Key; }
    void SetKey(std::string value);
    // The key as a stored template holds it: nothing looked up, marked or remapped here; the
    // copy made from the template reads it in the language of its own time.
    void SetStoredKey(std::string value);
    int LanguageIndex() const { return m_LanguageIndex; }
    void SetLanguageIndex(int value);
    bool SupportRTL() const { return m_supportRTL; }
    void SetSupportRTL(bool value) { m_supportRTL = value; }
    bool LockTextAlignment() const { return m_lockTextAlignment; }
    void SetLockTextAlignment(bool value) { m_lockTextAlignment = value; }
    bool AutoFixLines() const { return m_autoFixLines; }
    void SetAutoFixLines(bool value) { m_autoFixLines = value; }
    bool EditorMode() const { return m_editorMode; }
    void SetEditorMode(bool value) { m_editorMode = value; }
    void SetEditorText(std::string text) { m_editorText = std::move(text); }
    const std::string& EditorText() const { return m_editorText; }

    // Every backslash followed by "n" becomes a line feed.
    static std::string Escape(std::string_view src);

    // Mirrors a left alignment to the right, at once or once the canvas is no longer
    // rebuilding its graphics (cancelled when the component is destroyed).
    void ApplyRtlTextAlignment();

    float PreferredWidth() const override;
    float PreferredHeight() const override;

    // The last input and output of the right-to-left fix.
    const std::string& CachedInputText() const { return m_cachedInputText; }
    const std::string& CachedOutputText() const { return m_cachedOutputText; }
    bool FontRemapped() const { return m_fontRemapped; }

    static Engine::Vector2 GetPreferredSize(const Engine::RectTransform* rect,
                                            const Engine::ContentSizeFitter* fitter);

protected:
    void Awake() override;
    void OnDestroy() override;
    void OnRectTransformDimensionsChange() override;
    void OnPopulateMesh(Engine::VertexHelper& vh) override;

private:
    static float GetPreferredAlongAxis(const Engine::RectTransform* rect,
                                       const Engine::ContentSizeFitter* fitter, int axis);
    const std::string& ReadText();
    std::string GetOutputText(const std::string& input, bool force);
    std::string GetOutputTextInternal(const std::string& input, bool force);
    Engine::Vector2 RectSize();
    void ApplyRtlSupportFontIfNeeded(const std::string& txt);
    Engine::Task<void> AlignWhenRebuilt(Engine::TextAnchor target, Engine::CancellationToken token);
    void CancelAlignment();

    std::string m_Key;
    std::string m_editorText;
    bool m_supportRTL = false;
    bool m_autoFixLines = true;
    std::optional<Engine::Vector2> m_rectSize;
    std::string m_cachedInputText;
    std::string m_cachedOutputText;
    Engine::Ref<Engine::ContentSizeFitter> m_contentSizeFitter;
    bool m_isGettingSize = false;
    bool m_fontRemapped = false;
    std::unique_ptr<Engine::CancellationTokenSource> m_Cts;
    bool m_lockTextAlignment = false;
    bool m_editorMode = false;
    int m_LanguageIndex = -1;
    std::string m_override_text;
    std::string m_readText;  // the answer of the last read
};

}  // namespace Qvn::UI
