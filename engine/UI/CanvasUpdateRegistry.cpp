#include "engine/UI/CanvasUpdateRegistry.hpp"

#include <algorithm>
#include <vector>

#include "engine/SceneObject.hpp"
#include "engine/UI/Camera.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/World.hpp"

namespace Engine {
namespace {

struct Entry {
    ICanvasElement* element;
    std::weak_ptr<void> owner;
};

struct Queues {
    std::vector<Entry> layout, layoutNext;
    std::vector<Entry> graphic, graphicNext;
    bool rebuildingLayout = false;
    bool rebuildingGraphics = false;
    long long stages = 0;
};

Queues& Q() {
    static Queues q;
    return q;
}

bool Contains(const std::vector<Entry>& list, const ICanvasElement* e) {
    return std::any_of(list.begin(), list.end(), [e](const Entry& x) { return x.element == e; });
}

bool Valid(const Entry& e) { return !e.owner.expired() && !e.element->IsDestroyed(); }

int Depth(const ICanvasElement* e) {
    int d = 0;
    for (const SceneObject* o = e->ElementObject(); o; o = o->Parent()) ++d;
    return d;
}

template <class Fn>
void Guarded(const char* what, Fn&& fn) {
    try {
        fn();
    } catch (...) {
        detail::LogCaught(what, std::current_exception());
    }
}

void RunQueue(std::vector<Entry>& queue, std::initializer_list<CanvasUpdate> steps, bool layout) {
    std::erase_if(queue, [](const Entry& e) { return !Valid(e); });
    if (layout) {
        std::vector<std::pair<int, Entry>> sorted;
        sorted.reserve(queue.size());
        for (auto& e : queue) sorted.emplace_back(Depth(e.element), e);
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t i = 0; i < queue.size(); ++i) queue[i] = sorted[i].second;
    }
    for (CanvasUpdate step : steps) {
        for (std::size_t i = 0; i < queue.size(); ++i) {
            Entry e = queue[i];
            auto keep = e.owner.lock();
            if (!keep || e.element->IsDestroyed()) continue;
            Guarded("Rebuild", [&] { e.element->Rebuild(step); });
        }
    }
    for (std::size_t i = 0; i < queue.size(); ++i) {
        Entry e = queue[i];
        auto keep = e.owner.lock();
        if (!keep || e.element->IsDestroyed()) continue;
        Guarded(layout ? "LayoutComplete" : "GraphicUpdateComplete", [&] {
            if (layout) {
                e.element->LayoutComplete();
            } else {
                e.element->GraphicUpdateComplete();
            }
        });
    }
}

}  // namespace

bool CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(ICanvasElement* element,
                                                                 std::weak_ptr<void> owner) {
    if (!element) return false;
    auto& q = Q();
    auto& list = q.rebuildingLayout ? q.layoutNext : q.layout;
    if (Contains(list, element)) return false;
    list.push_back({element, std::move(owner)});
    return true;
}

bool CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(ICanvasElement* element,
                                                                  std::weak_ptr<void> owner) {
    if (!element) return false;
    auto& q = Q();
    auto& list = q.rebuildingGraphics ? q.graphicNext : q.graphic;
    if (Contains(list, element)) return false;
    list.push_back({element, std::move(owner)});
    return true;
}

void CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(ICanvasElement* element) {
    auto& q = Q();
    for (auto* list : {&q.layout, &q.layoutNext, &q.graphic, &q.graphicNext})
        std::erase_if(*list, [element](const Entry& e) { return e.element == element; });
}

bool CanvasUpdateRegistry::IsRebuildingLayout() { return Q().rebuildingLayout; }
bool CanvasUpdateRegistry::IsRebuildingGraphics() { return Q().rebuildingGraphics; }
long long CanvasUpdateRegistry::StageCount() { return Q().stages; }

void CanvasUpdateRegistry::PerformUpdate() {
    auto& q = Q();
    if (q.rebuildingLayout || q.rebuildingGraphics) return;  // re-entered from a rebuild
    RenderTexture::ReportHeldTemporaries();
    ++q.stages;
    Canvas::UpdateRootCanvases();

    q.rebuildingLayout = true;
    std::vector<Entry> layout;
    layout.swap(q.layout);
    RunQueue(layout, {CanvasUpdate::Prelayout, CanvasUpdate::Layout, CanvasUpdate::PostLayout}, true);
    q.rebuildingLayout = false;
    // Marks made during the layout pass run next frame.
    q.layout.swap(q.layoutNext);
    q.layoutNext.clear();

    q.rebuildingGraphics = true;
    std::vector<Entry> graphic;
    graphic.swap(q.graphic);
    RunQueue(graphic, {CanvasUpdate::PreRender, CanvasUpdate::LatePreRender}, false);
    q.rebuildingGraphics = false;
    for (auto& e : q.graphicNext)
        if (!Contains(q.graphic, e.element)) q.graphic.push_back(e);
    q.graphicNext.clear();
}

}  // namespace Engine
