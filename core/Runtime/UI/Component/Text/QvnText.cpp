/*
 * Turns a label's literal or localized string into what is drawn, shaping right-to-left text on
 * the way. SetText shapes and stores a literal; GetText works out the shown string on each read,
 * and both measuring and mesh building use it. GetOutputTextInternal keeps the last input and
 * output, which a resize uses to break lines again. Measuring can read the text from inside
 * shaping, so m_isGettingSize makes that nested pass return its input unshaped.
 */
#include "core/Runtime/UI/Component/Text/QvnText.hpp"

#include <algorithm>

#include "core/Runtime/Localization/LocalizationMgr.hpp"
#include "core/Runtime/UI/Component/RTL/RTLSupport.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/CanvasUpdateRegistry.hpp"
#include "engine/UI/Mesh.hpp"
#include "engine/UI/RectTransform.hpp"

namespace Qvn::UI {

using Engine::CanvasUpdateRegistry;

// Caches and any pending alignment stay with the original; a copy builds its own.
QvnText::QvnText(const QvnText& other)
    : Engine::Text(other),
      m_Key(other.m_Key),
      m_editorText(other.m_editorText),
      m_supportRTL(other.m_supportRTL),
      m_autoFixLines(other.m_autoFixLines),
      m_lockTextAlignment(other.m_lockTextAlignment),
      m_editorMode(other.m_editorMode),
      m_LanguageIndex(other.m_LanguageIndex) {}

QvnText::~QvnText() { CancelAlignment(); }

// Replaces a backslash followed by n with one line break, so the four characters a, \, n, b become
// three. A backslash at the end or before another character is kept.
std::string QvnText::Escape(std::string_view src) {
    std::string out;
    out.reserve(src.size());
    for (std::size_t i = 0; i < src.size(); ++i) {
        if (src[i] == '\\' && i + 1 < src.size() && src[i + 1] == 'n') {
            out.push_back('\n');
            ++i;
        } else {
            out.push_back(src[i]);
        }
    }
    return out;
}

// Reading the property fills the caches, as reading it does in every caller's eyes.
const std::string& QvnText::GetText() const { return const_cast<QvnText*>(this)->ReadText(); }

// The result lives in m_readText so that GetText can return a reference. The next read overwrites
// it, which is why the measuring and mesh methods take a copy. Without a key the stored text has
// already been shaped by SetText and just needs its escapes replaced.
const std::string& QvnText::ReadText() {
    if (m_Key.empty()) {
        m_readText = Escape(Engine::Text::GetText());
        return m_readText;
    }
    // Looked up once and kept until a new text, key or language index replaces or clears it.
    if (m_override_text.empty())
        m_override_text = Escape(Localization::LocalizationMgr::GetText(m_Key, m_LanguageIndex));
    m_readText = GetOutputText(m_override_text, false);
    return m_readText;
}

void QvnText::SetText(std::string value) {
    m_override_text = value;
    const Engine::SceneObject* object = GetSceneObject();
    // Off a template the key goes, so the literal wins. On a template it stays, and the value
    // serves as its override text.
    if (!object || !object->IsTemplate()) m_Key.clear();
    std::string out = GetOutputText(value, false);
    Engine::Text::SetText(out);
    ApplyRtlSupportFontIfNeeded(out);
}

void QvnText::SetKey(std::string value) {
    // Cleared before the comparison below, so setting the same key again still causes a fresh
    // lookup.
    m_override_text.clear();
    if (value.empty()) {
        if (m_Key.empty()) return;
        m_Key.clear();
        SetVerticesDirty();
    } else {
        if (value == m_Key) return;
        m_Key = std::move(value);
        SetVerticesDirty();
        SetLayoutDirty();
    }
    ApplyRtlSupportFontIfNeeded(ReadText());
}

void QvnText::SetStoredKey(std::string value) {
    m_Key = std::move(value);
    m_override_text.clear();
}

void QvnText::SetLanguageIndex(int value) {
    m_LanguageIndex = value;
    m_override_text.clear();
}

std::string QvnText::GetOutputText(const std::string& input, bool force) {
    // Measuring can bring a nested call, so the earlier value is put back instead of plain false;
    // an inner call must not switch the callback on for the outer one.
    const bool earlier = DisableFontTextureRebuiltCallback();
    SetDisableFontTextureRebuiltCallback(true);
    std::string out = GetOutputTextInternal(input, force);
    if (DisableFontTextureRebuiltCallback()) SetDisableFontTextureRebuiltCallback(earlier);
    return out;
}

std::string QvnText::GetOutputTextInternal(const std::string& input, bool force) {
    const bool arabic = RTLSupport::HasArabic(input);
    if (input.empty() || m_isGettingSize || (!arabic && !m_supportRTL)) {
        // An empty cached input also tells OnRectTransformDimensionsChange that there is nothing
        // to break again.
        m_cachedInputText.clear();
        m_cachedOutputText.clear();
        if (m_supportRTL && RTLSupport::IsActive()) ApplyRtlTextAlignment();
        return input;
    }
    // Without line fixing the result does not depend on the rect, so an equal input is enough to
    // reuse it.
    if (HorizontalOverflow() == Engine::HorizontalWrapMode::Overflow || !m_autoFixLines) {
        if (input == m_cachedInputText) return m_cachedOutputText;
        m_cachedInputText = input;
        m_cachedOutputText = RTLSupport::Fix(input, false, true, true, true);
        return m_cachedOutputText;
    }
    // Within a graphics rebuild the line breaks already worked out are reused, unless a resize
    // forces new ones.
    if (!force && CanvasUpdateRegistry::IsRebuildingGraphics() && input == m_cachedInputText)
        return m_cachedOutputText;
    const Engine::RectTransform* rt = GetRectTransform();
    Engine::Vector2 size = rt ? rt->GetRect().Size() : Engine::Vector2{};
    if (input != m_cachedInputText) {
        m_cachedInputText = input;
        // Layout may ask this text for its preferred size, which reads the text and comes back
        // here; the flag ends that recursion.
        m_isGettingSize = true;
        size = GetPreferredSize(rt, m_contentSizeFitter.Get());
        m_isGettingSize = false;
    }
    std::string out;
    bool flags = false;
    const auto fontSize = static_cast<float>(FontSize());
    // This size just chooses the path, while the breaking below uses RectSize(). At font size 20,
    // a size of 15 by 100 is too narrow for a line and is shaped without breaks.
    if (size.x < fontSize || size.y < fontSize) {
        out = RTLSupport::Fix(input, false, true, true, true);
    } else {
        Engine::TextGenerationSettings settings = GetGenerationSettings(RectSize());
        settings.horizontalOverflow = Engine::HorizontalWrapMode::Wrap;
        auto result = RTLSupport::Fix(input, CachedTextGenerator(), settings, false, true, true);
        out = std::move(result.text);
        flags = result.generateNewLines || result.serialOrder;
    }
    if (!m_lockTextAlignment && (flags || m_supportRTL) && out != input) ApplyRtlTextAlignment();
    m_cachedOutputText = out;
    return out;
}

// Keeps the largest width and height seen, each on its own: 100 by 40 followed by 80 by 60 gives
// 100 by 60.
Engine::Vector2 QvnText::RectSize() {
    const Engine::RectTransform* rt = GetRectTransform();
    const Engine::Vector2 current = rt ? rt->GetRect().Size() : Engine::Vector2{};
    if (!m_rectSize) m_rectSize = current;
    m_rectSize = Engine::Vector2{std::max(m_rectSize->x, current.x), std::max(m_rectSize->y, current.y)};
    return *m_rectSize;
}

Engine::Vector2 QvnText::GetPreferredSize(const Engine::RectTransform* rect,
                                          const Engine::ContentSizeFitter* fitter) {
    if (!rect) return {};
    // Without a fitter the rect itself is the size; with one the rect follows the text, so the
    // layout system is asked.
    if (!fitter) return rect->GetRect().Size();
    return {GetPreferredAlongAxis(rect, fitter, 0), GetPreferredAlongAxis(rect, fitter, 1)};
}

float QvnText::GetPreferredAlongAxis(const Engine::RectTransform* rect,
                                     const Engine::ContentSizeFitter* fitter, int axis) {
    const auto mode = axis == 0 ? fitter->HorizontalFit() : fitter->VerticalFit();
    return mode == Engine::ContentSizeFitter::FitMode::MinSize
               ? Engine::LayoutUtility::GetMinSize(rect, axis)
               : Engine::LayoutUtility::GetPreferredSize(rect, axis);
}

void QvnText::ApplyRtlSupportFontIfNeeded(const std::string& txt) {
    // Remaps once per component, so a font that is already remapped is not passed through again.
    if (m_fontRemapped) return;
    if (!RTLSupport::IsActive() && !RTLSupport::HasArabic(txt)) return;
    SetFont(RTLSupport::RemapFont(FontRef()));
    m_fontRemapped = true;
}

void QvnText::ApplyRtlTextAlignment() {
    const Engine::TextAnchor target = RTLSupport::RemapToRtlAlignment(Alignment());
    // Stops here when nothing changes, since this runs during text reads and setting the alignment
    // would dirty the graphic each time.
    if (target == Alignment()) return;
    if (!CanvasUpdateRegistry::IsRebuildingGraphics()) {
        SetAlignment(target);
        return;
    }
    // All waiting tasks share one source, so a single Cancel ends them together.
    if (!m_Cts) m_Cts = std::make_unique<Engine::CancellationTokenSource>();
    AlignWhenRebuilt(target, m_Cts->Token()).Forget();
}

Engine::Task<void> QvnText::AlignWhenRebuilt(Engine::TextAnchor target, Engine::CancellationToken token) {
    try {
        co_await Engine::WaitUntil([] { return !CanvasUpdateRegistry::IsRebuildingGraphics(); }, token);
    } catch (const Engine::OperationCanceledException&) {
        co_return;  // the component is gone: touch nothing
    }
    // Cancellation can also arrive after the wait has finished, so it is checked once more before
    // a member is touched.
    if (token.IsCancellationRequested()) co_return;
    SetAlignment(target);
}

void QvnText::CancelAlignment() {
    if (!m_Cts) return;
    m_Cts->Cancel();
    // Dropping the source makes a second call harmless, as when OnDestroy is followed by the
    // destructor.
    m_Cts.reset();
}

void QvnText::Awake() {
    Engine::Text::Awake();
    if (!RTLSupport::IsActive()) return;
    ApplyRtlSupportFontIfNeeded(Engine::Text::GetText());
    if (m_supportRTL) ApplyRtlTextAlignment();
    m_contentSizeFitter = GetComponentInParent<Engine::ContentSizeFitter>();
}

void QvnText::OnDestroy() {
    Engine::Text::OnDestroy();
    CancelAlignment();
}

void QvnText::OnRectTransformDimensionsChange() {
    Engine::Text::OnRectTransformDimensionsChange();
    if (m_cachedInputText.empty() || HorizontalOverflow() == Engine::HorizontalWrapMode::Overflow) return;
    const Engine::RectTransform* rt = GetRectTransform();
    if (!rt) return;
    const Engine::Vector2 size = rt->GetRect().Size();
    const auto fontSize = static_cast<float>(FontSize());
    if (size.x < fontSize || size.y < fontSize) return;
    // Forced, because the input is unchanged and just the space differs. The base setter is used
    // since this class's SetText would clear the key and replace the override text.
    Engine::Text::SetText(GetOutputText(m_cachedInputText, true));
}

float QvnText::PreferredWidth() const {
    auto* self = const_cast<QvnText*>(this);
    const std::string shown = self->GetText();
    // Zero extents ask for the width without a limit; the division turns pixels into layout units,
    // so 200 pixels at 2 per unit give 100.
    return self->CachedTextGeneratorForLayout().GetPreferredWidth(shown, GetGenerationSettings({0, 0})) /
           PixelsPerUnit();
}

float QvnText::PreferredHeight() const {
    auto* self = const_cast<QvnText*>(this);
    const std::string shown = self->GetText();
    // Height depends on where lines wrap, so the current width is passed in.
    const float width = GetPixelAdjustedRect().width;
    return self->CachedTextGeneratorForLayout().GetPreferredHeight(shown, GetGenerationSettings({width, 0})) /
           PixelsPerUnit();
}

// The engine text draws its stored string; this one draws what reading the text answers.
void QvnText::OnPopulateMesh(Engine::VertexHelper& vh) {
    vh.Clear();
    if (!GetFont()) return;
    const std::string shown = GetText();
    const Engine::Rect r = GetPixelAdjustedRect();
    Engine::TextGenerator& generator = CachedTextGenerator();
    generator.Populate(shown, GetGenerationSettings(r.Size()));
    const auto& verts = generator.Verts();
    // Four vertices make one quad, and an incomplete tail is dropped: ten vertices give quads at 0
    // and 4, as 8 + 3 is past the end.
    for (std::size_t i = 0; i + 3 < verts.size(); i += 4) {
        Engine::UIVertex q[4] = {verts[i], verts[i + 1], verts[i + 2], verts[i + 3]};
        vh.AddUIVertexQuad(q);
    }
}

}  // namespace Qvn::UI
