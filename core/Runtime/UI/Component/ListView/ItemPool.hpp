#pragma once
// The pool of one item template: items handed out (each with a new process-wide id, the
// counter wrapping as a 32-bit integer), items given back into a temporary list (still
// active, reused first), and inactive items ready for reuse.

#include <string>
#include <vector>

#include "core/Runtime/UI/Component/ListView/QvnLoopListViewItem.hpp"

namespace Qvn::UI {

class ItemPool {
public:
    void Init(Engine::SceneObject* prefabObj, float padding, float startPosOffset, int createCount,
              Engine::RectTransform* parent);
    QvnLoopListViewItem* GetItem();
    void RecycleItem(QvnLoopListViewItem* item);
    void ClearTmpRecycledItem();
    void DestroyAllItem();

    const std::string& PrefabName() const { return m_PrefabName; }
    std::size_t TmpCount() const { return m_TmpPooledItemList.size(); }
    std::size_t PooledCount() const { return m_PooledItemList.size(); }
    // The id the next GetItem hands out, minus one (tests).
    static int CurItemIdCount() { return m_CurItemIdCount; }

private:
    QvnLoopListViewItem* CreateItem();
    void RecycleItemReal(QvnLoopListViewItem* item);

    Engine::Ref<Engine::SceneObject> m_PrefabObj;
    std::string m_PrefabName;
    int m_InitialCreateCount = 1;
    float m_Padding = 0;
    float m_StartPosOffset = 0;
    std::vector<Engine::Ref<QvnLoopListViewItem>> m_TmpPooledItemList;
    std::vector<Engine::Ref<QvnLoopListViewItem>> m_PooledItemList;
    Engine::Ref<Engine::RectTransform> m_ItemParent;
    static int m_CurItemIdCount;
};

}  // namespace Qvn::UI
