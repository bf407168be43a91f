#pragma once
// Small helpers offered to the gameplay scripts: a lazy distinct-by-key filter and a
// recursive layer setter. Main thread only where scene objects are involved.

#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/SceneObject.hpp"
#include "engine/UI/EventSystem.hpp"

namespace Qvn {

// A lazy view over a range that yields the elements whose key no earlier element produced.
// Nothing runs until it is iterated; every begin() starts afresh with its own set of seen
// keys and its own pass over the source (which must outlive the view).
template <class Range, class KeySelector>
class DistinctByView {
    using SourceIt = decltype(std::begin(std::declval<Range&>()));
    using SourceEnd = decltype(std::end(std::declval<Range&>()));
    using Element = std::remove_reference_t<decltype(*std::declval<SourceIt&>())>;
    using Key = std::decay_t<std::invoke_result_t<KeySelector&, Element&>>;

public:
    DistinctByView(Range& source, KeySelector keySelector)
        : m_source(&source), m_keySelector(std::move(keySelector)) {}

    class Iterator {
    public:
        using value_type = std::remove_cv_t<Element>;
        using difference_type = std::ptrdiff_t;
        using reference = Element&;

        Iterator() = default;
        reference operator*() const { return *m_it; }
        Iterator& operator++() {
            ++m_it;
            Settle();
            return *this;
        }
        void operator++(int) { ++*this; }
        friend bool operator==(const Iterator& it, std::default_sentinel_t) { return it.m_it == it.m_end; }

    private:
        friend class DistinctByView;
        Iterator(SourceIt it, SourceEnd end, KeySelector* selector)
            : m_it(std::move(it)),
              m_end(std::move(end)),
              m_selector(selector),
              m_seen(std::make_shared<std::unordered_set<Key>>()) {
            Settle();
        }
        // Moves to the next element with a new key (or the end).
        void Settle() {
            for (; m_it != m_end; ++m_it)
                if (m_seen->insert((*m_selector)(*m_it)).second) return;
        }
        SourceIt m_it{};
        SourceEnd m_end{};
        KeySelector* m_selector = nullptr;
        std::shared_ptr<std::unordered_set<Key>> m_seen;
    };

    Iterator begin() { return Iterator(std::begin(*m_source), std::end(*m_source), &m_keySelector); }
    std::default_sentinel_t end() const { return {}; }

private:
    Range* m_source;
    KeySelector m_keySelector;
};

class CommonUtils {
public:
    template <class Range, class KeySelector>
    static DistinctByView<Range, KeySelector> DistinctBy(Range& source, KeySelector keySelector) {
        return DistinctByView<Range, KeySelector>(source, std::move(keySelector));
    }
    // Sets the layer of obj and, depth first, of every descendant (inactive ones too).
    static void TraverseSetLayer(Engine::SceneObject* obj, int layer);

    // Hands a pointer event to the UI element under the one that took it: the first hit
    // under the pointer that is neither the current raycast's object nor named
    // skippedObjName, or its nearest ancestor that handles H. The receiver is chosen before
    // the handler runs, so a handler that passes another event cannot disturb this walk.
    template <class H>
    static void PassUIEvent(Engine::PointerEventData& args,
                            void (H::*eventFunction)(Engine::PointerEventData&),
                            std::string_view skippedObjName = {}) {
        auto& hits = RecastAllResult();
        hits.clear();
        if (auto* system = Engine::EventSystem::Current()) system->RaycastAll(args, hits);
        const Engine::SceneObject* current = args.pointerCurrentRaycast.gameObject;
        Engine::SceneObject* receiver = nullptr;
        for (const auto& hit : hits)
            if (hit.gameObject && hit.gameObject != current && hit.gameObject->Name() != skippedObjName) {
                receiver = hit.gameObject;
                break;
            }
        if (receiver) Engine::ExecuteEvents::ExecuteHierarchy<H>(receiver, args, eventFunction);
    }

private:
    // Refilled by every PassUIEvent; main thread only.
    static std::vector<Engine::RaycastResult>& RecastAllResult() {
        static std::vector<Engine::RaycastResult> recastAllResult;
        return recastAllResult;
    }
};

}  // namespace Qvn
