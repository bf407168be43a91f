/*
 * Hands out one shared city map per player id, and works only between Init and DeInit.
 */
#include "infrastructure/CityMap/CMMgr.hpp"

namespace Logic {

void CMMgr::Init() {
    if (m_HasInited) return;
    m_CityMapCtrlMap = std::make_unique<std::unordered_map<int64_t, std::shared_ptr<CityGridMap>>>();
    m_HasInited = true;
}

void CMMgr::DeInit() {
    m_CityMapCtrlMap.reset();
    m_HasInited = false;
}

std::shared_ptr<CityGridMap> CMMgr::GetCtrl(int64_t playerID) {
    if (!m_CityMapCtrlMap) return nullptr;
    // An unknown id gets a null entry here, which the next line fills.
    auto& map = (*m_CityMapCtrlMap)[playerID];
    if (!map) map = std::make_shared<CityGridMap>();
    return map;
}

}  // namespace Logic
