/*
 * Declares the interfaces by which components join auto layout, and the stock components built on
 * them. A component can be on both sides: a group reports totals as an element and places its
 * children as a controller, which is how nested groups pass sizes up and space down. The property
 * setters queue a rebuild only when a value really changes, and totals are not recalculated until
 * that rebuild runs. Axis parameters are 0 for horizontal and 1 for vertical, which is also the
 * index into Vector2.
 */
#pragma once
// Auto layout: elements report sizes, controllers set them.
//
// A rebuild of a layout root runs four passes over its subtree: horizontal input
// (CalculateLayoutInputHorizontal, children before parents), horizontal control
// (SetLayoutHorizontal, parents before children, self controllers such as fitters before
// groups on one object), then the same vertically. Marking a rect for rebuild climbs to the
// highest ancestor chain of active layout groups and queues that root once for the frame's
// UI stage (CanvasUpdateRegistry.hpp); ForceRebuildLayoutImmediate runs the passes at once.
//
// Sizes of an object (LayoutUtility): of all its active ILayoutElement components, the value
// of the highest priority wins (the largest among equal priorities); negative values mean
// "not set"; preferred is at least min.

#include <memory>
#include <vector>

#include "engine/Component.hpp"
#include "engine/Math.hpp"
#include "engine/UI/CanvasUpdateRegistry.hpp"
#include "engine/UI/RectTransform.hpp"

namespace Engine {

// The reporting side. The two Calculate calls are the place to compute and store sizes; the
// getters are const and may be read several times in a pass, by the parent group and by a fitter
// on the same object.
class ILayoutElement {
public:
    virtual ~ILayoutElement() = default;
    virtual void CalculateLayoutInputHorizontal() = 0;
    virtual void CalculateLayoutInputVertical() = 0;
    virtual float MinWidth() const = 0;
    virtual float PreferredWidth() const = 0;
    virtual float FlexibleWidth() const = 0;
    virtual float MinHeight() const = 0;
    virtual float PreferredHeight() const = 0;
    virtual float FlexibleHeight() const = 0;
    // Compared only among elements of one object; a higher value overrides a lower one for each
    // property it sets, not for the element as a whole.
    virtual int LayoutPriority() const = 0;
};

// The applying side. An implementation does not derive from this directly but from one of the two
// interfaces below, as that choice decides its turn on an object: self controllers first, then the
// rest.
class ILayoutController {
public:
    virtual ~ILayoutController() = default;
    virtual void SetLayoutHorizontal() = 0;
    virtual void SetLayoutVertical() = 0;
};
// Controls its children.
class ILayoutGroup : public ILayoutController {};
// Controls its own rect.
class ILayoutSelfController : public ILayoutController {};
// Asked by a parent group when it collects its children. An ignored child takes no space and is
// not placed by that group.
class ILayoutIgnorer {
public:
    virtual ~ILayoutIgnorer() = default;
    virtual bool IgnoreLayout() const = 0;
};

// The order matters: LayoutGroup::GetAlignmentOnAxis derives column and row from the number by
// remainder and quotient of 3, so values cannot be reordered or inserted.
enum class TextAnchor {
    UpperLeft = 0,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

struct RectOffset {
    int left = 0, right = 0, top = 0, bottom = 0;
    int Horizontal() const { return left + right; }
    int Vertical() const { return top + bottom; }
    bool operator==(const RectOffset&) const = default;
};

// Reads sizes as they stand and calculates nothing, so for a group the result is that of its last
// calculation pass.
class LayoutUtility {
public:
    static float GetMinSize(const RectTransform* rect, int axis);
    static float GetPreferredSize(const RectTransform* rect, int axis);
    static float GetFlexibleSize(const RectTransform* rect, int axis);
    static float GetMinWidth(const RectTransform* rect);
    static float GetPreferredWidth(const RectTransform* rect);
    static float GetFlexibleWidth(const RectTransform* rect);
    static float GetMinHeight(const RectTransform* rect);
    static float GetPreferredHeight(const RectTransform* rect);
    static float GetFlexibleHeight(const RectTransform* rect);
    // The winning value of `property` over the object's active layout elements, or
    // `defaultValue` when none sets it.
    static float GetLayoutProperty(const RectTransform* rect, float (ILayoutElement::*property)() const,
                                   float defaultValue);
};

class LayoutRebuilder {
public:
    // Does nothing for a rect that is not alive, or one that has neither a group above it nor an
    // active controller of its own.
    static void MarkLayoutForRebuild(RectTransform* rect);
    static void ForceRebuildLayoutImmediate(RectTransform* rect);
    // Layout roots rebuilt so far (tests: one rebuild per frame).
    static long long RebuildCount();
};

// Sizes for the layout of its own object.
class LayoutElement : public Component, public ILayoutElement, public ILayoutIgnorer {
public:
    LayoutElement() = default;
    LayoutElement(const LayoutElement& other) = default;

    bool IgnoreLayout() const override { return m_ignoreLayout; }
    // Also marks the layout when the child leaves it: the climb looks at the parent's group, not
    // at this flag, so the group runs again and closes the gap.
    void SetIgnoreLayout(bool v) { Set(m_ignoreLayout, v); }
    // Nothing to calculate, as the sizes are set by hand.
    void CalculateLayoutInputHorizontal() override {}
    void CalculateLayoutInputVertical() override {}
    float MinWidth() const override { return m_minWidth; }
    void SetMinWidth(float v) { Set(m_minWidth, v); }
    float MinHeight() const override { return m_minHeight; }
    void SetMinHeight(float v) { Set(m_minHeight, v); }
    float PreferredWidth() const override { return m_preferredWidth; }
    void SetPreferredWidth(float v) { Set(m_preferredWidth, v); }
    float PreferredHeight() const override { return m_preferredHeight; }
    void SetPreferredHeight(float v) { Set(m_preferredHeight, v); }
    float FlexibleWidth() const override { return m_flexibleWidth; }
    void SetFlexibleWidth(float v) { Set(m_flexibleWidth, v); }
    float FlexibleHeight() const override { return m_flexibleHeight; }
    void SetFlexibleHeight(float v) { Set(m_flexibleHeight, v); }
    int LayoutPriority() const override { return m_layoutPriority; }
    void SetLayoutPriority(int v) { Set(m_layoutPriority, v); }

protected:
    void OnEnable() override { SetDirty(); }
    void OnDisable() override { SetDirty(); }
    void OnTransformParentChanged() override { SetDirty(); }
    // Runs before the move, while the old parent is still in place, so the layout being left is
    // queued; OnTransformParentChanged then queues the one being joined.
    void OnBeforeTransformParentChanged() override { SetDirty(); }

private:
    template <class V>
    void Set(V& field, V value) {
        // Setting the same value again costs no rebuild, so callers may set properties every
        // frame.
        if (field == value) return;
        field = value;
        SetDirty();
    }
    void SetDirty();

    bool m_ignoreLayout = false;
    // -1 means not set, so a new element changes no size until a property is given a value; 0
    // would count as a real size.
    float m_minWidth = -1, m_minHeight = -1;
    float m_preferredWidth = -1, m_preferredHeight = -1;
    float m_flexibleWidth = -1, m_flexibleHeight = -1;
    // Above the 0 of LayoutGroup, so a LayoutElement beside a group overrides the group's totals
    // for the properties it sets.
    int m_layoutPriority = 1;
};

// Base of the layout groups: padding, child alignment, the children that take part.
class LayoutGroup : public Component, public ILayoutElement, public ILayoutGroup {
public:
    LayoutGroup() = default;
    // Copies the settings only. The collected children and totals belong to the source group and
    // are built afresh by the copy's own calculation pass.
    LayoutGroup(const LayoutGroup& other);

    const RectOffset& Padding() const { return m_padding; }
    void SetPadding(RectOffset p) { Set(m_padding, p); }
    TextAnchor ChildAlignment() const { return m_childAlignment; }
    void SetChildAlignment(TextAnchor a) { Set(m_childAlignment, a); }

    // Collects the active children that do not ignore layout.
    void CalculateLayoutInputHorizontal() override;
    float MinWidth() const override { return TotalMinSize(0); }
    float PreferredWidth() const override { return TotalPreferredSize(0); }
    float FlexibleWidth() const override { return TotalFlexibleSize(0); }
    float MinHeight() const override { return TotalMinSize(1); }
    float PreferredHeight() const override { return TotalPreferredSize(1); }
    float FlexibleHeight() const override { return TotalFlexibleSize(1); }
    int LayoutPriority() const override { return 0; }

    // As of the last horizontal calculation; children added or removed since then do not show
    // until the next one.
    const std::vector<RectTransform*>& RectChildren() const { return m_rectChildren; }

protected:
    float TotalMinSize(int axis) const { return m_totalMin[axis]; }
    float TotalPreferredSize(int axis) const { return m_totalPreferred[axis]; }
    float TotalFlexibleSize(int axis) const { return m_totalFlexible[axis]; }
    // Derived groups must call this from their calculation for each axis, as the size getters
    // above return only what was stored here.
    void SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int axis);
    float GetStartOffset(int axis, float requiredSpaceWithoutPadding) const;
    float GetAlignmentOnAxis(int axis) const;
    // The five-parameter overload also sets the size. A call with four arguments resolves to this
    // one, its last argument being the scale and not a size.
    void SetChildAlongAxis(RectTransform* rect, int axis, float pos, float scaleFactor = 1);
    void SetChildAlongAxis(RectTransform* rect, int axis, float pos, float size, float scaleFactor);
    // Queues a layout rebuild (next frame's stage when called during one).
    void SetDirty();
    template <class V>
    void Set(V& field, V value) {
        if (field == value) return;
        field = value;
        SetDirty();
    }

    void OnEnable() override { SetDirty(); }
    void OnDisable() override;
    void OnRectTransformDimensionsChange() override;
    // Adding or removing a child changes the totals even if no property of the group does.
    void OnTransformChildrenChanged() override { SetDirty(); }

private:
    RectOffset m_padding;
    TextAnchor m_childAlignment = TextAnchor::UpperLeft;
    // Raw pointers that do not keep the children alive, which is why the passes test IsAlive
    // before using an entry.
    std::vector<RectTransform*> m_rectChildren;
    // Indexed by axis: x holds the widths and y the heights, padding included in min and preferred
    // but not in flexible.
    Vector2 m_totalMin{}, m_totalPreferred{}, m_totalFlexible{};
};

// Shared code of rows and columns. The direction is no member but the isVertical argument that the
// two derived classes pass, so one pair of methods serves all four combinations of axis and
// direction.
class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
public:
    HorizontalOrVerticalLayoutGroup() = default;
    HorizontalOrVerticalLayoutGroup(const HorizontalOrVerticalLayoutGroup& other) = default;

    float Spacing() const { return m_spacing; }
    void SetSpacing(float v) { Set(m_spacing, v); }
    bool ChildForceExpandWidth() const { return m_childForceExpandWidth; }
    void SetChildForceExpandWidth(bool v) { Set(m_childForceExpandWidth, v); }
    bool ChildForceExpandHeight() const { return m_childForceExpandHeight; }
    void SetChildForceExpandHeight(bool v) { Set(m_childForceExpandHeight, v); }
    bool ChildControlWidth() const { return m_childControlWidth; }
    void SetChildControlWidth(bool v) { Set(m_childControlWidth, v); }
    bool ChildControlHeight() const { return m_childControlHeight; }
    void SetChildControlHeight(bool v) { Set(m_childControlHeight, v); }
    bool ChildScaleWidth() const { return m_childScaleWidth; }
    void SetChildScaleWidth(bool v) { Set(m_childScaleWidth, v); }
    bool ChildScaleHeight() const { return m_childScaleHeight; }
    void SetChildScaleHeight(bool v) { Set(m_childScaleHeight, v); }
    bool ReverseArrangement() const { return m_reverseArrangement; }
    void SetReverseArrangement(bool v) { Set(m_reverseArrangement, v); }

protected:
    // Must run for an axis before SetChildrenAlongAxis does, which takes its totals from it.
    void CalcAlongAxis(int axis, bool isVertical);
    void SetChildrenAlongAxis(int axis, bool isVertical);

private:
    void GetChildSizes(const RectTransform* child, int axis, bool controlSize, bool forceExpand, float& min,
                       float& preferred, float& flexible) const;

    float m_spacing = 0;
    // Expand and control are both on by default, so children are stretched to fill the group. With
    // control off and expand on they keep their size and are spread out in wider cells.
    bool m_childForceExpandWidth = true;
    bool m_childForceExpandHeight = true;
    bool m_childControlWidth = true;
    bool m_childControlHeight = true;
    // When on, a child's local scale counts in the space it takes: size 100 at scale 0.5 takes up
    // 50.
    bool m_childScaleWidth = false;
    bool m_childScaleHeight = false;
    // Changes only the order in which cells are handed out, not the side the layout starts from:
    // children A, B, C are placed as C, B, A from the same edge.
    bool m_reverseArrangement = false;
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
public:
    void CalculateLayoutInputHorizontal() override {
        // Collects the children first; CalcAlongAxis would otherwise add up the list of the
        // previous rebuild.
        LayoutGroup::CalculateLayoutInputHorizontal();
        CalcAlongAxis(0, false);
    }
    // Uses the children collected by the horizontal pass, so it cannot be run on its own after
    // children have changed.
    void CalculateLayoutInputVertical() override { CalcAlongAxis(1, false); }
    void SetLayoutHorizontal() override { SetChildrenAlongAxis(0, false); }
    void SetLayoutVertical() override { SetChildrenAlongAxis(1, false); }
};

// Differs from the row only in the flag: here heights add up with spacing and the widest child
// decides the width.
class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
public:
    void CalculateLayoutInputHorizontal() override {
        LayoutGroup::CalculateLayoutInputHorizontal();
        CalcAlongAxis(0, true);
    }
    void CalculateLayoutInputVertical() override { CalcAlongAxis(1, true); }
    void SetLayoutHorizontal() override { SetChildrenAlongAxis(0, true); }
    void SetLayoutVertical() override { SetChildrenAlongAxis(1, true); }
};

// Sizes its own rect to the layout's min or preferred size on each axis it fits.
class ContentSizeFitter : public Component, public ILayoutSelfController {
public:
    enum class FitMode { Unconstrained = 0, MinSize = 1, PreferredSize = 2 };

    ContentSizeFitter() = default;
    ContentSizeFitter(const ContentSizeFitter& other) = default;

    FitMode HorizontalFit() const { return m_horizontalFit; }
    void SetHorizontalFit(FitMode m);
    FitMode VerticalFit() const { return m_verticalFit; }
    void SetVerticalFit(FitMode m);
    void SetLayoutHorizontal() override { HandleSelfFittingAlongAxis(0); }
    void SetLayoutVertical() override { HandleSelfFittingAlongAxis(1); }

protected:
    void OnEnable() override { SetDirty(); }
    void OnDisable() override;
    // Its size can also be changed from outside, and the fit then has to be applied again.
    void OnRectTransformDimensionsChange() override { SetDirty(); }
    void SetDirty();

private:
    void HandleSelfFittingAlongAxis(int axis);

    // Unconstrained on both axes, so a fitter just added leaves the rect's size alone until a mode
    // is chosen.
    FitMode m_horizontalFit = FitMode::Unconstrained;
    FitMode m_verticalFit = FitMode::Unconstrained;
};

}  // namespace Engine
