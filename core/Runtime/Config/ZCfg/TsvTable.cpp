/*
 * Reads tab-separated text into row objects kept by id, and looks up asset paths by row type name.
 * The constructor loads a whole file and hands it to LoadText, which cleans the titles through
 * FieldName and then creates, fills and stores one row per line. The path map and the GetCfg
 * function are shared by the whole process.
 */
#include "core/Runtime/Config/ZCfg/TsvTable.hpp"

#include <fstream>
#include <iterator>
#include <sstream>

#include "common/Runtime/Utils/SplitView.hpp"
#include "engine/Backtrace.hpp"

namespace Cfg {

namespace H {

std::map<std::string, std::string>& CTypeName::Tns() {
    static std::map<std::string, std::string> tns;
    return tns;
}

CTypeName::GetCfgFunc& CTypeName::GetCfg() {
    static GetCfgFunc fn;
    return fn;
}

// On a miss path is left as the caller passed it.
bool CTypeName::TryGetAssetPath(const RowType& type, std::string& path) {
    auto it = Tns().find(type.FullName);
    if (it == Tns().end()) return false;
    path = it->second;
    return true;
}

bool CTypeName::SetAssetPath(const RowType& type, const std::string& path) {
    auto it = Tns().find(type.FullName);
    if (it == Tns().end()) {
        Qvn::D::Error(std::string_view("Config type {0} not found"), type.FullName);
        return false;
    }
    it->second = path;
    return true;
}

// At most one prefix of each kind goes, scope first: "A_INT_Level" becomes "Level", while
// "A_C_Level" becomes "C_Level". The lambda reads title by reference, so the type tests see the
// shortened text.
std::string FieldName(std::string_view title) {
    auto starts = [&](std::string_view p) { return title.substr(0, p.size()) == p; };
    if (starts("A_") || starts("C_") || starts("S_")) title.remove_prefix(2);
    if (starts("INT_"))
        title.remove_prefix(4);
    else if (starts("INT64_"))
        title.remove_prefix(6);
    else if (starts("STR_") || starts("MAP_") || starts("ARR_") || starts("FLT_"))
        title.remove_prefix(4);
    else if (starts("FLOAT_"))
        title.remove_prefix(6);
    return std::string(title);
}

}  // namespace H

namespace {
std::vector<std::string> SplitTabs(std::string_view line) {
    std::vector<std::string> cells;
    for (auto part : Qvn::SplitView(line, '\t')) cells.emplace_back(part);
    return cells;
}

}  // namespace

TsvTable::TsvTable(const H::RowType& type, std::string assetPath)
    : m_Type(type), m_AssetPath(std::move(assetPath)) {
    std::ifstream in(m_AssetPath, std::ios::binary);
    if (!in) throw std::runtime_error("Could not find file '" + m_AssetPath + "'.");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LoadText(text);
}

void TsvTable::LoadText(std::string_view text) {
    // Drops a UTF-8 byte order mark, which would otherwise stick to the first title.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    size_t pos = 0;
    std::string_view line;
    if (!Qvn::NextLine(text, pos, line)) return;
    std::vector<std::string> headers;
    for (auto& title : SplitTabs(line)) headers.push_back(H::FieldName(title));
    int32_t idx = 0;
    // Rows are added to those already in the map, so an id from an earlier call also wins over a
    // later one.
    while (Qvn::NextLine(text, pos, line)) {
        std::vector<std::string> datas = SplitTabs(line);
        // The try covers a single row, so one bad line doesn't stop the rest of the table.
        try {
            auto row = std::shared_ptr<H::ICfg>(m_Type.Create());
            row->PreInitialize(idx, datas, headers);
            row->Initialize(idx, datas);
            // Read only after both initialize steps, since the row takes its id from the cells.
            int32_t id = row->Id();
            if (!m_ConfigMap.contains(id)) m_ConfigMap.InsertOrAssign(id, std::move(row));
        } catch (const std::exception& e) {
            QVN_D_LOG(m_Type.ShortName + ":" + std::to_string(datas.size()));
            QVN_D_LOG(std::string(line));
            Qvn::D::Error(std::string(e.what()) + "\r\n" + Engine::CurrentBacktrace());
        }
        // Advances for failed and repeated rows too, so idx stays the line's position after the
        // title, from 0.
        ++idx;
    }
}

}  // namespace Cfg
