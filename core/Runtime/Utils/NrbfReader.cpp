/*
 * Parses the stream in one forward pass. Read creates a Reader, whose Run checks the header and
 * loops over top-level records; ReadObject parses each one, and values nested in it come back to
 * ReadObject through RecordValue with a larger depth. Stream ids become node handles through
 * HandleFor and Define, so a reference may precede the record it names, while class metadata and
 * libraries must come before their use. The read position, the id, metadata and library tables and
 * the item budget are shared by all these steps. The Value, ClassNode and Document methods that
 * the header leaves open are defined here too.
 */
#include <bit>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "core/Runtime/Utils/Nrbf.hpp"
#include "engine/Text/Utf16.hpp"

namespace Qvn::Nrbf {

// The handle is stored unchecked; a bad one shows later, when Document::Get returns nullptr or
// Document::At throws.
Value Value::Ref(Handle node) {
    Value v;
    v.m_kind = Kind::Ref;
    v.m_ref = node;
    return v;
}

// Each factory packs its value into the 64 raw bits that the accessors read back. Signed types are
// widened through int64_t, so the sign fills the upper bits: Int16(-2) stores 0xFFFFFFFFFFFFFFFE
// and AsInt64 gives -2 again. The defaulted operator== compares these bits, so a NaN equals a NaN
// with the same bits, and 0.0 differs from -0.0.
#define QVN_NRBF_PRIMITIVE(Name, CType, Store) \
    Value Value::Name(CType v) {               \
        Value out;                             \
        out.m_kind = Kind::Primitive;          \
        out.m_type = PrimitiveType::Name;      \
        out.m_bits = (Store);                  \
        return out;                            \
    }
QVN_NRBF_PRIMITIVE(Boolean, bool, v ? 1u : 0u)
QVN_NRBF_PRIMITIVE(Byte, uint8_t, v)
QVN_NRBF_PRIMITIVE(SByte, int8_t, static_cast<uint64_t>(static_cast<int64_t>(v)))
QVN_NRBF_PRIMITIVE(Char, char16_t, v)
QVN_NRBF_PRIMITIVE(Int16, int16_t, static_cast<uint64_t>(static_cast<int64_t>(v)))
QVN_NRBF_PRIMITIVE(UInt16, uint16_t, v)
QVN_NRBF_PRIMITIVE(Int32, int32_t, static_cast<uint64_t>(static_cast<int64_t>(v)))
QVN_NRBF_PRIMITIVE(UInt32, uint32_t, v)
QVN_NRBF_PRIMITIVE(Int64, int64_t, static_cast<uint64_t>(v))
QVN_NRBF_PRIMITIVE(UInt64, uint64_t, v)
QVN_NRBF_PRIMITIVE(Single, float, std::bit_cast<uint32_t>(v))
QVN_NRBF_PRIMITIVE(Double, double, std::bit_cast<uint64_t>(v))
QVN_NRBF_PRIMITIVE(TimeSpan, int64_t, static_cast<uint64_t>(v))
QVN_NRBF_PRIMITIVE(DateTime, uint64_t, v)
#undef QVN_NRBF_PRIMITIVE

Value Value::Decimal(std::string text) {
    // A decimal lives in m_text and leaves m_bits at 0, so the numeric accessors tell nothing
    // about it. The text is not checked here for being a number.
    Value out;
    out.m_kind = Kind::Primitive;
    out.m_type = PrimitiveType::Decimal;
    out.m_text = std::move(text);
    return out;
}

// Single(1.0f) keeps 0x3F800000 in the low half of m_bits; bit_cast needs equal sizes, so the bits
// are narrowed to 32 first.
float Value::AsSingle() const { return std::bit_cast<float>(static_cast<uint32_t>(m_bits)); }
double Value::AsDouble() const { return std::bit_cast<double>(m_bits); }

// Searches in member order, so with duplicate names the first one wins. The pointer leads into
// `members` and is invalid once that vector reallocates.
const Member* ClassNode::Find(std::string_view memberName) const {
    for (const auto& m : members)
        if (m.name == memberName) return &m;
    return nullptr;
}

// Nodes are appended, so handles given out earlier keep their meaning. The push_back may
// reallocate, though, which invalidates references from At and pointers from Get.
Handle Document::Add(Node node) {
    nodes.push_back(std::move(node));
    return static_cast<Handle>(nodes.size() - 1);
}

const Node& Document::At(Handle handle) const {
    if (handle < 0 || static_cast<size_t>(handle) >= nodes.size())
        throw std::out_of_range("Nrbf: no node " + std::to_string(handle));
    return nodes[static_cast<size_t>(handle)];
}

namespace {

// Smallest encoded size of one primitive, to bound counts by the bytes left.
size_t MinSize(PrimitiveType type) {
    switch (type) {
        case PrimitiveType::Int16:
        case PrimitiveType::UInt16:
            return 2;
        case PrimitiveType::Int32:
        case PrimitiveType::UInt32:
        case PrimitiveType::Single:
            return 4;
        case PrimitiveType::Double:
        case PrimitiveType::Int64:
        case PrimitiveType::UInt64:
        case PrimitiveType::TimeSpan:
        case PrimitiveType::DateTime:
            return 8;
        // Char belongs here because an ASCII character takes one byte, and Decimal because even an
        // empty text has a one-byte length prefix. A figure above the true minimum would make
        // Count refuse valid arrays.
        default:
            return 1;
    }
}

// Code 4 has no enumerator, and 17 and 18 (Null and String) have no case in Reader::Primitive.
bool IsValuePrimitive(uint8_t t) { return t >= 1 && t <= 16 && t != 4; }

// The layout of a class, kept so that later ClassWithId records can reuse it. The two vectors run
// in parallel and must have equal length, since ReadMembers indexes both with one counter.
struct ClassMeta {
    std::string name;
    std::string library;
    std::vector<std::string> memberNames;
    std::vector<TypeInfo> memberTypes;
};

class Reader {
public:
    // The item budget grows with the input: a 100-byte stream may hold 100 * 16 + 4096 = 5696
    // array items in total, nested arrays included.
    Reader(std::span<const uint8_t> bytes, const ReadLimits& limits)
        : m_bytes(bytes), m_limits(limits), m_slotBudget(bytes.size() * 16 + 4096) {}

    // Call once per Reader, since the document is moved out at the end. The loop ends normally at
    // MessageEnd; a stream that stops before it fails in Byte.
    Document Run() {
        if (Byte() != static_cast<uint8_t>(RecordType::SerializedStreamHeader))
            Fail("not an object-graph stream");
        const int32_t rootId = Int32();
        Int32();  // header id
        const int32_t major = Int32();
        const int32_t minor = Int32();
        if (major != 1 || minor != 0) Fail("unsupported format version");
        while (true) {
            const size_t at = m_pos;
            const uint8_t rt = Byte();
            if (rt == static_cast<uint8_t>(RecordType::MessageEnd)) break;
            if (rt == static_cast<uint8_t>(RecordType::BinaryLibrary)) {
                ReadLibrary();
                continue;
            }
            if (!IsObjectRecord(rt)) Fail("unexpected record " + std::to_string(rt) + " at top level", at);
            // Depth 0 marks a top-level record. The returned handle can be dropped because the
            // node is already in m_doc and is found through its id.
            ReadObject(rt, 0);
        }
        // A placeholder made by HandleFor looks just like an empty string node, so m_defined is
        // what reveals an id that was referenced but got no record. Checking this first means that
        // the root looked up below is a node that was really read.
        for (size_t h = 0; h < m_defined.size(); ++h)
            if (!m_defined[h]) Fail("reference to an object that the stream does not hold");
        auto it = m_ids.find(rootId);
        if (it == m_ids.end()) Fail("the root object is missing");
        m_doc.root = it->second;
        return std::move(m_doc);
    }

private:
    [[noreturn]] void Fail(const std::string& message) const { throw FormatError(message, m_pos); }
    [[noreturn]] void Fail(const std::string& message, size_t at) const { throw FormatError(message, at); }

    // m_pos never passes the end, so the difference cannot wrap. Length checks compare with this
    // value instead of adding to m_pos, which could overflow.
    size_t Remaining() const { return m_bytes.size() - m_pos; }
    void Need(size_t n) const {
        if (n > Remaining()) Fail("stream ends early");
    }
    uint8_t Byte() {
        Need(1);
        return m_bytes[m_pos++];
    }
    template <class T>
    T Fixed() {
        // The bytes are copied because a field can start at any offset, and reading through a cast
        // pointer would need alignment.
        Need(sizeof(T));
        T v;
        std::memcpy(&v, m_bytes.data() + m_pos, sizeof(T));
        m_pos += sizeof(T);
        return v;  // the stream is little-endian, as the hosts are
    }
    int32_t Int32() { return Fixed<int32_t>(); }

    // A count read from the stream: not negative, and each unit at least `unit` bytes of
    // what remains.
    size_t Count(int32_t n, size_t unit, const char* what) const {
        if (n < 0) Fail(std::string("negative ") + what);
        // Dividing what remains avoids the overflow that n * unit could have. With 20 bytes left
        // and a unit of 8, 20 / 8 = 2, so a count of 2 passes and 3 fails.
        if (static_cast<size_t>(n) > Remaining() / unit) Fail(std::string(what) + " larger than the stream");
        return static_cast<size_t>(n);
    }

    // The length comes in 7-bit groups, lowest first, with the top bit set while more follow; that
    // many UTF-8 bytes come next. The bytes 0xAC 0x02 give 0x2C + (2 << 7) = 300.
    std::string String() {
        uint32_t length = 0;
        for (int shift = 0;; shift += 7) {
            const uint8_t b = Byte();
            // The fifth byte can supply bits 28 to 30 and nothing more. The mask refuses higher
            // bits and a further continuation, so the loop ends after five bytes at the latest and
            // the length stays within 0x7FFFFFFF.
            if (shift == 28 && (b & 0xF8) != 0) Fail("bad string length");
            length |= static_cast<uint32_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0) break;
        }
        if (length > Remaining()) Fail("string longer than the stream");
        std::string_view raw(reinterpret_cast<const char*>(m_bytes.data() + m_pos), length);
        // Moves by the encoded length, since sanitized text may have a different size.
        m_pos += length;
        // Decoded as the runtime does: ill-formed parts become U+FFFD.
        return Engine::Utf16::IsValidUtf8(raw) ? std::string(raw) : Engine::Utf16::Sanitize(raw);
    }

    // The types passed in have gone through PrimitiveTypeByte, so the default branch is a
    // backstop. Fail does not return, which is why no value follows the switch.
    Value Primitive(PrimitiveType type) {
        switch (type) {
            case PrimitiveType::Boolean:
                return Value::Boolean(Byte() != 0);
            case PrimitiveType::Byte:
                return Value::Byte(Byte());
            case PrimitiveType::SByte:
                return Value::SByte(static_cast<int8_t>(Byte()));
            case PrimitiveType::Char:
                return Value::Char(Char());
            case PrimitiveType::Decimal:
                return Value::Decimal(String());
            case PrimitiveType::Double:
                return Value::Double(Fixed<double>());
            case PrimitiveType::Single:
                return Value::Single(Fixed<float>());
            case PrimitiveType::Int16:
                return Value::Int16(Fixed<int16_t>());
            case PrimitiveType::UInt16:
                return Value::UInt16(Fixed<uint16_t>());
            case PrimitiveType::Int32:
                return Value::Int32(Fixed<int32_t>());
            case PrimitiveType::UInt32:
                return Value::UInt32(Fixed<uint32_t>());
            case PrimitiveType::Int64:
                return Value::Int64(Fixed<int64_t>());
            case PrimitiveType::UInt64:
                return Value::UInt64(Fixed<uint64_t>());
            case PrimitiveType::TimeSpan:
                return Value::TimeSpan(Fixed<int64_t>());
            case PrimitiveType::DateTime:
                return Value::DateTime(Fixed<uint64_t>());
            default:
                Fail("bad primitive type " + std::to_string(static_cast<int>(type)));
        }
    }

    // One UTF-8 encoded UTF-16 unit.
    char16_t Char() {
        const uint8_t lead = Byte();
        if (lead < 0x80) return lead;
        // How many bytes follow the lead: one for 0xC0 to 0xDF, two for 0xE0 to 0xEF, three from
        // 0xF0 on; 0x80 to 0xBF cannot start a character and gives -1. Three is refused too,
        // because such a character needs two UTF-16 units. Example: 0xE2 0x82 0xAC has extra = 2
        // and yields U+20AC.
        const int extra = lead >= 0xE0 ? (lead >= 0xF0 ? 3 : 2) : (lead >= 0xC0 ? 1 : -1);
        if (extra < 0 || extra > 2) Fail("bad character");
        Need(static_cast<size_t>(extra));
        // Starts one byte back because the lead is already consumed; m_pos moves past the rest
        // once the sequence has proved valid.
        std::string_view seq(reinterpret_cast<const char*>(m_bytes.data() + m_pos - 1),
                             static_cast<size_t>(extra) + 1);
        if (!Engine::Utf16::IsValidUtf8(seq)) Fail("bad character");
        size_t p = 0;
        const char32_t cp = Engine::Utf16::DecodeNext(seq, p);
        m_pos += static_cast<size_t>(extra);
        return static_cast<char16_t>(cp);
    }

    PrimitiveType PrimitiveTypeByte(bool allowString) {
        const uint8_t t = Byte();
        if (IsValuePrimitive(t) || (allowString && (t == 17 || t == 18)))
            return static_cast<PrimitiveType>(t);
        Fail("bad primitive type " + std::to_string(t));
    }

    void ReadLibrary() {
        const int32_t id = Int32();
        std::string name = String();
        // emplace keeps an existing entry and reports false, which is how a repeated id is caught.
        if (!m_libraries.emplace(id, std::move(name)).second) Fail("library id used twice");
    }

    // Unlike object ids, library ids get no placeholder, so the library record has to precede its
    // first use.
    const std::string& Library(int32_t id) const {
        auto it = m_libraries.find(id);
        if (it == m_libraries.end()) Fail("unknown library id " + std::to_string(id));
        return it->second;
    }

    // Reads what follows a type code, which depends on that code. The types in the default branch
    // carry nothing, and reading a byte for them would shift everything after it.
    TypeInfo AdditionalInfo(BinaryType type) {
        TypeInfo info = TypeInfo::Of(type);
        switch (type) {
            case BinaryType::Primitive:
            case BinaryType::PrimitiveArray:
                info.primitive = PrimitiveTypeByte(false);
                break;
            case BinaryType::SystemClass:
                info.className = String();
                break;
            case BinaryType::Class:
                info.className = String();
                info.library = Library(Int32());
                break;
            default:
                break;
        }
        return info;
    }

    BinaryType BinaryTypeByte() {
        const uint8_t t = Byte();
        if (t > 7) Fail("bad member type " + std::to_string(t));
        return static_cast<BinaryType>(t);
    }

    // The records that give a node an id. Nulls, references and typed primitives are missing here
    // because they make sense only as a value inside another record.
    static bool IsObjectRecord(uint8_t rt) { return (rt >= 1 && rt <= 7) || (rt >= 15 && rt <= 17); }

    // The node for an id, made as a placeholder when the id is referenced before its
    // record is read.
    Handle HandleFor(int32_t id) {
        if (id == 0) Fail("object id 0");
        // The candidate handle is the node count before the append, so it names the slot added
        // just below; for a known id emplace ignores it. nodes and m_defined must grow together,
        // as both are indexed by handle.
        auto [it, added] = m_ids.emplace(id, static_cast<Handle>(m_doc.nodes.size()));
        if (added) {
            m_doc.nodes.emplace_back(StringNode{});
            m_defined.push_back(false);
        }
        return it->second;
    }

    // Fills the slot of an id, whether or not an earlier reference created it. Arrays and classes
    // get here after their contents are read: if class id 1 holds a new string id 2, the string
    // gets handle 0 and the class handle 1. So the root need not be handle 0.
    Handle Define(int32_t id, Node node, size_t at) {
        const Handle h = HandleFor(id);
        if (m_defined[static_cast<size_t>(h)]) Fail("object id " + std::to_string(id) + " used twice", at);
        m_doc.nodes[static_cast<size_t>(h)] = std::move(node);
        m_defined[static_cast<size_t>(h)] = true;
        return h;
    }

    // A member or item that is not a raw primitive: a record. `nulls` receives the count of
    // a null run (arrays only; 0 otherwise).
    Value RecordValue(int depth, size_t* nulls) {
        // Loops because library records may stand in front of the value: each is stored and the
        // next record is tried.
        while (true) {
            const size_t at = m_pos;
            const uint8_t rt = Byte();
            switch (static_cast<RecordType>(rt)) {
                case RecordType::BinaryLibrary:
                    ReadLibrary();
                    continue;
                case RecordType::MemberReference:
                    return Value::Ref(HandleFor(Int32()));
                case RecordType::ObjectNull:
                    return Value::Null();
                case RecordType::MemberPrimitiveTyped:
                    return Primitive(PrimitiveTypeByte(false));
                case RecordType::ObjectNullMultiple256:
                case RecordType::ObjectNullMultiple: {
                    if (!nulls) Fail("a run of nulls outside an array", at);
                    const int64_t n = rt == 13 ? Byte() : Int32();
                    // A count of 0 must not pass, because Items takes nulls == 0 to mean that a
                    // single ordinary value was returned.
                    if (n < 1) Fail("empty run of nulls", at);
                    *nulls = static_cast<size_t>(n);
                    return Value::Null();
                }
                default:
                    if (!IsObjectRecord(rt)) Fail("unexpected record " + std::to_string(rt), at);
                    return Value::Ref(ReadObject(rt, depth));
            }
        }
    }

    // A declared primitive has no record type byte in front, so the declared type alone decides
    // how the bytes are read. Members have room for one value, hence no counter for null runs.
    Value MemberValue(const TypeInfo& type, int depth) {
        if (type.type == BinaryType::Primitive) return Primitive(type.primitive);
        return RecordValue(depth, nullptr);
    }

    // Items of an array: raw primitives, or records with runs of nulls.
    void Items(ArrayNode& array, size_t total, int depth) {
        // Runs of nulls are cheap to write, so all arrays together are held to a budget
        // of items per byte of the stream as well.
        if (total > m_slotBudget) Fail("arrays hold more items than the stream can describe");
        // Deducted before any item is read, so arrays nested in this one draw on what is left.
        m_slotBudget -= total;
        array.items.reserve(total);
        if (array.element.type == BinaryType::Primitive) {
            for (size_t i = 0; i < total; ++i) array.items.push_back(Primitive(array.element.primitive));
            return;
        }
        while (array.items.size() < total) {
            size_t nulls = 0;
            Value v = RecordValue(depth, &nulls);
            if (nulls > 0) {
                // With total 5 and 2 items present, a run of 3 fits and a run of 4 fails. The null
                // returned for the run is dropped, since resize appends the whole run as default
                // Values, which are null.
                if (nulls > total - array.items.size()) Fail("run of nulls past the end of the array");
                array.items.resize(array.items.size() + nulls);
            } else {
                array.items.push_back(std::move(v));
            }
        }
    }

    Handle ReadObject(uint8_t rt, int depth) {
        // The caller has consumed the type byte, so the record began one byte earlier.
        const size_t at = m_pos - 1;
        // Nesting is handled by recursion, so this also bounds the use of the call stack. With the
        // default limit, depth 64 is still read and depth 65 fails.
        if (depth > m_limits.maxDepth) Fail("records nested too deep", at);
        // A class record met inside another record is marked as a value type, which makes the
        // Writer put it inline again.
        const bool inlined = depth > 0;
        switch (static_cast<RecordType>(rt)) {
            case RecordType::BinaryObjectString: {
                const int32_t id = Int32();
                return Define(id, StringNode{String()}, at);
            }
            case RecordType::ClassWithId: {
                const int32_t id = Int32();
                const int32_t metaId = Int32();
                // The id must be that of an object whose own record carried the member names; an
                // object read from ClassWithId gets no entry in m_meta.
                auto it = m_meta.find(metaId);
                if (it == m_meta.end())
                    Fail("class metadata " + std::to_string(metaId) + " not seen before", at);
                return ReadMembers(id, it->second, depth, inlined, at);
            }
            case RecordType::SystemClassWithMembers:
            case RecordType::ClassWithMembers:
            case RecordType::SystemClassWithMembersAndTypes:
            case RecordType::ClassWithMembersAndTypes: {
                const bool withTypes = rt == 4 || rt == 5;
                const bool system = rt == 2 || rt == 4;
                const int32_t id = Int32();
                ClassMeta meta;
                meta.name = String();
                // A member takes at least one byte for the length of its name and, with types, one
                // more for its type code.
                const size_t count = Count(Int32(), withTypes ? 2 : 1, "member count");
                meta.memberNames.reserve(count);
                for (size_t i = 0; i < count; ++i) meta.memberNames.push_back(String());
                if (withTypes) {
                    std::vector<BinaryType> types;
                    types.reserve(count);
                    // The stream holds all type codes first and their additional information after
                    // them, so one loop cannot read both.
                    for (size_t i = 0; i < count; ++i) types.push_back(BinaryTypeByte());
                    for (BinaryType t : types) meta.memberTypes.push_back(AdditionalInfo(t));
                } else {
                    // Without declared types, members are read as records, so a primitive has to
                    // arrive as MemberPrimitiveTyped.
                    meta.memberTypes.assign(count, TypeInfo::Of(BinaryType::Object));
                }
                if (!system) meta.library = Library(Int32());
                // Stored before the members are read, because a value nested in them may already
                // be a ClassWithId that names this id.
                auto [it, added] = m_meta.emplace(id, std::move(meta));
                if (!added) Fail("object id " + std::to_string(id) + " used twice", at);
                return ReadMembers(id, it->second, depth, inlined, at);
            }
            case RecordType::ArraySinglePrimitive: {
                const int32_t id = Int32();
                const int32_t length = Int32();
                ArrayNode array;
                array.element = TypeInfo::Of(PrimitiveTypeByte(false));
                // The length can be bounded only here: the element type follows it in the stream
                // and sets the bytes per item.
                const size_t total = Count(length, MinSize(array.element.primitive), "array length");
                array.lengths = {length};
                Items(array, total, depth + 1);
                return Define(id, std::move(array), at);
            }
            case RecordType::ArraySingleObject:
            case RecordType::ArraySingleString: {
                const int32_t id = Int32();
                const int32_t length = Int32();
                ArrayNode array;
                array.element = TypeInfo::Of(rt == 16 ? BinaryType::Object : BinaryType::String);
                const size_t total = Count(length, 1, "array length");
                array.lengths = {length};
                Items(array, total, depth + 1);
                return Define(id, std::move(array), at);
            }
            case RecordType::BinaryArray: {
                const int32_t id = Int32();
                const uint8_t kind = Byte();
                if (kind > 5) Fail("bad array kind", at);
                ArrayNode array;
                array.kind = static_cast<ArrayKind>(kind);
                const int32_t rank = Int32();
                if (rank < 1 || rank > 32) Fail("bad array rank", at);
                size_t total = 1;
                for (int32_t i = 0; i < rank; ++i) {
                    const int32_t n = Int32();
                    if (n < 0) Fail("negative array length", at);
                    array.lengths.push_back(n);
                    // Multiplies without overflow: a product beyond the remaining bytes becomes
                    // Remaining() + 1, which the check after the element type refuses. With
                    // lengths 10 and 5 and 40 bytes left, 5 > 40 / 10, so total is 41. A zero
                    // length makes the total 0 and keeps it there, which also avoids dividing by
                    // zero.
                    total = n == 0 || total == 0 ? 0
                                                 : (static_cast<size_t>(n) > Remaining() / total
                                                        ? Remaining() + 1
                                                        : total * static_cast<size_t>(n));
                }
                // Kinds 3 to 5 are the offset kinds; they alone store a lower bound per dimension.
                if (kind >= 3)
                    for (int32_t i = 0; i < rank; ++i) array.lowerBounds.push_back(Int32());
                array.element = AdditionalInfo(BinaryTypeByte());
                const size_t unit =
                    array.element.type == BinaryType::Primitive ? MinSize(array.element.primitive) : 1;
                if (total > Remaining() / unit) Fail("array larger than the stream", at);
                Items(array, total, depth + 1);
                return Define(id, std::move(array), at);
            }
            default:
                Fail("unexpected record " + std::to_string(rt), at);
        }
    }

    // The node is built locally and stored last, because nested records append to m_doc.nodes and
    // may reallocate it. A member that refers back to this id meanwhile gets the placeholder's
    // handle. `meta` stays valid while nested records add to m_meta, since unordered_map keeps
    // references to its elements across a rehash.
    Handle ReadMembers(int32_t id, const ClassMeta& meta, int depth, bool inlined, size_t at) {
        ClassNode node;
        node.name = meta.name;
        node.library = meta.library;
        node.valueType = inlined;
        node.members.reserve(meta.memberNames.size());
        for (size_t i = 0; i < meta.memberNames.size(); ++i) {
            Member m{meta.memberNames[i], meta.memberTypes[i], {}};
            m.value = MemberValue(m.type, depth + 1);
            node.members.push_back(std::move(m));
        }
        return Define(id, std::move(node), at);
    }

    std::span<const uint8_t> m_bytes;
    ReadLimits m_limits;
    size_t m_pos = 0;
    size_t m_slotBudget;
    Document m_doc;
    // Parallel to m_doc.nodes: false while a node is still a placeholder.
    std::vector<bool> m_defined;
    std::unordered_map<int32_t, Handle> m_ids;
    std::unordered_map<int32_t, ClassMeta> m_meta;
    std::unordered_map<int32_t, std::string> m_libraries;
};

}  // namespace

Document Read(std::span<const uint8_t> bytes, const ReadLimits& limits) {
    return Reader(bytes, limits).Run();
}

}  // namespace Qvn::Nrbf
