/*
 * Lowers the drawing rate through one of two interchangeable strategies and lets input bring it
 * back. Init picks the strategy from the mode and subscribes to quality changes, Execute applies a
 * style at once and records it with its duration, and Update then works from that record frame by
 * frame. Strategy, style, countdown and exclusive lock share one state object, and while the lock
 * is held Execute drops requests, including those from quality changes.
 */
#include "core/Runtime/Device/OnDemandRendingMgr.hpp"

#include <cmath>

#include "engine/Input.hpp"
#include "engine/RenderSettings.hpp"
#include "engine/Time.hpp"

namespace Qvn {
namespace {

struct State {
    float timeLeft = 0;
    bool exclusive = false;
    std::string exclusiveName;
    EDemandRendingStyle style = EDemandRendingStyle::None;
    std::unique_ptr<IOnDemandRending> impl;
    Engine::EventHandle subscription = 0;
};

State& S() {
    static State state;
    return state;
}

}  // namespace

// Read by Init only, so a new mode takes effect at the next Init.
Mode OnDemandRendingMgr::g_mode = Mode::OnDemandRending;

void OnDemandRending::Execute(EDemandRendingStyle eStyle, float) {
    Engine::RenderSettings::SetRenderFrameInterval(
        eStyle == EDemandRendingStyle::None ? 1 : CalculateOptimizedFrame());
}
void OnDemandRending::SetRenderInterval() { Engine::RenderSettings::SetRenderFrameInterval(1); }
int OnDemandRending::NowFrameParam() { return Engine::RenderSettings::RenderFrameInterval(); }
void OnDemandRending::SetFrameParam(int param) { Engine::RenderSettings::SetRenderFrameInterval(param); }
// At a target of 60 the ratio is 2, so every second frame is drawn; 45 gives 1.5 and goes to 2, 75
// gives 2.5 and also goes to 2. A target of 15 gives 0.5, which goes to 0 and is raised to 1.
int OnDemandRending::CalculateOptimizedFrame() {
    const float ratio = static_cast<float>(Engine::RenderSettings::TargetFrameRate()) / 30.0f;
    // Halves go to the even neighbour explicitly, whatever the rounding mode.
    const float floor = std::floor(ratio);
    int n = static_cast<int>(floor);
    const float diff = ratio - floor;
    if (diff > 0.5f || (diff == 0.5f && n % 2 != 0)) ++n;
    return n < 1 ? 1 : n;
}

void OnDemandRendingTargetFrameRate::Execute(EDemandRendingStyle eStyle, float) {
    Engine::RenderSettings::SetTargetFrameRate(eStyle == EDemandRendingStyle::None
                                                   ? GameQuality::GetDefaultTargetRate()
                                                   : CalculateOptimizedFrame());
}
void OnDemandRendingTargetFrameRate::SetRenderInterval() {
    Engine::RenderSettings::SetTargetFrameRate(GameQuality::GetDefaultTargetRate());
}
int OnDemandRendingTargetFrameRate::NowFrameParam() { return Engine::RenderSettings::TargetFrameRate(); }
void OnDemandRendingTargetFrameRate::SetFrameParam(int param) {
    Engine::RenderSettings::SetTargetFrameRate(param);
}

void OnDemandRendingMgr::Init() {
    auto& s = S();
    if (g_mode == Mode::OnDemandRending) {
        s.impl = std::make_unique<OnDemandRending>();
    } else {
        s.impl = std::make_unique<OnDemandRendingTargetFrameRate>();
    }
    DefaultStyle();
    // Dropping the previous handle first keeps a repeated Init from leaving two subscriptions.
    GameQuality::QualityChanged().Remove(s.subscription);
    s.subscription = GameQuality::QualityChanged().Add(
        [](RenderQuality from, RenderQuality to) { OnDemandRendingMgr::OnQualityChanged(from, to); });
}

void OnDemandRendingMgr::DeInit() {
    GameQuality::QualityChanged().Remove(S().subscription);
    S().subscription = 0;
}

void OnDemandRendingMgr::Execute(EDemandRendingStyle eStyle, float fDurationTime) {
    auto& s = S();
    // The holder of the lock must call Execute before EnableExclusive, since its own requests are
    // refused too, Close included.
    if (s.exclusive) return;
    if (s.impl) s.impl->Execute(eStyle, fDurationTime);
    s.timeLeft = fDurationTime;
    s.style = eStyle;
}

void OnDemandRendingMgr::DefaultStyle() { Execute(EDemandRendingStyle::CheckInput, 1.0f); }
void OnDemandRendingMgr::Close() { Execute(EDemandRendingStyle::None, 1.0f); }

void OnDemandRendingMgr::SetRenderInterval() {
    if (S().impl) S().impl->SetRenderInterval();
}

void OnDemandRendingMgr::EnableExclusive(const std::string& strExclusiveName) {
    S().exclusiveName = strExclusiveName;
    S().exclusive = true;
}

void OnDemandRendingMgr::DisableExclusive() {
    S().exclusive = false;
    S().exclusiveName.clear();
}

void OnDemandRendingMgr::OnQualityChanged(RenderQuality, RenderQuality) { DefaultStyle(); }
void OnDemandRendingMgr::OnQualityChanged() { DefaultStyle(); }

void OnDemandRendingMgr::Update() {
    auto& s = S();
    // Always keeps the reduced rate whatever the input, and None the full one, so neither needs
    // work per frame.
    if (s.style == EDemandRendingStyle::None || s.style == EDemandRendingStyle::Always) return;
    if (!s.impl) return;
    const int now = s.impl->NowFrameParam();
    if (s.style == EDemandRendingStyle::TimeLeft) {
        s.timeLeft -= Engine::Time::DeltaTime();
        // Under the lock this is refused, so the style stays TimeLeft and the call repeats each
        // frame until the lock is released.
        if (s.timeLeft <= 0) DefaultStyle();
    } else if (s.style == EDemandRendingStyle::CheckInput) {
        if (Engine::Input::GetMouseButton(0) || Engine::Input::TouchCount() > 0) {
            s.impl->SetRenderInterval();
            s.timeLeft = DEFAULT_ON_DEMAND_RENDING_TIME;
        } else {
            const int opt = s.impl->CalculateOptimizedFrame();
            // Already reduced, so the countdown rests. After a touch at target 60 the interval is
            // 1 against 2, and it returns to 2 once two seconds pass without input.
            if (now == opt) return;
            s.timeLeft -= Engine::Time::DeltaTime();
            if (s.timeLeft <= 0) s.impl->SetFrameParam(opt);
        }
    }
}

EDemandRendingStyle OnDemandRendingMgr::RenderStyle() { return S().style; }
float OnDemandRendingMgr::TimeLeft() { return S().timeLeft; }
bool OnDemandRendingMgr::Exclusive() { return S().exclusive; }
const std::string& OnDemandRendingMgr::ExclusiveName() { return S().exclusiveName; }

void OnDemandRendingMgr::ResetForTests() {
    // Unsubscribe before the state is replaced, or the handle would be lost with the subscription
    // still active.
    DeInit();
    S() = State{};
    g_mode = Mode::OnDemandRending;
}

}  // namespace Qvn
