#include "engine/Physics/Colliders.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "engine/SceneObject.hpp"
#include "engine/Time.hpp"

namespace Engine {

namespace {

struct Contact {
    std::weak_ptr<Collider> a, b;
    const Collider* keyA = nullptr;
    const Collider* keyB = nullptr;
};

struct World {
    std::vector<std::weak_ptr<Collider>> colliders;
    std::vector<Contact> contacts;
    std::int64_t simulatedFrame = -1;
};

World& GetWorld() {
    static World world;
    return world;
}

Vector3 ClosestOnSegment(Vector3 a, Vector3 b, Vector3 p) {
    const Vector3 ab = b - a;
    const float len2 = Vector3::Dot(ab, ab);
    if (len2 <= 0) return a;
    const float t = std::clamp(Vector3::Dot(p - a, ab) / len2, 0.0f, 1.0f);
    return a + ab * t;
}

bool Usable(const Collider& c) { return c.IsActiveAndEnabled() && c.GetSceneObject(); }

enum class Phase { Enter, Stay, Exit };

void Deliver(const std::shared_ptr<Collider>& self, const std::shared_ptr<Collider>& other, Phase phase) {
    if (!self || !other || !IsAlive(self.get())) return;
    auto* o = self->GetSceneObject();
    if (!o) return;
    for (auto* receiver : o->GetComponents<Component>()) {
        auto* r = dynamic_cast<ITriggerReceiver*>(receiver);
        if (!r || !receiver->IsActiveAndEnabled()) continue;
        switch (phase) {
            case Phase::Enter:
                r->OnTriggerEnter(*other);
                break;
            case Phase::Stay:
                r->OnTriggerStay(*other);
                break;
            case Phase::Exit:
                r->OnTriggerExit(*other);
                break;
        }
    }
}

}  // namespace

void Collider::OnEnable() { GetWorld().colliders.push_back(Weak(this)); }

void Collider::OnDisable() {
    auto& list = GetWorld().colliders;
    std::erase_if(list, [this](const std::weak_ptr<Collider>& w) {
        auto s = w.lock();
        return !s || s.get() == this;
    });
}

Vector3 Collider::Scale() const {
    const auto* o = GetSceneObject();
    if (!o) return Vector3::One();
    const Vector3 s = o->LossyScale();
    return {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
}

Vector3 Collider::WorldCenter() const {
    const auto* o = GetSceneObject();
    return o ? o->TransformPoint(m_center) : m_center;
}

bool Collider::Overlaps(const Collider& other) const {
    // Alternating projection between two convex volumes converges on their nearest points.
    Vector3 p = other.WorldCenter();
    Vector3 onThis = ClosestPoint(p);
    Vector3 onOther = other.ClosestPoint(onThis);
    for (int i = 0; i < 16; ++i) {
        if ((onThis - onOther).SqrMagnitude() < 1e-10f) return true;
        onThis = ClosestPoint(onOther);
        onOther = other.ClosestPoint(onThis);
    }
    return (onThis - onOther).SqrMagnitude() < 1e-6f;
}

void Collider::SimulateFrame() {
    auto& world = GetWorld();
    const std::int64_t frame = Time::FrameCount();
    if (world.simulatedFrame == frame) return;
    world.simulatedFrame = frame;
    Simulate();
}

void Collider::Simulate() {
    auto& world = GetWorld();
    std::vector<std::shared_ptr<Collider>> live;
    for (const auto& w : world.colliders)
        if (auto s = w.lock(); s && Usable(*s)) live.push_back(std::move(s));

    struct Event {
        std::shared_ptr<Collider> a, b;
        Phase phase;
    };
    std::vector<Event> events;
    std::vector<Contact> now;
    for (size_t i = 0; i < live.size(); ++i)
        for (size_t j = i + 1; j < live.size(); ++j) {
            const auto& a = live[i];
            const auto& b = live[j];
            if (a->GetSceneObject() == b->GetSceneObject()) continue;
            if (!a->IsTrigger() && !b->IsTrigger()) continue;
            if (!a->Overlaps(*b)) continue;
            const bool known =
                std::any_of(world.contacts.begin(), world.contacts.end(), [&](const Contact& c) {
                    return (c.keyA == a.get() && c.keyB == b.get()) ||
                           (c.keyA == b.get() && c.keyB == a.get());
                });
            events.push_back({a, b, known ? Phase::Stay : Phase::Enter});
            now.push_back({a, b, a.get(), b.get()});
        }
    for (const auto& c : world.contacts) {
        const bool still = std::any_of(now.begin(), now.end(), [&](const Contact& n) {
            return (n.keyA == c.keyA && n.keyB == c.keyB) || (n.keyA == c.keyB && n.keyB == c.keyA);
        });
        if (!still) events.push_back({c.a.lock(), c.b.lock(), Phase::Exit});
    }
    world.contacts = std::move(now);
    // Receivers run after the contacts are settled: they may move, disable or destroy colliders.
    for (const auto& e : events) {
        Deliver(e.a, e.b, e.phase);
        Deliver(e.b, e.a, e.phase);
    }
}

Bounds BoxCollider::WorldBounds() const {
    const Vector3 s = Scale();
    return {WorldCenter(), Vector3{m_size.x * s.x, m_size.y * s.y, m_size.z * s.z} * 0.5f};
}

Vector3 BoxCollider::ClosestPoint(Vector3 point) const {
    const Bounds b = WorldBounds();
    const Vector3 mn = b.Min(), mx = b.Max();
    return {std::clamp(point.x, mn.x, mx.x), std::clamp(point.y, mn.y, mx.y),
            std::clamp(point.z, mn.z, mx.z)};
}

void CapsuleCollider::Segment(Vector3& a, Vector3& b, float& radius) const {
    const Vector3 s = Scale();
    radius = m_radius * std::max(s.x, s.z);
    const float half = std::max(0.0f, m_height * s.y * 0.5f - radius);
    const Vector3 c = WorldCenter();
    a = c - Vector3{0, half, 0};
    b = c + Vector3{0, half, 0};
}

Vector3 CapsuleCollider::ClosestPoint(Vector3 point) const {
    Vector3 a, b;
    float radius = 0;
    Segment(a, b, radius);
    const Vector3 axis = ClosestOnSegment(a, b, point);
    const Vector3 d = point - axis;
    const float dist = d.Magnitude();
    if (dist <= radius) return point;
    return axis + d * (radius / dist);
}

}  // namespace Engine
