/*
 * Keeps one list of running tweens and moves each through its steps whenever Update runs. The
 * starting calls all end in Add, which queues an entry and hands back its id. Cancelling,
 * finishing and losing the owner only mark an entry; Update removes marked entries after its loop,
 * so callbacks may start or cancel tweens while it is running. The list is shared and has no lock,
 * so all calls belong on one thread.
 */
#include "engine/UI/Tween.hpp"

#include <memory>

#include "engine/SceneObject.hpp"
#include "engine/Time.hpp"
#include "engine/World.hpp"

namespace Engine {
namespace {

// The weak owner tells whether the object still lives. The raw ownerKey is only compared, never
// followed, and tells a tween without an owner from one whose owner has gone.
struct Running {
    int id;
    std::weak_ptr<Object> owner;
    const Object* ownerKey;
    std::vector<Tween::Step> steps;
    std::size_t current = 0;
    float elapsed = 0;
    bool unscaled = false;
    bool cancelled = false;
    std::function<void()> onComplete;
};

struct Tweens {
    std::vector<std::shared_ptr<Running>> list;
    int nextId = 1;
};

Tweens& All() {
    static Tweens t;
    return t;
}

int Add(Object* owner, std::vector<Tween::Step> steps, std::function<void()> onComplete, bool unscaled) {
    auto& t = All();
    auto r = std::make_shared<Running>();
    r->id = t.nextId++;
    if (t.nextId <= 0) t.nextId = 1;
    r->owner = owner ? owner->weak_from_this() : std::weak_ptr<Object>();
    r->ownerKey = owner;
    r->steps = std::move(steps);
    r->unscaled = unscaled;
    r->onComplete = std::move(onComplete);
    t.list.push_back(r);
    return r->id;
}

// An exception from a callback is logged and stops here, so the remaining tweens still advance.
template <class Fn>
void Guard(Fn&& fn) {
    try {
        fn();
    } catch (...) {
        detail::LogCaught("Tween", std::current_exception());
    }
}

}  // namespace

int Tween::Value(Object* owner, float from, float to, float duration, std::function<void(float)> onUpdate,
                 std::function<void()> onComplete, bool unscaledTime) {
    return Add(owner, {Step{from, to, duration, std::move(onUpdate)}}, std::move(onComplete), unscaledTime);
}

int Tween::ScaleLocal(SceneObject* target, Vector3 to, float duration, std::function<void()> onComplete,
                      bool unscaledTime) {
    // No tween has id 0, so it can stand for "not started".
    if (!IsAlive(target)) return 0;
    const Vector3 from = target->LocalScale();
    std::weak_ptr<Object> weak = target->weak_from_this();
    // The step runs from 0 to 1 as a blend factor between the scale read at this call and the
    // target scale. The weak pointer keeps the callback from extending the object's life.
    return Add(target,
               {Step{0, 1, duration,
                     [weak, from, to](float t) {
                         if (auto o = std::static_pointer_cast<SceneObject>(weak.lock()); IsAlive(o))
                             o->SetLocalScale(Vector3::LerpUnclamped(from, to, t));
                     }}},
               std::move(onComplete), unscaledTime);
}

int Tween::Sequence(Object* owner, Step first, Step second, std::function<void()> onComplete,
                    bool unscaledTime) {
    return Add(owner, {std::move(first), std::move(second)}, std::move(onComplete), unscaledTime);
}

bool Tween::IsTweening(int id) {
    for (const auto& r : All().list)
        if (r->id == id && !r->cancelled) return true;
    return false;
}

bool Tween::Cancel(int id) {
    for (const auto& r : All().list)
        if (r->id == id && !r->cancelled) {
            r->cancelled = true;
            return true;
        }
    return false;
}

bool Tween::IsTweening(const Object* owner) {
    // The expired check matters because a new object may get the address of a dead one.
    for (const auto& r : All().list)
        if (r->ownerKey == owner && !r->cancelled && !r->owner.expired()) return true;
    return false;
}

int Tween::CancelAll(const Object* owner) {
    int n = 0;
    for (const auto& r : All().list)
        if (r->ownerKey == owner && !r->cancelled) {
            r->cancelled = true;
            ++n;
        }
    return n;
}

int Tween::Count() {
    int n = 0;
    for (const auto& r : All().list) n += r->cancelled ? 0 : 1;
    return n;
}

void Tween::Update() {
    auto& t = All();
    auto list = t.list;  // tweens added by callbacks start next frame
    for (const auto& r : list) {
        if (r->cancelled) continue;
        const bool owned = r->ownerKey != nullptr;
        auto owner = r->owner.lock();
        if (owned && (!owner || owner->Destroyed())) {
            r->cancelled = true;  // the owner is gone: end silently
            continue;
        }
        float dt = r->unscaled ? Time::UnscaledDeltaTime() : Time::DeltaTime();
        // Time left over from a finished step goes into the next: with steps of 0.5 s and 1 s, 0.4
        // s elapsed and a frame of 0.3 s, the first takes 0.1 s and the second starts with 0.2 s.
        while (!r->cancelled && r->current < r->steps.size()) {
            Step& s = r->steps[r->current];
            const float remaining = std::max(0.0f, s.duration - r->elapsed);
            const float used = std::min(dt, remaining);
            r->elapsed += used;
            dt -= used;
            const float k = s.duration > 0 ? Mathf::Clamp01(r->elapsed / s.duration) : 1.0f;
            // The end value is used directly, so rounding in the blend cannot miss it.
            const float v = k >= 1 ? s.to : Mathf::LerpUnclamped(s.from, s.to, k);
            if (s.onUpdate) Guard([&] { s.onUpdate(v); });
            if (k < 1) break;
            ++r->current;
            r->elapsed = 0;
            if (dt <= 0) break;  // the next step starts next frame unless time is left over
        }
        if (!r->cancelled && r->current >= r->steps.size()) {
            // Marked before the callback, so IsTweening already answers false inside onComplete
            // and Cancel finds nothing to stop.
            r->cancelled = true;
            if (r->onComplete) Guard([&] { r->onComplete(); });
        }
    }
    std::erase_if(t.list, [](const auto& r) { return r->cancelled; });
}

}  // namespace Engine
