// A downloaded script assembly for the content tool's code index: one type, so that a
// loaded copy can be told from a refused one.

#include <cstdint>

#include "engine/Module/ModuleAbi.hpp"
#include "engine/Module/ModuleTypes.hpp"

namespace {

struct Marker {
    int32_t m_value = 7;
};

}  // namespace

extern "C" QVN_MODULE_EXPORT const Engine::ModuleTypeTable* qvn_module_types() {
    static const Engine::ModuleTypeTable table{{
        Engine::TypeBuilder<Marker>("Indexed.Marker")
            .Constructor<>()
            .Field("m_value", &Marker::m_value)
            .Build(),
    }};
    return &table;
}
