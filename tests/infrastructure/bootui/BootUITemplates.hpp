#pragma once
// Templates of the boot UI as the content would hold them, built in code: the message box
// part, and a click on an object's event-trigger listener.

#include <memory>
#include <string>

#include "core/Runtime/UI/Component/EventTrigger/EventTriggerListener.hpp"
#include "core/Runtime/UI/Component/TextEffect/UniformText.hpp"
#include "engine/ComponentFields.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/EventSystem.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Text.hpp"
#include "infrastructure/Boot/UI/BootUIComponentFields.hpp"
#include "infrastructure/Boot/UI/LogoMessage.hpp"

namespace QvnBootUITest {

inline std::shared_ptr<Engine::SceneObject> TemplateChild(const char* name, Engine::SceneObject* parent) {
    auto o = Engine::SceneObject::CreateTemplate(name);
    if (parent) o->SetParent(parent, false);
    o->AddComponent<Engine::RectTransform>();
    return o;
}

// The "LogoMessage" part: the box under "Box", the backgrounds beside it. The title text has
// its own bar inside "TitleBar", so an empty title leaves the close button alone.
inline std::shared_ptr<Engine::SceneObject> MessageBoxTree(bool withListeners = true) {
    Qvn::UI::RegisterBootUIComponentFields();
    auto part = TemplateChild("LogoMessage", nullptr);
    auto blured = TemplateChild("BluredBG", part.get());
    auto bg = TemplateChild("BG", part.get());
    auto box = TemplateChild("Box", part.get());
    box->SetActive(false);
    auto board = TemplateChild("Board", box.get());
    auto titleBar = TemplateChild("TitleBar", board.get());
    auto titleParent = TemplateChild("Title", titleBar.get());
    auto* title = TemplateChild("TxtTitle", titleParent.get())->AddComponent<Engine::Text>();
    auto close = TemplateChild("BtnClose", titleBar.get());
    if (withListeners) close->AddComponent<Qvn::EventTriggerListener>();
    auto content = TemplateChild("Content", board.get());
    auto* info = TemplateChild("TxtInfo", content.get())->AddComponent<Engine::Text>();
    auto group = TemplateChild("ButtonGroup", content.get());
    for (const char* name : {"BtnBlueM1", "BtnGreenM2", "BtnRedM1", "BtnGreenM1", "BtnGoldM1", "BtnGoldM2"}) {
        auto button = TemplateChild(name, group.get());
        if (withListeners) button->AddComponent<Qvn::EventTriggerListener>();
        auto label = TemplateChild("UniformText", button.get());
        label->AddComponent<Engine::Text>();
        label->AddComponent<Qvn::UI::UniformText>();
    }
    auto countdown = TemplateChild("Countdown", box.get());
    TemplateChild("time", countdown.get())->AddComponent<Engine::Text>();

    auto* m = part->AddComponent<Qvn::LogoMessage::LogoMessage>();
    m->root = box.get();
    m->BluredBG = blured.get();
    m->BG = bg.get();
    m->title = title;
    m->content = info;
    m->countDownRoot = countdown.get();
    return part;
}

inline void Click(Engine::SceneObject* o) {
    ASSERT_NE(o, nullptr);
    auto* listener = o->GetComponent<Qvn::EventTriggerListener>();
    ASSERT_NE(listener, nullptr) << o->Name();
    Engine::PointerEventData e(Engine::EventSystem::Current());
    listener->onClick().Invoke(o, e);
}

}  // namespace QvnBootUITest
