/*
 * Turns scripted pointer steps into UI events. PointerDriver queues steps, and
 * EventSystem::Process takes one per call through Advance, raycasts at the resulting position and
 * sends hover, press, drag and release events to the objects found. Raycasters and event systems
 * enrol themselves in static lists when enabled; the system enabled last is the current one.
 * Press, hover and drag state lives in m_pointer between calls, so the order of the blocks in
 * Process is part of the behaviour.
 */
#include "engine/UI/EventSystem.hpp"

#include <algorithm>
#include <deque>
#include <sstream>

#include "engine/Log.hpp"
#include "engine/Time.hpp"
#include "engine/UI/Camera.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/Graphic.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/World.hpp"

namespace Engine {

SceneObject* BaseEventData::SelectedObject() const {
    return m_system ? m_system->CurrentSelectedGameObject() : nullptr;
}

// ---- dispatch ------------------------------------------------------------------------------

std::vector<Component*> ExecuteEvents::Handlers(SceneObject* target, bool (*is)(Component*)) {
    std::vector<Component*> out;
    // The handlers are gathered into a list first, so a handler that adds or removes components
    // does not disturb this loop.
    for (const auto& c : target->Components())
        if (is(c.get()) && c->IsActiveAndEnabled()) out.push_back(c.get());
    return out;
}

// A handler's exception ends here as a log entry, and the caller carries on.
void ExecuteEvents::Guard(const std::function<void()>& call) {
    try {
        call();
    } catch (...) {
        detail::LogCaught("Event handler", std::current_exception());
    }
}

// ---- raycasters ----------------------------------------------------------------------------

namespace {
std::vector<BaseRaycaster*>& Raycasters() {
    static std::vector<BaseRaycaster*> r;
    return r;
}
// Used like a stack: with A enabled and then B, Current() is B; once B is disabled it is A again.
std::vector<EventSystem*>& Systems() {
    static std::vector<EventSystem*> s;
    return s;
}
}  // namespace

const std::vector<BaseRaycaster*>& BaseRaycaster::All() { return Raycasters(); }
void BaseRaycaster::OnEnable() { Raycasters().push_back(this); }
void BaseRaycaster::OnDisable() { std::erase(Raycasters(), this); }

// Null stands both for a missing canvas and for one that needs no camera; Raycast has already
// ruled out the first.
Camera* GraphicRaycaster::EventCamera() const {
    const Canvas* c = GetComponent<Canvas>();
    return c ? c->EventCamera() : nullptr;
}

void GraphicRaycaster::Raycast(const PointerEventData& data, std::vector<RaycastResult>& results) {
    Canvas* canvas = GetComponent<Canvas>();
    SceneObject* o = GetSceneObject();
    if (!canvas || !canvas->IsActiveAndEnabled() || !o) return;
    // The registry holds the graphics whose nearest canvas this is, in drawing order.
    const std::vector<Graphic*>& graphics = GraphicRegistry::GetGraphicsForCanvas(canvas);
    Camera* cam = EventCamera();
    const bool overlay = cam == nullptr;
    // Made once for the whole canvas; each rect then needs just a local-space test.
    const Ray ray = RectTransformUtility::ScreenPointToRay(cam, data.position);
    m_hits.clear();
    for (std::size_t i = 0; i < graphics.size(); ++i) {
        Graphic* g = graphics[i];
        // Tests run from cheap to costly: flags, rect, culling, and last the graphic's own
        // Raycast, which can refuse a point inside its rect.
        if (!g->RaycastTarget() || !g->IsActiveAndEnabled()) continue;
        const RectTransform* rt = g->GetRectTransform();
        if (!rt || !RectTransformUtility::RectangleContainsRay(*rt, ray)) continue;
        const CanvasRenderer* cr = g->GetSceneObject()->GetComponent<CanvasRenderer>();
        if (cr && cr->Cull()) continue;
        if (!g->Raycast(data.position, cam)) continue;
        // The index in drawing order becomes the depth, so a higher number means drawn later and
        // thus on top.
        m_hits.emplace_back(g, static_cast<int>(i));
    }
    // Deepest drawn first.
    for (auto h = m_hits.rbegin(); h != m_hits.rend(); ++h) {
        // Walking the hits backwards puts the topmost first: panel 0, button 1 and label 2 come
        // out as label, button, panel.
        RaycastResult r;
        r.gameObject = h->first->GetSceneObject();
        r.module = this;
        r.depth = h->second;
        r.sortingOrder = canvas->EffectiveSortingOrder();
        r.overlay = overlay;
        r.screenPosition = data.position;
        // Without a camera, or when the ray misses the plane, world position and distance keep
        // their default values.
        if (cam) {
            Vector3 world;
            if (RectTransformUtility::ScreenPointToWorldPointInRectangle(*h->first->GetRectTransform(),
                                                                         data.position, cam, world)) {
                r.worldPosition = world;
                r.distance = Vector3::Distance(world, cam->GetSceneObject()->Position());
            }
        }
        results.push_back(r);
    }
}

// ---- the scripted pointer ------------------------------------------------------------------

namespace {
// One step is consumed per Advance call, so the number of queued steps is the number of frames a
// script takes.
struct Step {
    enum class Kind { Press, Move, Release, Wait } kind;
    Vector2 at{};
    PointerEventData::InputButton button = PointerEventData::InputButton::Left;
};
struct Driver {
    std::deque<Step> steps;
    PointerDriver::State state;
};
Driver& TheDriver() {
    static Driver d;
    return d;
}
}  // namespace

void PointerDriver::Press(Vector2 at, PointerEventData::InputButton button) {
    TheDriver().steps.push_back({Step::Kind::Press, at, button});
}
void PointerDriver::MoveTo(Vector2 at) { TheDriver().steps.push_back({Step::Kind::Move, at}); }
void PointerDriver::Release() { TheDriver().steps.push_back({Step::Kind::Release}); }
// Queues one empty step per frame; zero or a negative count queues nothing.
void PointerDriver::Wait(int frames) {
    for (int i = 0; i < frames; ++i) TheDriver().steps.push_back({Step::Kind::Wait});
}
// Press and release are separate steps, so a tap spans two frames.
void PointerDriver::Tap(Vector2 at) {
    Press(at);
    Release();
}
void PointerDriver::Drag(Vector2 from, Vector2 to, int steps) {
    Press(from);
    // At least one move, which also keeps the division below from having a zero divisor. From
    // (0,0) to (100,0) in 4 steps the moves go to x = 25, 50, 75 and 100, and the whole drag takes
    // 6 frames with its press and release.
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i)
        MoveTo(Vector2::LerpUnclamped(from, to, static_cast<float>(i) / static_cast<float>(steps)));
    Release();
}
bool PointerDriver::Idle() { return TheDriver().steps.empty(); }
// Drops the state along with the queue: a held button is forgotten without a release being
// reported.
void PointerDriver::Clear() { TheDriver() = Driver{}; }
const PointerDriver::State& PointerDriver::Current() { return TheDriver().state; }

// Moves the script on by one step. Both edge flags are cleared first, so each lasts for a single
// call, while position, button and held persist; with an empty queue a held pointer stays held.
const PointerDriver::State& PointerDriver::Advance() {
    Driver& d = TheDriver();
    d.state.pressedThisFrame = false;
    d.state.releasedThisFrame = false;
    if (d.steps.empty()) return d.state;
    // Copied, because the pop destroys the queued element.
    const Step s = d.steps.front();
    d.steps.pop_front();
    switch (s.kind) {
        case Step::Kind::Press:
            d.state.position = s.at;
            d.state.button = s.button;
            d.state.held = true;
            d.state.pressedThisFrame = true;
            break;
        case Step::Kind::Move:
            d.state.position = s.at;
            break;
        case Step::Kind::Release:
            // A release with nothing held changes no flag, so Process sees no release.
            if (d.state.held) d.state.releasedThisFrame = true;
            d.state.held = false;
            break;
        case Step::Kind::Wait:
            break;
    }
    return d.state;
}

// Parses one command per line and queues it as it goes, so commands from lines ahead of a failing
// one stay queued. Blank lines and text after '#' are skipped but still counted, which keeps the
// reported number equal to the line in the script.
bool PointerDriver::RunScript(std::string_view script, std::string* error) {
    std::istringstream in{std::string(script)};
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& why) {
        if (error) *error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        if (const auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string cmd;
        if (!(words >> cmd)) continue;
        float a = 0, b = 0, c = 0, e = 0;
        int n = 0;
        std::string extra;
        if (cmd == "press") {
            if (!(words >> a >> b)) return fail("press needs X Y");
            int button = 0;
            if (words >> button && (button < 0 || button > 2)) return fail("the button must be 0, 1 or 2");
            Press({a, b}, static_cast<PointerEventData::InputButton>(button));
        } else if (cmd == "move") {
            if (!(words >> a >> b)) return fail("move needs X Y");
            MoveTo({a, b});
        } else if (cmd == "release") {
            Release();
        } else if (cmd == "wait") {
            // Each waited frame is a queued step, so the upper limit bounds how much one line can
            // add.
            if (!(words >> n) || n < 0 || n > 100000) return fail("wait needs a frame count");
            Wait(n);
        } else if (cmd == "tap") {
            if (!(words >> a >> b)) return fail("tap needs X Y");
            Tap({a, b});
        } else if (cmd == "drag") {
            if (!(words >> a >> b >> c >> e >> n) || n < 1 || n > 100000)
                return fail("drag needs X1 Y1 X2 Y2 STEPS");
            Drag({a, b}, {c, e}, n);
        } else {
            return fail("unknown command '" + cmd + "'");
        }
        if (words >> extra) return fail("unexpected '" + extra + "'");
    }
    return true;
}

// ---- the event system ----------------------------------------------------------------------

EventSystem* EventSystem::Current() { return Systems().empty() ? nullptr : Systems().back(); }

void EventSystem::OnEnable() { Systems().push_back(this); }

void EventSystem::OnDisable() {
    std::erase(Systems(), this);
    // Sends exit events to everything still hovered, since this system may get no further Process
    // call to do it.
    HandlePointerExitAndEnter(nullptr);
}

void EventSystem::SetSelectedGameObject(SceneObject* selected, BaseEventData* data) {
    // Rejects a selection made from inside OnDeselect or OnSelect, which would otherwise nest and
    // leave the outer call with a stale m_selected.
    if (m_selecting) {
        Log::Error("Attempting to select " + (selected ? selected->Name() : std::string("nothing")) +
                   " while already selecting an object.");
        return;
    }
    if (selected == m_selected.Get()) return;
    // Stands in when the caller passes no event data.
    BaseEventData local(this);
    BaseEventData& e = data ? *data : local;
    m_selecting = true;
    // The old object is told while m_selected still points at it; the new one is told after the
    // switch.
    ExecuteEvents::Execute<IDeselectHandler>(m_selected.Get(), e, &IDeselectHandler::OnDeselect);
    m_selected = selected;
    ExecuteEvents::Execute<ISelectHandler>(m_selected.Get(), e, &ISelectHandler::OnSelect);
    m_selecting = false;
}

void EventSystem::RaycastAll(const PointerEventData& data, std::vector<RaycastResult>& results) {
    results.clear();
    // A copy, because a Raycast that enables or disables a raycaster changes the shared list.
    const auto raycasters = BaseRaycaster::All();
    for (BaseRaycaster* r : raycasters)
        if (IsAlive(r) && r->IsActiveAndEnabled()) r->Raycast(data, results);
    // Overlay hits beat camera hits whatever their sorting order; then higher order, higher depth
    // and shorter distance win. An open dropdown's list at 30000 thus precedes its blocker at
    // 29999. Full ties keep raycaster order, as the sort is stable.
    std::stable_sort(results.begin(), results.end(), [](const RaycastResult& a, const RaycastResult& b) {
        if (a.overlay != b.overlay) return a.overlay;
        if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
        if (a.depth != b.depth) return a.depth > b.depth;
        return a.distance < b.distance;
    });
    for (std::size_t i = 0; i < results.size(); ++i) results[i].index = static_cast<int>(i);
}

bool EventSystem::IsPointerOverGameObject() const { return m_pointer.pointerEnter.Get() != nullptr; }

void EventSystem::ProcessCurrent() {
    if (EventSystem* s = Current()) s->Process();
}

namespace {
// Lists the object first and its topmost ancestor last; empty for a null object.
std::vector<SceneObject*> Chain(SceneObject* o) {
    std::vector<SceneObject*> out;
    for (; IsAlive(o); o = o->Parent()) out.push_back(o);
    return out;
}
}  // namespace

// Moves the hover from the old object to the new one, telling just the objects whose state
// changes. From Panel/A to Panel/B, A gets an exit and B an enter, while Panel hears nothing. From
// Panel to its child A there is an enter for A alone.
void EventSystem::HandlePointerExitAndEnter(SceneObject* newEnter) {
    PointerEventData& e = m_pointer;
    SceneObject* oldEnter = e.pointerEnter.Get();
    // Covers leaving everything, and also an old target that no longer exists: its surviving
    // ancestors in hovered still get their exit before the new chain is entered.
    if (!newEnter || !oldEnter) {
        // Iterates over a copy, since a handler may change the hovered list.
        auto hovered = e.hovered;
        for (const auto& h : hovered)
            ExecuteEvents::Execute<IPointerExitHandler>(h.Get(), e, &IPointerExitHandler::OnPointerExit);
        e.hovered.clear();
        if (!newEnter) {
            e.pointerEnter = nullptr;
            return;
        }
    }
    if (oldEnter == newEnter && oldEnter) return;
    const auto oldChain = Chain(oldEnter), newChain = Chain(newEnter);
    SceneObject* common = nullptr;
    // The first old ancestor that is also in the new chain is the nearest shared one. Null means
    // the chains share nothing, and both are walked to the top.
    for (SceneObject* a : oldChain)
        if (std::find(newChain.begin(), newChain.end(), a) != newChain.end()) {
            common = a;
            break;
        }
    for (SceneObject* a : oldChain) {
        if (a == common) break;
        ExecuteEvents::Execute<IPointerExitHandler>(a, e, &IPointerExitHandler::OnPointerExit);
        // Also sweeps out entries whose object has gone.
        std::erase_if(e.hovered, [a](const Ref<SceneObject>& h) { return h.Get() == a || !h.Get(); });
    }
    // Set before the enter events, so their handlers already see the new target.
    e.pointerEnter = newEnter;
    std::vector<SceneObject*> entering;
    for (SceneObject* a : newChain) {
        if (a == common) break;
        entering.push_back(a);
    }
    // From the new object up to the common ancestor, as exits go from the old one up.
    for (SceneObject* a : entering) {
        // An earlier enter handler may have destroyed this object.
        if (!IsAlive(a)) continue;
        ExecuteEvents::Execute<IPointerEnterHandler>(a, e, &IPointerEnterHandler::OnPointerEnter);
        e.hovered.push_back(a);
    }
}

// Handles one pointer frame: sample, raycast, then press or hover, drag, and release. Each block
// reads what the earlier ones left in m_pointer, so they cannot be reordered freely.
void EventSystem::Process() {
    const PointerDriver::State& in = PointerDriver::Advance();
    PointerEventData& e = m_pointer;
    e.Reset();
    // Taken before the position is overwritten, which is what makes it the movement since the last
    // call.
    e.delta = in.position - e.position;
    e.position = in.position;
    e.button = in.button;
    RaycastAll(e, m_hits);
    e.pointerCurrentRaycast = m_hits.empty() ? RaycastResult{} : m_hits.front();
    SceneObject* over = e.pointerCurrentRaycast.gameObject;

    if (in.pressedThisFrame) {
        e.eligibleForClick = true;
        e.delta = {};
        e.dragging = false;
        e.useDragThreshold = true;
        e.pressPosition = e.position;
        e.pointerPressRaycast = e.pointerCurrentRaycast;
        // Hover is brought up to date first, so an object gets its enter event before its pointer
        // down.
        if (e.pointerEnter.Get() != over) HandlePointerExitAndEnter(over);
        // A selection whose handler is not the new object's is dropped.
        if (ExecuteEvents::GetEventHandler<ISelectHandler>(over) != m_selected.Get())
            SetSelectedGameObject(nullptr, &e);
        // The object that took the pointer down counts as pressed; if none did, the nearest click
        // handler does, so a click-only object can still be clicked.
        SceneObject* pressed = ExecuteEvents::ExecuteHierarchy<IPointerDownHandler>(
            over, e, &IPointerDownHandler::OnPointerDown);
        if (!pressed) pressed = ExecuteEvents::GetEventHandler<IPointerClickHandler>(over);
        const float now = static_cast<float>(Time::UnscaledTime());
        // Presses on the same object less than 0.3 seconds apart add up: presses at 1.0 and 1.2
        // give counts 1 and 2, and one at 1.6 starts again at 1.
        if (pressed && pressed == e.lastPress.Get() && now - e.clickTime < 0.3f) {
            ++e.clickCount;
        } else {
            e.clickCount = 1;
        }
        e.clickTime = now;
        e.pointerPress = pressed;
        e.rawPointerPress = over;
        e.lastPress = pressed;
        e.pressEventCamera =
            e.pointerCurrentRaycast.module ? e.pointerCurrentRaycast.module->EventCamera() : nullptr;
        // Just a candidate for now; the drag begins further down, once the pointer has moved far
        // enough.
        e.pointerDrag = ExecuteEvents::GetEventHandler<IDragHandler>(over);
        if (e.pointerDrag.Get())
            ExecuteEvents::Execute<IInitializePotentialDragHandler>(
                e.pointerDrag.Get(), e, &IInitializePotentialDragHandler::OnInitializePotentialDrag);
    } else {
        HandlePointerExitAndEnter(over);
    }

    // Drag: begins once past the threshold, then follows every move.
    if (in.held && !in.pressedThisFrame && e.pointerDrag.Get() && e.IsPointerMoving()) {
        if (!e.dragging) {
            const float threshold = static_cast<float>(m_dragThreshold);
            // Compares squares to avoid a root: with a threshold of 10, a move by (6, 8) gives 36
            // + 64 = 100 and begins the drag. The distance is measured from the press, so slow
            // moves add up.
            if (!e.useDragThreshold ||
                (e.pressPosition - e.position).SqrMagnitude() >= threshold * threshold) {
                ExecuteEvents::Execute<IBeginDragHandler>(e.pointerDrag.Get(), e,
                                                          &IBeginDragHandler::OnBeginDrag);
                e.dragging = true;
            }
        }
        // Checked again because the begin handler may have destroyed the target. The first drag
        // event follows in the same frame as the begin event.
        if (e.dragging && e.pointerDrag.Get()) {
            // When the drag belongs to another object, such as a scrolling parent of a pressed
            // button, the pressed one gets its pointer up now and can no longer be clicked. If one
            // object handles both, the press stays.
            if (e.pointerPress.Get() && e.pointerPress.Get() != e.pointerDrag.Get()) {
                ExecuteEvents::Execute<IPointerUpHandler>(e.pointerPress.Get(), e,
                                                          &IPointerUpHandler::OnPointerUp);
                e.eligibleForClick = false;
                e.pointerPress = nullptr;
                e.rawPointerPress = nullptr;
            }
            ExecuteEvents::Execute<IDragHandler>(e.pointerDrag.Get(), e, &IDragHandler::OnDrag);
        }
    }

    if (in.releasedThisFrame) {
        ExecuteEvents::Execute<IPointerUpHandler>(e.pointerPress.Get(), e, &IPointerUpHandler::OnPointerUp);
        SceneObject* clickHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(over);
        // A click needs the release to be over the same handler that was pressed, and the press
        // not to have been given up to a drag.
        if (e.pointerPress.Get() && e.pointerPress.Get() == clickHandler && e.eligibleForClick)
            ExecuteEvents::Execute<IPointerClickHandler>(e.pointerPress.Get(), e,
                                                         &IPointerClickHandler::OnPointerClick);
        // Drop comes before end drag, while pointerDrag is still set, so the receiver can see what
        // was dropped on it.
        if (e.pointerDrag.Get() && e.dragging)
            ExecuteEvents::ExecuteHierarchy<IDropHandler>(over, e, &IDropHandler::OnDrop);
        e.eligibleForClick = false;
        e.pointerPress = nullptr;
        e.rawPointerPress = nullptr;
        // The press fields are already cleared here, but dragging and pointerDrag hold until the
        // end handler has run.
        if (e.pointerDrag.Get() && e.dragging)
            ExecuteEvents::Execute<IEndDragHandler>(e.pointerDrag.Get(), e, &IEndDragHandler::OnEndDrag);
        e.dragging = false;
        e.pointerDrag = nullptr;
    }
}

}  // namespace Engine
