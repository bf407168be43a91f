/*
 * Keeps running sums on two levels: start positions inside a group, relative to the group's start,
 * and group starts chained from one group's end to the next. A size change adjusts the size sums
 * at once but only lowers two dirty markers, one in the group and one in ItemPosMgr; Update later
 * recomputes the starts from those markers onward. Both position lookups therefore call
 * Update(true) before they read a start. SetItemMaxCount has to create the groups before a size
 * can be stored.
 */
#include "core/Runtime/UI/Component/ListView/ItemPosMgr.hpp"

#include <algorithm>
#include <string>

#include "engine/Log.hpp"

namespace Qvn::UI {

QvnItemSizeGroup::QvnItemSizeGroup(int index, float itemDefaultSize)
    : groupIndex(index), m_ItemDefaultSize(itemDefaultSize) {
    m_ItemSizeArray.fill(itemDefaultSize);
    m_ItemStartPosArray.fill(0);
    m_ItemCount = kCapacity;
    groupSize = itemDefaultSize * kCapacity;
    // Starts below m_DirtyBeginIndex are valid. With a default size of 0 the zero-filled starts
    // are already right, so nothing is marked stale.
    m_DirtyBeginIndex = itemDefaultSize != 0 ? 0 : kCapacity;
}

float QvnItemSizeGroup::SetItemSize(int index, float size) {
    float& stored = m_ItemSizeArray[static_cast<std::size_t>(index)];
    if (stored == size) return 0;
    const float old = stored;
    stored = size;
    if (index < m_DirtyBeginIndex) m_DirtyBeginIndex = index;
    const float change = size - old;
    groupSize += change;
    return change;
}

// Sizes past the new count stay stored and count again if the group grows. The dirty marker can
// stay as it is, since UpdateAllItemStartPos stops at the count and resumes from there.
void QvnItemSizeGroup::SetItemCount(int count) {
    if (count == m_ItemCount) return;
    m_ItemCount = count;
    groupSize = 0;
    for (int i = 0; i < count; ++i) groupSize += m_ItemSizeArray[static_cast<std::size_t>(i)];
}

// Needs current start positions. Both ends are inclusive, so a shared border goes to whichever
// neighbour the search meets first: with sizes of 10, position 10 gives index 1 in a group of 3
// but index 0 in a group of 100.
int QvnItemSizeGroup::GetItemIndexByPos(float pos) const {
    if (m_ItemCount == 0) return -1;
    int low = 0, high = m_ItemCount - 1;
    while (low <= high) {
        const int mid = (low + high) / 2;
        const float start = m_ItemStartPosArray[static_cast<std::size_t>(mid)];
        const float end = start + m_ItemSizeArray[static_cast<std::size_t>(mid)];
        if (start <= pos && pos <= end) return mid;
        if (pos > end)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return -1;
}

void QvnItemSizeGroup::UpdateAllItemStartPos() {
    if (m_DirtyBeginIndex >= m_ItemCount) return;
    // Index 0 starts at 0, so the chain begins at 1, where a predecessor exists.
    for (int i = std::max(m_DirtyBeginIndex, 1); i < m_ItemCount; ++i)
        m_ItemStartPosArray[static_cast<std::size_t>(i)] =
            m_ItemStartPosArray[static_cast<std::size_t>(i - 1)] +
            m_ItemSizeArray[static_cast<std::size_t>(i - 1)];
    m_DirtyBeginIndex = m_ItemCount;
}

// ---- the index -----------------------------------------------------------------------

ItemPosMgr::ItemPosMgr(float itemDefaultSize) : m_ItemDefaultSize(itemDefaultSize) {}

void ItemPosMgr::SetItemMaxCount(int maxCount) {
    m_ItemCount = std::max(0, maxCount);
    int groups = 0, last = 0;
    if (maxCount > 0) {
        // 250 gives remainder 50, 3 groups and a last group of 50; 200 gives remainder 0, 2 groups
        // and a full last group of 100.
        const int remainder = maxCount % ItemMaxCountPerGroup;
        groups = maxCount / ItemMaxCountPerGroup + (remainder > 0 ? 1 : 0);
        last = remainder < 1 ? ItemMaxCountPerGroup : remainder;
    }
    m_DirtyBeginIndex = 0;
    totalSize = 0;
    if (static_cast<int>(m_ItemSizeGroupList.size()) > groups)
        m_ItemSizeGroupList.resize(static_cast<std::size_t>(groups));
    while (static_cast<int>(m_ItemSizeGroupList.size()) < groups)
        m_ItemSizeGroupList.push_back(std::make_unique<QvnItemSizeGroup>(
            static_cast<int>(m_ItemSizeGroupList.size()), m_ItemDefaultSize));
    // The former last group may be partly filled and now lie in the middle, so all are set to full
    // before the last one is cut.
    for (auto& g : m_ItemSizeGroupList) g->SetItemCount(ItemMaxCountPerGroup);
    if (!m_ItemSizeGroupList.empty()) m_ItemSizeGroupList.back()->SetItemCount(last);
    for (auto& g : m_ItemSizeGroupList) totalSize += g->groupSize;
}

bool ItemPosMgr::Check(int itemIndex, const char* what) const {
    if (itemIndex >= 0 && itemIndex < m_ItemCount) return true;
    Engine::Log::Error(std::string("ItemPosMgr.") + what + ": index " + std::to_string(itemIndex) +
                       " outside the count " + std::to_string(m_ItemCount));
    return false;
}

void ItemPosMgr::SetItemSize(int itemIndex, float size) {
    if (!Check(itemIndex, "SetItemSize")) return;
    const int g = itemIndex / ItemMaxCountPerGroup;
    const int i = itemIndex % ItemMaxCountPerGroup;
    const float change = m_ItemSizeGroupList[static_cast<std::size_t>(g)]->SetItemSize(i, size);
    if (change != 0 && g < m_DirtyBeginIndex) m_DirtyBeginIndex = g;
    totalSize += change;
}

void ItemPosMgr::Update(bool updateAll) {
    const int count = static_cast<int>(m_ItemSizeGroupList.size());
    if (count == 0 || m_DirtyBeginIndex >= count) return;
    int done = 0;
    for (int g = m_DirtyBeginIndex; g < count; ++g) {
        // Moves along with g, so after an early break the marker names the first group still
        // stale.
        ++m_DirtyBeginIndex;
        QvnItemSizeGroup& group = *m_ItemSizeGroupList[static_cast<std::size_t>(g)];
        group.UpdateAllItemStartPos();
        // The previous group's end is current here because groups are handled in ascending order.
        group.groupStartPos = g == 0 ? 0 : m_ItemSizeGroupList[static_cast<std::size_t>(g - 1)]->groupEndPos;
        group.groupEndPos = group.groupStartPos + group.groupSize;
        ++done;
        if (!updateAll && done >= 2) break;
    }
}

float ItemPosMgr::GetItemPos(int itemIndex) {
    Update(true);
    if (!Check(itemIndex, "GetItemPos")) return 0;
    return m_ItemSizeGroupList[static_cast<std::size_t>(itemIndex / ItemMaxCountPerGroup)]->GetItemStartPos(
        itemIndex % ItemMaxCountPerGroup);
}

void ItemPosMgr::GetItemIndexAndPosAtGivenPos(float pos, int& index, float& itemPos) {
    Update(true);
    index = 0;
    itemPos = 0;
    int low = 0, high = static_cast<int>(m_ItemSizeGroupList.size()) - 1;
    // With uniform sizes of 10, 250 indices and pos 1234, group 1 covers 1000 to 2000, offset 234
    // falls in its index 23, so index becomes 123 and itemPos 1230.
    while (low <= high) {
        const int mid = (low + high) / 2;
        const QvnItemSizeGroup& g = *m_ItemSizeGroupList[static_cast<std::size_t>(mid)];
        if (g.groupStartPos <= pos && pos <= g.groupEndPos) {
            int i = g.GetItemIndexByPos(pos - g.groupStartPos);
            // The group's end is a running sum of its size changes and its starts a chain of
            // additions: rounded apart, a position at the group's end can pass its last
            // index's end. That position still lies in the group's last index.
            if (i < 0) i = g.ItemCount() - 1;
            if (i >= 0) {
                index = g.groupIndex * ItemMaxCountPerGroup + i;
                itemPos = g.GetItemStartPos(i);
            }
            return;
        }
        if (g.groupEndPos < pos)
            low = mid + 1;
        else
            high = mid - 1;
    }
}

}  // namespace Qvn::UI
