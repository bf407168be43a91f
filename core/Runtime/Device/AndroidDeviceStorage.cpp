/*
 * Answers by name whether a phone model is on the cut-out list, on the full-screen list, or has a
 * manual offset. The two list lookups read one shared record that is empty until InitDeviceList
 * copies the built-in name arrays into it, so a lookup made earlier finds nothing. The manual
 * offsets sit in a table of their own and need no such step. Out parameters are written on a hit
 * alone, so callers must go by the returned bool.
 */
#include "core/Runtime/Device/AndroidDeviceStorage.hpp"

#include "common/Runtime/Debug/D.hpp"

namespace Qvn {
namespace {

using ModelMap = std::unordered_map<std::string, int32_t, Engine::IHash, Engine::IEquals>;

// The mapped number is the notch size, which IsInBlackList hands out; for full-screen models it is
// not read. The flag is kept beside the maps because an empty map does not prove that no fill has
// run: the full-screen array has no names at all.
struct Lists {
    ModelMap notch, full;
    bool filled = false;
};

// Made at the first call, so static initialisers elsewhere cannot meet unconstructed maps. Making
// the record does not fill it.
Lists& L() {
    static Lists lists;
    return lists;
}

// Offsets are signed: "HUAWEI MRX-W29" gives x = -40 and y = 0. A new row works at once, since
// this table does not pass through InitDeviceList.
const std::unordered_map<std::string, Engine::Vector2, Engine::IHash, Engine::IEquals>& ManualAdjust() {
    static const std::unordered_map<std::string, Engine::Vector2, Engine::IHash, Engine::IEquals> table{
        {"HUAWEI MRX-W29", {-40, 0}}};
    return table;
}

}  // namespace

// The lookups do not read this array, only the map filled from it, so what counts is its content
// when InitDeviceList runs. Order matters for the first name alone, which the error line of a
// second fill quotes.
const std::vector<std::string>& AndroidDeviceStorage::NotchDeviceID_array() {
    static const std::vector<std::string> models{
        "samsung SM-G973F",
        "samsung SM-G975F",
        "samsung SM-A505FN",
        "Xiaomi Redmi Note 7",
        "OPPO CPH1909",
        "samsung SM-A105FN",
        "samsung SM-A705FN",
        "samsung SM-G970F",
        "samsung SM-A202F",
        "samsung SM-N975F",
        "Xiaomi Redmi Note 8 Pro",
        "OPPO CPH1803",
        "samsung SM-A505F",
        "samsung SM-A105G",
        "OPPO CPH1825",
        "samsung SM-A107F",
        "OPPO CPH1912",
        "HUAWEI ANE-LX1",
        "samsung SM-G975U",
        "OPPO CPH1937",
        "OPPO CPH1819",
        "Xiaomi Redmi Note 8",
        "HUAWEI MAR-LX1A",
        "HUAWEI VOG-L29",
        "samsung SM-A507FN",
        "samsung SM-A207F",
        "samsung SM-A205U",
        "samsung SM-N975U",
        "samsung SM-G973U",
        "samsung SM-A305F",
        "OPPO CPH1931",
        "OPPO CPH1911",
        "samsung SM-A205F",
        "HUAWEI POT-LX1",
        "Xiaomi Redmi 7",
        "HUAWEI ELE-L29",
        "HUAWEI CLT-L29",
        "samsung SM-G970U",
        "Xiaomi Redmi 8",
        "realme RMX1971",
        "OPPO CPH1823",
        "samsung SM-A705F",
        "Xiaomi POCOPHONE F1",
        "OPPO CPH1933",
        "HUAWEI SNE-LX1",
        "OPPO CPH1903",
        "samsung SM-N970F",
        "Realme RMX1941",
        "HUAWEI EML-L29",
        "OPPO CPH1853",
        "samsung SM-A505GN",
        "Xiaomi MI 9",
        "samsung SM-M205G",
        "Xiaomi MI 8 Lite",
        "HUAWEI LYA-L29",
        "motorola moto g(7) power",
        "realme RMX1911",
        "samsung SM-A307GN",
        "Xiaomi Redmi Note 6 Pro",
        "Google Pixel 3 XL",
        "Xiaomi MI 8",
        "HUAWEI CLT-L09",
        "Xiaomi Redmi Note 8T",
        "samsung SM-N976B",
        "HUAWEI INE-LX2",
        "HUAWEI MRD-LX1",
        "samsung SM-G973W",
        "Xiaomi Mi A3",
        "OPPO CPH1905",
        "HUAWEI EML-L09",
        "Xiaomi Mi A2 Lite",
        "samsung SM-N970U",
        "samsung SM-A205GN",
        "realme RMX2030",
        "samsung SM-A705MN",
        "samsung SM-G975W",
        "samsung SM-G977B",
        "samsung SM-A705W",
        "HUAWEI VOG-L09",
        "samsung SM-A505U",
        "HUAWEI MRD-LX2",
        "OPPO CPH1941",
        "OPPO CPH1901",
        "samsung SM-A505W",
        "samsung SM-A205YN",
        "samsung SM-A305GN",
        "HUAWEI DUB-LX1",
        "samsung SM-A102U",
        "Xiaomi Redmi Note 7 Pro",
        "HUAWEI YAL-L21",
        "motorola moto z4",
        "HUAWEI LYA-L09",
        "HUAWEI HMA-L29",
        "OnePlus HD1903",
        "Realme RMX1851",
        "OPPO CPH1859",
        "Xiaomi MI 8 SE",
        "Xiaomi Mi 9 Lite",
        "OPPO CPH1920",
        "Xiaomi Mi Note 10",
        "OPPO CPH1979",
        "samsung SM-G970W",
        "HUAWEI JKM-LX2",
        "OPPO CPH1851",
        "Xiaomi Redmi 6 Pro",
        "HUAWEI INE-LX2r",
        "samsung SM-N975W",
        "HUAWEI MAR-LX2",
        "OnePlus GM1900",
        "OPPO CPH1821",
        "HUAWEI DUB-LX2",
        "Xiaomi Redmi 8A",
        "samsung SM-A105F",
        "samsung SM-G975U1",
        "samsung SM-A307FN",
        "samsung SM-N975U1",
        "samsung SM-N976V",
        "HUAWEI ANE-LX2",
        "realme RMX1921",
        "HUAWEI AMN-LX9",
        "HUAWEI ELE-L09",
        "WIKO W_C800",
        "motorola motorola one vision",
        "samsung SM-N976U",
        "samsung SM-A908B",
        "samsung SM-A205W",
        "samsung SM-M307FN",
        "OPPO PBAM00",
        "samsung SM-M205FN",
        "samsung SM-A305YN",
        "motorola moto g(7)",
        "samsung SM-G973U1",
        "vivo V1818A",
        "samsung SM-A705YN",
        "samsung SM-A505YN",
        "OPPO PBEM00",
        "realme RMX1931",
        "motorola moto g(7) play",
        "Xiaomi Mi Note 10 Pro",
        "samsung SM-M105G",
        "OnePlus HD1900",
        "OPPO CPH1831",
        "Xiaomi MI 8 Pro",
    };
    return models;
}

// With no names here, IsInWhiteList returns false for every model, before and after the fill.
const std::vector<std::string>& AndroidDeviceStorage::FullDeviceID_array() {
    static const std::vector<std::string> models;
    return models;
}

void AndroidDeviceStorage::InitDeviceList() {
    auto& l = L();
    if (l.filled) {
        // The lists take each name once; a second fill would add the first name again.
        const auto& names = NotchDeviceID_array();
        D::Error("[AndroidDeviceStorage] An item with the same key has already been added. Key: " +
                 (names.empty() ? std::string() : names.front()));
        return;
    }
    // emplace keeps the entry already there, so a name listed twice, even in different case,
    // changes nothing.
    for (const auto& name : NotchDeviceID_array()) l.notch.emplace(name, 0);
    for (const auto& name : FullDeviceID_array()) l.full.emplace(name, 0);
    l.filled = true;
}

// The fill stores 0 for each name, so a hit for "SAMSUNG sm-g973f" returns true with notchSize 0:
// a size of 0 still means a listed model. On a miss notchSize keeps the caller's value.
bool AndroidDeviceStorage::IsInBlackList(std::string_view modelName, int32_t& notchSize) {
    auto it = L().notch.find(modelName);
    if (it == L().notch.end()) return false;
    notchSize = it->second;
    return true;
}

bool AndroidDeviceStorage::IsInWhiteList(std::string_view modelName) {
    return L().full.find(modelName) != L().full.end();
}

// Independent of the other two lists: a model found here need not be in either of them, and a miss
// leaves offset as the caller set it.
bool AndroidDeviceStorage::IsInMannualAdjustAndroidDeviceList(std::string_view modelName,
                                                              Engine::Vector2& offset) {
    auto it = ManualAdjust().find(modelName);
    if (it == ManualAdjust().end()) return false;
    offset = it->second;
    return true;
}

// Clears the filled flag along with the maps, so the next InitDeviceList fills again without the
// error line.
void AndroidDeviceStorage::ResetForTests() { L() = Lists{}; }

}  // namespace Qvn
