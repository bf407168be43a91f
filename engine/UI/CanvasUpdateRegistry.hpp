#pragma once
// The UI stage of a frame, after the late updates and before the end of the frame:
//   1. root canvases are placed for the current screen;
//   2. layout: every element marked for a layout rebuild gets Rebuild(Prelayout), then
//      Rebuild(Layout), then Rebuild(PostLayout) (shallower elements first), then
//      LayoutComplete(); IsRebuildingLayout() holds meanwhile;
//   3. graphics: every element marked for a graphic rebuild gets Rebuild(PreRender), then
//      Rebuild(LatePreRender), then GraphicUpdateComplete(); IsRebuildingGraphics() holds.
// An element is queued once however often it is marked. A layout mark made while layout
// is rebuilt waits for the next frame's stage (a fitter feedback loop cannot hang a frame);
// a graphic mark made during layout is served in this frame's graphic pass, one made during
// the graphic pass in the next frame. Destroyed elements are dropped. Main thread only.

#include <memory>

#include "engine/Object.hpp"

namespace Engine {

class SceneObject;

enum class CanvasUpdate { Prelayout = 0, Layout = 1, PostLayout = 2, PreRender = 3, LatePreRender = 4 };

class ICanvasElement {
public:
    virtual ~ICanvasElement() = default;
    virtual void Rebuild(CanvasUpdate executing) = 0;
    // The object the element belongs to (its depth orders the layout pass); nullptr when gone.
    virtual SceneObject* ElementObject() const = 0;
    virtual void LayoutComplete() {}
    virtual void GraphicUpdateComplete() {}
    // True once the element must not be rebuilt any more.
    virtual bool IsDestroyed() const = 0;
};

class CanvasUpdateRegistry {
public:
    // `owner` keeps the element alive for the queue (a weak handle: a released owner is
    // dropped). Returns false when the element was queued already.
    static bool RegisterCanvasElementForLayoutRebuild(ICanvasElement* element, std::weak_ptr<void> owner);
    static bool RegisterCanvasElementForGraphicRebuild(ICanvasElement* element, std::weak_ptr<void> owner);
    static void UnRegisterCanvasElementForRebuild(ICanvasElement* element);
    static bool IsRebuildingLayout();
    static bool IsRebuildingGraphics();
    // Runs the stage now (the loop calls it once per frame).
    static void PerformUpdate();
    // Stage runs so far (tests, and the renderer's once-per-stage screen image).
    static long long StageCount();
};

}  // namespace Engine
