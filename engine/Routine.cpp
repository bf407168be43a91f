#include "engine/Routine.hpp"

#include "engine/World.hpp"

namespace Engine {

Yield::Yield(Routine&& nested)
    : m_kind(Kind::Nested), m_nested(std::make_shared<Routine>(std::move(nested))) {}

Yield::Yield(std::shared_ptr<IYieldObject> custom) : m_kind(Kind::Custom), m_custom(std::move(custom)) {}

bool Routine::MoveNext() {
    if (Done()) return false;
    m_handle.resume();
    auto& p = m_handle.promise();
    if (p.error) {
        auto error = std::exchange(p.error, nullptr);
        p.current = Yield();
        std::rethrow_exception(error);
    }
    if (m_handle.done()) {
        p.current = Yield();
        return false;
    }
    return true;
}

const Yield& Routine::Current() const {
    static const Yield kNone;
    return m_handle ? m_handle.promise().current : kNone;
}

bool RoutineHandle::IsRunning() const {
    if (!detail::OnMainThread()) return false;
    const auto* state = detail::World::Get()->FindRoutine(m_id);
    return state && state->Alive();
}

}  // namespace Engine
