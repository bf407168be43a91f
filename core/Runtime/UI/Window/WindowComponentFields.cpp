/*
 * Tells the engine's component-field registry how to read and write the settings of five UI
 * components. Each definition gives the component a registered name and then chains one getter and
 * setter pair per field, with plain values and references to other components kept apart. The work
 * runs once per process, whichever caller comes first: WndMgr triggers it during static
 * initialisation and calls it again in Init.
 */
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
    // The function-local flag is ready even when the first call comes from another file's static
    // initialiser. Concurrent callers wait until the first run has finished, so on return the
    // fields are defined. Everything to be registered has to sit inside the lambda, since later
    // calls skip it.
    static std::once_flag once;
    std::call_once(once, [] {
        // Pulled in here so that a caller of this function gets the general UI component fields as
        // well, ahead of the window ones.
        RegisterUIComponentFields();
        using Engine::ComponentFields;
        using L = EventTriggerListener;
        // The strings are the registered names and are independent of the C++ identifiers:
        // renaming a member needs a change in its lambdas, while changing a string changes the
        // name the field is known by.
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
        // This is the component type that the listener's SRFilter reference points to; the two
        // definitions are otherwise separate.
        ComponentFields::Define<F>("Qvn.ScrollRectFilter")
            .Value<float>(
                "m_fClickableTime", [](const F& c) { return c.m_fClickableTime; },
                [](F& c, float v) { c.m_fClickableTime = v; })
            .Value<bool>(
                "m_bVertical", [](const F& c) { return c.m_bVertical; },
                [](F& c, bool v) { c.m_bVertical = v; });
        using B = UICommonBluredBackground;
        // Both entries are references: the getter unwraps the stored handle to a raw pointer,
        // which can be null, and the setter assigns the raw pointer back to the handle.
        ComponentFields::Define<B>("Qvn.UI.UICommonBluredBackground")
            .Reference<Engine::RawImage>(
                "m_ImageBluredBackground", [](const B& c) { return c.m_ImageBluredBackground.Get(); },
                [](B& c, Engine::RawImage* r) { c.m_ImageBluredBackground = r; })
            .Reference<Engine::Image>(
                "m_ImageMask", [](const B& c) { return c.m_ImageMask.Get(); },
                [](B& c, Engine::Image* i) { c.m_ImageMask = i; });
        using BS = ButtonScale;
        // Names Engine::Selectable as a second type, which the other definitions do not. Reading
        // m_IsGrey goes through IsGrey(), but writing sets the member directly, so the setter runs
        // no further button code.
        ComponentFields::Define<BS, Engine::Selectable>("Qvn.UI.ButtonScale")
            .Value<Engine::Vector3>(
                "normal", [](const BS& c) { return c.normal; },
                [](BS& c, Engine::Vector3 v) { c.normal = v; })
            .Value<Engine::Vector3>(
                "pressed", [](const BS& c) { return c.pressed; },
                [](BS& c, Engine::Vector3 v) { c.pressed = v; })
            .Value<float>(
                "durationPress", [](const BS& c) { return c.durationPress; },
                [](BS& c, float v) { c.durationPress = v; })
            .Value<bool>(
                "unscaleTime", [](const BS& c) { return c.unscaleTime; },
                [](BS& c, bool v) { c.unscaleTime = v; })
            .Value<float>(
                "boundValue", [](const BS& c) { return c.boundValue; },
                [](BS& c, float v) { c.boundValue = v; })
            .Value<float>(
                "durationBound", [](const BS& c) { return c.durationBound; },
                [](BS& c, float v) { c.durationBound = v; })
            .Value<bool>(
                "enableBound", [](const BS& c) { return c.enableBound; },
                [](BS& c, bool v) { c.enableBound = v; })
            .Value<std::string>(
                "clickAudioEvent", [](const BS& c) { return c.clickAudioEvent; },
                [](BS& c, const std::string& v) { c.clickAudioEvent = v; })
            .Reference<Engine::RectTransform>(
                "controlTarget", [](const BS& c) { return c.controlTarget.Get(); },
                [](BS& c, Engine::RectTransform* r) { c.controlTarget = r; })
            .Value<bool>(
                "m_IsGrey", [](const BS& c) { return c.IsGrey(); }, [](BS& c, bool v) { c.m_IsGrey = v; })
            .Value<ButtonState>(
                "mCurState", [](const BS& c) { return c.mCurState; },
                [](BS& c, ButtonState v) { c.mCurState = v; });
        ComponentFields::Define<UIBlur>("Qvn.UI.UIBlur")
            .Value<float>(
                "m_DownSample", [](const UIBlur& c) { return c.m_DownSample; },
                [](UIBlur& c, float v) { c.m_DownSample = v; });
    });
}

}  // namespace Qvn::UI
