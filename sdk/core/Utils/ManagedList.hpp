#pragma once
// The runtime's generic List<T> in its binary object-graph layout (_items, _size, _version),
// as the stores of earlier releases wrote it.

#include <string>
#include <vector>

#include "core/Runtime/Utils/DataFormatter.hpp"

namespace Zel {

template <class T>
struct ManagedList {
    std::vector<T> Items;
};

}  // namespace Zel

namespace Qvn {

template <class T>
struct DataType<Zel::ManagedList<T>> {
    using Items = std::vector<T>;
    static std::string Name() {
        return "System.Collections.Generic.List`1[[" + DataDetail::QualifiedName<T>() + "]]";
    }
    static std::string Library() { return {}; }
    static Nrbf::TypeInfo Declared() { return Nrbf::TypeInfo::SystemClass(Name()); }

    static Nrbf::Value Write(const Zel::ManagedList<T>& list, DataWriteContext& ctx) {
        const auto size = static_cast<int32_t>(list.Items.size());
        Nrbf::ClassNode node;
        node.name = Name();
        node.members.push_back(
            {"_items", DataType<Items>::Declared(), DataType<Items>::Write(list.Items, ctx)});
        node.members.push_back(
            {"_size", Nrbf::TypeInfo::Of(Nrbf::PrimitiveType::Int32), Nrbf::Value::Int32(size)});
        node.members.push_back(
            {"_version", Nrbf::TypeInfo::Of(Nrbf::PrimitiveType::Int32), Nrbf::Value::Int32(size)});
        return Nrbf::Value::Ref(ctx.Doc().Add(std::move(node)));
    }

    // The backing array is usually longer than the list: only the first _size items count.
    static void Read(const Nrbf::Value& v, DataReadContext& ctx, Zel::ManagedList<T>& out) {
        out.Items.clear();
        if (v.IsNull()) return;
        DataReadContext::Visit visit(ctx, v);
        const Nrbf::ClassNode& node = ctx.Class(v, Name(), {});
        const Nrbf::Member* items = node.Find("_items");
        const Nrbf::Member* size = node.Find("_size");
        if (!items || !size || size->value.IsNull() || size->value.IsRef())
            ctx.Fail(Name() + " lacks its items or size");
        DataType<Items>::Read(items->value, ctx, out.Items);
        const int64_t count = size->value.AsInt64();
        if (count < 0 || static_cast<uint64_t>(count) > out.Items.size())
            ctx.Fail(Name() + " has a size beyond its items");
        out.Items.resize(static_cast<size_t>(count));
    }
};

}  // namespace Qvn
