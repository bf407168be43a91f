#pragma once
// Polygonal tap areas for sprites in the world: an outline in the object's local plane,
// projected through the main camera onto the ground plane (world x, z), and a registry that
// tells which enabled area lies under a ground position (a circle test first, then an exact
// crossing test without division).

#include <vector>

#include "engine/Component.hpp"
#include "engine/Math.hpp"

namespace Qvn::UI {

class PolygonResponseCollider : public Engine::Component {
public:
    PolygonResponseCollider() = default;
    PolygonResponseCollider(const PolygonResponseCollider& other)
        : Component(other), AutoApply(other.AutoApply), UVPoints(other.UVPoints) {}

    bool AutoApply = false;
    std::vector<Engine::Vector2> UVPoints;
    std::vector<Engine::Vector2> WorldPoints;
    Engine::Vector2 Center{};
    float SqrRadius = 0;
    bool mIsApplyWorldPoints = false;

    bool FastCheckCollision(Engine::Vector2 worldPos) const;
    const std::vector<Engine::Vector2>& GetPolygon();
    // Without a main camera nothing is projected (the outline keeps its points; one error).
    void ApplyWorldPoints();

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
};

class PolygonResponseMgr {
public:
    static PolygonResponseMgr& GetInstance();
    void RegisterResponseCollider(PolygonResponseCollider* collider);
    void UnregisterResponseCollider(PolygonResponseCollider* collider);
    PolygonResponseCollider* GetResponseCollider(Engine::Vector2 worldPos);
    std::size_t Count() const { return mPolygonResponseCollider.size(); }

    static bool PosInPolygon(Engine::Vector2 p, const std::vector<Engine::Vector2>& polygon);
    static bool PosInPolygon2(Engine::Vector2 p, const std::vector<Engine::Vector2>& polygon);
    static bool PosInPolygon3(Engine::Vector2 p, const std::vector<Engine::Vector2>& polygon);

private:
    std::vector<Engine::Ref<PolygonResponseCollider>> mPolygonResponseCollider;
};

}  // namespace Qvn::UI
