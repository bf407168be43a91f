#pragma once
// Sets a control's value without raising its change event: the control's own event holder
// is swapped for an empty one while the normal setter runs (so clamping and display updates
// still happen), and put back on every path, also when the setter throws. Main thread only.

#include <memory>
#include <string>

// The controls' headers read their text components inline.
#include "engine/UI/Dropdown.hpp"
#include "engine/UI/InputField.hpp"
#include "engine/UI/Selectable.hpp"
#include "engine/UI/Slider.hpp"
#include "engine/UI/Text.hpp"

namespace Qvn {

class UIEventSyncExtensions {
public:
    static void Set(Engine::Slider& instance, float value) {
        Swapped<Engine::Slider, Engine::Slider::SliderEvent> guard(instance,
                                                                   Empty<Engine::Slider::SliderEvent>());
        instance.SetValue(value);
    }
    static void Set(Engine::Toggle& instance, bool value) {
        Swapped<Engine::Toggle, Engine::Toggle::ToggleEvent> guard(instance,
                                                                   Empty<Engine::Toggle::ToggleEvent>());
        instance.SetIsOn(value);
    }
    static void Set(Engine::InputField& instance, const std::string& value) {
        Swapped<Engine::InputField, Engine::InputField::OnChangeEvent> guard(
            instance, Empty<Engine::InputField::OnChangeEvent>());
        instance.SetText(value);
    }
    // The option index.
    static void Set(Engine::Dropdown& instance, int value) {
        Swapped<Engine::Dropdown, Engine::Dropdown::DropdownEvent> guard(
            instance, Empty<Engine::Dropdown::DropdownEvent>());
        instance.SetValue(value);
    }

private:
    // Puts the control's own holder back when it leaves scope.
    template <class Control, class EventT>
    class Swapped {
    public:
        Swapped(Control& control, const std::shared_ptr<EventT>& empty)
            : m_control(control), m_own(control.OnValueChangedHolder()) {
            m_control.SetOnValueChanged(empty);
        }
        ~Swapped() { m_control.SetOnValueChanged(m_own); }
        Swapped(const Swapped&) = delete;
        Swapped& operator=(const Swapped&) = delete;

    private:
        Control& m_control;
        std::shared_ptr<EventT> m_own;
    };

    // One empty holder per control kind, made on first use.
    template <class EventT>
    static const std::shared_ptr<EventT>& Empty() {
        static const auto empty = std::make_shared<EventT>();
        return empty;
    }
};

}  // namespace Qvn
