#pragma once
// Pointer events: raycasts against canvases, dispatch to handler components in one written
// order, and a scripted pointer that tests and the headless client drive.
//
// Each frame, at the start of the per-frame updates, the current event system processes the
// pointer:
//   press    exit and enter (of the objects between the old and the new object under the
//            pointer), deselect when the selection's handler changed, down (up the
//            hierarchy; a selectable selects itself here), initialise potential drag
//   move     begin drag once past the drag threshold (10 pixels unless set), then drag; a
//            drag taken by another object than the pressed one sends the pressed one its up
//            and cancels its click
//   release  up, click (when the pressed object still handles the click under the pointer
//            and is eligible; after a drag on that same object the click carries the
//            dragging flag), drop, end drag
// Objects are held as live-checked references: handlers that destroy objects during a
// dispatch end the walk at the next dead one. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Component.hpp"
#include "engine/Math.hpp"
#include "engine/Object.hpp"
#include "engine/SceneObject.hpp"

namespace Engine {

class Camera;
class Canvas;
class Graphic;
class EventSystem;
class SceneObject;
class BaseRaycaster;

struct RaycastResult {
    SceneObject* gameObject = nullptr;
    BaseRaycaster* module = nullptr;
    float distance = 0;
    int index = 0;
    int depth = 0;
    int sortingOrder = 0;
    bool overlay = true;
    Vector2 screenPosition{};
    Vector3 worldPosition{};
    bool IsValid() const { return gameObject != nullptr; }
};

class BaseEventData {
public:
    explicit BaseEventData(EventSystem* system) : m_system(system) {}
    virtual ~BaseEventData() = default;
    EventSystem* GetEventSystem() const { return m_system; }
    bool Used() const { return m_used; }
    void Use() { m_used = true; }
    void Reset() { m_used = false; }
    SceneObject* SelectedObject() const;

private:
    EventSystem* m_system;
    bool m_used = false;
};

class PointerEventData : public BaseEventData {
public:
    enum class InputButton { Left = 0, Right = 1, Middle = 2 };
    using BaseEventData::BaseEventData;

    int pointerId = 0;
    InputButton button = InputButton::Left;
    Vector2 position{}, delta{}, pressPosition{}, scrollDelta{};
    int clickCount = 0;
    float clickTime = 0;
    bool dragging = false;
    bool eligibleForClick = false;
    bool useDragThreshold = true;
    RaycastResult pointerPressRaycast, pointerCurrentRaycast;
    Ref<Camera> pressEventCamera, enterEventCamera;
    Ref<SceneObject> pointerPress, rawPointerPress, lastPress, pointerDrag, pointerEnter;
    std::vector<Ref<SceneObject>> hovered;

    bool IsPointerMoving() const { return delta.SqrMagnitude() > 0; }
};

// ---- handler interfaces --------------------------------------------------------------------

class IPointerEnterHandler {
public:
    virtual ~IPointerEnterHandler() = default;
    virtual void OnPointerEnter(PointerEventData& e) = 0;
};
class IPointerExitHandler {
public:
    virtual ~IPointerExitHandler() = default;
    virtual void OnPointerExit(PointerEventData& e) = 0;
};
class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData& e) = 0;
};
class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData& e) = 0;
};
class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData& e) = 0;
};
class IInitializePotentialDragHandler {
public:
    virtual ~IInitializePotentialDragHandler() = default;
    virtual void OnInitializePotentialDrag(PointerEventData& e) = 0;
};
class IBeginDragHandler {
public:
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(PointerEventData& e) = 0;
};
class IDragHandler {
public:
    virtual ~IDragHandler() = default;
    virtual void OnDrag(PointerEventData& e) = 0;
};
class IEndDragHandler {
public:
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(PointerEventData& e) = 0;
};
class IDropHandler {
public:
    virtual ~IDropHandler() = default;
    virtual void OnDrop(PointerEventData& e) = 0;
};
class IScrollHandler {
public:
    virtual ~IScrollHandler() = default;
    virtual void OnScroll(PointerEventData& e) = 0;
};
class ISelectHandler {
public:
    virtual ~ISelectHandler() = default;
    virtual void OnSelect(BaseEventData& e) = 0;
};
class IDeselectHandler {
public:
    virtual ~IDeselectHandler() = default;
    virtual void OnDeselect(BaseEventData& e) = 0;
};

// ---- dispatch ------------------------------------------------------------------------------

class ExecuteEvents {
public:
    // Calls fn on every active-and-enabled component of `target` that implements H, in
    // component order; true when one did. Exceptions are logged and the others still run.
    template <class H, class D>
    static bool Execute(SceneObject* target, D& data, void (H::*fn)(D&));
    // The first object from `root` up that handles H, executed; nullptr when none.
    template <class H, class D>
    static SceneObject* ExecuteHierarchy(SceneObject* root, D& data, void (H::*fn)(D&));
    template <class H>
    static bool CanHandleEvent(const SceneObject* object);
    // The first object from `root` up with an active-and-enabled H.
    template <class H>
    static SceneObject* GetEventHandler(SceneObject* root);

private:
    static std::vector<Component*> Handlers(SceneObject* target, bool (*is)(Component*));
    static void Guard(const std::function<void()>& call);
};

// ---- raycasters ----------------------------------------------------------------------------

class BaseRaycaster : public Component {
public:
    virtual void Raycast(const PointerEventData& data, std::vector<RaycastResult>& results) = 0;
    virtual Camera* EventCamera() const = 0;
    static const std::vector<BaseRaycaster*>& All();

protected:
    void OnEnable() override;
    void OnDisable() override;
};

// Hits the raycast-target graphics of its canvas (the graphics whose nearest canvas it is):
// active, not culled, their rect containing the point through the canvas's camera, and
// passed by the raycast filters on them and their parents; deepest drawn first.
class GraphicRaycaster : public BaseRaycaster {
public:
    GraphicRaycaster() = default;
    GraphicRaycaster(const GraphicRaycaster& other) = default;
    void Raycast(const PointerEventData& data, std::vector<RaycastResult>& results) override;
    Camera* EventCamera() const override;

private:
    std::vector<std::pair<Graphic*, int>> m_hits;  // reused: (graphic, drawing index)
};

// ---- the scripted pointer ------------------------------------------------------------------

// The pointer the input module reads: steps applied one per frame. Press, move and release
// at screen pixels; Tap and Drag queue whole gestures; Wait leaves frames without input.
class PointerDriver {
public:
    static void Press(Vector2 at, PointerEventData::InputButton button = PointerEventData::InputButton::Left);
    static void MoveTo(Vector2 at);
    static void Release();
    static void Wait(int frames);
    // Press at `at` in one frame, release in the next.
    static void Tap(Vector2 at);
    // Press at `from`, then `steps` moves to `to` (one a frame), then release.
    static void Drag(Vector2 from, Vector2 to, int steps);
    static bool Idle();
    static void Clear();
    // Script lines: "press X Y [button]", "move X Y", "release", "wait N", "tap X Y",
    // "drag X1 Y1 X2 Y2 STEPS"; "#" starts a comment. False (and *error) at the first bad line.
    static bool RunScript(std::string_view script, std::string* error = nullptr);

    struct State {
        Vector2 position{};
        bool held = false;
        bool pressedThisFrame = false;
        bool releasedThisFrame = false;
        PointerEventData::InputButton button = PointerEventData::InputButton::Left;
    };
    // Applies the next step (the input module calls it once a frame).
    static const State& Advance();
    static const State& Current();
};

// ---- the event system ----------------------------------------------------------------------

class EventSystem : public Component {
public:
    EventSystem() = default;
    EventSystem(const EventSystem& other) : Component(other), m_dragThreshold(other.m_dragThreshold) {}

    // The most recently enabled event system.
    static EventSystem* Current();
    int PixelDragThreshold() const { return m_dragThreshold; }
    void SetPixelDragThreshold(int v) { m_dragThreshold = std::max(0, v); }
    SceneObject* CurrentSelectedGameObject() const { return m_selected.Get(); }
    // Deselects the old selection, then selects the new one. Refused (one error line) while
    // a selection change is being delivered.
    void SetSelectedGameObject(SceneObject* selected, BaseEventData* data = nullptr);
    bool AlreadySelecting() const { return m_selecting; }
    // Every raycaster's hits, nearest first (overlay before camera canvases, then sorting
    // order, then depth, then distance).
    void RaycastAll(const PointerEventData& data, std::vector<RaycastResult>& results);
    bool IsPointerOverGameObject() const;
    PointerEventData& PointerData() { return m_pointer; }

    // Runs the current system's input step (the loop calls it once a frame).
    static void ProcessCurrent();

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void Process();
    void HandlePointerExitAndEnter(SceneObject* newEnter);

    int m_dragThreshold = 10;
    Ref<SceneObject> m_selected;
    bool m_selecting = false;
    PointerEventData m_pointer{this};
    std::vector<RaycastResult> m_hits;
};

// ---- templates -----------------------------------------------------------------------------

template <class H, class D>
bool ExecuteEvents::Execute(SceneObject* target, D& data, void (H::*fn)(D&)) {
    if (!IsAlive(target)) return false;
    const auto handlers = Handlers(target, [](Component* c) { return dynamic_cast<H*>(c) != nullptr; });
    for (Component* c : handlers) {
        if (!IsAlive(c) || !c->IsActiveAndEnabled()) continue;
        Guard([&] { (dynamic_cast<H*>(c)->*fn)(data); });
    }
    return !handlers.empty();
}

template <class H>
bool ExecuteEvents::CanHandleEvent(const SceneObject* object) {
    if (!IsAlive(object)) return false;
    for (const auto& c : object->Components())
        if (dynamic_cast<H*>(c.get()) && c->IsActiveAndEnabled()) return true;
    return false;
}

template <class H>
SceneObject* ExecuteEvents::GetEventHandler(SceneObject* root) {
    for (SceneObject* o = root; IsAlive(o); o = o->Parent())
        if (CanHandleEvent<H>(o)) return o;
    return nullptr;
}

template <class H, class D>
SceneObject* ExecuteEvents::ExecuteHierarchy(SceneObject* root, D& data, void (H::*fn)(D&)) {
    SceneObject* handler = GetEventHandler<H>(root);
    if (handler) Execute<H>(handler, data, fn);
    return handler;
}

}  // namespace Engine
