/*
 * Does the type-independent work behind the DataType templates: normalising type names, converting
 * texts and dates, guarding the walk through a graph, and moving bytes in and out. Deserialize
 * takes bytes from the installed asset source, parses them into a document, and lets the factory
 * registered under the root's normalised name build the object through a DataReadContext. The
 * source and the factories sit in one mutex-guarded registry, so SetAssetSource and the
 * registration of a type have to come before a Deserialize that needs them.
 */
#include "core/Runtime/Utils/DataFormatter.hpp"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/File/AtomicFile.hpp"

namespace Qvn {

namespace DataNames {

// Scans character by character, so qualifiers nested inside generic arguments go as well. "A[[B,
// lib, Version=1.0, Culture=neutral]]" becomes "A[[B, lib]]": the library name stays, and each
// skipped value ends at the next ',' or ']', which is kept for the following round.
std::string Normalize(std::string_view typeName) {
    static constexpr std::string_view kParts[] = {", Version=", ", Culture=", ", PublicKeyToken="};
    std::string out;
    out.reserve(typeName.size());
    size_t i = 0;
    while (i < typeName.size()) {
        bool skipped = false;
        for (std::string_view part : kParts) {
            if (typeName.substr(i, part.size()) == part) {
                i += part.size();
                while (i < typeName.size() && typeName[i] != ',' && typeName[i] != ']') ++i;
                skipped = true;
                break;
            }
        }
        if (!skipped) out += typeName[i++];
    }
    return out;
}

// An empty result stands for the runtime's own library, which ClassType and AssemblyQualified test
// for. "mscorlib" gives it with or without qualifiers; another name that already contains a comma
// is returned as it is.
std::string FullLibraryName(std::string_view library) {
    const std::string_view simple = library.substr(0, library.find(','));
    if (library.empty() || simple == "mscorlib") return {};
    if (library.find(',') != std::string_view::npos) return std::string(library);
    return std::string(library) + ", Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
}

namespace {

const char* PrimitiveName(Nrbf::PrimitiveType p) {
    switch (p) {
        case Nrbf::PrimitiveType::Boolean:
            return "System.Boolean";
        case Nrbf::PrimitiveType::Byte:
            return "System.Byte";
        case Nrbf::PrimitiveType::Char:
            return "System.Char";
        case Nrbf::PrimitiveType::Decimal:
            return "System.Decimal";
        case Nrbf::PrimitiveType::Double:
            return "System.Double";
        case Nrbf::PrimitiveType::Int16:
            return "System.Int16";
        case Nrbf::PrimitiveType::Int32:
            return "System.Int32";
        case Nrbf::PrimitiveType::Int64:
            return "System.Int64";
        case Nrbf::PrimitiveType::SByte:
            return "System.SByte";
        case Nrbf::PrimitiveType::Single:
            return "System.Single";
        case Nrbf::PrimitiveType::TimeSpan:
            return "System.TimeSpan";
        case Nrbf::PrimitiveType::DateTime:
            return "System.DateTime";
        case Nrbf::PrimitiveType::UInt16:
            return "System.UInt16";
        case Nrbf::PrimitiveType::UInt32:
            return "System.UInt32";
        case Nrbf::PrimitiveType::UInt64:
            return "System.UInt64";
        default:
            return "System.Object";
    }
}

}  // namespace

std::string RootTypeName(const Nrbf::Document& doc) {
    if (const auto* c = doc.Get<Nrbf::ClassNode>(doc.root)) return c->name;
    if (doc.Get<Nrbf::StringNode>(doc.root)) return "System.String";
    if (const auto* a = doc.Get<Nrbf::ArrayNode>(doc.root)) {
        // One comma fewer than there are dimensions: one length gives "[]", two give "[,]". The
        // test keeps the unsigned subtraction from wrapping when there are no lengths.
        std::string rank = "[" + std::string(a->lengths.size() > 1 ? a->lengths.size() - 1 : 0, ',') + "]";
        switch (a->element.type) {
            case Nrbf::BinaryType::Primitive:
                return PrimitiveName(a->element.primitive) + rank;
            case Nrbf::BinaryType::String:
                return "System.String" + rank;
            case Nrbf::BinaryType::SystemClass:
            case Nrbf::BinaryType::Class:
                return a->element.className + rank;
            // The element is itself an array here, so a one-dimensional array of text arrays is
            // named "System.String[][]", the same name DataType gives a vector of vectors of
            // strings.
            case Nrbf::BinaryType::StringArray:
                return "System.String[]" + rank;
            case Nrbf::BinaryType::PrimitiveArray:
                return PrimitiveName(a->element.primitive) + ("[]" + rank);
            default:
                return "System.Object" + rank;
        }
    }
    return {};
}

}  // namespace DataNames

namespace DataDetail {

std::string AssemblyQualified(const std::string& name, const std::string& library) {
    return name + ", " + (library.empty() ? std::string(DataNames::CoreLibrary) : library);
}

// The smallest prime that is at least count and at least 3. For 8 it passes 8, 9 (divisible by 3)
// and 10, and returns 11. Callers write 0 themselves for an empty collection.
int32_t HashPrime(size_t count) {
    size_t n = count < 3 ? 3 : count;
    auto isPrime = [](size_t v) {
        if (v % 2 == 0) return v == 2;
        for (size_t d = 3; d * d <= v; d += 2)
            if (v % d == 0) return false;
        return true;
    };
    while (!isPrime(n)) ++n;
    return static_cast<int32_t>(n);
}

// The stored type has to match exactly, without widening: an Int32 in the stream is refused where
// an Int64 is expected.
void RequirePrimitive(const DataReadContext& ctx, const Nrbf::Value& v, Nrbf::PrimitiveType type,
                      const char* name) {
    if (v.GetKind() != Nrbf::Value::Kind::Primitive || v.Type() != type)
        ctx.Fail(std::string("expected a ") + name + " value");
}

}  // namespace DataDetail

Nrbf::Value DataType<Engine::DateTime>::Write(const Engine::DateTime& v, DataWriteContext&) {
    // The largest tick count of the calendar is below 2^62, so the kind fits into bits 62 and 63
    // without touching the ticks.
    return Nrbf::Value::DateTime(static_cast<uint64_t>(v.Ticks()) | (static_cast<uint64_t>(v.Kind()) << 62));
}

void DataType<Engine::DateTime>::Read(const Nrbf::Value& v, DataReadContext& ctx, Engine::DateTime& out) {
    DataDetail::RequirePrimitive(ctx, v, Nrbf::PrimitiveType::DateTime, "System.DateTime");
    const uint64_t raw = v.AsUInt64();
    const auto ticks = static_cast<int64_t>(raw & 0x3FFFFFFFFFFFFFFFull);
    const auto kind = static_cast<unsigned>(raw >> 62);
    // The mask leaves ticks non-negative, so only the upper bound needs a test. Two bits can also
    // hold 3, which is refused before the cast to DateTimeKind.
    if (ticks > Engine::DateTime::MaxTicks || kind > 2) ctx.Fail("a date outside the calendar");
    out = Engine::DateTime(ticks, static_cast<Engine::DateTimeKind>(kind));
}

void DataType<std::string>::Read(const Nrbf::Value& v, DataReadContext& ctx, std::string& out) {
    if (v.IsNull()) {
        out.clear();
        return;
    }
    const auto* s = ctx.Doc().Get<Nrbf::StringNode>(v);
    if (!s) ctx.Fail("expected a text");
    out = s->value;
}

Nrbf::Value DataWriteContext::String(const std::string& text) {
    auto it = m_strings.find(text);
    if (it != m_strings.end()) return Nrbf::Value::Ref(it->second);
    const Nrbf::Handle h = m_doc.Add(Nrbf::StringNode{text});
    m_strings.emplace(text, h);
    return Nrbf::Value::Ref(h);
}

Nrbf::Value DataWriteContext::Comparer(const std::string& className) {
    auto it = m_comparers.find(className);
    if (it != m_comparers.end()) return Nrbf::Value::Ref(it->second);
    // Only the name is filled in; a comparer is written without members.
    Nrbf::ClassNode node;
    node.name = className;
    const Nrbf::Handle h = m_doc.Add(std::move(node));
    m_comparers.emplace(className, h);
    return Nrbf::Value::Ref(h);
}

DataReadContext::DataReadContext(const Nrbf::Document& doc) : m_doc(doc) {
    // Each node is entered once per slot that refers to it; twice the slots allows every
    // honest graph and stops a graph of shared references from multiplying.
    size_t slots = doc.nodes.size() + 16;
    // Each class member and array item counts as a slot, because each can hold a reference that
    // leads to another visit.
    for (const auto& node : doc.nodes) {
        if (const auto* c = std::get_if<Nrbf::ClassNode>(&node)) slots += c->members.size();
        if (const auto* a = std::get_if<Nrbf::ArrayNode>(&node)) slots += a->items.size();
    }
    // A document of 10 nodes with 20 members and 30 items has 10 + 16 + 20 + 30 = 76 slots and a
    // budget of 152 visits. Without a limit, a chain of n nodes that each refer twice to the next
    // would take about 2^n visits.
    m_budget = slots * 2;
}

// The depth is raised last because the destructor does not run when a constructor throws; a
// refused visit therefore leaves m_depth and m_active as they were.
DataReadContext::Visit::Visit(DataReadContext& ctx, const Nrbf::Value& v)
    : m_ctx(ctx), m_node(v.IsRef() ? v.RefHandle() : -1) {
    if (m_node < 0) return;
    if (ctx.m_budget == 0) ctx.Fail("the graph's shared references multiply beyond its size");
    --ctx.m_budget;
    if (ctx.m_depth >= kMaxDepth) ctx.Fail("the graph is nested too deep");
    // m_active holds the nodes on the current path, not those seen so far. Two siblings may thus
    // share a node, while a node reached again from inside itself is refused.
    if (!ctx.m_active.insert(m_node).second) ctx.Fail("the graph has a reference cycle");
    ++ctx.m_depth;
}

// Takes the node off the path again, so the Visit must live as long as its children are being
// read. The budget is not given back, as it limits the total over the whole read.
DataReadContext::Visit::~Visit() {
    if (m_node < 0) return;
    m_ctx.m_active.erase(m_node);
    --m_ctx.m_depth;
}

// Names are compared normalised, libraries by the part before the first comma, so a differing
// version does not matter. The returned reference points into the document and is valid only as
// long as that is.
const Nrbf::ClassNode& DataReadContext::Class(const Nrbf::Value& v, std::string_view expectedName,
                                              std::string_view expectedLibrary) {
    const auto* node = m_doc.Get<Nrbf::ClassNode>(v);
    if (!node) Fail("expected an object of " + std::string(expectedName));
    if (DataNames::Normalize(node->name) != DataNames::Normalize(expectedName))
        Fail("expected " + std::string(expectedName) + ", found " + node->name);
    const std::string_view have = std::string_view(node->library).substr(0, node->library.find(','));
    const std::string_view want = expectedLibrary.substr(0, expectedLibrary.find(','));
    // An empty library and "mscorlib" both mean the runtime's own, so either matches the other;
    // between two other libraries the simple names must be equal.
    const bool haveSystem = have.empty() || have == "mscorlib";
    const bool wantSystem = want.empty() || want == "mscorlib";
    if (haveSystem != wantSystem || (!wantSystem && have != want))
        Fail(node->name + " from library '" + node->library + "' where '" + std::string(expectedLibrary) +
             "' is expected");
    return *node;
}

const Nrbf::ArrayNode& DataReadContext::Array(const Nrbf::Value& v, std::string_view what) {
    const auto* node = m_doc.Get<Nrbf::ArrayNode>(v);
    if (!node) Fail("expected " + std::string(what));
    // Arrays with several dimensions or explicit lower bounds are refused, since callers read the
    // items as one flat list.
    if (node->lengths.size() != 1 || !node->lowerBounds.empty()) Fail("expected a one-dimensional array");
    return *node;
}

// Does not return, which lets callers use a pointer right after the check that calls this on null.
void DataReadContext::Fail(const std::string& message) const {
    throw DataFormatError("object graph: " + message);
}

namespace {

// The lock guards both the factories, keyed by normalised name, and the source.
struct Registry {
    std::mutex lock;
    std::unordered_map<std::string, std::function<DataObject(const Nrbf::Document&)>> factories;
    DataFormatter::AssetSource source;
};

// The static is built on the first call, so QVN_REGISTER_DATA_TYPE constants can register from any
// translation unit, whatever the order of static initialisation.
Registry& GetRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

void DataFormatter::SetAssetSource(AssetSource source) {
    Registry& r = GetRegistry();
    std::lock_guard guard(r.lock);
    r.source = std::move(source);
}

// Registering a name again replaces its factory. The constant true gives the registration macro a
// value to initialise its variable with.
bool DataFormatter::AddFactory(const std::string& name, Factory factory) {
    Registry& r = GetRegistry();
    std::lock_guard guard(r.lock);
    r.factories[DataNames::Normalize(name)] = std::move(factory);
    return true;
}

DataObject DataFormatter::FromDocument(const Nrbf::Document& doc) {
    const std::string name = DataNames::RootTypeName(doc);
    // The factory is copied out under the lock and run after its release. It can then take long or
    // use the registry itself without blocking on the non-recursive mutex.
    Factory factory;
    {
        Registry& r = GetRegistry();
        std::lock_guard guard(r.lock);
        auto it = r.factories.find(DataNames::Normalize(name));
        if (it != r.factories.end()) factory = it->second;
    }
    if (!factory) throw DataFormatError("object graph: the root type " + name + " is not registered");
    return factory(doc);
}

DataObject DataFormatter::Deserialize(std::string_view filePath) {
    return FromDocument(Nrbf::Read(LoadAsset(filePath)));
}

std::vector<uint8_t> DataFormatter::LoadAsset(std::string_view path) {
    // Copied under the lock and called outside it, so a slow load does not hold up registrations
    // and the source may itself call into this class.
    AssetSource source;
    {
        Registry& r = GetRegistry();
        std::lock_guard guard(r.lock);
        source = r.source;
    }
    if (!source) throw DataFormatError("no asset source to read " + std::string(path));
    auto bytes = source(path);
    if (!bytes) throw DataFormatError("the asset " + std::string(path) + " cannot be loaded");
    // Moves the bytes out of the optional; returning *bytes alone would copy the whole asset.
    return std::move(*bytes);
}

void DataFormatter::WriteFile(const std::vector<uint8_t>& bytes, const std::string& path) {
    int err = 0;
    std::string failure = Engine::WriteFileAtomic(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), {}, &err);
    // An empty failure text means success. When a failure comes without an error number, EIO
    // stands in, because a code of 0 in the exception would read as no error.
    if (!failure.empty())
        throw std::filesystem::filesystem_error("cannot write the object graph (" + failure + ")", path,
                                                std::error_code(err ? err : EIO, std::generic_category()));
}

}  // namespace Qvn
