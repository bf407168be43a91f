/*
 * Turns binary table rows into C++ objects, with one class per row class under test. The reader
 * calls DoRead for a row, which pulls the fields in stored order and returns the row id, while
 * CfgAssetPath names the file to load. CfgBase is instantiated for each row class, so two classes
 * that share a file still have separate tables and must be cleared separately.
 */
#pragma once
// Row classes of the fixture tables made by cfg_encoder.py.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Runtime/Config/CfgBase.hpp"

namespace QvnTableTest {

struct ItemFields {
    int32_t id = 0;
    std::optional<std::string> name;
    int64_t price = 0;
    float weight = 0;
    double rate = 0;
    bool enabled = false;
    std::vector<std::string> tags;
    std::vector<int32_t> costs;

    // Fields are taken by position, so a line moved here shifts every value after it.
    void Read(Qvn::Cfg::CfgReader& r) {
        id = r.DoReadInt();
        // Keeps null apart from empty: slot 0 gives nullopt, slot 1 gives an empty string.
        name = r.DoReadNullableString();
        price = r.DoReadLong();
        weight = r.DoReadFloat();
        rate = r.DoReadDouble();
        enabled = r.DoReadBool();
        tags = r.DoReadListString();
        costs = r.DoReadListInt();
    }
};

class ItemCfg : public Qvn::Cfg::CfgBase<ItemCfg, int32_t>, public ItemFields {
public:
    static std::string CfgAssetPath() { return "Assets/Cfg/Items.bytes"; }
    // Counts decoded rows, not lookups, so an unchanged value after a lookup shows that the cached
    // row was used.
    static inline int Decoded = 0;
    int32_t DoRead(Qvn::Cfg::CfgReader& r) override {
        ++Decoded;
        Read(r);
        return id;
    }
    int32_t GetId() const override { return id; }
};

// The same rows under another row class, to test tables that never recycle.
class PinnedItemCfg : public Qvn::Cfg::CfgBase<PinnedItemCfg, int32_t>, public ItemFields {
public:
    static std::string CfgAssetPath() { return "Assets/Cfg/Items.bytes"; }
    int32_t DoRead(Qvn::Cfg::CfgReader& r) override {
        Read(r);
        return id;
    }
    int32_t GetId() const override { return id; }
};

// A row of one int list (Varints.bytes) or an id and a string list (CutRow.bytes).
class IntListCfg : public Qvn::Cfg::CfgBase<IntListCfg, int32_t> {
public:
    static std::string CfgAssetPath() { return "Assets/Cfg/Varints.bytes"; }
    int32_t DoRead(Qvn::Cfg::CfgReader& r) override {
        // The list is the whole row and no id is stored, so the class can only stand for row 1.
        values = r.DoReadListInt();
        return 1;
    }
    int32_t GetId() const override { return 1; }
    std::vector<int32_t> values;
};

class CutRowCfg : public Qvn::Cfg::CfgBase<CutRowCfg, int32_t> {
public:
    static std::string CfgAssetPath() { return "Assets/Cfg/CutRow.bytes"; }
    int32_t DoRead(Qvn::Cfg::CfgReader& r) override {
        id = r.DoReadInt();
        texts = r.DoReadListString();
        return id;
    }
    int32_t GetId() const override { return id; }
    int32_t id = 0;
    std::vector<std::string> texts;
};

}  // namespace QvnTableTest
