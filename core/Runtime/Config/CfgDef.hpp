#pragma once
// Column type codes of the table exporter; the reader never reads them from a file.

#include <cstdint>

namespace Qvn::Cfg::CfgDef {

enum class ECfgType : int32_t {
    Unknown = 0,
    Int = 1,
    Long = 2,
    Float = 3,
    String = 4,
    Bool = 5,
    Class = 6,
    ArrayUnknown = 7,
    ArrayI = 8,
    ArrayL = 9,
    ArrayF = 10,
    ArrayS = 11,
    ArrayB = 12,
    ArrayA = 13,
    ArrayC = 14,
    DictS2S = 15,
};

}  // namespace Qvn::Cfg::CfgDef
