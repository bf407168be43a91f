/*
 * Resizes an input field from measurements of its own text. Awake caches the field, its text and
 * rects and does the first sizing; after that, each text change while enabled runs OnValueChanged,
 * which asks the layout utility for preferred sizes and applies them. The preferred size methods
 * supply those figures as a layout element, using one text generator and two cached offsets.
 * Before Awake the references are empty, so the text-based measurements give 0.
 */
#include "core/Runtime/UI/Component/InputField/QvnInputFieldScaler.hpp"

#include <algorithm>
#include <cmath>

#include "engine/SceneObject.hpp"
#include "engine/UI/ScrollRect.hpp"
#include "engine/UI/Slider.hpp"

namespace Qvn::UI {

Engine::TextGenerationSettings QvnInputFieldScaler::GetTextGenerationSettings(Engine::Vector2 extents) const {
    Engine::TextGenerationSettings s =
        mTextComponent ? mTextComponent->GetGenerationSettings(extents) : Engine::TextGenerationSettings{};
    // Lets generation go on past the given extents, so the measured size covers the whole text and
    // not just the part that fits.
    s.generateOutOfBounds = true;
    return s;
}

// Created on first use and kept for later measurements. The member is mutable because the const
// layout getters come through here.
Engine::TextGenerator& QvnInputFieldScaler::generatorForLayout() const {
    if (!_generatorForLayout) _generatorForLayout = std::make_unique<Engine::TextGenerator>();
    return *_generatorForLayout;
}

// Extra height added to each preferred height, taken from the text present at the first successful
// measurement. Dividing by pixels per unit turns generator pixels into layout units: 60 pixels at
// 2 per unit give 30. Later text changes leave a non-zero value as it is.
float QvnInputFieldScaler::offsetHeight() const {
    if (_offsetHeight == 0 && mTextComponent && mInputField)
        _offsetHeight =
            generatorForLayout().GetPreferredHeight(mInputField->GetText(), GetTextGenerationSettings({})) /
            mTextComponent->PixelsPerUnit();
    return _offsetHeight;
}

float QvnInputFieldScaler::offsetTextComponentLeftRingt() const {
    if (_offsetTextComponentLeftRingt == 0 && mRect && mTextComponent && mTextComponent->GetRectTransform()) {
        // Adds the gaps at the left and right edges. A field from -100 to 100 around a text from
        // -90 to 90 gives 10 + 10 = 20.
        const Engine::Rect a = mRect->GetRect(), b = mTextComponent->GetRectTransform()->GetRect();
        _offsetTextComponentLeftRingt = std::fabs(a.x - b.x) + std::fabs(a.x + a.width - (b.x + b.width));
    }
    return _offsetTextComponentLeftRingt;
}

float QvnInputFieldScaler::PreferredWidth() const {
    if (fixedWidth) return originalSize.x;
    if (!mTextComponent || !mInputField) return 0;
    const float w =
        generatorForLayout().GetPreferredWidth(mInputField->GetText(), GetTextGenerationSettings({})) /
            mTextComponent->PixelsPerUnit() +
        offsetTextComponentLeftRingt();
    // The width found in Awake acts as a lower limit here. With an original width of 300, a text
    // of 240 plus offset 20 still gives 300, while 400 plus 20 gives 420.
    return keepInitWidthSize ? std::max(originalSize.x, w) : w;
}

float QvnInputFieldScaler::PreferredHeight() const {
    if (!mTextComponent || !mInputField) return 0;
    // The text's current width decides where lines wrap, so the width has to be settled before the
    // height is asked for.
    const float width = mTextComponent->GetPixelAdjustedRect().width;
    return generatorForLayout().GetPreferredHeight(mInputField->GetText(),
                                                   GetTextGenerationSettings({width, 0})) /
               mTextComponent->PixelsPerUnit() +
           offsetHeight();
}

// Refreshes the stored rect from the scroll view on each call. Without a scroll view it returns
// the height already in the public m_desginRect, which is 0 unless set from outside.
float QvnInputFieldScaler::MinHeight() const {
    if (const Engine::RectTransform* scroll = mScrollRectTrans.Get()) {
        const_cast<QvnInputFieldScaler*>(this)->m_desginRect = scroll->GetRect();
        return m_desginRect.height;
    }
    return m_desginRect.height;
}

void QvnInputFieldScaler::Awake() {
    Engine::SceneObject* self = GetSceneObject();
    mInputField = self->GetComponent<Engine::InputField>();
    Engine::InputField* field = mInputField.Get();
    mTextComponent = field ? field->TextComponent() : nullptr;
    mRect = field ? field->GetRectTransform() : nullptr;
    if (Engine::RectTransform* rect = mRect.Get())
        mInitLocalPosition = rect->GetSceneObject()->LocalPosition();
    if (auto* scroll = GetComponentInParent<Engine::ScrollRect>())
        mScrollRectTrans = scroll->GetRectTransform();
    // Font sizes are set before the first measurement below, because offsetHeight keeps its first
    // non-zero result and would otherwise hold one for the old font.
    if (Engine::Text* text = mTextComponent.Get()) text->SetFontSize(fontSize);
    if (field)
        if (auto* placeholder = dynamic_cast<Engine::Text*>(field->Placeholder()))
            placeholder->SetFontSize(fontSize);
    if (Engine::RectTransform* own = GetRectTransform()) originalSize = own->SizeDelta();
    // Fixed width needs several lines so that the text can grow downwards; otherwise the field
    // stays on one line and grows sideways.
    if (field)
        field->SetLineType(fixedWidth ? Engine::InputField::LineType::MultiLineNewline
                                      : Engine::InputField::LineType::SingleLine);
    if (Engine::RectTransform* rect = mRect.Get())
        rect->SetSizeWithCurrentAnchors(Engine::RectTransform::Axis::Vertical,
                                        Engine::LayoutUtility::GetPreferredHeight(rect));
}

void QvnInputFieldScaler::OnValueChanged(const std::string&) {
    Engine::RectTransform* rect = mRect.Get();
    if (!rect) return;
    // Width goes first because PreferredHeight wraps the text at its current width.
    if (!fixedWidth)
        rect->SetSizeWithCurrentAnchors(Engine::RectTransform::Axis::Horizontal,
                                        Engine::LayoutUtility::GetPreferredWidth(rect));
    rect->SetSizeWithCurrentAnchors(Engine::RectTransform::Axis::Vertical,
                                    Engine::LayoutUtility::GetPreferredHeight(rect));
    if (const Engine::RectTransform* scroll = mScrollRectTrans.Get()) {
        m_desginRect = scroll->GetRect();
        Engine::SceneObject* o = rect->GetSceneObject();
        // Moves the field by the height it has beyond the view, scaled by the pivot. Starting at y
        // 0 with a field of 300, a view of 200 and a pivot of 0.5, y becomes 50. Working from the
        // position saved in Awake keeps repeated edits from adding up.
        const float y =
            mInitLocalPosition.y + (rect->GetRect().height - m_desginRect.height) * rect->Pivot().y;
        o->SetLocalPosition({o->LocalPosition().x, y, 0});
    }
}

void QvnInputFieldScaler::OnEnable() {
    if (Engine::InputField* field = mInputField.Get())
        m_listener = field->OnValueChanged().AddListener([this](const std::string& v) { OnValueChanged(v); });
}

// The listener captures this component, so it is removed while disabled. Setting the handle to 0
// makes a second call harmless to the field's other listeners.
void QvnInputFieldScaler::OnDisable() {
    if (Engine::InputField* field = mInputField.Get(); field && m_listener)
        field->OnValueChanged().RemoveListener(m_listener);
    m_listener = 0;
}

}  // namespace Qvn::UI
