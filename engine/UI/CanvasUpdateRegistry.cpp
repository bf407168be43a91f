/*
 * Collects canvas elements marked for rebuild and runs them in one stage per PerformUpdate call.
 * Registration puts an element into one of the queues behind Q(). PerformUpdate places the root
 * canvases, swaps the layout queue into a local and hands it to RunQueue, then does the same for
 * graphics. The two rebuilding flags tell registration where a new mark goes, and they also stop
 * PerformUpdate from being re-entered.
 */
#include "engine/UI/CanvasUpdateRegistry.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/SceneObject.hpp"
#include "engine/UI/Camera.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/World.hpp"

namespace Engine {
namespace {

// The element is a raw pointer, so the weak owner has to be locked before the element is touched;
// an expired owner means the pointer must not be followed.
struct Entry {
    ICanvasElement* element;
    std::weak_ptr<void> owner;
};

// A queue in marking order, with a set of its elements so that marking stays O(1) however
// many elements are queued.
struct Queue {
    std::vector<Entry> items;
    std::unordered_set<const ICanvasElement*> members;
    bool Add(ICanvasElement* e, std::weak_ptr<void> owner) {
        if (!members.insert(e).second) return false;
        items.push_back({e, std::move(owner)});
        return true;
    }
    // Linear in the queue length, unlike Add; the early return on the set lookup spares the scan
    // for elements that are not queued.
    void Remove(const ICanvasElement* e) {
        if (members.erase(e) == 0) return;
        std::erase_if(items, [e](const Entry& x) { return x.element == e; });
    }
    void Clear() {
        items.clear();
        members.clear();
    }
};

// The Next queues take marks of a pass's own kind while that pass runs, so the batch being rebuilt
// never grows.
struct Queues {
    Queue layout, layoutNext;
    Queue graphic, graphicNext;
    bool rebuildingLayout = false;
    bool rebuildingGraphics = false;
    long long stages = 0;
};

Queues& Q() {
    static Queues q;
    return q;
}

// The order matters: the element is dereferenced just when its owner still exists.
bool Valid(const Entry& e) { return !e.owner.expired() && !e.element->IsDestroyed(); }

// Counts the element's object and its ancestors: 1 for an object without a parent, 3 for a
// grandchild, 0 when the element has no object.
int Depth(const ICanvasElement* e) {
    int d = 0;
    for (const SceneObject* o = e->ElementObject(); o; o = o->Parent()) ++d;
    return d;
}

// Keeps a throwing element from stopping the others. An exception that escaped here would also
// leave a rebuilding flag set in PerformUpdate, and later stages would return at once.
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
        // Being stable, the sort keeps marking order among elements of equal depth. Depths are
        // taken once, before any rebuild.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t i = 0; i < queue.size(); ++i) queue[i] = sorted[i].second;
    }
    // Steps are the outer loop, so elements A and B run as A Prelayout, B Prelayout, A Layout, B
    // Layout: a later step can rely on the earlier one being done for the whole batch.
    for (CanvasUpdate step : steps) {
        for (std::size_t i = 0; i < queue.size(); ++i) {
            Entry e = queue[i];
            // Validity is checked again because an earlier rebuild may have destroyed this
            // element; the lock then holds the owner until the callback returns.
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
    return (q.rebuildingLayout ? q.layoutNext : q.layout).Add(element, std::move(owner));
}

bool CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(ICanvasElement* element,
                                                                  std::weak_ptr<void> owner) {
    if (!element) return false;
    auto& q = Q();
    return (q.rebuildingGraphics ? q.graphicNext : q.graphic).Add(element, std::move(owner));
}

void CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(ICanvasElement* element) {
    auto& q = Q();
    for (auto* queue : {&q.layout, &q.layoutNext, &q.graphic, &q.graphicNext}) queue->Remove(element);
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

    // Set before the batch runs, so layout marks made by a rebuild land in layoutNext. Graphic
    // marks still go to the graphic queue, which has not been swapped out yet.
    q.rebuildingLayout = true;
    Queue layout;
    std::swap(layout, q.layout);
    RunQueue(layout.items, {CanvasUpdate::Prelayout, CanvasUpdate::Layout, CanvasUpdate::PostLayout}, true);
    q.rebuildingLayout = false;
    // Marks made during the layout pass run next frame.
    std::swap(q.layout, q.layoutNext);
    q.layoutNext.Clear();

    q.rebuildingGraphics = true;
    Queue graphic;
    std::swap(graphic, q.graphic);
    RunQueue(graphic.items, {CanvasUpdate::PreRender, CanvasUpdate::LatePreRender}, false);
    q.rebuildingGraphics = false;
    // Merged through Add, which keeps the one-entry-per-element rule.
    for (auto& e : q.graphicNext.items) q.graphic.Add(e.element, e.owner);
    q.graphicNext.Clear();
}

}  // namespace Engine
