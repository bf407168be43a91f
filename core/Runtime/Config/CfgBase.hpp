#pragma once
// Base of every config row class; all table state is static per row class:
//
//     class BuildingCfg : public Qvn::Cfg::CfgBase<BuildingCfg, int32_t> {
//     public:
//         static std::string CfgAssetPath() { return "Assets/K5/Config/Gen/Building.bytes"; }
//         int32_t DoRead(Qvn::Cfg::CfgReader& r) override { id = r.DoReadInt(); name = r.DoReadString();
//         return id; } int32_t GetId() const override { return id; } int32_t id = 0; std::string name;
//     };
//     auto row = BuildingCfg::I(1001);
//
// The table loads on first lookup (through the installed text-asset source) and decodes a
// row the first time it is asked for. The recycler holds the table; the row class holds it
// only weakly, so a table that the recycler dropped and no caller keeps is gone, and the
// next lookup loads the file again. A row class registers itself on first use: its asset
// path from a static CfgAssetPath(), and, for keys other than 32-bit integers, its loaders
// from a static OnCfgRegister() that calls SetLoaders.
//
// A failure while decoding a row propagates to the caller of the lookup (CfgFormatError,
// std::out_of_range, std::invalid_argument); failures while opening are logged and leave
// no table. Main thread only.

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/Config/CfgReader.hpp"
#include "core/Runtime/Config/CfgRecycle.hpp"
#include "core/Runtime/Config/CfgTable.hpp"
#include "core/Runtime/TextAssetEx/TextAssetSource.hpp"
#include "engine/Backtrace.hpp"

namespace Qvn::Cfg {

template <class CfgType, class KeyType = int32_t>
class CfgBase {
public:
    using Table = CfgTable<KeyType, CfgType>;
    using TablePtr = std::shared_ptr<Table>;
    using Row = std::shared_ptr<CfgType>;
    using DefaultCfgGet = std::function<Row(const TablePtr& table, const KeyType& key)>;
    using LoadRowFunc = std::function<Row(const KeyType& key, Table& table)>;
    using LoadAllRowsFunc = std::function<void(Table& table)>;
    using TryGetAtRowIndexFunc = std::function<Row(int64_t rowIndex, Table& table)>;

    virtual ~CfgBase() = default;
    // Decodes the row's fields in the row class's order and returns its key.
    virtual KeyType DoRead(CfgReader& i_CfgReader) = 0;
    virtual KeyType GetId() const = 0;

    // The row with that key, or null (or the default row callback's answer).
    static Row I(const KeyType& i_Id) {
        auto& s = S();
        TablePtr table = LoadFromTextAsset();
        if (table) {
            if (Row row = table->Find(i_Id)) return row;
            if (s.m_Stream && s.m_LoadRowFunc) {
                if (Row row = s.m_LoadRowFunc(i_Id, *table)) {
                    table->Add(i_Id, row);
                    return row;
                }
            }
        }
        if (s.m_DefaultConfigGet) return s.m_DefaultConfigGet(table, i_Id);
        return nullptr;
    }
    static bool TryGet(const KeyType& id, Row& ret) {
        ret = I(id);
        return ret != nullptr;
    }
    static bool GetHasCfg(const KeyType& i_Id) { return I(i_Id) != nullptr; }

    // Rows in the file's index; 0 when no table could be loaded.
    static int64_t Count() {
        TablePtr table = LoadFromTextAsset();
        auto& s = S();
        return table && s.m_CfgReader ? s.m_CfgReader->Count() : 0;
    }
    // The row at a position of the file's index; std::out_of_range outside 0 .. Count-1.
    static Row GetAtIndex(int64_t index) {
        TablePtr table = LoadFromTextAsset();
        auto& s = S();
        if (!table || !s.m_TryGetAtRowIndexFunc) return nullptr;
        return s.m_TryGetAtRowIndexFunc(index, *table);
    }
    static Row First() { return GetAtIndex(0); }
    static Row Last() { return GetAtIndex(Count() - 1); }

    // The complete table (every row decoded).
    static TablePtr RawDict() { return DoLoad(); }
    // The rows of the complete table, cached until Clear(); null when no table loads.
    static std::shared_ptr<const std::vector<Row>> RawList() {
        auto& s = S();
        if (!s.m_sRawList) {
            if (TablePtr table = DoLoad()) {
                auto list = std::make_shared<std::vector<Row>>();
                list->reserve(table->Count());
                table->ForEachRow([&](const KeyType&, const Row& row) { list->push_back(row); });
                s.m_sRawList = std::move(list);
            }
        }
        return s.m_sRawList;
    }
    // A new list of every row; null when no table loads.
    static std::unique_ptr<std::vector<Row>> Is() {
        return FindAll([](const CfgType&) { return true; });
    }
    template <class Pred>
    static std::unique_ptr<std::vector<Row>> FindAll(Pred&& i_Predicate) {
        TablePtr table = DoLoad();
        if (!table) return nullptr;
        auto list = std::make_unique<std::vector<Row>>();
        table->ForEachRow([&](const KeyType&, const Row& row) {
            if (i_Predicate(*row)) list->push_back(row);
        });
        return list;
    }
    template <class Action>
    static void ForEach(Action&& i_Action) {
        if (TablePtr table = DoLoad())
            table->ForEachRow([&](const KeyType&, const Row& row) { i_Action(*row); });
    }
    template <class Pred, class Action>
    static void ForEach(Pred&& i_Predicate, Action&& i_Action) {
        if (TablePtr table = DoLoad())
            table->ForEachRow([&](const KeyType&, const Row& row) {
                if (i_Predicate(*row)) i_Action(*row);
            });
    }
    template <class Pred>
    static Row FindInValues(Pred&& i_Filter) {
        int64_t index;
        return FindInValues(std::forward<Pred>(i_Filter), index);
    }
    // index: the row's position in enumeration order, -1 when none.
    template <class Pred>
    static Row FindInValues(Pred&& filter, int64_t& index) {
        index = -1;
        TablePtr table = DoLoad();
        if (!table) return nullptr;
        int64_t i = 0;
        for (const auto& key : table->Keys()) {
            Row row = table->Find(key);
            if (filter(*row)) {
                index = i;
                return row;
            }
            ++i;
        }
        return nullptr;
    }

    // The complete table of the sibling asset `assetName`; the table then points at its
    // earlier asset again.
    static TablePtr GetDictInAsset(const std::string& assetName) {
        std::string previous = FileStem(AssetPath());
        DoResetAssetName(assetName, true);
        TablePtr dict = RawDict();
        DoResetAssetName(previous, true);
        return dict;
    }
    // The row from the first sibling asset that has it.
    static Row GetCfgInAllAsset(const KeyType& cfgId, const std::vector<std::string>& assetNames) {
        std::string previous = FileStem(AssetPath());
        Row found;
        for (const auto& name : assetNames) {
            DoResetAssetName(name, true);
            if ((found = I(cfgId))) break;
        }
        DoResetAssetName(previous, true);
        return found;
    }
    // Points the table at the sibling asset: same folder and extension, another name.
    static void DoResetAssetName(const std::string& assetName, bool clearImmediately) {
        EnsureRegistered();
        auto& s = S();
        std::filesystem::path current(s.m_sFileAssetPath);
        std::string dir = current.parent_path().generic_string();
        std::string path =
            (dir.empty() ? std::string() : dir + "/") + assetName + current.extension().string();
        if (path != s.m_sFileAssetPath) {
            s.m_sFileAssetPath = path;
            if (clearImmediately) Clear();
        }
    }
    // Forgets the table (taking it off the recycler), the raw list, the reader and the stream.
    static void Clear() {
        auto& s = S();
        if (auto table = s.m_sConfigs.lock()) CfgRecycle::I()->ClearCfg(table);
        s.m_sConfigs.reset();
        s.m_sRawList.reset();
        s.m_CfgReader.reset();
        CloseStream();
    }

    static bool AutoRelease() { return S().m_AutoRelease; }
    static void AutoRelease(bool value) {
        auto& s = S();
        if (s.m_AutoRelease == value) return;
        s.m_AutoRelease = value;
        if (auto table = s.m_sConfigs.lock())
            table->SetStatus(value ? CfgTableStatus::InUse : CfgTableStatus::DontRelease);
    }
    static void SetDefaultCfgCallback(DefaultCfgGet GetDefaultCfg) {
        S().m_DefaultConfigGet = std::move(GetDefaultCfg);
    }

    // Loads the table, decodes every remaining row and closes the stream.
    static TablePtr DoLoad() {
        TablePtr table = LoadFromTextAsset();
        if (!table) return nullptr;
        auto& s = S();
        if (s.m_LoadAllRowsFunc) s.m_LoadAllRowsFunc(*table);
        CloseStream();
        return table;
    }

    static const std::string& AssetPath() {
        EnsureRegistered();
        return S().m_sFileAssetPath;
    }
    // Whether a table is loaded now (for tools and tests; does not load).
    static bool IsLoaded() { return !S().m_sConfigs.expired(); }
    static bool HasOpenStream() { return S().m_Stream != nullptr; }

protected:
    // For row classes with other key types (from OnCfgRegister).
    static void SetLoaders(LoadRowFunc loadRow, LoadAllRowsFunc loadAll, TryGetAtRowIndexFunc atIndex) {
        auto& s = S();
        s.m_LoadRowFunc = std::move(loadRow);
        s.m_LoadAllRowsFunc = std::move(loadAll);
        s.m_TryGetAtRowIndexFunc = std::move(atIndex);
    }
    static void SetFileAssetPath(std::string path) { S().m_sFileAssetPath = std::move(path); }

    static Row LoadRowItem(const KeyType& id, Table&) {
        auto& reader = S().m_CfgReader;
        return reader ? reader->template DoRead<CfgType>(id) : nullptr;
    }
    static void LoadAllRows(Table& table) {
        auto& s = S();
        if (s.m_Stream && s.m_CfgReader) s.m_CfgReader->DoReadAll(table);
    }
    static Row TryGetValueAtRowIndex(int64_t rowIndex, Table& table) {
        auto& reader = S().m_CfgReader;
        if (!reader) return nullptr;
        int32_t id = reader->GetIdAtRowIndex(rowIndex);
        if (id < 0) return nullptr;
        if (Row row = table.Find(id)) return row;
        Row row = reader->template DoRead<CfgType>(id);
        if (row) table.Add(id, row);
        return row;
    }

private:
    struct Statics {
        DefaultCfgGet m_DefaultConfigGet;
        LoadRowFunc m_LoadRowFunc;
        LoadAllRowsFunc m_LoadAllRowsFunc;
        TryGetAtRowIndexFunc m_TryGetAtRowIndexFunc;
        bool m_AutoRelease = true;
        std::string m_sFileAssetPath;
        std::weak_ptr<Table> m_sConfigs;
        std::shared_ptr<CfgReader> m_CfgReader;
        std::shared_ptr<Misc::TextAssetExStream> m_Stream;
        std::shared_ptr<const std::vector<Row>> m_sRawList;
        bool m_Registered = false;
    };
    static Statics& S() {
        static Statics s;
        return s;
    }

    static void EnsureRegistered() {
        auto& s = S();
        if (s.m_Registered) return;
        s.m_Registered = true;
        if constexpr (requires {
                          { CfgType::CfgAssetPath() } -> std::convertible_to<std::string>;
                      })
            s.m_sFileAssetPath = CfgType::CfgAssetPath();
        if constexpr (std::same_as<KeyType, int32_t>)
            SetLoaders(&CfgBase::LoadRowItem, &CfgBase::LoadAllRows, &CfgBase::TryGetValueAtRowIndex);
        if constexpr (requires { CfgType::OnCfgRegister(); }) CfgType::OnCfgRegister();
    }

    static TablePtr GetLoadedConfig(bool markInUse) {
        TablePtr table = S().m_sConfigs.lock();
        if (table && markInUse && table->GetStatus() == CfgTableStatus::NotInUse)
            table->SetStatus(CfgTableStatus::InUse);
        return table;
    }

    static void CloseStream() {
        auto& s = S();
        if (auto stream = std::move(s.m_Stream)) {
            s.m_Stream.reset();
            stream->Close();
        }
    }

    static void TryFreeStream() {
        auto& s = S();
        if (s.m_Stream && !GetLoadedConfig(false)) {
            CloseStream();
            s.m_CfgReader.reset();
        }
    }

    static std::string FileStem(const std::string& path) {
        return std::filesystem::path(path).stem().string();
    }

    static TablePtr LoadFromTextAsset() {
        if (TablePtr table = GetLoadedConfig(true)) return table;
        EnsureRegistered();
        CfgType initCfg{};
        auto& s = S();
        if (s.m_sFileAssetPath.empty()) {
            D::Error(std::string(ShortTypeName<CfgType>()) +
                     " has not set file asset path or register field method");
            return nullptr;
        }
        CloseStream();
        std::shared_ptr<Misc::TextAssetExStream> stream =
            Misc::TextAssets::LoadTextUnmanagedStream(s.m_sFileAssetPath);
        s.m_CfgReader = std::make_shared<CfgReader>();
        TablePtr table;
        try {
            table = s.m_CfgReader->template DoStartRead<CfgType, KeyType>(stream, &initCfg);
        } catch (const std::exception& e) {
            D::Error("Failed to load " + std::string(ShortTypeName<CfgType>()) + ": " + e.what() + " \n " +
                     Engine::CurrentBacktrace());
            table = nullptr;
        }
        if (table) {
            s.m_Stream = std::move(stream);
            s.m_sConfigs = table;
            CfgRecycle::I()->AddCfg(table, &CfgBase::TryFreeStream);
            table->SetStatus(s.m_AutoRelease ? CfgTableStatus::InUse : CfgTableStatus::DontRelease);
            return table;
        }
        if (stream) stream->Close();
        s.m_CfgReader.reset();
        return nullptr;
    }
};

}  // namespace Qvn::Cfg
