#pragma once
// Geometry between a camera, its view and a plane; a component that keeps its camera's
// ground footprint; and a one-at-a-time random camera shake. Main thread only.

#include <array>
#include <functional>

#include "engine/Component.hpp"
#include "engine/Math.hpp"

namespace Engine {
class Camera;
}

namespace Qvn {

class CameraTools {
public:
    static bool IsInCameraView(Engine::Vector3 worldPos, const Engine::Camera& camera);
    // Where the view's corner and centre rays meet the plane: bottom-left, bottom-right,
    // top-right, top-left, centre. The first miss gives false (that slot zero, later ones kept).
    static bool GetPlaneCorners(Engine::Vector3 normal, Engine::Vector3 planePoint,
                                const Engine::Camera& camera, std::array<Engine::Vector3, 5>& corners);
    static bool GetPlaneCorners(const Engine::Plane& plane, const Engine::Camera& camera,
                                std::array<Engine::Vector3, 5>& corners);
    // False (and the zero vector) for a ray parallel to the plane or a plane behind it.
    static bool GetRayPlaneIntersection(const Engine::Plane& plane, const Engine::Ray& ray,
                                        Engine::Vector3& intersection);
    static bool GetRayPlaneIntersection(Engine::Vector3 normal, Engine::Vector3 planePoint,
                                        const Engine::Ray& ray, Engine::Vector3& intersection);
    static Engine::Plane MakePlane(Engine::Vector3 normal, Engine::Vector3 planePoint);
};

// Keeps the footprint of its object's camera on the ground plane (y = 0).
class CameraView : public Engine::Component {
public:
    const std::array<Engine::Vector3, 5>& Corners() const { return mCorners; }
    void DrawCameraViewRect() {}

protected:
    void Start() override;
    void Update() override;

private:
    void Recompute();
    Engine::Camera* mCamera = nullptr;
    Engine::SceneObject* mCameraTransform = nullptr;
    Engine::Vector3 mOriPos{};
    Engine::Vector3 mOriAng{};
    std::array<Engine::Vector3, 5> mCorners{};
};

namespace QvnCore::Script::UI {

class CameraShakeHelper {
public:
    static bool IsShakingScreen() { return m_IsShakingScreen; }
    // Ignored while a shake runs. The offsets accumulate frame by frame (the camera wanders
    // during the shake); isNeedRestorePos puts it back at the end.
    static void ShakeScreenRandomOffset(Engine::Camera* camera, float duration, float magnitude,
                                        bool isNeedRestorePos, std::function<void()> onShakeEnd);
    // The camera stays where it is; onShakeEnd is not called.
    static void StopShakeScreen();
    // (sin a * range, 0, cos a * range) for a random whole angle a of 0..359 degrees.
    static Engine::Vector3 GetOffset(float range);

private:
    static inline bool m_IsShakingScreen = false;
    static inline Engine::Vector3 m_CurrentOffset{};
    static inline Engine::Vector3 m_TargetOffset{};
};

}  // namespace QvnCore::Script::UI

}  // namespace Qvn
