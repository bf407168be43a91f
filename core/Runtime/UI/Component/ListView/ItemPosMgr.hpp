#pragma once
// The position index of a recycling list: the size of every index along the scroll axis
// (padding included) and the start positions derived from it, in groups of 100 indices, so
// that a changed size costs one group and the chain of group starts, and the index at a
// scroll position takes two binary searches. Stale groups are brought up to date lazily:
// Update(false) does at most two, Update(true) (before every lookup) all. Indices outside
// the current count are refused with an error line. Main thread only.

#include <array>
#include <memory>
#include <vector>

namespace Qvn::UI {

class QvnItemSizeGroup {
public:
    static constexpr int kCapacity = 100;

    QvnItemSizeGroup(int index, float itemDefaultSize);

    float groupSize = 0;
    float groupStartPos = 0;
    float groupEndPos = 0;
    int groupIndex = 0;

    // The change of the group's size (new minus old).
    float SetItemSize(int index, float size);
    void SetItemCount(int count);
    int ItemCount() const { return m_ItemCount; }
    float GetItemStartPos(int index) const {
        return groupStartPos + m_ItemStartPosArray[static_cast<std::size_t>(index)];
    }
    // -1 when no index of the group covers pos (relative to the group's start).
    int GetItemIndexByPos(float pos) const;
    void UpdateAllItemStartPos();
    bool IsDirty() const { return m_DirtyBeginIndex < m_ItemCount; }
    float ItemSize(int index) const { return m_ItemSizeArray[static_cast<std::size_t>(index)]; }
    float ItemDefaultSize() const { return m_ItemDefaultSize; }

private:
    std::array<float, kCapacity> m_ItemSizeArray{};
    std::array<float, kCapacity> m_ItemStartPosArray{};
    int m_ItemCount = kCapacity;
    int m_DirtyBeginIndex = kCapacity;
    float m_ItemDefaultSize = 0;
};

class ItemPosMgr {
public:
    static constexpr int ItemMaxCountPerGroup = QvnItemSizeGroup::kCapacity;

    explicit ItemPosMgr(float itemDefaultSize);

    float totalSize = 0;

    void SetItemMaxCount(int maxCount);
    void SetItemSize(int itemIndex, float size);
    // 0 (with an error line) for an index outside the count.
    float GetItemPos(int itemIndex);
    // The index at a scroll position and its start; index 0 at 0 outside every group.
    void GetItemIndexAndPosAtGivenPos(float pos, int& index, float& itemPos);
    void Update(bool updateAll);
    int ItemCount() const { return m_ItemCount; }
    int GroupCount() const { return static_cast<int>(m_ItemSizeGroupList.size()); }
    const QvnItemSizeGroup& Group(int g) const { return *m_ItemSizeGroupList[static_cast<std::size_t>(g)]; }

private:
    bool Check(int itemIndex, const char* what) const;

    std::vector<std::unique_ptr<QvnItemSizeGroup>> m_ItemSizeGroupList;
    int m_DirtyBeginIndex = 2147483647;
    float m_ItemDefaultSize = 0;
    int m_ItemCount = 0;
};

}  // namespace Qvn::UI
