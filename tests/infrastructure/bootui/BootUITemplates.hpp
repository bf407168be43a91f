#pragma once
// Templates of the boot UI as the content would hold them, built in code: the message box
// part, and a click on an object's event-trigger listener.

#include <memory>
#include <string>

#include "core/Runtime/UI/Component/ButtonScale/ButtonScale.hpp"
#include "core/Runtime/UI/Component/EventTrigger/EventTriggerListener.hpp"
#include "core/Runtime/UI/Component/RichText/QvnRichText.hpp"
#include "core/Runtime/UI/Component/TextEffect/UniformText.hpp"
#include "engine/ComponentFields.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/EventSystem.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Selectable.hpp"
#include "engine/UI/Slider.hpp"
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

// The window's template: the agree toggle, the accept button and the rich text in its list.
inline Engine::ObjectTemplate ProtocolTemplate() {
    Qvn::UI::RegisterBootUIComponentFields();
    auto root = TemplateChild("UILoginProtocol", nullptr);
    root->AddComponent<Engine::Canvas>();
    TemplateChild("Agree", root.get())->AddComponent<Engine::Toggle>()->SetIsOnWithoutNotify(false);
    auto animation = TemplateChild("Animation", root.get());
    auto button = TemplateChild("BtnGreen", animation.get());
    button->AddComponent<Qvn::EventTriggerListener>();
    button->AddComponent<Qvn::UI::ButtonScale>();
    auto list = TemplateChild("TxtList", animation.get());
    auto content = TemplateChild("Content", TemplateChild("ViewPort", list.get()).get());
    TemplateChild("Txt", content.get())->AddComponent<Qvn::UI::QvnRichText>();
    return Engine::ComponentFields::ToTemplate(*root);
}

// The loading screen part: hidden until shown, a canvas at order 20, the bar (0 to 100), the
// label, four step marks, the network-error mark, the domestic-only objects, the age hint,
// the side buttons and the version text.
inline Engine::ObjectTemplate LoadingTemplate() {
    Qvn::UI::RegisterBootUIComponentFields();
    auto root = TemplateChild("LogoLoading", nullptr);
    root->SetActive(false);
    root->AddComponent<Engine::Canvas>()->SetSortingOrder(20);
    auto bottom = TemplateChild("Bottom", root.get());
    auto other = TemplateChild("Other", bottom.get());
    auto slider = TemplateChild("Slider", other.get());
    slider->SetActive(false);
    auto* bar = slider->AddComponent<Engine::Slider>();
    bar->SetMaxValue(100);
    TemplateChild("Label", other.get())->AddComponent<Engine::Text>();
    auto status = TemplateChild("NetworkStatus", other.get());
    for (int i = 1; i <= 4; ++i) {
        auto step = TemplateChild(("Status_" + std::to_string(i)).c_str(), status.get());
        TemplateChild("Light", step.get());
    }
    TemplateChild("TxtInfo", bottom.get());
    TemplateChild("Disconnected", root.get())->SetActive(false);
    auto hint = TemplateChild("Hint", root.get());
    TemplateChild("BtnHint", hint.get())->AddComponent<Qvn::EventTriggerListener>();
    TemplateChild("HintBox", root.get())->SetActive(false);
    auto side = TemplateChild("Side", root.get());
    auto buttons = TemplateChild("Buttons", side.get());
    TemplateChild("BtnService", buttons.get())->AddComponent<Qvn::EventTriggerListener>();
    TemplateChild("BtnTopRight", buttons.get())->AddComponent<Qvn::EventTriggerListener>();
    TemplateChild("Version", side.get())->AddComponent<Engine::Text>();
    return Engine::ComponentFields::ToTemplate(*root);
}

// A background part with a canvas of its own.
inline Engine::ObjectTemplate BackgroundTemplate(const char* name) {
    Qvn::UI::RegisterBootUIComponentFields();
    auto root = TemplateChild(name, nullptr);
    root->AddComponent<Engine::Canvas>();
    return Engine::ComponentFields::ToTemplate(*root);
}

inline void Click(Engine::SceneObject* o) {
    ASSERT_NE(o, nullptr);
    auto* listener = o->GetComponent<Qvn::EventTriggerListener>();
    ASSERT_NE(listener, nullptr) << o->Name();
    Engine::PointerEventData e(Engine::EventSystem::Current());
    listener->onClick().Invoke(o, e);
}

}  // namespace QvnBootUITest
