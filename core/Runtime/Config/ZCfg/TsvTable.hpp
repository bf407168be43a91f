#pragma once
// Tab-separated config tables for the gameplay scripts: one title line, then one row per
// line, cells split at TAB (no quoting). Titles lose one scope prefix ("A_", "C_", "S_")
// and then one type prefix ("INT_", "INT64_", "STR_", "MAP_", "ARR_", "FLT_", "FLOAT_").
// Rows are objects of a row type implementing H::ICfg; what a row does with its cells is
// the row's business. Also reads the compact binary dump of the same rows.

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/Runtime/Debug/D.hpp"
#include "common/Runtime/Utils/InsertionOrderedMap.hpp"
#include "core/Runtime/Config/CfgTable.hpp"
#include "core/Runtime/Utils/BinaryReaderWithStringTable.hpp"
#include "core/Runtime/Utils/MemoryInputStream.hpp"

namespace Cfg {

namespace IO {
class IBinaryReadWriteable {
public:
    virtual ~IBinaryReadWriteable() = default;
    virtual void Read(BinaryReaderWithStringTable& reader) = 0;
};
}  // namespace IO

namespace H {

using Value = std::any;
using KvMap = std::unordered_map<std::string, Value>;

class ICfg {
public:
    virtual ~ICfg() = default;
    virtual int32_t Id() const = 0;
    virtual const KvMap& Kvs() const = 0;
    virtual void PreInitialize(int32_t idx, const std::vector<std::string>& datas,
                               const std::vector<std::string>& headers) = 0;
    virtual void Initialize(int32_t idx, const std::vector<std::string>& datas) = 0;
    virtual void AfterInitialize() = 0;
    virtual Value Get(const std::string& key) const = 0;
};

class ICC {
public:
    virtual ~ICC() = default;
    virtual void Initialize(const KvMap& o) = 0;
};

class IConfigSerializable : public ICC, public IO::IBinaryReadWriteable {};
class IConfigContainer : public ICfg, public IO::IBinaryReadWriteable {};

// A row type: its full name and a way to make a row.
struct RowType {
    std::string FullName;
    std::string ShortName;
    std::function<std::unique_ptr<ICfg>()> Create;

    template <class T>
    static RowType Of() {
        return RowType{Qvn::Cfg::FullTypeName<T>(), std::string(Qvn::ShortTypeName<T>()),
                       [] { return std::unique_ptr<ICfg>(new T()); }};
    }
    bool operator<(const RowType& other) const { return FullName < other.FullName; }
};

// Row types to their asset paths; the game sets the map before use.
class CTypeName {
public:
    using GetCfgFunc = std::function<ICfg*(const std::string&, int32_t)>;

    static std::map<std::string, std::string>& Tns();  // row type full name -> path
    static void SetTns(std::map<std::string, std::string> tns) { Tns() = std::move(tns); }
    static GetCfgFunc& GetCfg();

    static bool TryGetAssetPath(const RowType& type, std::string& path);
    // Replaces the path of a known type; an unknown one logs "Config type {0} not found".
    static bool SetAssetPath(const RowType& type, const std::string& path);
};

// Title to field name by the prefix rules.
std::string FieldName(std::string_view title);

}  // namespace H

class TsvTable {
public:
    using ConfigMap = Qvn::InsertionOrderedMap<int32_t, std::shared_ptr<H::ICfg>>;

    TsvTable() = default;
    // Reads the file; std::runtime_error when it cannot be opened. Failing rows are logged
    // and skipped; for a repeated id the first row wins.
    TsvTable(const H::RowType& type, std::string assetPath);

    const ConfigMap& configMap() const { return m_ConfigMap; }
    const H::RowType& type() const { return m_Type; }
    const std::string& assetPath() const { return m_AssetPath; }

    // Reads the rows of a text held in memory (the same rules as the file).
    void LoadText(std::string_view text);

    // Id -> row from a binary dump: int32 count, then each row as T::Read consumes it. A
    // repeated id or a damaged dump throws.
    template <class T>
    static Qvn::InsertionOrderedMap<int32_t, std::shared_ptr<T>> Deserialize(std::span<const uint8_t> bytes) {
        Qvn::InsertionOrderedMap<int32_t, std::shared_ptr<T>> map;
        Qvn::MemoryInputStream stream(bytes);
        BinaryReaderWithStringTable reader(stream);
        int32_t count = reader.ReadInt32();
        if (count < 0) throw std::invalid_argument("negative record count " + std::to_string(count));
        map.reserve(std::min<size_t>(static_cast<size_t>(count), bytes.size()));
        for (int32_t i = 0; i < count; ++i) {
            auto row = std::make_shared<T>();
            row->Read(reader);
            int32_t id = row->Id();
            if (map.contains(id))
                throw std::invalid_argument("An item with the same key has already been added. Key: " +
                                            std::to_string(id));
            map.InsertOrAssign(id, std::move(row));
        }
        return map;
    }

private:
    ConfigMap m_ConfigMap;
    H::RowType m_Type;
    std::string m_AssetPath;
};

}  // namespace Cfg
