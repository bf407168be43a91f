#pragma once
// Object graphs in the managed runtime's binary format (Nrbf.hpp), mapped onto C++
// types. Only types known here are materialised: the built-in primitives and texts,
// std::vector (T[]), maps (Dictionary<K,V>), sets (HashSet<T>), and classes that declare
// a DataContract:
//
//   struct EventInfo { std::string bankName; float maxAttenuation = 0; };
//   template <> struct Qvn::DataContract<EventInfo> {
//       static constexpr std::string_view Name = "Qvn.EventInfo";
//       static constexpr std::string_view Library = "Assembly-CSharp";
//       static constexpr auto Fields = std::make_tuple(Qvn::DataField("bankName", &EventInfo::bankName),
//                                                      Qvn::DataField("maxAttenuation",
//                                                      &EventInfo::maxAttenuation));
//       // optional: static constexpr bool ValueType = true;  (a struct, written inline)
//   };
//
// Reading checks every node against the type expected there (names compared without
// version, culture and key token); a field the stream lacks keeps its default, a member
// the type lacks is ignored. Shared references are followed within a budget of the
// document's size (no exponential copies), a reference cycle is refused. Failures throw
// DataFormatError (type mismatch) or Nrbf::FormatError (a malformed stream).
//
// Deserialize(path) reads the packaged asset through the asset source (the resource
// facade's text streams, installed with SetAssetSource), and materialises the root when
// its type was registered with Register<T>() (or QVN_REGISTER_DATA_TYPE).

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "core/Runtime/Utils/Nrbf.hpp"
#include "engine/Text/DateTime.hpp"

namespace Qvn {

class DataFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

template <class T>
struct DataContract;

template <class C, class F>
struct DataField {
    constexpr DataField(std::string_view fieldName, F C::*fieldMember)
        : name(fieldName), member(fieldMember) {}
    std::string_view name;
    F C::*member;
};

namespace DataNames {
inline constexpr std::string_view CoreLibrary =
    "mscorlib, Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089";
inline constexpr std::string_view SystemCoreLibrary =
    "System.Core, Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089";
// The name without ", Version=...", ", Culture=..." and ", PublicKeyToken=..." parts.
std::string Normalize(std::string_view typeName);
// A simple library name gets the qualifiers of an unversioned, unsigned library.
std::string FullLibraryName(std::string_view library);
// The type's name as the root of a document ("System.String", "Qvn.EventInfo", "System.Int32[]").
std::string RootTypeName(const Nrbf::Document& doc);
}  // namespace DataNames

class DataWriteContext {
public:
    explicit DataWriteContext(Nrbf::Document& doc) : m_doc(doc) {}
    Nrbf::Document& Doc() { return m_doc; }
    // Equal texts share one node (written once, then referenced).
    Nrbf::Value String(const std::string& text);
    // One node per comparer type, shared by every collection.
    Nrbf::Value Comparer(const std::string& className);

private:
    Nrbf::Document& m_doc;
    std::unordered_map<std::string, Nrbf::Handle> m_strings;
    std::unordered_map<std::string, Nrbf::Handle> m_comparers;
};

class DataReadContext {
public:
    explicit DataReadContext(const Nrbf::Document& doc);
    const Nrbf::Document& Doc() const { return m_doc; }
    // Entered for every node materialised; refuses cycles, depth and the copy budget.
    class Visit {
    public:
        // Only a reference enters a node; anything else is checked by the caller.
        Visit(DataReadContext& ctx, const Nrbf::Value& v);
        ~Visit();
        Visit(const Visit&) = delete;
        Visit& operator=(const Visit&) = delete;

    private:
        DataReadContext& m_ctx;
        Nrbf::Handle m_node;
    };
    // The class node the value refers to, checked against the expected type name.
    const Nrbf::ClassNode& Class(const Nrbf::Value& v, std::string_view expectedName,
                                 std::string_view expectedLibrary);
    const Nrbf::ArrayNode& Array(const Nrbf::Value& v, std::string_view what);
    [[noreturn]] void Fail(const std::string& message) const;

private:
    static constexpr int kMaxDepth = 128;
    const Nrbf::Document& m_doc;
    std::set<Nrbf::Handle> m_active;
    int m_depth = 0;
    size_t m_budget = 0;
};

// ---- type mappings ----

template <class T, class = void>
struct DataType;

namespace DataDetail {

template <class T>
concept HasContract = requires {
    DataContract<T>::Name;
    DataContract<T>::Fields;
};
template <class T>
concept MapLike = requires {
    typename T::key_type;
    typename T::mapped_type;
}
&&requires(T& m, typename T::key_type k) { m.find(k); };
template <class T>
concept SetLike = requires {
    typename T::key_type;
    typename T::value_type;
}
&&std::same_as<typename T::key_type, typename T::value_type> && !MapLike<T>;
template <class T>
concept Mapped = requires {
    DataType<T>::Name();
};

std::string AssemblyQualified(const std::string& name, const std::string& library);
int32_t HashPrime(size_t count);
void RequirePrimitive(const DataReadContext& ctx, const Nrbf::Value& v, Nrbf::PrimitiveType type,
                      const char* name);

template <class T>
std::string QualifiedName() {
    return AssemblyQualified(DataType<T>::Name(), DataType<T>::Library());
}

// SystemClass for the runtime's own library, Class otherwise.
inline Nrbf::TypeInfo ClassType(const std::string& name, const std::string& library) {
    return library.empty() ? Nrbf::TypeInfo::SystemClass(name) : Nrbf::TypeInfo::Class(name, library);
}

}  // namespace DataDetail

#define QVN_DATA_PRIMITIVE(CType, Prim, NetName, MakeExpr, TakeExpr)                               \
    template <>                                                                                    \
    struct DataType<CType> {                                                                       \
        static std::string Name() { return NetName; }                                              \
        static std::string Library() { return {}; }                                                \
        static Nrbf::TypeInfo Declared() { return Nrbf::TypeInfo::Of(Nrbf::PrimitiveType::Prim); } \
        static Nrbf::Value Write(const CType& v, DataWriteContext&) { return MakeExpr; }           \
        static void Read(const Nrbf::Value& v, DataReadContext& ctx, CType& out) {                 \
            DataDetail::RequirePrimitive(ctx, v, Nrbf::PrimitiveType::Prim, NetName);              \
            out = TakeExpr;                                                                        \
        }                                                                                          \
    };
QVN_DATA_PRIMITIVE(bool, Boolean, "System.Boolean", Nrbf::Value::Boolean(v), v.AsBool())
QVN_DATA_PRIMITIVE(uint8_t, Byte, "System.Byte", Nrbf::Value::Byte(v), static_cast<uint8_t>(v.AsUInt64()))
QVN_DATA_PRIMITIVE(int8_t, SByte, "System.SByte", Nrbf::Value::SByte(v), static_cast<int8_t>(v.AsInt64()))
QVN_DATA_PRIMITIVE(char16_t, Char, "System.Char", Nrbf::Value::Char(v), static_cast<char16_t>(v.AsUInt64()))
QVN_DATA_PRIMITIVE(int16_t, Int16, "System.Int16", Nrbf::Value::Int16(v), static_cast<int16_t>(v.AsInt64()))
QVN_DATA_PRIMITIVE(uint16_t, UInt16, "System.UInt16", Nrbf::Value::UInt16(v),
                   static_cast<uint16_t>(v.AsUInt64()))
QVN_DATA_PRIMITIVE(int32_t, Int32, "System.Int32", Nrbf::Value::Int32(v), static_cast<int32_t>(v.AsInt64()))
QVN_DATA_PRIMITIVE(uint32_t, UInt32, "System.UInt32", Nrbf::Value::UInt32(v),
                   static_cast<uint32_t>(v.AsUInt64()))
QVN_DATA_PRIMITIVE(int64_t, Int64, "System.Int64", Nrbf::Value::Int64(v), v.AsInt64())
QVN_DATA_PRIMITIVE(uint64_t, UInt64, "System.UInt64", Nrbf::Value::UInt64(v), v.AsUInt64())
QVN_DATA_PRIMITIVE(float, Single, "System.Single", Nrbf::Value::Single(v), v.AsSingle())
QVN_DATA_PRIMITIVE(double, Double, "System.Double", Nrbf::Value::Double(v), v.AsDouble())
QVN_DATA_PRIMITIVE(Engine::TimeSpan, TimeSpan, "System.TimeSpan", Nrbf::Value::TimeSpan(v.Ticks()),
                   Engine::TimeSpan(v.AsInt64()))
#undef QVN_DATA_PRIMITIVE

// Ticks and kind packed as the runtime stores them (kind in the top two bits).
template <>
struct DataType<Engine::DateTime> {
    static std::string Name() { return "System.DateTime"; }
    static std::string Library() { return {}; }
    static Nrbf::TypeInfo Declared() { return Nrbf::TypeInfo::Of(Nrbf::PrimitiveType::DateTime); }
    static Nrbf::Value Write(const Engine::DateTime& v, DataWriteContext&);
    static void Read(const Nrbf::Value& v, DataReadContext& ctx, Engine::DateTime& out);
};

// A null text reads as "".
template <>
struct DataType<std::string> {
    static std::string Name() { return "System.String"; }
    static std::string Library() { return {}; }
    static Nrbf::TypeInfo Declared() { return Nrbf::TypeInfo::Of(Nrbf::BinaryType::String); }
    static Nrbf::Value Write(const std::string& v, DataWriteContext& ctx) { return ctx.String(v); }
    static void Read(const Nrbf::Value& v, DataReadContext& ctx, std::string& out);
};

template <class T>
struct DataType<std::vector<T>> {
    static std::string Name() { return DataType<T>::Name() + "[]"; }
    static std::string Library() { return DataType<T>::Library(); }
    static Nrbf::TypeInfo Declared() {
        const Nrbf::TypeInfo item = DataType<T>::Declared();
        if (item.type == Nrbf::BinaryType::Primitive) return Nrbf::TypeInfo::PrimitiveArray(item.primitive);
        if (item.type == Nrbf::BinaryType::String) return Nrbf::TypeInfo::Of(Nrbf::BinaryType::StringArray);
        return DataDetail::ClassType(Name(), Library());
    }
    static Nrbf::Value Write(const std::vector<T>& v, DataWriteContext& ctx) {
        Nrbf::ArrayNode array;
        array.element = DataType<T>::Declared();
        array.lengths = {static_cast<int32_t>(v.size())};
        array.items.reserve(v.size());
        for (const auto& item : v) array.items.push_back(DataType<T>::Write(item, ctx));
        return Nrbf::Value::Ref(ctx.Doc().Add(std::move(array)));
    }
    static void Read(const Nrbf::Value& v, DataReadContext& ctx, std::vector<T>& out) {
        out.clear();
        if (v.IsNull()) return;
        DataReadContext::Visit visit(ctx, v);
        const Nrbf::ArrayNode& array = ctx.Array(v, "an array of " + DataType<T>::Name());
        out.reserve(array.items.size());
        for (const auto& item : array.items) {
            T value{};
            DataType<T>::Read(item, ctx, value);
            out.push_back(std::move(value));
        }
    }
};

// Dictionary<K, V>: the runtime's layout (Version, Comparer, HashSize, KeyValuePairs).
template <DataDetail::MapLike M>
struct DataType<M> {
    using K = typename M::key_type;
    using V = typename M::mapped_type;
    static std::string Args() {
        return "[[" + DataDetail::QualifiedName<K>() + "],[" + DataDetail::QualifiedName<V>() + "]]";
    }
    static std::string Name() { return "System.Collections.Generic.Dictionary`2" + Args(); }
    static std::string PairName() { return "System.Collections.Generic.KeyValuePair`2" + Args(); }
    static std::string ComparerName() {
        return "System.Collections.Generic.GenericEqualityComparer`1[[" + DataDetail::QualifiedName<K>() +
               "]]";
    }
    static std::string Library() { return {}; }
    static Nrbf::TypeInfo Declared() { return Nrbf::TypeInfo::SystemClass(Name()); }

    static Nrbf::Value Write(const M& map, DataWriteContext& ctx) {
        Nrbf::ClassNode node;
        node.name = Name();
        node.members.push_back({"Version", Nrbf::TypeInfo::Of(Nrbf::PrimitiveType::Int32),
                                Nrbf::Value::Int32(static_cast<int32_t>(map.size()))});
        node.members.push_back(
            {"Comparer", Nrbf::TypeInfo::SystemClass(ComparerName()), ctx.Comparer(ComparerName())});
        node.members.push_back({"HashSize", Nrbf::TypeInfo::Of(Nrbf::PrimitiveType::Int32),
                                Nrbf::Value::Int32(map.empty() ? 0 : DataDetail::HashPrime(map.size()))});
        if (!map.empty()) {
            Nrbf::ArrayNode pairs;
            pairs.element = Nrbf::TypeInfo::SystemClass(PairName());
            pairs.lengths = {static_cast<int32_t>(map.size())};
            for (const auto& [key, value] : map) {
                Nrbf::ClassNode pair;
                pair.name = PairName();
                pair.valueType = true;
                pair.members.push_back({"key", DataType<K>::Declared(), DataType<K>::Write(key, ctx)});
                pair.members.push_back({"value", DataType<V>::Declared(), DataType<V>::Write(value, ctx)});
                pairs.items.push_back(Nrbf::Value::Ref(ctx.Doc().Add(std::move(pair))));
            }
            node.members.push_back({"KeyValuePairs", Nrbf::TypeInfo::SystemClass(PairName() + "[]"),
                                    Nrbf::Value::Ref(ctx.Doc().Add(std::move(pairs)))});
        }
        return Nrbf::Value::Ref(ctx.Doc().Add(std::move(node)));
    }

    static void Read(const Nrbf::Value& v, DataReadContext& ctx, M& out) {
        out.clear();
        if (v.IsNull()) return;
        DataReadContext::Visit visit(ctx, v);
        const Nrbf::ClassNode& node = ctx.Class(v, Name(), {});
        const Nrbf::Member* pairs = node.Find("KeyValuePairs");
        if (!pairs || pairs->value.IsNull()) return;
        DataReadContext::Visit arrayVisit(ctx, pairs->value);
        const Nrbf::ArrayNode& array = ctx.Array(pairs->value, "the pairs of " + Name());
        for (const auto& item : array.items) {
            DataReadContext::Visit pairVisit(ctx, item);
            const Nrbf::ClassNode& pair = ctx.Class(item, PairName(), {});
            const Nrbf::Member* key = pair.Find("key");
            const Nrbf::Member* value = pair.Find("value");
            if (!key || !value) ctx.Fail("a pair of " + Name() + " lacks its key or value");
            K k{};
            DataType<K>::Read(key->value, ctx, k);
            if (out.find(k) != out.end()) ctx.Fail("a key occurs twice in " + Name());
            V val{};
            DataType<V>::Read(value->value, ctx, val);
            out[k] = std::move(val);
        }
    }
};

// HashSet<T>: the runtime's layout (Version, Comparer, Capacity, Elements), in System.Core.
template <DataDetail::SetLike S>
struct DataType<S> {
    using T = typename S::value_type;
    static std::string Name() {
        return "System.Collections.Generic.HashSet`1[[" + DataDetail::QualifiedName<T>() + "]]";
    }
    static std::string ComparerName() {
        return "System.Collections.Generic.GenericEqualityComparer`1[[" + DataDetail::QualifiedName<T>() +
               "]]";
    }
    static std::string Library() { return std::string(DataNames::SystemCoreLibrary); }
    static Nrbf::TypeInfo Declared() { return Nrbf::TypeInfo::Class(Name(), Library()); }

    static Nrbf::Value Write(const S& set, DataWriteContext& ctx) {
        Nrbf::ClassNode node;
        node.name = Name();
        node.library = Library();
        node.members.push_back({"Version", Nrbf::TypeInfo::Of(Nrbf::PrimitiveType::Int32),
                                Nrbf::Value::Int32(static_cast<int32_t>(set.size()))});
        node.members.push_back(
            {"Comparer", Nrbf::TypeInfo::SystemClass(ComparerName()), ctx.Comparer(ComparerName())});
        node.members.push_back({"Capacity", Nrbf::TypeInfo::Of(Nrbf::PrimitiveType::Int32),
                                Nrbf::Value::Int32(set.empty() ? 0 : DataDetail::HashPrime(set.size()))});
        if (!set.empty()) {
            const std::vector<T> elements(set.begin(), set.end());
            node.members.push_back({"Elements", DataType<std::vector<T>>::Declared(),
                                    DataType<std::vector<T>>::Write(elements, ctx)});
        }
        return Nrbf::Value::Ref(ctx.Doc().Add(std::move(node)));
    }

    static void Read(const Nrbf::Value& v, DataReadContext& ctx, S& out) {
        out.clear();
        if (v.IsNull()) return;
        DataReadContext::Visit visit(ctx, v);
        const Nrbf::ClassNode& node = ctx.Class(v, Name(), Library());
        const Nrbf::Member* elements = node.Find("Elements");
        if (!elements) return;
        std::vector<T> items;
        DataType<std::vector<T>>::Read(elements->value, ctx, items);
        for (auto& item : items) out.insert(std::move(item));  // duplicates fold, as the runtime's set does
    }
};

// Classes with a DataContract.
template <DataDetail::HasContract C>
struct DataType<C> {
    static std::string Name() { return std::string(DataContract<C>::Name); }
    static std::string Library() { return DataNames::FullLibraryName(DataContract<C>::Library); }
    static constexpr bool IsValueType() {
        if constexpr (requires { DataContract<C>::ValueType; })
            return DataContract<C>::ValueType;
        else
            return false;
    }
    static Nrbf::TypeInfo Declared() { return DataDetail::ClassType(Name(), Library()); }

    static Nrbf::Value Write(const C& obj, DataWriteContext& ctx) {
        Nrbf::ClassNode node;
        node.name = Name();
        node.library = Library();
        node.valueType = IsValueType();
        std::apply(
            [&](const auto&... field) {
                (node.members.push_back(
                     {std::string(field.name), DataType<FieldType<decltype(field)>>::Declared(),
                      DataType<FieldType<decltype(field)>>::Write(obj.*(field.member), ctx)}),
                 ...);
            },
            DataContract<C>::Fields);
        return Nrbf::Value::Ref(ctx.Doc().Add(std::move(node)));
    }

    static void Read(const Nrbf::Value& v, DataReadContext& ctx, C& out) {
        if (v.IsNull()) ctx.Fail("null where a " + Name() + " is expected");
        DataReadContext::Visit visit(ctx, v);
        const Nrbf::ClassNode& node = ctx.Class(v, Name(), Library());
        std::apply(
            [&](const auto&... field) {
                (ReadField<FieldType<decltype(field)>>(node, field.name, ctx, out.*(field.member)), ...);
            },
            DataContract<C>::Fields);
    }

private:
    template <class Field>
    using FieldType = std::remove_cvref_t<decltype(std::declval<C&>().*(std::declval<Field>().member))>;

    template <class F>
    static void ReadField(const Nrbf::ClassNode& node, std::string_view name, DataReadContext& ctx,
                          F& target) {
        if (const Nrbf::Member* m = node.Find(name)) DataType<F>::Read(m->value, ctx, target);
    }
};

// A nullable reference: null <-> nullptr, otherwise the T it points to.
template <class T>
struct DataType<std::shared_ptr<T>> {
    static std::string Name() { return DataType<T>::Name(); }
    static std::string Library() { return DataType<T>::Library(); }
    static Nrbf::TypeInfo Declared() { return DataType<T>::Declared(); }
    static Nrbf::Value Write(const std::shared_ptr<T>& v, DataWriteContext& ctx) {
        return v ? DataType<T>::Write(*v, ctx) : Nrbf::Value::Null();
    }
    static void Read(const Nrbf::Value& v, DataReadContext& ctx, std::shared_ptr<T>& out) {
        if (v.IsNull()) {
            out = nullptr;
            return;
        }
        auto value = std::make_shared<T>();
        DataType<T>::Read(v, ctx, *value);
        out = std::move(value);
    }
};

// ---- the formatter ----

// A materialised root of a registered type.
struct DataObject {
    std::type_index type = typeid(void);
    std::shared_ptr<void> value;
    std::string typeName;

    explicit operator bool() const { return value != nullptr; }
    template <class T>
    std::shared_ptr<T> As() const {
        return type == typeid(T) ? std::static_pointer_cast<T>(value) : nullptr;
    }
};

class DataFormatter {
public:
    // Bytes of a packaged asset by path, or nullopt when it cannot be loaded.
    using AssetSource = std::function<std::optional<std::vector<uint8_t>>(std::string_view path)>;
    static void SetAssetSource(AssetSource source);

    template <class T>
    static Nrbf::Document ToDocument(const T& o) {
        Nrbf::Document doc;
        DataWriteContext ctx(doc);
        const Nrbf::Value root = DataType<T>::Write(o, ctx);
        if (!root.IsRef()) throw DataFormatError("a primitive cannot be the root of an object graph");
        doc.root = root.RefHandle();
        return doc;
    }
    template <class T>
    static std::vector<uint8_t> ToBytes(const T& o) {
        return Nrbf::Write(ToDocument(o));
    }
    // The root as a T; nullptr when the root is of another type.
    template <class T>
    static std::shared_ptr<T> FromDocument(const Nrbf::Document& doc) {
        if (DataNames::Normalize(DataNames::RootTypeName(doc)) != DataNames::Normalize(DataType<T>::Name()))
            return nullptr;
        DataReadContext ctx(doc);
        auto out = std::make_shared<T>();
        DataType<T>::Read(Nrbf::Value::Ref(doc.root), ctx, *out);
        return out;
    }
    template <class T>
    static std::shared_ptr<T> FromBytes(std::span<const uint8_t> bytes) {
        return FromDocument<T>(Nrbf::Read(bytes));
    }
    // The root when its type is registered; throws DataFormatError otherwise.
    static DataObject FromDocument(const Nrbf::Document& doc);

    // Writes o to savePath (replacing the file, through a temporary file in the same
    // folder); nothing for a null o or an empty path. Throws on failure.
    template <class T>
    static void Serialize(const T* o, const std::string& savePath) {
        if (o == nullptr || savePath.empty()) return;
        WriteFile(ToBytes(*o), savePath);
    }
    template <class T>
    static void Serialize(const std::shared_ptr<T>& o, const std::string& savePath) {
        Serialize(o.get(), savePath);
    }
    // The graph in the packaged asset at filePath. Throws DataFormatError when the asset
    // cannot be loaded or its root type is not registered, Nrbf::FormatError for a
    // malformed stream.
    static DataObject Deserialize(std::string_view filePath);
    // nullptr when the root is of another type.
    template <class T>
    static std::shared_ptr<T> Deserialize(std::string_view filePath) {
        return FromDocument<T>(Nrbf::Read(LoadAsset(filePath)));
    }

    // Makes T's root type known to the untyped Deserialize.
    template <class T>
    static bool Register() {
        return AddFactory(DataType<T>::Name(), [](const Nrbf::Document& doc) {
            DataObject o;
            o.type = typeid(T);
            o.typeName = DataType<T>::Name();
            o.value = FromDocument<T>(doc);
            return o;
        });
    }

private:
    using Factory = std::function<DataObject(const Nrbf::Document&)>;
    static bool AddFactory(const std::string& name, Factory factory);
    static std::vector<uint8_t> LoadAsset(std::string_view path);
    static void WriteFile(const std::vector<uint8_t>& bytes, const std::string& path);
};

}  // namespace Qvn

#define QVN_DATA_CONCAT_INNER(a, b) a##b
#define QVN_DATA_CONCAT(a, b) QVN_DATA_CONCAT_INNER(a, b)
#define QVN_REGISTER_DATA_TYPE(...)                                                       \
    [[maybe_unused]] static const bool QVN_DATA_CONCAT(qvnDataRegistered_, __COUNTER__) = \
        ::Qvn::DataFormatter::Register<__VA_ARGS__>()
