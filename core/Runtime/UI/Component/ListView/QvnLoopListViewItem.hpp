#pragma once
// The component on every item object of a recycling list: which index it shows, which
// template (and so which pool) it came from, its padding and cross-axis offset, free slots
// for the caller, and its edges along the list's axis.

#include <any>
#include <string>

#include "engine/Component.hpp"
#include "engine/Math.hpp"
#include "engine/UI/RectTransform.hpp"

namespace Qvn::UI {

class QvnLoopListView;

enum class ListItemArrangeType : int { TopToBottom = 0, BottomToTop = 1, LeftToRight = 2, RightToLeft = 3 };

// One entry of the list's template list.
struct ItemPrefabConfData {
    Engine::Ref<Engine::SceneObject> mItemPrefab;
    float mPadding = 0;
    int mInitCreateCount = 0;
    float mStartPosOffset = 0;
};

class QvnLoopListViewItem : public Engine::Component {
public:
    QvnLoopListViewItem() = default;
    QvnLoopListViewItem(const QvnLoopListViewItem& other);

    std::any UserObjectData;
    int UserIntData1 = 0;
    int UserIntData2 = 0;
    std::string UserStringData1;
    std::string UserStringData2;
    float DistanceWithViewPortSnapCenter = 0;
    float StartPosOffset = 0;
    int ItemCreatedCheckFrameCount = 0;
    float Padding = 0;
    std::string ItemPrefabName;
    int ItemIndex = -1;
    int ItemId = -1;
    bool IsInitHandlerCalled = false;
    Engine::Ref<QvnLoopListView> Parent;

    Engine::RectTransform* CachedRectTransform();
    // Height in a vertical list, width otherwise (height without a parent list).
    float ItemSize();
    float ItemSizeWithPadding() { return ItemSize() + Padding; }
    float TopY();
    float BottomY();
    float LeftX();
    float RightX();
    // The leading edge's distance from the viewport's leading edge (left-to-right and
    // top-to-bottom lists; the others log "Not implement" and answer 0).
    float Offset();
    void ForceRebuildLayout();
    bool IsInViewPort(float scaleFactor);

private:
    Engine::Ref<Engine::RectTransform> m_CachedRectTransform;
};

}  // namespace Qvn::UI
