#pragma once
// One city map per player id, created on first request.

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "common/Runtime/Collection/Singleton.hpp"
#include "infrastructure/CityMap/CityGridMap.hpp"

namespace Logic {

class CMMgr : public Qvn::Utility::Singleton<CMMgr> {
public:
    virtual ~CMMgr() = default;

    // Creates the player map once; later calls do nothing until DeInit.
    void Init();
    // Drops every player's map.
    void DeInit();
    // The player's map, a new uninitialised one on first request; null before Init.
    virtual std::shared_ptr<CityGridMap> GetCtrl(int64_t playerID);

private:
    std::unique_ptr<std::unordered_map<int64_t, std::shared_ptr<CityGridMap>>> m_CityMapCtrlMap;
    static inline bool m_HasInited = false;
};

}  // namespace Logic
