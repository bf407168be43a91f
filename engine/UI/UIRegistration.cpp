// The settings fields of the engine's own UI components.

#include "engine/Animation/Animator.hpp"
#include "engine/Audio/AudioSource.hpp"
#include "engine/Audio/SoundEngine.hpp"
#include "engine/ComponentFields.hpp"
#include "engine/Light.hpp"
#include "engine/Physics/Colliders.hpp"
#include "engine/TypeRegistry.hpp"
#include "engine/UI/Camera.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/Dropdown.hpp"
#include "engine/UI/EventSystem.hpp"
#include "engine/UI/EventTrigger.hpp"
#include "engine/UI/Graphic.hpp"
#include "engine/UI/Image.hpp"
#include "engine/UI/InputField.hpp"
#include "engine/UI/Layout.hpp"
#include "engine/UI/LineRenderer.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Renderer.hpp"
#include "engine/UI/ScrollRect.hpp"
#include "engine/UI/Selectable.hpp"
#include "engine/UI/Slider.hpp"
#include "engine/UI/Text.hpp"
#include "engine/UI/TextMesh.hpp"
#include "engine/UI/UIParticles.hpp"
#include "engine/Video/VideoPlayer.hpp"

namespace Engine::detail {

namespace {

// Components a template can place whose settings the stand-in keeps elsewhere or not at all:
// known by name, so that a template naming one keeps it.
void RegisterSceneComponentTypes() {
    using HV = HorizontalOrVerticalLayoutGroup;
    // These eight keys and accessors are the same as in the hv lambda of
    // RegisterUIComponentFields, so a field added or renamed in one list belongs in the other as
    // well.
    ComponentFields::Define<HV, LayoutGroup>("Engine.HorizontalOrVerticalLayoutGroup")
        .Value<float>("m_Spacing", &HV::Spacing, &HV::SetSpacing)
        .Value<bool>("m_ChildForceExpandWidth", &HV::ChildForceExpandWidth, &HV::SetChildForceExpandWidth)
        .Value<bool>("m_ChildForceExpandHeight", &HV::ChildForceExpandHeight, &HV::SetChildForceExpandHeight)
        .Value<bool>("m_ChildControlWidth", &HV::ChildControlWidth, &HV::SetChildControlWidth)
        .Value<bool>("m_ChildControlHeight", &HV::ChildControlHeight, &HV::SetChildControlHeight)
        .Value<bool>("m_ChildScaleWidth", &HV::ChildScaleWidth, &HV::SetChildScaleWidth)
        .Value<bool>("m_ChildScaleHeight", &HV::ChildScaleHeight, &HV::SetChildScaleHeight)
        .Value<bool>("m_ReverseArrangement", &HV::ReverseArrangement, &HV::SetReverseArrangement);
    // The horizontal and vertical groups add no field of their own; their settings are those of
    // the shared parent, named by the second template argument.
    ComponentFields::Define<HorizontalLayoutGroup, HV>("Engine.HorizontalLayoutGroup");
    ComponentFields::Define<VerticalLayoutGroup, HV>("Engine.VerticalLayoutGroup");
    // The two Ak names carry no "Engine." prefix. The string is what a template has to match, so
    // it must not be brought into line with the others.
    ComponentFields::Define<Audio::AkGameObj>("AkGameObj");
    ComponentFields::Define<Audio::AkAudioListener>("AkAudioListener");
    // A definition without fields still makes the type known by its name; it just describes no
    // settings for it.
    ComponentFields::Define<Animator>("Engine.Animator");
    ComponentFields::Define<AudioSource>("Engine.AudioSource");
    // The parent is defined before the two collider shapes that name it, the order kept for
    // parents throughout these definitions.
    ComponentFields::Define<Collider>("Engine.Collider");
    ComponentFields::Define<BoxCollider, Collider>("Engine.BoxCollider");
    ComponentFields::Define<CapsuleCollider, Collider>("Engine.CapsuleCollider");
    ComponentFields::Define<Light>("Engine.Light");
    ComponentFields::Define<LineRenderer>("Engine.LineRenderer");
    ComponentFields::Define<MeshFilter>("Engine.MeshFilter");
    ComponentFields::Define<MeshRenderer>("Engine.MeshRenderer");
    ComponentFields::Define<EventTrigger>("Engine.EventTrigger");
    // TextMesh derives from Component directly and has no parent to name here. Its text, font,
    // sizes, anchor and colour have setters but no keys in this definition.
    ComponentFields::Define<TextMesh>("Engine.TextMesh");
    // The class has two bases, but only Text is a component with fields, so Text is the parent
    // given. A canvas text mesh is thus described by the same keys as a plain text.
    ComponentFields::Define<TextMeshUGUI, Text>("Engine.TextMeshUGUI");
    // Both particle graphics draw an empty mesh, so what they share with other graphics, such as
    // colour and raycast target, is described by their parents alone.
    ComponentFields::Define<UIParticleSystem, MaskableGraphic>("Engine.UIParticleSystem");
    ComponentFields::Define<UIParticle, MaskableGraphic>("Engine.UIParticle");
    ComponentFields::Define<VideoPlayer>("Engine.VideoPlayer");
}

}  // namespace

// Each definition ties a type name and its setting keys to a getter and a setter. The quoted
// strings are the contract with templates: a C++ method may be renamed freely, but a changed key
// no longer matches existing data. Value fields carry plain data, Reference fields point to
// another component. When adding a type, define its parent first, as is done for each one here.
void RegisterUIComponentFields() {
    // Anchors and pivot are listed ahead of size and position, so a pass in list order has the
    // frame in place before the numbers that depend on it. Getter and setter pairs such as
    // AnchorMin and AnchorMax have the same types, so the compiler will not notice a key tied to
    // the wrong one.
    ComponentFields::Define<RectTransform>("Engine.RectTransform")
        .Value<Vector2>("m_AnchorMin", &RectTransform::AnchorMin, &RectTransform::SetAnchorMin)
        .Value<Vector2>("m_AnchorMax", &RectTransform::AnchorMax, &RectTransform::SetAnchorMax)
        .Value<Vector2>("m_Pivot", &RectTransform::Pivot, &RectTransform::SetPivot)
        .Value<Vector2>("m_SizeDelta", &RectTransform::SizeDelta, &RectTransform::SetSizeDelta)
        .Value<Vector2>("m_AnchoredPosition", &RectTransform::AnchoredPosition,
                        &RectTransform::SetAnchoredPosition);

    // Some keys differ from the accessor names: m_Rect is the viewport rectangle, and
    // m_BackGroundColor is written with a capital G. Both lens settings, the orthographic size and
    // the field of view, are listed whichever projection is chosen.
    ComponentFields::Define<Camera>("Engine.Camera")
        .Value<bool>("m_Orthographic", &Camera::Orthographic, &Camera::SetOrthographic)
        .Value<float>("m_OrthographicSize", &Camera::OrthographicSize, &Camera::SetOrthographicSize)
        .Value<float>("m_FieldOfView", &Camera::FieldOfView, &Camera::SetFieldOfView)
        .Value<float>("m_NearClipPlane", &Camera::NearClipPlane, &Camera::SetNearClipPlane)
        .Value<float>("m_FarClipPlane", &Camera::FarClipPlane, &Camera::SetFarClipPlane)
        .Value<Rect>("m_Rect", &Camera::ViewportRect, &Camera::SetViewportRect)
        .Value<float>("m_Depth", &Camera::Depth, &Camera::SetDepth)
        .Value<int>("m_CullingMask", &Camera::CullingMask, &Camera::SetCullingMask)
        .Value<Camera::ClearFlags>("m_ClearFlags", &Camera::GetClearFlags, &Camera::SetClearFlags)
        .Value<Color>("m_BackGroundColor", &Camera::BackgroundColor, &Camera::SetBackgroundColor);

    // The m_Camera key leads to the WorldCamera accessors. It is a Reference because it names
    // another component, while the remaining settings are plain values.
    ComponentFields::Define<Canvas>("Engine.Canvas")
        .Value<Canvas::RenderMode>("m_RenderMode", &Canvas::GetRenderMode, &Canvas::SetRenderMode)
        .Reference<Camera>("m_Camera", &Canvas::WorldCamera, &Canvas::SetWorldCamera)
        .Value<float>("m_PlaneDistance", &Canvas::PlaneDistance, &Canvas::SetPlaneDistance)
        .Value<bool>("m_PixelPerfect", &Canvas::PixelPerfect, &Canvas::SetPixelPerfect)
        .Value<bool>("m_OverrideSorting", &Canvas::OverrideSorting, &Canvas::SetOverrideSorting)
        .Value<int>("m_SortingOrder", &Canvas::SortingOrder, &Canvas::SetSortingOrder);

    // The fields are listed whatever m_UiScaleMode holds: nothing here leaves one out because the
    // chosen mode does not use it. The two enums are separate types, so mixing up their accessors
    // would not compile.
    ComponentFields::Define<CanvasScaler>("Engine.CanvasScaler")
        .Value<CanvasScaler::ScaleMode>("m_UiScaleMode", &CanvasScaler::UiScaleMode,
                                        &CanvasScaler::SetUiScaleMode)
        .Value<float>("m_ScaleFactor", &CanvasScaler::ScaleFactor, &CanvasScaler::SetScaleFactor)
        .Value<Vector2>("m_ReferenceResolution", &CanvasScaler::ReferenceResolution,
                        &CanvasScaler::SetReferenceResolution)
        .Value<CanvasScaler::ScreenMatchMode>("m_ScreenMatchMode", &CanvasScaler::GetScreenMatchMode,
                                              &CanvasScaler::SetScreenMatchMode)
        .Value<float>("m_MatchWidthOrHeight", &CanvasScaler::MatchWidthOrHeight,
                      &CanvasScaler::SetMatchWidthOrHeight)
        .Value<float>("m_ReferencePixelsPerUnit", &CanvasScaler::ReferencePixelsPerUnit,
                      &CanvasScaler::SetReferencePixelsPerUnit);

    // The four settings are independent of each other, so their order carries no meaning.
    // Inheritance from groups further up is switched off by m_IgnoreParentGroups rather than by a
    // special alpha value.
    ComponentFields::Define<CanvasGroup>("Engine.CanvasGroup")
        .Value<float>("m_Alpha", &CanvasGroup::Alpha, &CanvasGroup::SetAlpha)
        .Value<bool>("m_Interactable", &CanvasGroup::Interactable, &CanvasGroup::SetInteractable)
        .Value<bool>("m_BlocksRaycasts", &CanvasGroup::BlocksRaycasts, &CanvasGroup::SetBlocksRaycasts)
        .Value<bool>("m_IgnoreParentGroups", &CanvasGroup::IgnoreParentGroups,
                     &CanvasGroup::SetIgnoreParentGroups);

    // The minimum, preferred and flexible sizes come as one width and one height each, all floats
    // with the same accessor shape. A swapped pair would compile and only show in the layout, so
    // check key and accessor together when editing.
    ComponentFields::Define<LayoutElement>("Engine.LayoutElement")
        .Value<bool>("m_IgnoreLayout", &LayoutElement::IgnoreLayout, &LayoutElement::SetIgnoreLayout)
        .Value<float>("m_MinWidth", &LayoutElement::MinWidth, &LayoutElement::SetMinWidth)
        .Value<float>("m_MinHeight", &LayoutElement::MinHeight, &LayoutElement::SetMinHeight)
        .Value<float>("m_PreferredWidth", &LayoutElement::PreferredWidth, &LayoutElement::SetPreferredWidth)
        .Value<float>("m_PreferredHeight", &LayoutElement::PreferredHeight,
                      &LayoutElement::SetPreferredHeight)
        .Value<float>("m_FlexibleWidth", &LayoutElement::FlexibleWidth, &LayoutElement::SetFlexibleWidth)
        .Value<float>("m_FlexibleHeight", &LayoutElement::FlexibleHeight, &LayoutElement::SetFlexibleHeight)
        .Value<int>("m_LayoutPriority", &LayoutElement::LayoutPriority, &LayoutElement::SetLayoutPriority);

    // Padding is one value type of four numbers; each is a field of its own.
    auto padGet = [](int RectOffset::*field) {
        // The member pointer is captured by value, because the returned function is used after
        // padGet has ended. One helper thus serves all four sides.
        return [field](const LayoutGroup& g) { return g.Padding().*field; };
    };
    auto padSet = [](int RectOffset::*field) {
        return [field](LayoutGroup& g, int v) {
            // Works on a copy of the whole padding and hands it back through SetPadding, so the
            // other three sides keep their values and the group gets the change through its
            // setter. Setting left to 8 on a padding of left 1, right 2, top 3, bottom 4 gives 8,
            // 2, 3, 4.
            RectOffset p = g.Padding();
            p.*field = v;
            g.SetPadding(p);
        };
    };
    auto group = [&](auto builder) {
        // The word "template" is needed because the builder's type is only known when the lambda
        // is instantiated; without it the "<" would be read as a comparison. The dotted keys
        // address one number inside the padding, so a template can set a single side and leave the
        // rest alone.
        builder.template Value<int>("m_Padding.m_Left", padGet(&RectOffset::left), padSet(&RectOffset::left))
            .template Value<int>("m_Padding.m_Right", padGet(&RectOffset::right), padSet(&RectOffset::right))
            .template Value<int>("m_Padding.m_Top", padGet(&RectOffset::top), padSet(&RectOffset::top))
            .template Value<int>("m_Padding.m_Bottom", padGet(&RectOffset::bottom),
                                 padSet(&RectOffset::bottom))
            .template Value<TextAnchor>("m_ChildAlignment", &LayoutGroup::ChildAlignment,
                                        &LayoutGroup::SetChildAlignment);
    };
    auto hv = [&](auto builder) {
        using G = HorizontalOrVerticalLayoutGroup;
        // Padding and child alignment are missing here on purpose of structure: they belong to
        // LayoutGroup, the parent, and are listed once in the group lambda.
        builder.template Value<float>("m_Spacing", &G::Spacing, &G::SetSpacing)
            .template Value<bool>("m_ChildForceExpandWidth", &G::ChildForceExpandWidth,
                                  &G::SetChildForceExpandWidth)
            .template Value<bool>("m_ChildForceExpandHeight", &G::ChildForceExpandHeight,
                                  &G::SetChildForceExpandHeight)
            .template Value<bool>("m_ChildControlWidth", &G::ChildControlWidth, &G::SetChildControlWidth)
            .template Value<bool>("m_ChildControlHeight", &G::ChildControlHeight, &G::SetChildControlHeight)
            .template Value<bool>("m_ChildScaleWidth", &G::ChildScaleWidth, &G::SetChildScaleWidth)
            .template Value<bool>("m_ChildScaleHeight", &G::ChildScaleHeight, &G::SetChildScaleHeight)
            .template Value<bool>("m_ReverseArrangement", &G::ReverseArrangement, &G::SetReverseArrangement);
    };
    // The layout types go from general to special: LayoutGroup, then the shared horizontal or
    // vertical group, then the two concrete ones, so each parent is defined before it is named.
    group(ComponentFields::Define<LayoutGroup>("Engine.LayoutGroup"));
    hv(ComponentFields::Define<HorizontalOrVerticalLayoutGroup, LayoutGroup>(
        "Engine.HorizontalOrVerticalLayoutGroup"));
    // No fields are added here. The direction of the layout is given by the type itself and is not
    // a setting.
    ComponentFields::Define<HorizontalLayoutGroup, HorizontalOrVerticalLayoutGroup>(
        "Engine.HorizontalLayoutGroup");
    ComponentFields::Define<VerticalLayoutGroup, HorizontalOrVerticalLayoutGroup>(
        "Engine.VerticalLayoutGroup");

    // Known by name only; no setting of it is described.
    ComponentFields::Define<CanvasRenderer>("Engine.CanvasRenderer");
    // The root of the drawable types. Colour and raycast target are listed here once, and images,
    // texts, the input caret and the particle graphics name this type as an ancestor through
    // MaskableGraphic.
    ComponentFields::Define<Graphic>("Engine.Graphic")
        .Value<Color>("m_Color", &Graphic::GetColor, &Graphic::SetColor)
        .Value<bool>("m_RaycastTarget", &Graphic::RaycastTarget, &Graphic::SetRaycastTarget);
    ComponentFields::Define<MaskableGraphic, Graphic>("Engine.MaskableGraphic")
        .Value<bool>("m_Maskable", &MaskableGraphic::Maskable, &MaskableGraphic::SetMaskable);
    // Only the way the image is drawn is described; the sprite itself has no key in this list. The
    // fill fields are listed whichever image type is selected. m_FillOrigin is a plain int, unlike
    // the typed m_FillMethod, so the compiler does not check its meaning.
    ComponentFields::Define<Image, MaskableGraphic>("Engine.Image")
        .Value<Image::Type>("m_Type", &Image::GetType, &Image::SetType)
        .Value<Image::FillMethod>("m_FillMethod", &Image::GetFillMethod, &Image::SetFillMethod)
        .Value<int>("m_FillOrigin", &Image::FillOrigin, &Image::SetFillOrigin)
        .Value<float>("m_FillAmount", &Image::FillAmount, &Image::SetFillAmount)
        .Value<bool>("m_FillClockwise", &Image::FillClockwise, &Image::SetFillClockwise)
        .Value<bool>("m_FillCenter", &Image::FillCenter, &Image::SetFillCenter)
        .Value<float>("m_PixelsPerUnitMultiplier", &Image::PixelsPerUnitMultiplier,
                      &Image::SetPixelsPerUnitMultiplier);
    // As with Image, the picture has no key here, only the part of it to show.
    ComponentFields::Define<RawImage, MaskableGraphic>("Engine.RawImage")
        .Value<Rect>("m_UVRect", &RawImage::UVRect, &RawImage::SetUVRect);
    // The font is described by a file string through FontFile and SetFontFile, not by a font
    // object or a Reference. The best-fit limits have short keys, m_MinSize and m_MaxSize, for the
    // longer ResizeText accessors. These keys also describe TextMeshUGUI, which names Text as its
    // parent, so a change here reaches both.
    ComponentFields::Define<Text, MaskableGraphic>("Engine.Text")
        .Value<std::string>("m_Text", &Text::GetText, &Text::SetText)
        .Value<std::string>("m_Font", &Text::FontFile, &Text::SetFontFile)
        .Value<int>("m_FontSize", &Text::FontSize, &Text::SetFontSize)
        .Value<FontStyle>("m_FontStyle", &Text::GetFontStyle, &Text::SetFontStyle)
        .Value<TextAnchor>("m_Alignment", &Text::Alignment, &Text::SetAlignment)
        .Value<HorizontalWrapMode>("m_HorizontalOverflow", &Text::HorizontalOverflow,
                                   &Text::SetHorizontalOverflow)
        .Value<VerticalWrapMode>("m_VerticalOverflow", &Text::VerticalOverflow, &Text::SetVerticalOverflow)
        .Value<bool>("m_RichText", &Text::SupportRichText, &Text::SetSupportRichText)
        .Value<float>("m_LineSpacing", &Text::LineSpacing, &Text::SetLineSpacing)
        .Value<bool>("m_BestFit", &Text::ResizeTextForBestFit, &Text::SetResizeTextForBestFit)
        .Value<int>("m_MinSize", &Text::ResizeTextMinSize, &Text::SetResizeTextMinSize)
        .Value<int>("m_MaxSize", &Text::ResizeTextMaxSize, &Text::SetResizeTextMaxSize);
    // The key is shorter than the accessor, which says that the threshold is in pixels.
    ComponentFields::Define<EventSystem>("Engine.EventSystem")
        .Value<int>("m_DragThreshold", &EventSystem::PixelDragThreshold, &EventSystem::SetPixelDragThreshold);
    ComponentFields::Define<GraphicRaycaster>("Engine.GraphicRaycaster");
    // The parent of button, toggle, slider, scrollbar, dropdown and input field. The target is a
    // Reference to Graphic, the general type, so an image or a text can serve.
    ComponentFields::Define<Selectable>("Engine.Selectable")
        .Value<bool>("m_Interactable", &Selectable::Interactable, &Selectable::SetInteractable)
        .Value<Selectable::Transition>("m_Transition", &Selectable::GetTransition, &Selectable::SetTransition)
        .Reference<Graphic>("m_TargetGraphic", &Selectable::TargetGraphic, &Selectable::SetTargetGraphic);
    ComponentFields::Define<Button, Selectable>("Engine.Button");
    // The state goes through SetIsOnWithoutNotify, the variant meant for setting a value without
    // telling listeners, as filling in a template is not a user's click. The checkmark's key is
    // plain "graphic", without the usual prefix, and must stay so to match. ToggleGroup is defined
    // further down: unlike a parent, the target type of a Reference is not always defined first.
    ComponentFields::Define<Toggle, Selectable>("Engine.Toggle")
        .Value<bool>("m_IsOn", &Toggle::IsOn, &Toggle::SetIsOnWithoutNotify)
        .Reference<Graphic>("graphic", &Toggle::Checkmark, &Toggle::SetCheckmark)
        .Reference<ToggleGroup>("m_Group", &Toggle::Group, &Toggle::SetGroup);
    // The range and the whole-number switch stand before m_Value, so a pass in list order has them
    // in place when the value is set. Keep it that way: a value of 50 meant for a range of 0 to
    // 100 would make no sense against an older, smaller range.
    ComponentFields::Define<Slider, Selectable>("Engine.Slider")
        .Value<float>("m_MinValue", &Slider::MinValue, &Slider::SetMinValue)
        .Value<float>("m_MaxValue", &Slider::MaxValue, &Slider::SetMaxValue)
        .Value<bool>("m_WholeNumbers", &Slider::WholeNumbers, &Slider::SetWholeNumbers)
        .Value<float>("m_Value", &Slider::Value, &Slider::SetValueWithoutNotify)
        .Value<Slider::Direction>("m_Direction", &Slider::GetDirection, &Slider::SetDirection)
        .Reference<RectTransform>("m_FillRect", &Slider::FillRect, &Slider::SetFillRect)
        .Reference<RectTransform>("m_HandleRect", &Slider::HandleRect, &Slider::SetHandleRect);
    // The value is set with the WithoutNotify variant, as for the slider. Slider and Scrollbar
    // each have their own Direction enum, so the accessors of one cannot be pasted into the other.
    ComponentFields::Define<Scrollbar, Selectable>("Engine.Scrollbar")
        .Value<float>("m_Value", &Scrollbar::Value, &Scrollbar::SetValueWithoutNotify)
        .Value<float>("m_Size", &Scrollbar::Size, &Scrollbar::SetSize)
        .Value<int>("m_NumberOfSteps", &Scrollbar::NumberOfSteps, &Scrollbar::SetNumberOfSteps)
        .Value<Scrollbar::Direction>("m_Direction", &Scrollbar::GetDirection, &Scrollbar::SetDirection)
        .Reference<RectTransform>("m_HandleRect", &Scrollbar::HandleRect, &Scrollbar::SetHandleRect);
    ComponentFields::Define<ToggleGroup>("Engine.ToggleGroup")
        .Value<bool>("m_AllowSwitchOff", &ToggleGroup::AllowSwitchOff, &ToggleGroup::SetAllowSwitchOff);
    // Mask has one setting, while RectMask2D below has none described and is known by name only.
    ComponentFields::Define<Mask>("Engine.Mask")
        .Value<bool>("m_ShowMaskGraphic", &Mask::ShowMaskGraphic, &Mask::SetShowMaskGraphic);
    ComponentFields::Define<RectMask2D>("Engine.RectMask2D");

    // Most settings come once per axis with identical types, so a horizontal key tied to a
    // vertical accessor would compile; check both halves of a pair when editing. The scrollbars
    // are References, and a visibility and a spacing go with each of them. The scroll position has
    // no key here: it is not described as a setting.
    ComponentFields::Define<ScrollRect>("Engine.ScrollRect")
        .Reference<RectTransform>("m_Content", &ScrollRect::Content, &ScrollRect::SetContent)
        .Reference<RectTransform>("m_Viewport", &ScrollRect::Viewport, &ScrollRect::SetViewport)
        .Value<bool>("m_Horizontal", &ScrollRect::Horizontal, &ScrollRect::SetHorizontal)
        .Value<bool>("m_Vertical", &ScrollRect::Vertical, &ScrollRect::SetVertical)
        .Value<ScrollRect::MovementType>("m_MovementType", &ScrollRect::GetMovementType,
                                         &ScrollRect::SetMovementType)
        .Value<float>("m_Elasticity", &ScrollRect::Elasticity, &ScrollRect::SetElasticity)
        .Value<bool>("m_Inertia", &ScrollRect::Inertia, &ScrollRect::SetInertia)
        .Value<float>("m_DecelerationRate", &ScrollRect::DecelerationRate, &ScrollRect::SetDecelerationRate)
        .Value<float>("m_ScrollSensitivity", &ScrollRect::ScrollSensitivity,
                      &ScrollRect::SetScrollSensitivity)
        .Reference<Scrollbar>("m_HorizontalScrollbar", &ScrollRect::HorizontalScrollbar,
                              &ScrollRect::SetHorizontalScrollbar)
        .Reference<Scrollbar>("m_VerticalScrollbar", &ScrollRect::VerticalScrollbar,
                              &ScrollRect::SetVerticalScrollbar)
        .Value<ScrollRect::ScrollbarVisibility>("m_HorizontalScrollbarVisibility",
                                                &ScrollRect::HorizontalScrollbarVisibility,
                                                &ScrollRect::SetHorizontalScrollbarVisibility)
        .Value<ScrollRect::ScrollbarVisibility>("m_VerticalScrollbarVisibility",
                                                &ScrollRect::VerticalScrollbarVisibility,
                                                &ScrollRect::SetVerticalScrollbarVisibility)
        .Value<float>("m_HorizontalScrollbarSpacing", &ScrollRect::HorizontalScrollbarSpacing,
                      &ScrollRect::SetHorizontalScrollbarSpacing)
        .Value<float>("m_VerticalScrollbarSpacing", &ScrollRect::VerticalScrollbarSpacing,
                      &ScrollRect::SetVerticalScrollbarSpacing);
    // The chosen index comes last, after the template, caption and item parts, so a pass in list
    // order has the parts it may be shown in before it arrives. The option list has no key here.
    ComponentFields::Define<Dropdown, Selectable>("Engine.Dropdown")
        .Reference<RectTransform>("m_Template", &Dropdown::Template, &Dropdown::SetTemplate)
        .Reference<Text>("m_CaptionText", &Dropdown::CaptionText, &Dropdown::SetCaptionText)
        .Reference<Image>("m_CaptionImage", &Dropdown::CaptionImage, &Dropdown::SetCaptionImage)
        .Reference<Text>("m_ItemText", &Dropdown::ItemText, &Dropdown::SetItemText)
        .Reference<Image>("m_ItemImage", &Dropdown::ItemImage, &Dropdown::SetItemImage)
        .Value<int>("m_Value", &Dropdown::Value, &Dropdown::SetValueWithoutNotify);
    // The caret keeps its input field in a public handle without accessor methods, so two small
    // lambdas stand in for them: one takes the raw pointer out with Get(), the other assigns it.
    // The key is plain "field", without the usual prefix.
    ComponentFields::Define<InputFieldCaret, MaskableGraphic>("Engine.InputFieldCaret")
        .Reference<InputField>(
            "field", [](const InputFieldCaret& c) { return c.field.Get(); },
            [](InputFieldCaret& c, InputField* f) { c.field = f; });
    // The text is listed last, after the content type, validation and character limit, so a pass
    // in list order sets it under the final rules. It uses the WithoutNotify setter, like the
    // values of the other controls. The text component and the placeholder are References; the
    // placeholder may be any Graphic, not just a Text.
    ComponentFields::Define<InputField, Selectable>("Engine.InputField")
        .Reference<Text>("m_TextComponent", &InputField::TextComponent, &InputField::SetTextComponent)
        .Reference<Graphic>("m_Placeholder", &InputField::Placeholder, &InputField::SetPlaceholder)
        .Value<InputField::ContentType>("m_ContentType", &InputField::GetContentType,
                                        &InputField::SetContentType)
        .Value<InputField::InputType>("m_InputType", &InputField::GetInputType, &InputField::SetInputType)
        .Value<InputField::LineType>("m_LineType", &InputField::GetLineType, &InputField::SetLineType)
        .Value<InputField::CharacterValidation>("m_CharacterValidation", &InputField::GetCharacterValidation,
                                                &InputField::SetCharacterValidation)
        .Value<int>("m_CharacterLimit", &InputField::CharacterLimit, &InputField::SetCharacterLimit)
        .Value<bool>("m_ReadOnly", &InputField::ReadOnly, &InputField::SetReadOnly)
        .Value<bool>("m_HideMobileInput", &InputField::ShouldHideMobileInput,
                     &InputField::SetShouldHideMobileInput)
        .Value<std::string>("m_Text", &InputField::GetText, &InputField::SetTextWithoutNotify);

    // Each axis has its own mode of the same enum type, so one can follow the content while the
    // other is left alone.
    ComponentFields::Define<ContentSizeFitter>("Engine.ContentSizeFitter")
        .Value<ContentSizeFitter::FitMode>("m_HorizontalFit", &ContentSizeFitter::HorizontalFit,
                                           &ContentSizeFitter::SetHorizontalFit)
        .Value<ContentSizeFitter::FitMode>("m_VerticalFit", &ContentSizeFitter::VerticalFit,
                                           &ContentSizeFitter::SetVerticalFit);

    // Called last because types in it name LayoutGroup, Text and MaskableGraphic as parents, and
    // those are defined above.
    RegisterSceneComponentTypes();
}

}  // namespace Engine::detail
