#pragma once
// A screen-space canvas with an event system, rects placed in screen pixels, and frames
// stepped by hand, for the widget tests.

#include <memory>
#include <type_traits>

#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/EventSystem.hpp"
#include "engine/UI/Image.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Screen.hpp"

namespace QvnTest {

struct UiTestScene {
    Engine::Loop loop;
    std::shared_ptr<Engine::SceneObject> canvas, system;
    double step = 1.0 / 16;  // exact in binary: times add up without drift

    explicit UiTestScene(int width = 400, int height = 300) {
        Engine::Log::SetConsole(false);
        Engine::Screen::SetSize(width, height);
        Engine::PointerDriver::Clear();
        canvas = Engine::SceneObject::Create("canvas");
        canvas->AddComponent<Engine::RectTransform>();
        canvas->AddComponent<Engine::Canvas>();
        canvas->AddComponent<Engine::GraphicRaycaster>();
        system = Engine::SceneObject::Create("EventSystem");
        system->AddComponent<Engine::EventSystem>();
    }
    ~UiTestScene() {
        Engine::PointerDriver::Clear();
        Engine::Screen::ResetForTests();
        Engine::Log::SetConsole(true);
    }
    UiTestScene(const UiTestScene&) = delete;
    UiTestScene& operator=(const UiTestScene&) = delete;

    // A raycast-target image at (x, y, w, h) from its parent's bottom-left corner (screen
    // pixels for objects whose parents sit at the origin).
    Engine::SceneObject* Rect(Engine::SceneObject* parent, const char* name, Engine::Rect r) {
        auto o = Engine::SceneObject::Create(name, parent ? parent : canvas.get());
        auto* rt = o->AddComponent<Engine::RectTransform>();
        rt->SetAnchorMin({0, 0});
        rt->SetAnchorMax({0, 0});
        rt->SetPivot({0, 0});
        rt->SetAnchoredPosition({r.x, r.y});
        rt->SetSizeDelta({r.width, r.height});
        o->AddComponent<Engine::Image>();
        return o.get();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) loop.Step(step);
    }
    // Frames until the scripted pointer has nothing left, then one more.
    void RunPointer(int limit = 200) {
        for (int i = 0; i < limit && !Engine::PointerDriver::Idle(); ++i) loop.Step(step);
        loop.Step(step);
    }
};

}  // namespace QvnTest
