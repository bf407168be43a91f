/*
 * Tells the engine's component system how to read and write the object references of the boot
 * message box and the logo background by field name. One registration function does it all,
 * pairing each name with a getter and a setter lambda. It first registers the window fields, then
 * the two boot components, all under a single once-flag.
 */
#include "infrastructure/Boot/UI/BootUIComponentFields.hpp"

#include <mutex>

#include "core/Runtime/UI/Window/WindowComponentFields.hpp"
#include "engine/ComponentFields.hpp"
#include "infrastructure/Boot/UI/LogoBackground.hpp"
#include "infrastructure/Boot/UI/LogoMessage.hpp"

namespace Qvn::UI {

void RegisterBootUIComponentFields() {
    static std::once_flag once;
    // Concurrent callers wait here until the first has finished. If the registration throws, the
    // flag stays unset and the next call runs it again.
    std::call_once(once, [] {
        RegisterWindowComponentFields();
        using Engine::ComponentFields;
        using Engine::SceneObject;
        using M = LogoMessage::LogoMessage;
        // The names are plain strings, independent of the C++ identifiers: renaming a member does
        // not change them, and they must keep matching stored templates.
        ComponentFields::Define<M>("LogoMessage.LogoMessage")
            .Reference<SceneObject>(
                "root", [](const M& c) { return c.root.Get(); }, [](M& c, SceneObject* o) { c.root = o; })
            .Reference<SceneObject>(
                "BluredBG", [](const M& c) { return c.BluredBG.Get(); },
                [](M& c, SceneObject* o) { c.BluredBG = o; })
            .Reference<SceneObject>(
                "BG", [](const M& c) { return c.BG.Get(); }, [](M& c, SceneObject* o) { c.BG = o; })
            .Reference<Engine::Text>(
                "title", [](const M& c) { return c.title.Get(); }, [](M& c, Engine::Text* t) { c.title = t; })
            .Reference<Engine::Text>(
                "content", [](const M& c) { return c.content.Get(); },
                [](M& c, Engine::Text* t) { c.content = t; })
            .Reference<SceneObject>(
                "countDownRoot", [](const M& c) { return c.countDownRoot.Get(); },
                [](M& c, SceneObject* o) { c.countDownRoot = o; });
        using B = LogoBackground;
        ComponentFields::Define<B>("Qvn.UI.LogoBackground")
            .ReferenceList<SceneObject>(
                "m_DomesticActiveObjects",
                [](const B& c) -> const auto& { return c.m_DomesticActiveObjects; },
                [](B& c, const std::vector<SceneObject*>& v) {
                    // Replaces the whole list, so setting the field again does not pile up
                    // entries.
                    c.m_DomesticActiveObjects.assign(v.begin(), v.end());
                })
            .ReferenceList<SceneObject>(
                "m_DomesticDeActiveObjects",
                [](const B& c) -> const auto& { return c.m_DomesticDeActiveObjects; },
                [](B& c, const std::vector<SceneObject*>& v) {
                    c.m_DomesticDeActiveObjects.assign(v.begin(), v.end());
                });
    });
}

}  // namespace Qvn::UI
