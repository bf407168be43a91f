#pragma once
// The least physics the trigger bridge needs: box and capsule volumes (world-axis aligned,
// scaled by the object's lossy scale, rotation ignored) and, once a frame, trigger
// contacts between overlapping enabled colliders of which at least one is a trigger:
// enter on the first frame of an overlap, stay on each later one, exit when it ends or a
// side is switched off. A destroyed side ends its contacts without an exit (there is no
// object left to report). Each side's trigger receivers hear the other side's collider.

#include <cstdint>

#include "engine/Component.hpp"
#include "engine/Math.hpp"

namespace Engine {

class Collider;

// Implemented by components that want trigger contacts of their object's colliders.
class ITriggerReceiver {
public:
    virtual ~ITriggerReceiver() = default;
    virtual void OnTriggerEnter(Collider& other) = 0;
    virtual void OnTriggerStay(Collider& other) = 0;
    virtual void OnTriggerExit(Collider& other) = 0;
};

class Collider : public Component {
public:
    bool IsTrigger() const { return m_isTrigger; }
    void SetIsTrigger(bool value) { m_isTrigger = value; }
    Vector3 Center() const { return m_center; }
    void SetCenter(Vector3 c) { m_center = c; }
    // The point of the volume nearest to `point`, in world space (the point itself inside).
    virtual Vector3 ClosestPoint(Vector3 point) const = 0;
    bool Overlaps(const Collider& other) const;
    // Runs this frame's contacts now when they have not run yet (colliders call it from
    // their update; tests may call it after moving objects).
    static void SimulateFrame();
    static void Simulate();

protected:
    Collider() = default;
    Collider(const Collider& other)
        : Component(other), m_isTrigger(other.m_isTrigger), m_center(other.m_center) {}
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override { SimulateFrame(); }
    Vector3 WorldCenter() const;
    Vector3 Scale() const;

private:
    bool m_isTrigger = false;
    Vector3 m_center{};
};

class BoxCollider : public Collider {
public:
    BoxCollider() = default;
    BoxCollider(const BoxCollider& other) = default;
    Vector3 Size() const { return m_size; }
    void SetSize(Vector3 s) { m_size = s; }
    Vector3 ClosestPoint(Vector3 point) const override;
    Bounds WorldBounds() const;

private:
    Vector3 m_size{1, 1, 1};
};

// Upright (along y): a segment of height - 2 radius with a radius around it.
class CapsuleCollider : public Collider {
public:
    CapsuleCollider() = default;
    CapsuleCollider(const CapsuleCollider& other) = default;
    float Radius() const { return m_radius; }
    void SetRadius(float r) { m_radius = r; }
    float Height() const { return m_height; }
    void SetHeight(float h) { m_height = h; }
    Vector3 ClosestPoint(Vector3 point) const override;
    // The capsule's axis segment and world radius.
    void Segment(Vector3& a, Vector3& b, float& radius) const;

private:
    float m_radius = 0.5f;
    float m_height = 2;
};

}  // namespace Engine
