#pragma once
// Tweens: values moved over time, advanced once per frame after the late updates (before
// the UI stage's layout). Game time by default, unscaled time when asked (so a tween runs
// while the time scale is 0). The one easing is linear. A tween ends silently when its
// owner is destroyed; its id stays unknown from then on.

#include <functional>
#include <vector>

#include "engine/Math.hpp"
#include "engine/Object.hpp"

namespace Engine {

class SceneObject;

class Tween {
public:
    struct Step {
        float from = 0, to = 1;
        float duration = 0;  // seconds; 0 or less completes on the first frame
        std::function<void(float)> onUpdate;
    };

    // Moves a value from `from` to `to` over `duration`, calling onUpdate with each value
    // (the last one exactly `to`), then onComplete. Returns the tween's id (never 0).
    static int Value(Object* owner, float from, float to, float duration, std::function<void(float)> onUpdate,
                     std::function<void()> onComplete = {}, bool unscaledTime = false);
    // Moves an object's local scale to `to`.
    static int ScaleLocal(SceneObject* target, Vector3 to, float duration,
                          std::function<void()> onComplete = {}, bool unscaledTime = false);
    // Two steps one after the other under one id; onComplete after the second.
    static int Sequence(Object* owner, Step first, Step second, std::function<void()> onComplete = {},
                        bool unscaledTime = false);

    static bool IsTweening(int id);
    // True when the tween was running; its completion is not called.
    static bool Cancel(int id);
    static bool IsTweening(const Object* owner);
    static int CancelAll(const Object* owner);
    static int Count();
    // Advances every tween by this frame's time (the loop calls it).
    static void Update();
};

}  // namespace Engine
