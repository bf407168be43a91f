/*
 * Drives a state's lifecycle mark and its faked loading progress. Prepare and Enter each wait a
 * frame before moving the mark, and LateUpdate raises the progress frame by frame until it reaches
 * 100. ResetGS exits the state if needed and starts both over.
 */
#include "infrastructure/GameState/GSBase.hpp"

#include <algorithm>
#include <typeinfo>

#include "engine/Backtrace.hpp"

namespace Qvn::GameState {

std::string SimpleTypeName(const std::type_info& type) {
    std::string name = Engine::TypeName(type);
    // Namespaces of the outer name only, not of template arguments.
    const auto angle = name.find('<');
    // The search stops at the angle bracket: "A::B<C::D>" becomes "B<C::D>".
    const auto colon = name.rfind("::", angle == std::string::npos ? std::string::npos : angle);
    if (colon != std::string::npos) name.erase(0, colon + 2);
    return name;
}

// The construction's progress report follows in Create, once the state's own hook exists.
GSBase::GSBase(bool needLoading) : m_NeedLoading(needLoading) { ResetState(); }

void GSBase::ResetState() {
    m_Prepared = false;
    status = GSStatus::Hang;
    if (m_NeedLoading) {
        m_Progress = 0;
        m_Step = 1;
    }
}

void GSBase::Init() {
    ResetState();
    if (m_NeedLoading) OnProgressing(0);
}

void GSBase::ReportProgressAfterConstruction() {
    if (m_NeedLoading) OnProgressing(0);
}

std::string GSBase::Name() {
    if (m_Name.empty()) m_Name = SimpleTypeName(typeid(*this));
    return m_Name;
}

void GSBase::Abort() { m_Prepared = true; }

void GSBase::ResetGS() {
    if (status != GSStatus::Exit) Exit();
    Init();
}

Engine::Task<void> GSBase::Prepare() {
    co_await Engine::NextFrame();
    status = GSStatus::Prepared;
}

Engine::Task<void> GSBase::Enter() {
    co_await Engine::NextFrame();
    status = GSStatus::Enter;
}

void GSBase::Exit() { status = GSStatus::Exit; }

void GSBase::LateUpdate() {
    if (!m_NeedLoading || m_Progress >= 100) return;
    // Exit ranks above Enter, so it completes the progress too.
    if (status >= GSStatus::Enter) {
        m_Progress = 100;
        OnProgressing(100);
        return;
    }
    // Once prepared, the step doubles each frame: from 10 with step 1, progress goes 12, 16, 24,
    // 40, 72, then 136, reported as 100.
    if (m_Prepared) m_Step *= 2;
    m_Progress += m_Step;
    OnProgressing(std::min(m_Progress, 100.0f));
}

std::string AdditiveState::Name() const { return SimpleTypeName(typeid(*this)); }

}  // namespace Qvn::GameState
