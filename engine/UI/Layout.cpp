/*
 * Turns the sizes that components report into sizes and positions of rects. Marking a rect finds
 * its layout root and registers one reusable entry for that root with CanvasUpdateRegistry; when
 * the entry is rebuilt in the Layout phase, RebuildRoot calculates and applies widths, then
 * heights. Groups work in both halves: calculation gathers their children's sizes into totals, and
 * control reads those totals back to share out the real space, so control on an axis relies on
 * calculation having run for it. The list of roots and the rebuild counter are static state shared
 * by the whole process.
 */
#include "engine/UI/Layout.hpp"

#include <algorithm>
#include <limits>

#include "engine/SceneObject.hpp"

namespace Engine {

// ---- sizes ---------------------------------------------------------------------------------

float LayoutUtility::GetLayoutProperty(const RectTransform* rect, float (ILayoutElement::*property)() const,
                                       float defaultValue) {
    // Without a rect or object the result is 0, not defaultValue; the default is for an object on
    // which no active element sets the property.
    if (!rect || !rect->GetSceneObject()) return 0;
    float value = defaultValue;
    int maxPriority = std::numeric_limits<int>::min();
    for (auto* c : rect->GetSceneObject()->GetComponents<Component>()) {
        auto* e = dynamic_cast<ILayoutElement*>(c);
        if (!e || !c->IsActiveAndEnabled()) continue;
        const int priority = e->LayoutPriority();
        if (priority < maxPriority) continue;
        const float prop = (e->*property)();
        // Tested before maxPriority is raised, so an unset value does not hide a lower priority.
        // With a priority 1 element at -1 and a priority 0 group at 120 the result is 120; if the
        // element says 80, it is 80, although smaller.
        if (prop < 0) continue;
        if (priority > maxPriority) {
            value = prop;
            maxPriority = priority;
        } else if (prop > value) {
            value = prop;
        }
    }
    return value;
}

float LayoutUtility::GetMinWidth(const RectTransform* r) {
    return GetLayoutProperty(r, &ILayoutElement::MinWidth, 0);
}
float LayoutUtility::GetMinHeight(const RectTransform* r) {
    return GetLayoutProperty(r, &ILayoutElement::MinHeight, 0);
}
float LayoutUtility::GetPreferredWidth(const RectTransform* r) {
    // Lifts preferred to min, since the two may come from different components: min 100 and
    // preferred 60 give 100.
    return std::max(GetMinWidth(r), GetLayoutProperty(r, &ILayoutElement::PreferredWidth, 0));
}
float LayoutUtility::GetPreferredHeight(const RectTransform* r) {
    return std::max(GetMinHeight(r), GetLayoutProperty(r, &ILayoutElement::PreferredHeight, 0));
}
float LayoutUtility::GetFlexibleWidth(const RectTransform* r) {
    return GetLayoutProperty(r, &ILayoutElement::FlexibleWidth, 0);
}
float LayoutUtility::GetFlexibleHeight(const RectTransform* r) {
    return GetLayoutProperty(r, &ILayoutElement::FlexibleHeight, 0);
}
float LayoutUtility::GetMinSize(const RectTransform* r, int axis) {
    return axis == 0 ? GetMinWidth(r) : GetMinHeight(r);
}
float LayoutUtility::GetPreferredSize(const RectTransform* r, int axis) {
    return axis == 0 ? GetPreferredWidth(r) : GetPreferredHeight(r);
}
float LayoutUtility::GetFlexibleSize(const RectTransform* r, int axis) {
    return axis == 0 ? GetFlexibleWidth(r) : GetFlexibleHeight(r);
}

// ---- the rebuilder -------------------------------------------------------------------------

namespace {

long long g_rebuilds = 0;

template <class I>
std::vector<Component*> ActiveWith(const SceneObject& o) {
    std::vector<Component*> out;
    for (const auto& c : o.Components())
        if (dynamic_cast<I*>(c.get()) && c->IsActiveAndEnabled()) out.push_back(c.get());
    return out;
}

// Unlike ActiveWith, this also counts disabled components, so the calculation still reaches the
// children of an object whose group is switched off.
template <class I>
bool HasComponent(const SceneObject& o) {
    for (const auto& c : o.Components())
        if (dynamic_cast<I*>(c.get()) && !c->Destroyed()) return true;
    return false;
}

template <class Fn>
void PerformLayoutCalculation(RectTransform* rect, Fn&& action) {
    SceneObject* o = rect ? rect->GetSceneObject() : nullptr;
    if (!o) return;
    // The list is taken before the children are visited, so each component is checked again for
    // destruction before its call.
    const auto elements = ActiveWith<ILayoutElement>(*o);
    // Without layout elements or a group here, the subtree has its own roots.
    if (elements.empty() && !HasComponent<ILayoutGroup>(*o)) return;
    // Children first: a parent's sizes come from its children's.
    for (std::size_t i = 0; i < o->ChildCount(); ++i)
        if (SceneObject* child = o->GetChild(i)) PerformLayoutCalculation(child->GetRectTransform(), action);
    for (Component* c : elements)
        if (!c->Destroyed()) action(*dynamic_cast<ILayoutElement*>(c));
}

template <class Fn>
void PerformLayoutControl(RectTransform* rect, Fn&& action) {
    SceneObject* o = rect ? rect->GetSceneObject() : nullptr;
    if (!o) return;
    const auto controllers = ActiveWith<ILayoutController>(*o);
    // The descent ends at an object without an active controller, even if that object has layout
    // elements; controllers below it are not run from this root.
    if (controllers.empty()) return;
    // Parents first; on one object, controllers of their own rect before groups.
    for (Component* c : controllers)
        if (dynamic_cast<ILayoutSelfController*>(c) && !c->Destroyed())
            action(*dynamic_cast<ILayoutController*>(c));
    for (Component* c : controllers)
        if (!dynamic_cast<ILayoutSelfController*>(c) && !c->Destroyed())
            action(*dynamic_cast<ILayoutController*>(c));
    for (std::size_t i = 0; i < o->ChildCount(); ++i)
        if (SceneObject* child = o->GetChild(i)) PerformLayoutControl(child->GetRectTransform(), action);
}

// Widths are applied before heights are calculated, so an element whose height depends on its
// width, such as wrapped text, can measure with the final width. Swapping the middle passes would
// give it the width of the previous layout.
void RebuildRoot(RectTransform* rect) {
    ++g_rebuilds;
    PerformLayoutCalculation(rect, [](ILayoutElement& e) { e.CalculateLayoutInputHorizontal(); });
    PerformLayoutControl(rect, [](ILayoutController& c) { c.SetLayoutHorizontal(); });
    PerformLayoutCalculation(rect, [](ILayoutElement& e) { e.CalculateLayoutInputVertical(); });
    PerformLayoutControl(rect, [](ILayoutController& c) { c.SetLayoutVertical(); });
}

// The queued form of a layout root. It refers to the rect through a Ref and looks it up at each
// use, so an entry can outlast its rect: ElementObject then gives null and IsDestroyed true.
class RootRebuild : public ICanvasElement {
public:
    explicit RootRebuild(RectTransform* rect) : m_rect(rect) {}
    void Rebuild(CanvasUpdate executing) override {
        // The registry passes the phase being run; the other phases are ignored, so that a root is
        // not laid out again in them.
        if (executing == CanvasUpdate::Layout) RebuildRoot(m_rect.Get());
    }
    SceneObject* ElementObject() const override {
        auto* r = m_rect.Get();
        return r ? r->GetSceneObject() : nullptr;
    }
    bool IsDestroyed() const override { return m_rect.Get() == nullptr; }
    RectTransform* Rect() const { return m_rect.Get(); }

private:
    Ref<RectTransform> m_rect;
};

// Owns the entries. An entry stays after its rebuild and is used again for the same rect, until a
// later marking finds the rect gone.
std::vector<std::shared_ptr<RootRebuild>>& Roots() {
    static std::vector<std::shared_ptr<RootRebuild>> roots;
    return roots;
}

bool ValidLayoutGroup(const SceneObject* o) { return o && !ActiveWith<ILayoutGroup>(*o).empty(); }
bool ValidController(const SceneObject* o) { return o && !ActiveWith<ILayoutController>(*o).empty(); }

}  // namespace

// Climbs while the direct parent has an active layout group. For a label in a row in a column,
// both with groups, the root is the column's rect; a parent without a group ends the climb, even
// if groups exist further up.
void LayoutRebuilder::MarkLayoutForRebuild(RectTransform* rect) {
    if (!IsAlive(rect) || !rect->GetSceneObject()) return;
    RectTransform* root = rect;
    for (;;) {
        const SceneObject* parent = root->GetSceneObject()->Parent();
        RectTransform* pr = parent ? parent->GetRectTransform() : nullptr;
        if (!pr || !ValidLayoutGroup(parent)) break;
        root = pr;
    }
    // No parent group was found and the rect has no active controller of its own, so a rebuild
    // would have nothing to apply.
    if (root == rect && !ValidController(rect->GetSceneObject())) return;
    auto& roots = Roots();
    std::erase_if(roots, [](const auto& r) { return r->IsDestroyed(); });
    std::shared_ptr<RootRebuild> entry;
    // Reusing the entry gives the registry the same element for repeated markings of a root.
    for (const auto& r : roots)
        if (r->Rect() == root) entry = r;
    if (!entry) {
        entry = std::make_shared<RootRebuild>(root);
        roots.push_back(entry);
    }
    CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(entry.get(), entry);
}

// Rebuilds from exactly this rect, without climbing to the root or touching the queue; the sizes
// its ancestors have already calculated stay as they were.
void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform* rect) {
    if (IsAlive(rect)) RebuildRoot(rect);
}

long long LayoutRebuilder::RebuildCount() { return g_rebuilds; }

// ---- layout element ------------------------------------------------------------------------

void LayoutElement::SetDirty() {
    // Looks at the object, not at the component's enabled state, so disabling this element on an
    // active object still queues the layout that must now do without it.
    if (!GetSceneObject() || !GetSceneObject()->ActiveInHierarchy()) return;
    LayoutRebuilder::MarkLayoutForRebuild(GetRectTransform());
}

// ---- groups --------------------------------------------------------------------------------

LayoutGroup::LayoutGroup(const LayoutGroup& other)
    : Component(other), m_padding(other.m_padding), m_childAlignment(other.m_childAlignment) {}

void LayoutGroup::SetDirty() {
    if (!IsActiveAndEnabled()) return;
    LayoutRebuilder::MarkLayoutForRebuild(GetRectTransform());
}

// Marks directly because SetDirty returns early for a component that is not active and enabled,
// and the layout around the group still has to react.
void LayoutGroup::OnDisable() { LayoutRebuilder::MarkLayoutForRebuild(GetRectTransform()); }

void LayoutGroup::OnRectTransformDimensionsChange() {
    // Only a root group reacts to its own size; inner groups are sized by their parent's pass.
    const SceneObject* o = GetSceneObject();
    const SceneObject* parent = o ? o->Parent() : nullptr;
    if (parent && ValidLayoutGroup(parent)) return;
    SetDirty();
}

void LayoutGroup::CalculateLayoutInputHorizontal() {
    // The list is refilled in the horizontal pass only; the vertical passes and both control
    // passes use what was collected here.
    m_rectChildren.clear();
    const SceneObject* o = GetSceneObject();
    if (!o) return;
    for (const auto& child : o->Children()) {
        RectTransform* rt = child->GetRectTransform();
        if (!rt || !child->ActiveInHierarchy()) continue;
        bool ignored = false;
        for (const auto& c : child->Components()) {
            auto* ig = dynamic_cast<ILayoutIgnorer*>(c.get());
            // One active ignorer that says so is enough to leave the child out, whatever the
            // others on it answer.
            if (ig && c->IsActiveAndEnabled() && ig->IgnoreLayout()) ignored = true;
        }
        if (!ignored) m_rectChildren.push_back(rt);
    }
}

void LayoutGroup::SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int axis) {
    m_totalMin[axis] = totalMin;
    m_totalPreferred[axis] = totalPreferred;
    m_totalFlexible[axis] = totalFlexible;
}

float LayoutGroup::GetAlignmentOnAxis(int axis) const {
    // The nine values run row by row, three to a row, so the remainder is the column and the
    // quotient the row. LowerCenter is 7: 7 % 3 = 1 gives 0.5 horizontally, 7 / 3 = 2 gives 1
    // vertically.
    const int a = static_cast<int>(m_childAlignment);
    return axis == 0 ? static_cast<float>(a % 3) * 0.5f : static_cast<float>(a / 3) * 0.5f;
}

// Expects the space without padding and adds the padding itself. With width 200, left and right
// padding 10 and content 100, the surplus is 80, so centred content starts at 10 + 80 * 0.5 = 50.
// Content larger than the rect makes the surplus negative, and then centre or far alignment moves
// the start before the padding edge.
float LayoutGroup::GetStartOffset(int axis, float requiredSpaceWithoutPadding) const {
    const float required = requiredSpaceWithoutPadding +
                           static_cast<float>(axis == 0 ? m_padding.Horizontal() : m_padding.Vertical());
    const RectTransform* rt = GetRectTransform();
    const float available = rt ? rt->GetRect().Size()[axis] : 0.0f;
    const float surplus = available - required;
    return static_cast<float>(axis == 0 ? m_padding.left : m_padding.top) +
           surplus * GetAlignmentOnAxis(axis);
}

// Keeps the child's own size on the axis and only positions it.
void LayoutGroup::SetChildAlongAxis(RectTransform* rect, int axis, float pos, float scaleFactor) {
    if (!rect) return;
    SetChildAlongAxis(rect, axis, pos, rect->SizeDelta()[axis], scaleFactor);
}

void LayoutGroup::SetChildAlongAxis(RectTransform* rect, int axis, float pos, float size, float scaleFactor) {
    if (!rect) return;
    // Both axes are claimed in each call, although only one is laid out, because the anchors below
    // are set for both.
    rect->SetDriven(this, DrivenTransformProperties::AnchoredPositionX |
                              DrivenTransformProperties::AnchoredPositionY |
                              DrivenTransformProperties::AnchorMinX | DrivenTransformProperties::AnchorMinY |
                              DrivenTransformProperties::AnchorMaxX | DrivenTransformProperties::AnchorMaxY |
                              DrivenTransformProperties::SizeDeltaX | DrivenTransformProperties::SizeDeltaY);
    // Anchored to the top-left corner of the group; y grows downwards from the top edge.
    rect->SetAnchorMin({0, 1});
    rect->SetAnchorMax({0, 1});
    Vector2 sd = rect->SizeDelta();
    sd[axis] = size;
    rect->SetSizeDelta(sd);
    Vector2 ap = rect->AnchoredPosition();
    // Moves from the child's near edge to its pivot; y is negated as it points up. With pos 10,
    // size 40, pivot 0.5 and scale 1, x becomes 10 + 20 = 30 and y becomes -10 - 20 = -30.
    ap[axis] = axis == 0 ? pos + size * rect->Pivot()[axis] * scaleFactor
                         : -pos - size * (1 - rect->Pivot()[axis]) * scaleFactor;
    rect->SetAnchoredPosition(ap);
}

void HorizontalOrVerticalLayoutGroup::GetChildSizes(const RectTransform* child, int axis, bool controlSize,
                                                    bool forceExpand, float& min, float& preferred,
                                                    float& flexible) const {
    // An uncontrolled child reports its present size as both min and preferred, so it neither
    // shrinks nor grows; its layout elements are not asked.
    if (!controlSize) {
        min = child->SizeDelta()[axis];
        preferred = min;
        flexible = 0;
    } else {
        min = LayoutUtility::GetMinSize(child, axis);
        preferred = LayoutUtility::GetPreferredSize(child, axis);
        flexible = LayoutUtility::GetFlexibleSize(child, axis);
    }
    // Applies to uncontrolled children as well: their cell grows, and the child is then aligned
    // within it.
    if (forceExpand) flexible = std::max(flexible, 1.0f);
}

void HorizontalOrVerticalLayoutGroup::CalcAlongAxis(int axis, bool isVertical) {
    const float combinedPadding =
        static_cast<float>(axis == 0 ? Padding().Horizontal() : Padding().Vertical());
    const bool controlSize = axis == 0 ? m_childControlWidth : m_childControlHeight;
    const bool useScale = axis == 0 ? m_childScaleWidth : m_childScaleHeight;
    const bool forceExpand = axis == 0 ? m_childForceExpandWidth : m_childForceExpandHeight;
    float totalMin = combinedPadding, totalPreferred = combinedPadding, totalFlexible = 0;
    // True when the axis is across the group's direction: a column on axis 0 or a row on axis 1.
    // Children then overlap on the axis and the largest counts; otherwise they follow each other
    // and are summed.
    const bool alongOtherAxis = isVertical ^ (axis == 1);
    const auto& children = RectChildren();
    for (RectTransform* child : children) {
        if (!IsAlive(child)) continue;
        float min, preferred, flexible;
        GetChildSizes(child, axis, controlSize, forceExpand, min, preferred, flexible);
        if (useScale && child->GetSceneObject()) {
            const float s = child->GetSceneObject()->LocalScale()[axis];
            min *= s;
            preferred *= s;
            flexible *= s;
        }
        if (alongOtherAxis) {
            totalMin = std::max(min + combinedPadding, totalMin);
            totalPreferred = std::max(preferred + combinedPadding, totalPreferred);
            totalFlexible = std::max(flexible, totalFlexible);
        } else {
            totalMin += min + m_spacing;
            totalPreferred += preferred + m_spacing;
            totalFlexible += flexible;
        }
    }
    // The loop adds one spacing per child, but there are gaps only between them: three children
    // have two.
    if (!alongOtherAxis && !children.empty()) {
        totalMin -= m_spacing;
        totalPreferred -= m_spacing;
    }
    // Keeps preferred at or above min, as the interpolation in SetChildrenAlongAxis expects.
    totalPreferred = std::max(totalMin, totalPreferred);
    SetLayoutInputForAxis(totalMin, totalPreferred, totalFlexible, axis);
}

// Applies the totals of CalcAlongAxis to the rect's present size. Across the direction each child
// gets its own cell; along it the cells are laid one after another from the near edge.
void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(int axis, bool isVertical) {
    const RectTransform* own = GetRectTransform();
    if (!own) return;
    const float size = own->GetRect().Size()[axis];
    const bool controlSize = axis == 0 ? m_childControlWidth : m_childControlHeight;
    const bool useScale = axis == 0 ? m_childScaleWidth : m_childScaleHeight;
    const bool forceExpand = axis == 0 ? m_childForceExpandWidth : m_childForceExpandHeight;
    const float alignment = GetAlignmentOnAxis(axis);
    const bool alongOtherAxis = isVertical ^ (axis == 1);
    const float padding = static_cast<float>(axis == 0 ? Padding().Horizontal() : Padding().Vertical());
    // A copy, so that the indices and count stay valid if the group's own list is refilled while
    // children are being resized.
    const std::vector<RectTransform*> children = RectChildren();
    const int count = static_cast<int>(children.size());
    auto scaleOf = [&](RectTransform* c) {
        return useScale && c->GetSceneObject() ? c->GetSceneObject()->LocalScale()[axis] : 1.0f;
    };
    auto order = [&](int k) { return m_reverseArrangement ? count - 1 - k : k; };
    // A controlled child takes the cell's size; another keeps its own, aligned in the cell.
    auto place = [&](RectTransform* child, float at, float cell, float s) {
        if (controlSize) {
            SetChildAlongAxis(child, axis, at, cell, s);
        } else {
            SetChildAlongAxis(child, axis, at + (cell - child->SizeDelta()[axis]) * alignment, s);
        }
    };
    if (alongOtherAxis) {
        const float innerSize = size - padding;
        for (int k = 0; k < count; ++k) {
            RectTransform* child = children[static_cast<std::size_t>(order(k))];
            if (!IsAlive(child)) continue;
            float min, preferred, flexible;
            GetChildSizes(child, axis, controlSize, forceExpand, min, preferred, flexible);
            const float s = scaleOf(child);
            // Takes the inner size, but not below min nor above preferred unless the child is
            // flexible. With size 100 and padding 20, a child of min 10 and preferred 50 gets 50;
            // with flexible above 0 it gets 80.
            const float required = Mathf::Clamp(innerSize, min, flexible > 0 ? size : preferred);
            place(child, GetStartOffset(axis, required * s), required, s);
        }
        return;
    }
    float pos = static_cast<float>(axis == 0 ? Padding().left : Padding().top);
    float itemFlexibleMultiplier = 0;
    const float surplus = size - TotalPreferredSize(axis);
    if (surplus > 0) {
        if (TotalFlexibleSize(axis) == 0) {
            // With nothing flexible the surplus stays empty and alignment moves the whole block.
            // Padding is taken off because GetStartOffset adds it again.
            pos = GetStartOffset(axis, TotalPreferredSize(axis) - padding);
        } else if (TotalFlexibleSize(axis) > 0) {
            itemFlexibleMultiplier = surplus / TotalFlexibleSize(axis);
        }
    }
    // Stays 0 when min and preferred totals are equal, which avoids dividing by zero; every child
    // then takes its min before any flexible share.
    float minMaxLerp = 0;
    if (TotalMinSize(axis) != TotalPreferredSize(axis))
        minMaxLerp =
            Mathf::Clamp01((size - TotalMinSize(axis)) / (TotalPreferredSize(axis) - TotalMinSize(axis)));
    for (int k = 0; k < count; ++k) {
        RectTransform* child = children[static_cast<std::size_t>(order(k))];
        if (!IsAlive(child)) continue;
        float min, preferred, flexible;
        GetChildSizes(child, axis, controlSize, forceExpand, min, preferred, flexible);
        const float s = scaleOf(child);
        // Two children of min 50, preferred 100 and flexible 1 with spacing 10 total 110, 210 and
        // 2. At width 160 the lerp is 0.5 and each gets 75. At width 300 the surplus of 90 gives
        // 45 per flexible unit, so each gets 145, at 0 and 155. Below 110 they stay at 50 and run
        // past the end.
        float childSize = Mathf::LerpUnclamped(min, preferred, minMaxLerp);
        childSize += flexible * itemFlexibleMultiplier;
        place(child, pos, childSize, s);
        // The step uses the scaled size, while place gets the unscaled one and the scale
        // separately.
        pos += childSize * s + m_spacing;
    }
}

// ---- fitter --------------------------------------------------------------------------------

void ContentSizeFitter::SetHorizontalFit(FitMode m) {
    if (m == m_horizontalFit) return;
    m_horizontalFit = m;
    SetDirty();
}

void ContentSizeFitter::SetVerticalFit(FitMode m) {
    if (m == m_verticalFit) return;
    m_verticalFit = m;
    SetDirty();
}

void ContentSizeFitter::SetDirty() {
    if (!IsActiveAndEnabled()) return;
    LayoutRebuilder::MarkLayoutForRebuild(GetRectTransform());
}

// Goes around the guard in SetDirty, which would stop a fitter that is no longer enabled.
void ContentSizeFitter::OnDisable() { LayoutRebuilder::MarkLayoutForRebuild(GetRectTransform()); }

// Reads the sizes of its own object, so the calculation pass for the axis must have run. Fitters
// run before groups on one object, which lets a group beside this one share out the size set here.
void ContentSizeFitter::HandleSelfFittingAlongAxis(int axis) {
    RectTransform* rt = GetRectTransform();
    if (!rt) return;
    const FitMode fit = axis == 0 ? m_horizontalFit : m_verticalFit;
    // Leaves before SetDriven, so an unconstrained axis is not claimed by the fitter.
    if (fit == FitMode::Unconstrained) return;
    rt->SetDriven(this,
                  axis == 0 ? DrivenTransformProperties::SizeDeltaX : DrivenTransformProperties::SizeDeltaY);
    const float size = fit == FitMode::MinSize ? LayoutUtility::GetMinSize(rt, axis)
                                               : LayoutUtility::GetPreferredSize(rt, axis);
    rt->SetSizeWithCurrentAnchors(static_cast<RectTransform::Axis>(axis), size);
}

}  // namespace Engine
