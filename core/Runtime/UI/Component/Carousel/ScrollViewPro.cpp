/*
 * Shows a long list or ring with a small pool of template clones placed around a circle. Each
 * clone has a fixed start angle, and one scroll angle, laid out by set_angle, decides where the
 * clones sit and which 1-based index they show. Item i rests at -(i - 1) * angleSpace, so
 * scrolling forward makes the angle more negative and angleMax is 0. Jumps lay out directly, while
 * drags and moves to an index set up the single tween that Update advances. InitListData has to
 * build the pool before any layout.
 */
#include "core/Runtime/UI/Component/Carousel/ScrollViewPro.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/Runtime/UI/Component/EventTrigger/EventTriggerListener.hpp"
#include "core/Runtime/UI/Component/Widgets/SmallWidgets.hpp"
#include "engine/Log.hpp"
#include "engine/MainThread.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Time.hpp"

namespace Qvn::UI {

namespace {
constexpr float kPi = 3.14159265358979f;
// The lowest finite float; InitListData compares angleMin with it and works out the bounds when
// they match.
constexpr float kLowest = -3.402823466e+38f;

// The copy of an item's colour objects: each entry below the template points at its
// counterpart in the clone (the engine re-points single references only).
void RepointColorControls(const Engine::SceneObject& original, Engine::SceneObject& copy) {
    auto* item = copy.GetComponent<ScrollViewProItem>();
    if (!item) return;
    for (auto& ref : item->colorControlList) {
        Engine::SceneObject* o = ref.Get();
        // The path from the object up to the template, then walked downwards in the clone by
        // sibling index. For child 2 of the template's child 0 the copy's GetChild(0) and then
        // GetChild(2) are taken, so both trees must have the same child order. An entry that is
        // the template itself has an empty path and becomes the clone.
        std::vector<const Engine::SceneObject*> chain;
        const Engine::SceneObject* at = o;
        while (at && at != &original) {
            chain.push_back(at);
            at = at->Parent();
        }
        if (!at) continue;  // not below the template: kept
        Engine::SceneObject* target = &copy;
        for (auto it = chain.rbegin(); it != chain.rend() && target; ++it) {
            Engine::SceneObject* next = nullptr;
            const int index = (*it)->SiblingIndex();
            next = target->GetChild(static_cast<std::size_t>(index));
            target = next;
        }
        ref = target;
    }
}

// Brings negative values up into the positive range: Mod(-30, 360) is 330. A negative exact
// multiple gives b rather than 0, so Mod(-5, 5) is 5; callers must accept both ends.
float Mod(float a, float b) {
    float r = std::fmod(a, b);
    if (a < 0) r += b;
    return r;
}
// Degrees to radians within one turn: 90 gives pi / 2, and -90 gives 3 * pi / 2.
float Rad(float a) { return Mod(a, 360.0f) / 360.0f * 2 * kPi; }

}  // namespace

// ---- items -------------------------------------------------------------------------------

void ScrollViewProItem::init() {
    // Cleared first so that init can run again. The maps are keyed by the position in
    // colorControlList, and empty entries leave gaps in the keys.
    m_images.clear();
    m_rawImages.clear();
    m_skewImages.clear();
    m_texts.clear();
    m_skewDepths.clear();
    m_textColors.clear();
    for (std::size_t i = 0; i < colorControlList.size(); ++i) {
        Engine::SceneObject* o = colorControlList[i].Get();
        if (!o) continue;
        const int k = static_cast<int>(i);
        // A skew image is recorded here and not among the raw images, so set_color does not tint
        // it. Image and text are looked up separately, so one object can be in several maps.
        if (auto* skew = o->GetComponent<UISkewImage>()) {
            m_skewImages[k] = skew;
            m_skewDepths[k] = skew->Depth();
        } else if (auto* raw = o->GetComponent<Engine::RawImage>()) {
            m_rawImages[k] = raw;
        }
        if (auto* img = o->GetComponent<Engine::Image>()) m_images[k] = img;
        if (auto* text = o->GetComponent<Engine::Text>()) {
            m_texts[k] = text;
            // The text's colour is taken now, before set_color starts to overwrite it.
            m_textColors[k] = text->GetColor();
        }
    }
}

void ScrollViewProItem::set_color(Engine::Color color) {
    for (auto& [k, img] : m_images)
        if (Engine::Image* i = img.Get()) i->SetColor(color);
    for (auto& [k, raw] : m_rawImages)
        if (Engine::RawImage* r = raw.Get()) r->SetColor(color);
    for (auto& [k, text] : m_texts)
        if (Engine::Text* t = text.Get()) t->SetColor(color);
}

void ScrollViewProItem::set_depth(int depth) {
    if (depth != _depth) _depth = depth;
}

void ScrollViewProItem::Start() {
    if (!autoFindEnchanceScollView) return;
    // The search begins at the parent, and an item outside any carousel gets no hub. The listeners
    // hold a Ref and do nothing once the carousel no longer resolves.
    Engine::SceneObject* p = GetSceneObject()->Parent();
    ScrollViewPro* pro = p ? p->GetComponentInParent<ScrollViewPro>() : nullptr;
    if (!pro) return;
    auto* hub = GetSceneObject()->AddComponent<EventTriggerListener>();
    Engine::Ref<ScrollViewPro> ref(pro);
    hub->AddListener(EventTriggerType::Drag, [ref](Engine::SceneObject* go, Engine::PointerEventData& e) {
        if (ScrollViewPro* s = ref.Get()) s->onDrag(go, e);
    });
    hub->AddListener(EventTriggerType::BeginDrag,
                     [ref](Engine::SceneObject* go, Engine::PointerEventData& e) {
                         if (ScrollViewPro* s = ref.Get()) s->onDragStart(go, e);
                     });
    hub->AddListener(EventTriggerType::EndDrag, [ref](Engine::SceneObject* go, Engine::PointerEventData& e) {
        if (ScrollViewPro* s = ref.Get()) s->onDragEnd(go, e);
    });
}

void ScrollViewProDragItem::Start() {
    ScrollViewPro* pro = esv.Get();
    if (!pro) return;
    auto* hub = GetSceneObject()->AddComponent<EventTriggerListener>();
    Engine::Ref<ScrollViewPro> ref(pro);
    hub->AddListener(EventTriggerType::Drag, [ref](Engine::SceneObject* go, Engine::PointerEventData& e) {
        if (ScrollViewPro* s = ref.Get()) s->onDrag(go, e);
    });
    hub->AddListener(EventTriggerType::BeginDrag,
                     [ref](Engine::SceneObject* go, Engine::PointerEventData& e) {
                         if (ScrollViewPro* s = ref.Get()) s->onDragStart(go, e);
                     });
    hub->AddListener(EventTriggerType::EndDrag, [ref](Engine::SceneObject* go, Engine::PointerEventData& e) {
        if (ScrollViewPro* s = ref.Get()) s->onDragEnd(go, e);
    });
}

// ---- settings ----------------------------------------------------------------------------

ScrollViewPro::ScrollViewPro(const ScrollViewPro& other)
    : Component(other),
      listDirection(other.listDirection),
      type(other.type),
      alignType(other.alignType),
      itemHeight(other.itemHeight),
      parent(other.parent),
      baseItem(other.baseItem),
      dragItem(other.dragItem),
      connectBeginEnd(other.connectBeginEnd),
      handledDrag(other.handledDrag),
      tweenToIndexTime(other.tweenToIndexTime),
      fadeColor(other.fadeColor),
      useShowNum(other.useShowNum),
      ForceCanMove(other.ForceCanMove),
      enableDrag(other.enableDrag),
      brakeTime(other.brakeTime),
      dragBackTime(other.dragBackTime),
      minScaleLimit(other.minScaleLimit),
      dragStopValue(other.dragStopValue),
      nearStopProgress(other.nearStopProgress),
      isDynamicList(other.isDynamicList),
      m_radius(other.m_radius),
      m_farScale(other.m_farScale),
      m_nearScale(other.m_nearScale),
      m_distanceFollowScale(other.m_distanceFollowScale),
      m_offsetAngle(other.m_offsetAngle),
      m_showNum(other.m_showNum),
      m_dragMult(other.m_dragMult),
      m_slideMult(other.m_slideMult),
      m_maxNum(other.m_maxNum) {}

// Callers leave when this is true, before they divide by angleSpace or m_radius. The tests are
// written as !(x > 0) so that NaN fails as well. For the other two types only the two counts are
// checked.
bool ScrollViewPro::Degenerate(const char* what) const {
    bool bad = m_showNum < 1 || m_maxNum < 1;
    if (!bad && type == DragCycleGroupType::NormalList)
        bad = !(angleSpace > 0) || !std::isfinite(m_radius) || m_radius == 0 || !(itemShowWidth > 0) ||
              !(showWindowWidth > 0);
    if (bad)
        Engine::Log::Error(std::string("ScrollViewPro.") + what + ": showNum " + std::to_string(m_showNum) +
                           ", maxNum " + std::to_string(m_maxNum) + " give no layout");
    return bad;
}

void ScrollViewPro::set_radius(float v) {
    if (v == m_radius) return;
    m_radius = v;
    // Lays out again at the current scroll angle, as the setters below do. In a NormalList the
    // radius and offset angle are derived values, so calcNormalListParams replaces whatever was
    // set here the next time it runs.
    set_angle(_angle);
}
void ScrollViewPro::set_farScale(float v) {
    if (v == m_farScale) return;
    m_farScale = v;
    set_angle(_angle);
}
void ScrollViewPro::set_nearScale(float v) {
    if (v == m_nearScale) return;
    m_nearScale = v;
    set_angle(_angle);
}
void ScrollViewPro::set_distanceFollowScale(bool v) {
    if (v == m_distanceFollowScale) return;
    m_distanceFollowScale = v;
    set_angle(_angle);
}
void ScrollViewPro::set_offsetAngle(float v) {
    if (v == m_offsetAngle) return;
    m_offsetAngle = v;
    set_angle(_angle);
}
void ScrollViewPro::set_showNum(int v) {
    if (v == m_showNum) return;
    m_showNum = v;
    // The number of clones and the angle between them depend on showNum, so the pool is rebuilt.
    // That does not place the clones; the next set_angle does. A NormalList without useShowNum
    // works out its own number again during the rebuild.
    InitListData();
}
void ScrollViewPro::set_dragMult(float v) {
    // Drag distances are multiplied by m_dragMult + 1, so a value of -1 or less would stop or
    // reverse the drag.
    if (v > -1 && v != m_dragMult) m_dragMult = v;
}
void ScrollViewPro::set_slideMult(float v) {
    if (v > -1 && v != m_slideMult) m_slideMult = v;
}

void ScrollViewPro::SetCanMoveWhenIdle(bool value) {
    // The end of a drag restores canMove from prevCanMove, which would overwrite a value set while
    // dragging.
    if (m_IsDraging) {
        // Taken once the drag has ended (the per-frame step checks).
        m_pendingCanMove = value;
        m_hasPendingCanMove = true;
    } else {
        canMove = value;
    }
}

void ScrollViewPro::set_maxNum(int v) {
    if (v == m_maxNum) return;
    // The pool is built with the old count; the bounds that depend on the new count are worked out
    // below, after m_maxNum has changed.
    if (!HasPool()) InitListData();
    m_maxNum = v;
    bool fitsDone = false;
    if (type == DragCycleGroupType::NormalList) {
        calcNormalListParams();
        angleMax = 0;
        // Everything fits in the window, so the only resting place is the start: eased to if
        // scrolled away, otherwise laid out at once.
        if (ContentFits()) {
            if (_angle != 0) {
                targetAngle = 0;
                isCompleteMove = true;
                StartTweenTo(0, 0.5f, Method::EASE_OUT, nullptr, nullptr);
            } else {
                set_angle(0);
            }
            fitsDone = true;
        }
    } else {
        angleMax = 0;
        // With 10 items at 60 degrees the last one rests at -540, and angleMin2, one step further,
        // is -600.
        angleMin = -static_cast<float>(v - 1) * angleSpace;
        angleMin2 = angleMin - angleSpace;
    }
    if (!fitsDone) {
        if (_angle > 0) {
            targetAngle = 0;
            isCompleteMove = true;
            StartTweenTo(0, 0.5f, Method::EASE_OUT, nullptr, nullptr);
        } else if (_angle < angleMin) {
            targetAngle = angleMin;
            isCompleteMove = true;
            StartTweenTo(angleMin, 0.5f, Method::EASE_OUT, nullptr, nullptr);
        } else {
            set_angle(_angle);
        }
    }
    // Scrolling needs at least two items, and a NormalList whose content fits also needs
    // ForceCanMove.
    const bool movable =
        !(m_maxNum < 2 || (type == DragCycleGroupType::NormalList && ContentFits() && !ForceCanMove));
    SetCanMoveWhenIdle(movable);
}

// ---- the pool ----------------------------------------------------------------------------

void ScrollViewPro::RegisterDrag(Engine::SceneObject* o) {
    auto* hub = AddComponentIfNotPresented<EventTriggerListener>(o);
    // One registration per hub: a second would apply every drag twice.
    for (const auto& r : m_registeredHubs)
        if (r.Get() == hub) return;
    m_registeredHubs.emplace_back(hub);
    // The hub sits on another object that may outlive this carousel, so "this" is used only after
    // the weak reference proves to be alive.
    std::weak_ptr<Engine::Object> self = weak_from_this();
    hub->AddListener(EventTriggerType::Drag,
                     [self, this](Engine::SceneObject* go, Engine::PointerEventData& e) {
                         if (Engine::IsAlive(self.lock())) onDrag(go, e);
                     });
    hub->AddListener(EventTriggerType::BeginDrag,
                     [self, this](Engine::SceneObject* go, Engine::PointerEventData& e) {
                         if (Engine::IsAlive(self.lock())) onDragStart(go, e);
                     });
    hub->AddListener(EventTriggerType::EndDrag,
                     [self, this](Engine::SceneObject* go, Engine::PointerEventData& e) {
                         if (Engine::IsAlive(self.lock())) onDragEnd(go, e);
                     });
}

void ScrollViewPro::calcNormalListParams() {
    Engine::SceneObject* base = baseItem.Get();
    Engine::SceneObject* container = parent.Get();
    const Engine::RectTransform* br = base ? base->GetRectTransform() : nullptr;
    const Engine::RectTransform* pr = container ? container->GetRectTransform() : nullptr;
    const bool horizontal = IsHorizontalList();
    const float a = br ? (horizontal ? br->GetRect().width : br->GetRect().height) : 0;
    const float b = pr ? (horizontal ? pr->GetRect().width : pr->GetRect().height) : 0;
    showWindowWidth = b;
    itemShowWidth = a;
    if (!(a > 0)) {
        angleSpace = 0;  // degenerate: checked before any layout
        return;
    }
    // Window size in items; the rest follows from it. Items of 100 in a window of 250 give c =
    // 2.5, 4 clones, angleSpace 90, angleWindow 225, m_radius about 127.3 and m_offsetAngle -67.5.
    // With 10 items angleMin is -(10 - 2.5) * 90 = -675, where the last item touches the far edge.
    const float c = b / a;
    // The extra clone covers items cut at both edges: a window of 2.5 items can show parts of 4.
    if (!useShowNum) m_showNum = static_cast<int>(std::ceil(c)) + 1;
    angleSpace = m_showNum > 0 ? 360.0f / static_cast<float>(m_showNum) : 0;
    angleWindow = c * angleSpace;
    // A single clone gives 360 degrees, which Rad folds to 0; the radius then becomes 0 and
    // Degenerate refuses the layout.
    const float r = Rad(angleSpace);
    m_radius = r > 0 ? 2 * a / r : 0;
    m_offsetAngle = m_radius != 0 ? -((b - a) / m_radius) * 180 / kPi : 0;
    // The outer min keeps the bound at 0 when the items are fewer than the window holds: 2 items
    // with c = 2.5 would give +45.
    angleMin = std::min(0.0f, -(static_cast<float>(m_maxNum) - c) * angleSpace);
    angleMin2 = angleMin - angleSpace;
}

void ScrollViewPro::InitListData() {
    Engine::SceneObject* surface = dragItem.Get() ? dragItem.Get() : parent.Get();
    if (surface) RegisterDrag(surface);
    for (const auto& r : itemList)
        if (Engine::RectTransform* rt = r.Get()) {
            rt->GetSceneObject()->SetActive(false);
            rt->GetSceneObject()->SetParent(nullptr, true);
        }
    itemList.clear();
    itemStartAngleList.clear();
    itemIndexList.clear();
    if (type == DragCycleGroupType::NormalList) calcNormalListParams();
    Engine::SceneObject* base = baseItem.Get();
    if (base) base->SetActive(false);
    angleSpace = m_showNum > 0 ? 360.0f / static_cast<float>(m_showNum) : 0;
    itemESVList.clear();
    // Without a template or parent the lists stay empty, and set_angle returns early.
    if (!base || !parent.Get()) return;
    for (int i = 0; i < m_showNum; ++i) {
        auto clone = Engine::Instantiate(*base, parent.Get());
        clone->SetPosition(base->Position());
        clone->SetRotation(base->Rotation());
        // Must come before init(), which collects its components through colorControlList.
        RepointColorControls(*base, *clone);
        if (auto* item = clone->GetComponent<ScrollViewProItem>()) {
            item->init();
            // Read by the clone's position in set_angle. As the clones share one template, either
            // all of them have this component and the positions agree, or the list stays empty.
            itemESVList.emplace_back(item);
        }
        RegisterDrag(clone.get());
        clone->SetActive(true);
        itemList.emplace_back(clone->GetRectTransform());
        itemStartAngleList.push_back(angleSpace * static_cast<float>(i));
        // A number no item has, so the first layout sees a change and raises onInitializeItem.
        itemIndexList.push_back(-9999999);
    }
    if (type == DragCycleGroupType::Cycle) angleMin = -angleSpace * static_cast<float>(m_maxNum - 1);
    angleMax = 0;
    if (std::fabs(angleMin - kLowest) < 0.0001f) {
        angleMin = -angleSpace * static_cast<float>(m_maxNum - 1);
        angleMin2 = angleMin - angleSpace;
    }
    // Content that fits has no scroll range; angleMin2 still leaves one step for a dynamic list.
    if (type == DragCycleGroupType::NormalList && ContentFits()) {
        angleMin = 0;
        angleMin2 = -angleSpace;
    }
}

void ScrollViewPro::toResize() {
    if (type != DragCycleGroupType::NormalList || !HasPool()) return;
    calcNormalListParams();
    angleMax = 0;
    itemESVList.clear();
    // Covers growing and shrinking: with 4 clones, a new showNum of 6 adds two, while 3 switches
    // the fourth off but keeps it for a later widening. Start angles are renewed because
    // angleSpace has changed.
    const std::size_t n = std::max(itemList.size(), static_cast<std::size_t>(std::max(0, m_showNum)));
    for (std::size_t i = 0; i < n; ++i) {
        if (i < itemList.size()) {
            Engine::RectTransform* rt = itemList[i].Get();
            if (!rt) continue;
            if (static_cast<int>(i) < m_showNum) {
                rt->GetSceneObject()->SetActive(true);
                itemStartAngleList[i] = angleSpace * static_cast<float>(i);
                itemIndexList[i] = -9999999;
            } else {
                rt->GetSceneObject()->SetActive(false);
            }
        } else if (Engine::SceneObject* base = baseItem.Get()) {
            auto clone = Engine::Instantiate(*base, parent.Get());
            clone->SetPosition(base->Position());
            clone->SetRotation(base->Rotation());
            RepointColorControls(*base, *clone);
            if (auto* item = clone->GetComponent<ScrollViewProItem>()) {
                item->init();
                itemESVList.emplace_back(item);
            }
            RegisterDrag(clone.get());
            clone->SetActive(true);
            itemList.emplace_back(clone->GetRectTransform());
            itemStartAngleList.push_back(angleSpace * static_cast<float>(i));
            itemIndexList.push_back(-9999999);
        }
    }
    // Ends at the index last asked for through set_showIndex, not at the angle the user had
    // scrolled to.
    set_showIndex(curShowIndex);
}

// ---- jumps -------------------------------------------------------------------------------

void ScrollViewPro::set_index(int index) {
    if (!HasPool()) InitListData();
    if (Degenerate("set_index")) return;
    // Index 4 at 60 degrees gives -180. Indices above m_maxNum use the last item, and those below
    // 1 give a positive angle that is clamped to angleMax. The inner min keeps the lower limit
    // from exceeding the upper one, which std::clamp requires.
    float t = -angleSpace * static_cast<float>(std::min(m_maxNum, index) - 1);
    t = std::clamp(t, std::min(angleMin, angleMax), angleMax);
    targetAngle = t;
    set_angle(t);
    // Stops a running tween, which would move the list away again in the next Update; its
    // completion call does not run. _angle is set as well because the next tween starts from it.
    haveStartEnterFrame = false;
    _angle = t;
}

void ScrollViewPro::set_showIndex(int index) {
    curShowIndex = index;
    if (!HasPool()) InitListData();
    // Chooses the item to scroll to so that the wanted one has neighbours before it. With 5 clones
    // and 20 items, index 3 goes to 1, index 4 to 2, index 10 to 10 - 5 + 3 = 8, and index 20
    // stays 20.
    int a = std::min(m_maxNum, index);
    if (a < m_showNum - 1)
        a = 1;
    else if (a == m_showNum - 1)
        a = 2;
    else if (index < m_maxNum)
        a = a - m_showNum + 3;
    set_index(a);
    refresh_list();
}

void ScrollViewPro::refresh_list() {
    if (!HasPool()) InitListData();
    // Forgets what the clones show, so the layout raises onInitializeItem again for the visible
    // items although the angle is unchanged. This is the way to refresh contents after the data
    // has changed.
    for (int& i : itemIndexList) i = -999999999;
    set_angle(_angle);
}

Engine::SceneObject* ScrollViewPro::GetSVItemObject(int index) const {
    // The index is the 0-based position in the pool, not the number of the item shown there.
    if (index < 0 || index >= static_cast<int>(itemList.size())) return nullptr;
    Engine::RectTransform* rt = itemList[static_cast<std::size_t>(index)].Get();
    return rt ? rt->GetSceneObject() : nullptr;
}

void ScrollViewPro::SetDynamic(bool isDynamic) {
    if (isDynamic == isDynamicList) return;
    isDynamicList = isDynamic;
    // The switch changes the lower bound and the extra slot, so the list eases to the current
    // index again under the new limits.
    tweenToIndex(curIndex, true, nullptr);
}

// ---- layout ------------------------------------------------------------------------------

float ScrollViewPro::AlignOffset(float x, float scale) const {
    if (x == 0 || alignType == Align::Center) return 0;
    // A shrunken item is shifted so that one edge stays in line with its full-size neighbours. For
    // height 100 and scale 0.6, Top gives 50 - 30 = 20 and Bottom gives -20. TopBottom uses the
    // Bottom rule for positive x and the Top rule for negative x, and BottomTop swaps them.
    const float h2 = static_cast<float>(itemHeight / 2);
    const float sign = x > 0 ? 1.0f : -1.0f;
    switch (alignType) {
        case Align::Top:
            return h2 - scale * h2;
        case Align::Bottom:
            return scale * h2 - h2;
        case Align::TopBottom:
            return sign * (scale * h2 - h2);
        case Align::BottomTop:
            return -sign * (scale * h2 - h2);
        case Align::Center:
            break;
    }
    return 0;
}

Engine::Vector3 ScrollViewPro::PositionFor(float x, float y) const {
    // x runs along the scroll direction and y across it; the left and down directions mirror x.
    switch (listDirection) {
        case Direction::horizontalRight:
            return {x, y, 0};
        case Direction::horizontalLeft:
            return {-x, y, 0};
        case Direction::verticallyTop:
            return {y, x, 0};
        case Direction::verticallyDown:
            return {y, -x, 0};
    }
    return {x, y, 0};
}

void ScrollViewPro::UpdateOutStates(float a) {
    // The angle at which the list counts as pulled past its end. A NormalList that is not dynamic
    // allows 50 degrees more before it reports; a dynamic one reports one item step past angleMin.
    const float lower = type == DragCycleGroupType::List ? (isDynamicList ? angleMin2 : angleMin)
                                                         : (isDynamicList ? angleMin2 : angleMin - 50);
    if (a <= lower && !m_OutEndTriggered) {
        m_OutEndTriggered = true;
        onOutEnd.RaiseGuarded(true);
    } else if (a > lower && m_OutEndTriggered) {
        m_OutEndTriggered = false;
        onOutEnd.RaiseGuarded(false);
    }
    // On at 50 and off only at 5, so a scroll that trembles around one limit does not send a
    // stream of events: 60 raises true, 30 raises nothing, 5 raises false. The flags make each
    // crossing report once.
    if (_realAngle >= 50 && !m_OutStartTriggered) {
        m_OutStartTriggered = true;
        onOutStart.RaiseGuarded(true);
    } else if (_realAngle <= 5 && m_OutStartTriggered) {
        m_OutStartTriggered = false;
        onOutStart.RaiseGuarded(false);
    }
}

void ScrollViewPro::ApplyIndex(std::size_t k, int index, float scaleIfShown, bool list) {
    Engine::RectTransform* rt = itemList[k].Get();
    Engine::SceneObject* o = rt->GetSceneObject();
    const int p = itemIndexList[k];
    bool shown = true;
    if (connectBeginEnd) {
        // Wraps around the ends. With 5 items, index 6 becomes 1, -1 becomes 4, and both 5 and 0
        // become 5.
        index = static_cast<int>(Mod(static_cast<float>(index), static_cast<float>(m_maxNum)));
        if (index == 0) index = m_maxNum;
    } else if (index < 1 || index > m_maxNum) {
        shown = false;
        // Clones past the ends are hidden by zero scale and a far position instead of being
        // switched off. In a dynamic list the slot just after the last item is spared and is also
        // reported through onInitializeItem, so it can be filled.
        if (!(isDynamicList && index == m_maxNum + 1)) {
            o->SetLocalScale({0, 0, 0});
            o->SetLocalPosition({-99999, 0, 0});
        }
    }
    // A clone changes its index when it comes round the circle, and that is the moment its
    // contents have to be filled anew.
    if (index != p) {
        itemIndexList[k] = index;
        const int upper = isDynamicList ? m_maxNum + 1 : m_maxNum;
        if (index >= 1 && index <= upper) onInitializeItem.RaiseGuarded(o, index);
    }
    if (shown) {
        o->SetLocalScale({scaleIfShown, scaleIfShown, scaleIfShown});
        // Raised in every layout in which an item has a scale of exactly 1, not only when the
        // centre item changes.
        if (list && !connectBeginEnd && scaleIfShown == 1.0f) onCenterItemChange.RaiseGuarded(o, index);
    }
}

void ScrollViewPro::set_angle(float a) {
    // Stored before the checks, so the angle is kept even without a pool. _angle, the tween's own
    // value, is not changed here.
    _realAngle = a;
    if (itemList.empty()) return;
    if (Degenerate("set_angle")) return;
    const std::size_t n = itemList.size();
    const float spread = m_nearScale - m_farScale;
    // The closeness at which the scale reaches minScaleLimit: a limit of 0.5 between far 0.2 and
    // near 1 gives 0.3 / 0.8 = 0.375.
    const float m = spread != 0 ? (minScaleLimit - m_farScale) / spread : 0;
    if (type != DragCycleGroupType::Cycle) UpdateOutStates(a);
    for (std::size_t k = 0; k < n; ++k) {
        Engine::RectTransform* rt = itemList[k].Get();
        if (!rt) continue;
        Engine::SceneObject* o = rt->GetSceneObject();
        const float theta = itemStartAngleList[k] + a;
        if (type == DragCycleGroupType::Cycle) {
            // At 0 degrees an item is in front with the near scale, at 180 degrees behind with the
            // far scale, and at 90 degrees a full radius to the side. The colour runs from
            // fadeColor at the back to white in front.
            const float x = m_radius * std::sin(Rad(theta));
            const float sigma = m_farScale + spread * (std::cos(Rad(theta)) + 1) / 2;
            const int depth = static_cast<int>(std::floor(sigma / 0.01f)) * 500;
            const float t = spread != 0 ? (sigma - m_farScale) / spread : 0;
            const Engine::Color color{
                fadeColor.r + (1 - fadeColor.r) * t, fadeColor.g + (1 - fadeColor.g) * t,
                fadeColor.b + (1 - fadeColor.b) * t, fadeColor.a + (1 - fadeColor.a) * t};
            if (!itemESVList.empty() && k < itemESVList.size())
                if (ScrollViewProItem* item = itemESVList[k].Get()) {
                    item->set_color(color);
                    item->set_depth(depth);
                }
            const float y = AlignOffset(x, sigma);
            const float s = std::max(sigma, minScaleLimit);
            o->SetLocalScale({s, s, s});
            o->SetLocalPosition(PositionFor(x, y));
            o->SetActive(true);
            onInitializeItem.RaiseGuarded(o, 0);
            continue;
        }
        const float phi = theta + m_offsetAngle;
        const float arc = m_radius * Rad(phi);
        // Unrolls the circle into a line: the first half turn lies on the positive side, the
        // second on the negative side. In a window of 250 with items of 100, the first item at
        // scroll 0 has arc 650 of 800, so x is -(800 - 650) / 2 = -75, and its edge lies at -125,
        // the window's edge.
        float x = arc < m_radius * kPi ? arc / 2 : -(2 * kPi * m_radius - arc) / 2;
        const int index =
            static_cast<int>(k) - m_showNum * static_cast<int>(std::floor((phi + 180) / 360)) + 1;
        if (type == DragCycleGroupType::NormalList) {
            Engine::Vector3 pos{};
            switch (listDirection) {
                case Direction::horizontalRight:
                    pos = {x, 0, 0};
                    break;
                case Direction::horizontalLeft:
                    pos = {-x, 0, 0};
                    break;
                case Direction::verticallyTop:
                    pos = {0, x, 0};
                    break;
                case Direction::verticallyDown:
                    pos = {0, -x, 0};
                    break;
            }
            o->SetLocalPosition(pos);
            const float keep = o->LocalScale().x;
            // Comes after the position has been set, because ApplyIndex hides out-of-range clones
            // by moving them away. The List branch keeps the same order.
            ApplyIndex(k, index, (isDynamicList && index == m_maxNum + 1) ? keep : 1.0f, false);
            continue;
        }
        // List.
        const float shift = 180 - m_offsetAngle;
        const float c = Mod(theta, 360);
        // Closeness to the front: 1 at the front, falling to 0 at shift and rising again. Without
        // an offset angle, 90 and 270 degrees both give 0.5.
        float l = c < shift ? (shift - c) / shift : (c - shift) / (360 - shift);
        float sigma = m_farScale + spread * l;
        if (m_distanceFollowScale) {
            // Pushes items outwards as they shrink: l = 1 stays in the centre, and l = 0.25 gives
            // 1 - 0.125 = 0.875 of the radius. The side comes from the old x.
            const float follow = m_radius - m_radius * std::pow(l, 1.5f);
            x = x > 0 ? follow : -follow;
        } else {
            // x reaches pi / 2 times the radius at the half turn; this brings it back to one
            // radius.
            x = 2 * x / kPi;
        }
        const int depth = static_cast<int>(std::floor(l / 0.01f)) * 500;
        sigma = std::max(sigma, minScaleLimit);
        // The colour stops fading where the scale has reached its limit.
        l = std::max(l, m);
        const Engine::Color color{fadeColor.r + l, fadeColor.g + l, fadeColor.b + l, fadeColor.a + l};
        if (!itemESVList.empty() && k < itemESVList.size())
            if (ScrollViewProItem* item = itemESVList[k].Get()) {
                item->set_color(color);
                item->set_depth(depth);
            }
        o->SetLocalScale({sigma, sigma, sigma});
        o->SetLocalPosition(PositionFor(x, AlignOffset(x, sigma)));
        ApplyIndex(k, index, sigma, true);
    }
}

// ---- frames and tweens ---------------------------------------------------------------------

void ScrollViewPro::Start() {
    if (!HasPool()) InitListData();
    m_IsDraging = false;
    set_angle(_angle);
}

void ScrollViewPro::Update() {
    // The resize comes before the tween step, so the tween is laid out with the new sizes.
    if (needResize) {
        toResize();
        needResize = false;
    }
    if (m_hasPendingCanMove && !m_IsDraging) {
        canMove = m_pendingCanMove;
        m_hasPendingCanMove = false;
    }
    if (haveStartEnterFrame) RunTweenUpdate();
}

void ScrollViewPro::tweenAngle(float time, TweenValueType valueType, float toAngle, Method method,
                               UserCall updateF, UserCall completeF, UserCall nearCompleteF) {
    _totalTweenTime = time;
    _toAngle = toAngle;
    _tweenMethod = method;
    _tweenValueType = valueType;
    // There is one tween, and a new one replaces the callbacks of the one before, so a completion
    // call that has not yet run is dropped.
    _updateFunc = std::move(updateF);
    _completeFunc = std::move(completeF);
    _nearCompleteF = std::move(nearCompleteF);
    _curTweenTime = 0;
    _startAngle = _angle;
    // A running tween keeps its clock. Drags restart the tween at each event, and a fresh clock
    // each time would lose the time since the last frame.
    if (!haveStartEnterFrame) {
        _ct = Engine::Time::UnscaledTime();
        haveStartEnterFrame = true;
    }
}

void ScrollViewPro::StartTweenTo(float to, float time, Method method, UserCall complete,
                                 UserCall nearComplete) {
    // The callbacks are members of this object, so the captured "this" is valid whenever they run.
    tweenAngle(
        time, TweenValueType::Angle, to, method, [this] { updateAngle(); }, std::move(complete),
        std::move(nearComplete));
}

void ScrollViewPro::RunTweenUpdate() {
    const double now = Engine::Time::UnscaledTime();
    float dt = static_cast<float>(now - _ct);
    // Also keeps the speed below from dividing by zero.
    if (dt == 0) dt = 0.001f;  // a frame without a clock step
    _ct = now;
    _curTweenTime += dt;
    if (_totalTweenTime - _curTweenTime > 0) {
        const float p = CarouselEasing::Apply(_tweenMethod, _curTweenTime / _totalTweenTime);
        // Compared with eased progress, not time: EASE_OUT is at 0.875 after half the time. The
        // call is then kept in _nearCompleteF2 and runs a second time when the tween ends.
        if (p > nearStopProgress && _nearCompleteF) {
            UserCall call = _nearCompleteF;
            call();
            _nearCompleteF2 = std::move(_nearCompleteF);
            _nearCompleteF = nullptr;
        }
        const auto execute = [](float s, float e, float progress) { return (e - s) * progress + s; };
        if (_tweenValueType == TweenValueType::AngleSpeed) {
            angleSpeed = execute(_startAngle, _toAngle, p);
            angleTimeSpeed = angleSpeed / dt;
        } else {
            _lastAngle = _angle;
            _angle = execute(_startAngle, _toAngle, p);
            angleSpeed = _angle - _lastAngle;
            angleTimeSpeed = angleSpeed / dt;
            // Turns a move that has left the bounds into a slowdown: the last step per frame falls
            // linearly to 0 over brakeTime, and the new update call adds it to the angle. The
            // completion call is kept, so moveComplete can pull the list back afterwards.
            // isCompleteMove stops the brake from starting again in each frame.
            const auto brake = [this] {
                _curTweenTime = 0;
                _toAngle = 0;
                _startAngle = angleSpeed;
                _totalTweenTime = brakeTime;
                _updateFunc = [this] { speedDownAngleChangeUpdate(); };
                _tweenValueType = TweenValueType::AngleSpeed;
                _tweenMethod = Method::LINEAR;
                isCompleteMove = true;
            };
            if (!connectBeginEnd) {
                if (_angle > angleMax && !isCompleteMove) brake();
                if (_angle < LowerBound() && !isCompleteMove) brake();
            }
        }
        if (_updateFunc) {
            // Run from a copy, as the call may start a tween and so replace _updateFunc while it
            // is running.
            UserCall update = _updateFunc;
            update();
        }
        return;
    }
    // Cleared before the callbacks, so a tween started by one of them stays active. A tween of
    // zero length comes here in its first step and lands on the target.
    haveStartEnterFrame = false;
    const float p = CarouselEasing::Apply(_tweenMethod, 1);
    if (_tweenValueType == TweenValueType::AngleSpeed) {
        angleSpeed = (_toAngle - _startAngle) * p + _startAngle;
        angleTimeSpeed = angleSpeed / dt;
    } else {
        _angle = (_toAngle - _startAngle) * p + _startAngle;
    }
    // Callbacks may start the next tween: take them out first.
    UserCall update = _updateFunc, nearF = std::move(_nearCompleteF), nearF2 = std::move(_nearCompleteF2),
             complete = std::move(_completeFunc);
    _nearCompleteF = nullptr;
    _nearCompleteF2 = nullptr;
    _completeFunc = nullptr;
    if (update) update();
    if (nearF) nearF();
    if (nearF2) nearF2();
    if (complete) complete();
}

void ScrollViewPro::speedDownAngleChangeUpdate() {
    // angleSpeed is degrees per frame, unlike angleTimeSpeed, which is degrees per second.
    _angle += angleSpeed;
    set_angle(_angle);
}

void ScrollViewPro::moveComplete() {
    // Content that fits goes back to the start; otherwise only a scroll outside the bounds is
    // pulled back to the nearer one.
    if (type == DragCycleGroupType::NormalList && ContentFits()) {
        isCompleteMove = true;
        StartTweenTo(angleMax, dragBackTime, Method::EASE_OUT, nullptr, nullptr);
        return;
    }
    float target;
    if (_angle < LowerBound())
        target = LowerBound();
    else if (_angle > angleMax)
        target = angleMax;
    else
        return;
    _angle = _realAngle;
    isCompleteMove = true;
    StartTweenTo(target, dragBackTime, Method::EASE_OUT, nullptr, nullptr);
}

void ScrollViewPro::nearComplete() {
    if (onStopMove.Count() == 0) return;
    if (type == DragCycleGroupType::NormalList) {
        // The index is read from the resting angle: -180 at 90 degrees per item gives 2 + 1 = 3.
        // The other types report the index chosen when the move began.
        const double v = -static_cast<double>(_realAngle) / static_cast<double>(angleSpace);
        onStopMove.RaiseGuarded(static_cast<int>(std::nearbyint(v)) + 1);
    } else {
        onStopMove.RaiseGuarded(curIndex);
    }
}

void ScrollViewPro::resetCurAngle() {
    // One full loop of the items. With 5 items at 60 degrees it is 300, so -420 becomes -120 and
    // 120 becomes -180. The same items are shown, but the angle does not grow with each round.
    const float period = angleMax - angleMin + angleSpace;
    if (!(period > 0)) return;
    float r = std::fmod(_realAngle, period);
    if (r > 0) r -= period;
    _realAngle = _angle = r;
}

// ---- drags -------------------------------------------------------------------------------

void ScrollViewPro::onDragStart(Engine::SceneObject* go) {
    if (Engine::EventSystem* es = Engine::EventSystem::Current()) onDragStart(go, es->PointerData());
}
void ScrollViewPro::onDrag(Engine::SceneObject* go) {
    if (Engine::EventSystem* es = Engine::EventSystem::Current()) onDrag(go, es->PointerData());
}
void ScrollViewPro::onDragEnd(Engine::SceneObject* go) {
    if (Engine::EventSystem* es = Engine::EventSystem::Current()) onDragEnd(go, es->PointerData());
}

void ScrollViewPro::onDragStart(Engine::SceneObject*, Engine::PointerEventData& ped) {
    m_IsDraging = true;
    // Passes the drag on to the parents, so that a scroller around this one can take it.
    if (!handledDrag)
        Engine::ExecuteEvents::ExecuteHierarchy<Engine::IBeginDragHandler>(
            GetSceneObject()->Parent(), ped, &Engine::IBeginDragHandler::OnBeginDrag);
    if (!enableDrag) return;
    if (Degenerate("onDragStart")) return;
    // Counts overlapping drags, for example two fingers. Only the first saves canMove, and the
    // last one to end restores it.
    const int old = lockRef;
    lockRef += 1;
    if (old == 0) prevCanMove = canMove;
    const bool horizontalGesture = std::fabs(ped.delta.x) > std::fabs(ped.delta.y);
    if (horizontalGesture != IsHorizontalList()) {
        // A swipe across the list's direction locks the list until the drag ends. Equal deltas
        // count as vertical.
        if (old == 0) canMove = false;
        return;
    }
    isCompleteMove = false;
    if (canMove) onStartMove.RaiseGuarded();
    sAngle = _realAngle;
    sx = IsHorizontalList() ? ped.position.x : ped.position.y;
}

void ScrollViewPro::onDrag(Engine::SceneObject*, Engine::PointerEventData& ped) {
    if (!handledDrag)
        Engine::ExecuteEvents::ExecuteHierarchy<Engine::IDragHandler>(GetSceneObject()->Parent(), ped,
                                                                      &Engine::IDragHandler::OnDrag);
    if (!enableDrag) return;
    // While the finger holds the list, RunTweenUpdate must not brake it at the bounds; the pull is
    // damped below instead.
    isCompleteMove = true;
    if (!canMove) return;
    if (Degenerate("onDrag")) return;
    float d = (IsHorizontalList() ? ped.position.x : ped.position.y) - sx;
    if (listDirection == Direction::horizontalLeft || listDirection == Direction::verticallyDown) d = -d;
    // Pointer distance over radius, turned into degrees: -50 with radius 100 and m_dragMult 0 is
    // -28.65, and times 2.35 about -67.3.
    const float a = (m_dragMult + 1) * (d / m_radius / kPi * 180) * 2.35f;
    disAngle = a;
    float t = sAngle + a;
    if (!connectBeginEnd) {
        const float lower = LowerBound();
        if (t < lower)
            t = lower + dragStopValue * (t - lower);
        else if (t > angleMax)
            t = angleMax + (t - angleMax) * dragStopValue;
    }
    targetAngle = t;
    // The short tween smooths the jumps between pointer events and yields the angleTimeSpeed that
    // onDragEnd uses for the slide.
    StartTweenTo(t, 0.1f, Method::EASE_OUT, nullptr, nullptr);
}

void ScrollViewPro::onDragEnd(Engine::SceneObject*, Engine::PointerEventData& ped) {
    // Wrapped in a lambda so that each early return still reaches the clearing of m_IsDraging.
    [&] {
        if (!handledDrag)
            Engine::ExecuteEvents::ExecuteHierarchy<Engine::IEndDragHandler>(
                GetSceneObject()->Parent(), ped, &Engine::IEndDragHandler::OnEndDrag);
        if (!enableDrag) return;
        if (Degenerate("onDragEnd")) return;
        // Read before canMove is restored, so a drag locked for its direction ends without moving
        // the list.
        const bool couldMove = canMove;
        lockRef -= 1;
        isCompleteMove = false;
        if (lockRef == 0) canMove = prevCanMove;
        // An end without a matching start must not leave the count negative.
        if (lockRef < 0) lockRef = 0;
        if (!couldMove) return;
        const float k =
            listDirection == Direction::horizontalLeft || listDirection == Direction::verticallyDown ? -2.35f
                                                                                                     : 2.35f;
        const float a =
            (m_dragMult + 1) *
            (((IsHorizontalList() ? ped.position.x : ped.position.y) - sx) / m_radius / kPi * 180) * k;
        disAngle = a;
        // The drag distance plus a slide from the last speed: -300 degrees per second with
        // m_slideMult 0.1 and m_dragMult 0 adds -30.
        float t = a + sAngle + m_slideMult * angleTimeSpeed * (m_dragMult + 1);
        const float lower = LowerBound();
        const auto snap = [&](float v) {
            // Rounds in the direction of the drag, so even a short drag reaches the next item. At
            // 60 degrees, t = -70 becomes -120 when dragging forward and -60 when dragging back.
            // Targets out of bounds are not snapped; the tween brakes there.
            return a < 0 ? angleSpace * std::floor(v / angleSpace) : angleSpace * std::ceil(v / angleSpace);
        };
        if (connectBeginEnd || (t >= lower && t <= angleMax)) t = snap(t);
        targetAngle = t;
        const float e = connectBeginEnd ? t : std::clamp(t, lower, angleMax);
        // Taken from the clamped angle: -120 at 60 degrees gives index 3.
        curIndex = static_cast<int>(std::floor(1 - e / angleSpace));
        const float time = std::fabs(_angle - t) / 360 + 0.2f;
        if (connectBeginEnd) {
            curIndex = static_cast<int>(Mod(static_cast<float>(curIndex), static_cast<float>(m_maxNum)));
            if (curIndex == 0) curIndex = m_maxNum;
            StartTweenTo(
                t, time, Method::EASE_OUT, [this] { resetCurAngle(); }, [this] { nearComplete(); });
            return;
        }
        if (_angle > angleMax || _angle < lower) {
            moveComplete();
            // Set after moveComplete, whose new tween clears _nearCompleteF.
            _nearCompleteF = [this] { nearComplete(); };
            return;
        }
        StartTweenTo(
            t, time, Method::EASE_OUT, [this] { moveComplete(); }, [this] { nearComplete(); });
    }();
    m_IsDraging = false;
}

// ---- tweens to indices ---------------------------------------------------------------------

void ScrollViewPro::tweenToIndex(int index, bool moveslow, UserCall compeletF) {
    QVN_ASSERT_MAIN_THREAD();
    if (Degenerate("tweenToIndex")) return;
    const int i = std::min(m_maxNum, index);
    if (connectBeginEnd) {
        // First brings the angle into one loop, so that the three candidates below lie around it.
        resetCurAngle();
        const float c1 = -angleSpace * static_cast<float>(i - m_maxNum - 1);
        const float c0 = -static_cast<float>(i - 1) * angleSpace;
        const float c2 = -angleSpace * static_cast<float>(i + m_maxNum - 1);
        curIndex = static_cast<int>(std::floor(1 - c0 / angleSpace));
        // The same item one loop back, in this loop and one loop on; the nearest wins. With 5
        // items at 60 degrees, going from -240 to item 1 compares 300, 0 and -300 and takes -300,
        // a single step forward.
        float best = c1;
        for (float c : {c0, c2})
            if (std::fabs(c - _realAngle) < std::fabs(best - _realAngle)) best = c;
        const float distance = std::fabs(best - _realAngle);
        StartTweenTo(best, tweenToIndexTime * distance / 360, Method::EASE_IN_OUT, std::move(compeletF),
                     [this] { nearComplete(); });
        return;
    }
    const float t =
        std::clamp(-static_cast<float>(i - 1) * angleSpace, std::min(angleMin, angleMax), angleMax);
    targetAngle = t;
    // Follows the clamped angle, so near the end it can be lower than the index asked for.
    curIndex = static_cast<int>(std::floor(1 - t / angleSpace));
    // The slow form takes a fixed time; the other scales with the distance. If the list is already
    // there the time is 0, and compeletF runs in the next Update, not inside this call.
    if (moveslow)
        StartTweenTo(t, 0.75f, Method::EASE_OUT, std::move(compeletF), [this] { nearComplete(); });
    else
        StartTweenTo(t, tweenToIndexTime * std::fabs(_angle - t) / 360, Method::EASE_IN_OUT,
                     std::move(compeletF), [this] { nearComplete(); });
}

void ScrollViewPro::tweenToNear(int index, bool isBottom) {
    if (Degenerate("tweenToNear")) return;
    float t = -angleSpace * static_cast<float>(std::min(m_maxNum, index) - 1);
    // Places the item at the far edge of the window. For item 5 at 90 degrees with angleWindow
    // 225, -360 + 135 = -225 scrolls 2.5 items on, so item 5 is the last full one.
    if (isBottom) t += angleWindow - angleSpace;
    t = std::clamp(t, std::min(angleMin, angleMax), angleMax);
    targetAngle = t;
    StartTweenTo(t, 0.3f, Method::EASE_IN_OUT, nullptr, [this] { nearComplete(); });
}

void ScrollViewPro::fullDisplayItem(int index) {
    // Looks for the clone that shows the index now; an index not in the pool is left alone.
    std::size_t k = itemIndexList.size();
    for (std::size_t i = 0; i < itemIndexList.size(); ++i)
        if (itemIndexList[i] == index) {
            k = i;
            break;
        }
    if (k == itemIndexList.size()) return;
    Engine::RectTransform* item = itemList[k].Get();
    Engine::SceneObject* container = parent.Get();
    if (!item || !container || !container->GetRectTransform()) return;
    const bool horizontal = IsHorizontalList();
    const int axis = horizontal ? 0 : 1;
    const float w = item->GetRect().Size()[axis];
    const float W = container->GetRectTransform()->GetRect().Size()[axis];
    const float X = item->GetSceneObject()->LocalPosition()[axis];
    const Direction front = horizontal ? Direction::horizontalRight : Direction::verticallyDown;
    bool isBottom;
    // Tests whether the item sticks out of the window. With a window of 250 and an item of 100, x
    // = 100 reaches 150, beyond 125, while x = 25 lies fully inside and needs no move.
    if (X + w / 2 > W / 2)
        isBottom = listDirection != front;
    else if (X - w / 2 < -W / 2)
        isBottom = listDirection == front;
    else
        return;
    tweenToNear(index, isBottom);
}

void ScrollViewPro::ShowNext() {
    // Plays a drag of 100 units without the steps between. The delta has to be set before
    // onDragStart, which takes the direction from it, and the checks for enableDrag and canMove
    // apply as for a real drag.
    Engine::PointerEventData e(Engine::EventSystem::Current());
    e.position = {100, 0};
    e.delta = {-100, 0};
    onDragStart(nullptr, e);
    e.position = {0, 0};
    onDragEnd(nullptr, e);
}

void ScrollViewPro::ShowPrev() {
    Engine::PointerEventData e(Engine::EventSystem::Current());
    e.position = {0, 0};
    e.delta = {100, 0};
    onDragStart(nullptr, e);
    // The distance is positive here, so onDragEnd rounds the angle upwards in a horizontalRight
    // list, towards the previous item.
    e.position = {100, 0};
    onDragEnd(nullptr, e);
}

}  // namespace Qvn::UI
