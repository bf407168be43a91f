/*
 * Carries out a component's enabling, its routine control and its destruction through the world
 * singleton that drives the loop. Every use of that singleton tests World::Get() for null: without
 * a world a component can still be switched and destroyed, but no routine starts. A new routine
 * state is entered in the world's list, and the component keeps only a weak reference to it.
 */
#include "engine/Component.hpp"

#include "engine/Log.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/World.hpp"

namespace Engine {

Component::~Component() = default;

const std::string& Component::Name() const {
    // The function returns a reference, so a detached component needs a string that outlives the
    // call.
    static const std::string kNone;
    return m_object ? m_object->Name() : kNone;
}

void Component::SetEnabled(bool enabled) {
    if (m_enabled == enabled) return;
    m_enabled = enabled;
    if (auto* world = detail::World::Get()) world->UpdateLive(*this);
}

bool Component::IsActiveAndEnabled() const { return m_live && !Destroyed(); }

std::shared_ptr<Component> Component::Clone() const { return m_cloner ? m_cloner(*this) : nullptr; }

RoutineHandle Component::StartRoutine(Routine routine) {
    auto* world = detail::World::Get();
    if (!world || !IsActiveAndEnabled()) {
        Log::Error("Routine couldn't be started because the object '" + Name() +
                   "' is inactive or destroyed");
        return {};
    }
    if (!routine) return {};
    auto state = std::make_shared<detail::RoutineState>();
    state->id = detail::World::NextRoutineId();
    state->owner = this;
    state->stack.push_back(std::move(routine));
    std::erase_if(m_routines, [](const auto& w) { return w.expired(); });
    m_routines.push_back(state);
    world->routines.push_back(state);
    world->StepRoutine(*state);
    return RoutineHandle(state->id);
}

void Component::StopRoutine(const RoutineHandle& routine) {
    auto* world = detail::World::Get();
    auto* state = world ? world->FindRoutine(routine.m_id) : nullptr;
    if (!state || state->owner != this) return;
    state->stopped = true;
}

void Component::StopAllRoutines() {
    if (auto* world = detail::World::Get()) world->StopRoutinesOf(*this);
}

void Component::DestroyNow() {
    if (m_destroying || Destroyed()) return;
    // Set before any hook runs, so that a DestroyNow() made from OnDestroy returns at the check
    // above.
    m_destroying = true;
    auto* world = detail::World::Get();
    // Without a world, nothing else may hold the component once its entry is erased below; this
    // local keeps the members valid until the return.
    auto self = shared_from_this();  // kept until the end of the frame
    if (world) {
        world->UpdateLive(*this);
        if (m_awoken) world->Call(*this, &Component::OnDestroy, "OnDestroy");
        world->StopRoutinesOf(*this);
        world->Bury(self);
    }
    MarkDestroyed();
    if (m_object) {
        if (static_cast<Component*>(m_object->m_rectTransform) == this) m_object->m_rectTransform = nullptr;
        auto& list = m_object->m_components;
        std::erase_if(list, [this](const std::shared_ptr<Component>& c) { return c.get() == this; });
        m_object = nullptr;
    }
}

}  // namespace Engine
