#include "core/Runtime/UI/Window/WindowComponentFields.hpp"

#include <mutex>

#include "core/Runtime/UI/Component/ButtonScale/ButtonScale.hpp"
#include "core/Runtime/UI/Component/EventTrigger/EventTriggerListener.hpp"
#include "core/Runtime/UI/Component/EventTrigger/ScrollRectFilter.hpp"
#include "core/Runtime/UI/Component/Image/QvnImage.hpp"
#include "core/Runtime/UI/Component/UIComponentFields.hpp"
#include "core/Runtime/UI/Window/UIBlur.hpp"
#include "engine/ComponentFields.hpp"

namespace Qvn::UI {

void RegisterWindowComponentFields() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterUIComponentFields();
        using Engine::ComponentFields;
        using L = EventTriggerListener;
        ComponentFields::Define<L>("Qvn.EventTriggerListener")
            .Value<float>(
                "LongPressBeginTime", [](const L& c) { return c.LongPressBeginTime; },
                [](L& c, float v) { c.LongPressBeginTime = v; })
            .Value<float>(
                "LongPressEndTime", [](const L& c) { return c.LongPressEndTime; },
                [](L& c, float v) { c.LongPressEndTime = v; })
            .Value<bool>(
                "clickThrough", [](const L& c) { return c.clickThrough; },
                [](L& c, bool v) { c.clickThrough = v; })
            .Value<bool>(
                "enableScrollRectFilter", [](const L& c) { return c.enableScrollRectFilter; },
                [](L& c, bool v) { c.enableScrollRectFilter = v; })
            .Value<bool>(
                "checkInteractable", [](const L& c) { return c.checkInteractable; },
                [](L& c, bool v) { c.checkInteractable = v; })
            .Value<bool>(
                "continueFireDownEventWhenSRFilter",
                [](const L& c) { return c.continueFireDownEventWhenSRFilter; },
                [](L& c, bool v) { c.continueFireDownEventWhenSRFilter = v; })
            .Reference<ScrollRectFilter>(
                "SRFilter", [](const L& c) { return c.SRFilter.Get(); },
                [](L& c, ScrollRectFilter* f) { c.SRFilter = f; });
        using F = ScrollRectFilter;
        ComponentFields::Define<F>("Qvn.ScrollRectFilter")
            .Value<float>(
                "m_fClickableTime", [](const F& c) { return c.m_fClickableTime; },
                [](F& c, float v) { c.m_fClickableTime = v; })
            .Value<bool>(
                "m_bVertical", [](const F& c) { return c.m_bVertical; },
                [](F& c, bool v) { c.m_bVertical = v; });
        using B = UICommonBluredBackground;
        ComponentFields::Define<B>("Qvn.UI.UICommonBluredBackground")
            .Reference<Engine::RawImage>(
                "m_ImageBluredBackground", [](const B& c) { return c.m_ImageBluredBackground.Get(); },
                [](B& c, Engine::RawImage* r) { c.m_ImageBluredBackground = r; })
            .Reference<Engine::Image>(
                "m_ImageMask", [](const B& c) { return c.m_ImageMask.Get(); },
                [](B& c, Engine::Image* i) { c.m_ImageMask = i; });
        ComponentFields::Define<ButtonScale>("Qvn.UI.ButtonScale")
            .Value<std::string>(
                "clickAudioEvent", [](const ButtonScale& c) { return c.clickAudioEvent; },
                [](ButtonScale& c, const std::string& v) { c.clickAudioEvent = v; })
            .Value<bool>(
                "enableBound", [](const ButtonScale& c) { return c.enableBound; },
                [](ButtonScale& c, bool v) { c.enableBound = v; });
        ComponentFields::Define<UIBlur>("Qvn.UI.UIBlur")
            .Value<float>(
                "m_DownSample", [](const UIBlur& c) { return c.m_DownSample; },
                [](UIBlur& c, float v) { c.m_DownSample = v; });
    });
}

}  // namespace Qvn::UI
