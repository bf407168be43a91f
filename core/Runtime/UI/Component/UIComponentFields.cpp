#include "core/Runtime/UI/Component/UIComponentFields.hpp"

#include <mutex>

#include "core/Runtime/UI/Component/Controls/QvnButton.hpp"
#include "core/Runtime/UI/Component/Controls/QvnContentSizeFitter.hpp"
#include "core/Runtime/UI/Component/Controls/QvnSlider.hpp"
#include "core/Runtime/UI/Component/Image/QvnImage.hpp"
#include "core/Runtime/UI/Component/InputField/QvnInputField.hpp"
#include "core/Runtime/UI/Component/ListView/QvnLoopListView.hpp"
#include "core/Runtime/UI/Component/RichText/QvnRichText.hpp"
#include "core/Runtime/UI/Component/ScrollRect/QvnScrollRect.hpp"
#include "core/Runtime/UI/Component/Stateful/StatefulWidgets.hpp"
#include "core/Runtime/UI/Component/Tab/QvnTab.hpp"
#include "core/Runtime/UI/Component/Text/QvnText.hpp"
#include "core/Runtime/UI/Component/TextEffect/UniformText.hpp"
#include "core/Runtime/UI/Component/Widgets/SmallWidgets.hpp"
#include "engine/ComponentFields.hpp"

namespace Qvn::UI {

void RegisterUIComponentFields() {
    static std::once_flag once;
    std::call_once(once, [] {
        using Engine::ComponentFields;
        // Any look-up registers the engine's own widgets first: ours inherit their fields.
        ComponentFields::Find("Engine.Text");

        ComponentFields::Define<QvnText, Engine::Text>("Qvn.UI.QvnText")
            .Value<std::string>(
                "m_Key", [](const QvnText& c) { return c.Key(); },
                [](QvnText& c, const std::string& v) { c.SetKey(v); })
            .Value<bool>(
                "m_supportRTL", [](const QvnText& c) { return c.SupportRTL(); },
                [](QvnText& c, bool v) { c.SetSupportRTL(v); })
            .Value<bool>(
                "m_autoFixLines", [](const QvnText& c) { return c.AutoFixLines(); },
                [](QvnText& c, bool v) { c.SetAutoFixLines(v); })
            .Value<bool>(
                "m_lockTextAlignment", [](const QvnText& c) { return c.LockTextAlignment(); },
                [](QvnText& c, bool v) { c.SetLockTextAlignment(v); })
            .Value<int>(
                "m_LanguageIndex", [](const QvnText& c) { return c.LanguageIndex(); },
                [](QvnText& c, int v) { c.SetLanguageIndex(v); });
        using R = QvnRichText;
        ComponentFields::Define<R, QvnText>("Qvn.UI.QvnRichText")
            .Value<bool>(
                "WithoutUnderLine", [](const R& c) { return c.WithoutUnderLine; },
                [](R& c, bool v) { c.WithoutUnderLine = v; })
            .Value<bool>(
                "KeepColor", [](const R& c) { return c.KeepColor; }, [](R& c, bool v) { c.KeepColor = v; })
            .Value<Engine::Color>(
                "UnderLineColor", [](const R& c) { return c.UnderLineColor; },
                [](R& c, Engine::Color v) { c.UnderLineColor = v; })
            .Value<float>(
                "emojiScaleFactor", [](const R& c) { return c.emojiScaleFactor; },
                [](R& c, float v) { c.emojiScaleFactor = v; });
        ComponentFields::Define<::UI::StatefulText, QvnText>("UI.StatefulText");

        ComponentFields::Define<QvnImage, Engine::Image>("Qvn.UI.QvnImage")
            .Value<float>(
                "TweenTime", [](const QvnImage& c) { return c.TweenTime; },
                [](QvnImage& c, float v) { c.TweenTime = v; })
            .Value<bool>(
                "m_Grey", [](const QvnImage& c) { return c.Grey(); }, [](QvnImage& c, bool v) { c.Grey(v); })
            .Value<int>(
                "m_BlendType", [](const QvnImage& c) { return static_cast<int>(c.blendType()); },
                [](QvnImage& c, int v) {
                    if (v == 0 || v == 1) c.blendType(static_cast<QvnImage::BlendType>(v));
                })
            .Value<bool>(
                "m_TweenFillAmount", [](const QvnImage& c) { return c.TweenFillAmount(); },
                [](QvnImage& c, bool v) { c.TweenFillAmount(v); });
        ComponentFields::Define<::UI::StatefulImage, QvnImage>("UI.StatefulImage");
        ComponentFields::Define<QvnRawImage, Engine::RawImage>("Qvn.UI.QvnRawImage");
        ComponentFields::Define<QvnMask, Engine::Mask>("Qvn.UI.QvnMask");

        ComponentFields::Define<QvnButton, Engine::Button>("Qvn.UI.QvnButton");
        ComponentFields::Define<QvnToggle, Engine::Toggle>("Qvn.UI.QvnToggle");
        ComponentFields::Define<QvnSlider, Engine::Slider>("Qvn.UI.QvnSlider")
            .Value<bool>(
                "Tween", [](const QvnSlider& c) { return c.Tween; },
                [](QvnSlider& c, bool v) { c.Tween = v; })
            .Value<float>(
                "TweenTime", [](const QvnSlider& c) { return c.TweenTime; },
                [](QvnSlider& c, float v) { c.TweenTime = v; });
        using I = QvnInputField;
        ComponentFields::Define<I, Engine::InputField>("Qvn.UI.QvnInputField")
            .Value<bool>(
                "SelectAllFlag", [](const I& c) { return c.SelectAllFlag; },
                [](I& c, bool v) { c.SelectAllFlag = v; })
            .Reference<Engine::ScrollRect>(
                "scrollRect", [](const I& c) { return c.scrollRect.Get(); },
                [](I& c, Engine::ScrollRect* s) { c.scrollRect = s; });
        ComponentFields::Define<QvnContentSizeFitter, Engine::ContentSizeFitter>(
            "Qvn.UI.QvnContentSizeFitter");

        using T = QvnTab;
        ComponentFields::Define<T, Engine::Toggle>("Qvn.UI.QvnTab")
            .Value<std::string>(
                "TabTag", [](const T& c) { return c.TabTag; },
                [](T& c, const std::string& v) { c.TabTag = v; })
            .Reference<QvnTabGroup>(
                "m_TabGroup", [](const T& c) { return c.m_TabGroup.Get(); },
                [](T& c, QvnTabGroup* g) { c.m_TabGroup = g; });
        using G = QvnTabGroup;
        ComponentFields::Define<G, Engine::ToggleGroup>("Qvn.UI.QvnTabGroup")
            .Value<bool>(
                "isVertical", [](const G& c) { return c.isVertical; }, [](G& c, bool v) { c.isVertical = v; })
            .Reference<Engine::SceneObject>(
                "Tabs", [](const G& c) { return c.Tabs.Get(); },
                [](G& c, Engine::SceneObject* o) { c.Tabs = o; })
            .Reference<Engine::SceneObject>(
                "Pages", [](const G& c) { return c.Pages.Get(); },
                [](G& c, Engine::SceneObject* o) { c.Pages = o; })
            .Reference<QvnTab>(
                "mDefaultTab", [](const G& c) { return c.mDefaultTab.Get(); },
                [](G& c, QvnTab* t) { c.mDefaultTab = t; });

        using S = QvnScrollRect;
        ComponentFields::Define<S, Engine::ScrollRect>("Qvn.UI.QvnScrollRect")
            .Value<bool>(
                "handleDrag", [](const S& c) { return c.handleDrag; }, [](S& c, bool v) { c.handleDrag = v; })
            .Value<bool>(
                "scrollable", [](const S& c) { return c.scrollable; },
                [](S& c, bool v) { c.scrollable = v; });
        using P = QvnPageView;
        ComponentFields::Define<P>("Qvn.UI.QvnPageView")
            .Reference<Engine::RectTransform>(
                "content", [](const P& c) { return c.content.Get(); },
                [](P& c, Engine::RectTransform* r) { c.content = r; })
            .Reference<Engine::SceneObject>(
                "toggleList", [](const P& c) { return c.toggleList.Get(); },
                [](P& c, Engine::SceneObject* o) { c.toggleList = o; })
            .Value<float>(
                "sensitivity", [](const P& c) { return c.sensitivity; },
                [](P& c, float v) { c.sensitivity = v; })
            .Value<float>(
                "smooting", [](const P& c) { return c.smooting; }, [](P& c, float v) { c.smooting = v; });
        using L = QvnLoopListView;
        ComponentFields::Define<L>("Qvn.UI.QvnLoopListView")
            .Value<int>(
                "mArrangeType", [](const L& c) { return static_cast<int>(c.ArrangeType()); },
                [](L& c, int v) {
                    if (v >= 0 && v <= 3) c.SetArrangeType(static_cast<ListItemArrangeType>(v));
                })
            .Value<bool>(
                "mSupportScrollBar", [](const L& c) { return c.SupportScrollBar(); },
                [](L& c, bool v) { c.SetSupportScrollBar(v); })
            .Value<bool>(
                "mItemSnapEnable", [](const L& c) { return c.ItemSnapEnable(); },
                [](L& c, bool v) { c.SetItemSnapEnable(v); });

        ComponentFields::Define<UniformText>("Qvn.UI.UniformText");
        ComponentFields::Define<TouchIgnore>("Qvn.UI.TouchIgnore")
            .Value<bool>(
                "isEnable", [](const TouchIgnore& c) { return c.isEnable; },
                [](TouchIgnore& c, bool v) { c.isEnable = v; });
        ComponentFields::Define<ImageIndex>("Qvn.UI.ImageIndex")
            .Value<std::string>(
                "LocalizationIndex", [](const ImageIndex& c) { return c.LocalizationIndex; },
                [](ImageIndex& c, const std::string& v) { c.LocalizationIndex = v; });
    });
}

}  // namespace Qvn::UI
