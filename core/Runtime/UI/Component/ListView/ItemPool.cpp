/*
 * Cycles list items through three states: handed out, returned but still active, and parked
 * inactive. Init comes first, since it stores the template and parent that later creation uses.
 * GetItem draws from the two lists before cloning, RecycleItem fills the temporary one, and
 * ClearTmpRecycledItem parks its contents. Handed-out items are not tracked here.
 */
#include "core/Runtime/UI/Component/ListView/ItemPool.hpp"

#include <cstdint>

#include "engine/SceneObject.hpp"

namespace Qvn::UI {

// Shared by all pools, so items from different templates do not get the same id until the counter
// wraps.
int ItemPool::m_CurItemIdCount = 0;

void ItemPool::Init(Engine::SceneObject* prefabObj, float padding, float startPosOffset, int createCount,
                    Engine::RectTransform* parent) {
    m_PrefabObj = prefabObj;
    m_PrefabName = prefabObj ? prefabObj->Name() : std::string();
    m_InitialCreateCount = createCount;
    m_Padding = padding;
    m_StartPosOffset = startPosOffset;
    m_ItemParent = parent;
    // The template itself is hidden; CreateItem switches each clone on, and the clones made below
    // are parked inactive straight away.
    if (prefabObj) prefabObj->SetActive(false);
    for (int i = 0; i < m_InitialCreateCount; ++i)
        if (QvnLoopListViewItem* item = CreateItem()) RecycleItemReal(item);
}

// Returns null once the template is gone. Padding and ItemId are left to GetItem, which sets them
// on each handout.
QvnLoopListViewItem* ItemPool::CreateItem() {
    Engine::SceneObject* prefab = m_PrefabObj.Get();
    Engine::RectTransform* parent = m_ItemParent.Get();
    if (!prefab) return nullptr;
    auto go = Engine::Instantiate(*prefab, parent ? parent->GetSceneObject() : nullptr);
    go->SetLocalPosition({0, 0, 0});
    go->SetLocalRotation(Engine::Quaternion{});
    go->SetActive(true);
    if (auto* rt = go->GetRectTransform()) {
        go->SetLocalScale({1, 1, 1});
        rt->SetAnchoredPosition3D({0, 0, 0});
        go->SetLocalEulerAngles({0, 0, 0});
    }
    auto* item = go->GetComponent<QvnLoopListViewItem>();
    // A template without the item component still works, as each clone gets one here.
    if (!item) item = go->AddComponent<QvnLoopListViewItem>();
    item->ItemPrefabName = m_PrefabName;
    item->StartPosOffset = m_StartPosOffset;
    return item;
}

void ItemPool::RecycleItemReal(QvnLoopListViewItem* item) {
    item->GetSceneObject()->SetActive(false);
    m_PooledItemList.emplace_back(item);
}

// Both lists are used from the back, so the item returned last is reused first. The id advances
// even when no item can be made and null is returned.
QvnLoopListViewItem* ItemPool::GetItem() {
    // The id counter wraps as the 32-bit integer it is.
    m_CurItemIdCount = static_cast<int>(static_cast<std::uint32_t>(m_CurItemIdCount) + 1u);
    QvnLoopListViewItem* item = nullptr;
    // Items destroyed by someone else are dropped on the way.
    while (!item && !m_TmpPooledItemList.empty()) {
        item = m_TmpPooledItemList.back().Get();
        m_TmpPooledItemList.pop_back();
    }
    while (!item && !m_PooledItemList.empty()) {
        item = m_PooledItemList.back().Get();
        m_PooledItemList.pop_back();
    }
    if (item)
        item->GetSceneObject()->SetActive(true);
    else
        item = CreateItem();
    if (!item) return nullptr;
    item->Padding = m_Padding;
    // A reused item gets a new id too: one handed out as 5 and returned may come back as 6.
    item->ItemId = m_CurItemIdCount;
    return item;
}

// The item stays active until ClearTmpRecycledItem, which saves switching it off and on if it is
// reused soon. The list is not searched for duplicates, so an item is to be returned once per
// handout.
void ItemPool::RecycleItem(QvnLoopListViewItem* item) {
    if (item) m_TmpPooledItemList.emplace_back(item);
}

void ItemPool::ClearTmpRecycledItem() {
    for (auto& ref : m_TmpPooledItemList)
        if (QvnLoopListViewItem* item = ref.Get()) RecycleItemReal(item);
    m_TmpPooledItemList.clear();
}

void ItemPool::DestroyAllItem() {
    // Moves the returned items into the main list first, so the loop below destroys both groups.
    // Items still handed out are not touched.
    ClearTmpRecycledItem();
    for (auto& ref : m_PooledItemList)
        if (QvnLoopListViewItem* item = ref.Get()) Engine::DestroyImmediate(item->GetSceneObject());
    m_PooledItemList.clear();
}

}  // namespace Qvn::UI
