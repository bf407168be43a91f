#pragma once
// The managed runtime's binary object-graph format (MS-NRBF, the stream its binary
// formatter writes): a reader into a plain document of nodes and a writer back. The
// document is data only: nothing is instantiated here (DataFormatter maps registered
// C++ types onto it).
//
// Reading outside bytes is bounded: every count and length is checked against the bytes
// that remain before anything is allocated, inline nesting is limited (ReadLimits), ids
// must be unique and every reference must resolve. Any defect throws FormatError.
//
// Stream: a header record (root id), then class, string and array records (and the
// library records they name), then MessageEnd. Strings and objects are nodes; a member or
// item holds null, a primitive, or a reference to a node.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Qvn::Nrbf {

enum class RecordType : uint8_t {
    SerializedStreamHeader = 0,
    ClassWithId = 1,
    SystemClassWithMembers = 2,
    ClassWithMembers = 3,
    SystemClassWithMembersAndTypes = 4,
    ClassWithMembersAndTypes = 5,
    BinaryObjectString = 6,
    BinaryArray = 7,
    MemberPrimitiveTyped = 8,
    MemberReference = 9,
    ObjectNull = 10,
    MessageEnd = 11,
    BinaryLibrary = 12,
    ObjectNullMultiple256 = 13,
    ObjectNullMultiple = 14,
    ArraySinglePrimitive = 15,
    ArraySingleObject = 16,
    ArraySingleString = 17,
};

enum class BinaryType : uint8_t {
    Primitive = 0,
    String = 1,
    Object = 2,
    SystemClass = 3,
    Class = 4,
    ObjectArray = 5,
    StringArray = 6,
    PrimitiveArray = 7,
};

enum class PrimitiveType : uint8_t {
    None = 0,
    Boolean = 1,
    Byte = 2,
    Char = 3,
    Decimal = 5,
    Double = 6,
    Int16 = 7,
    Int32 = 8,
    Int64 = 9,
    SByte = 10,
    Single = 11,
    TimeSpan = 12,
    DateTime = 13,
    UInt16 = 14,
    UInt32 = 15,
    UInt64 = 16,
    Null = 17,
    String = 18,
};

enum class ArrayKind : uint8_t {
    Single = 0,
    Jagged = 1,
    Rectangular = 2,
    SingleOffset = 3,
    JaggedOffset = 4,
    RectangularOffset = 5,
};

// A defect in the stream, with the byte offset where it was found.
class FormatError : public std::runtime_error {
public:
    FormatError(const std::string& message, size_t offset)
        : std::runtime_error(message + " (at byte " + std::to_string(offset) + ")"), m_offset(offset) {}
    size_t Offset() const { return m_offset; }

private:
    size_t m_offset;
};

// Index of a node in its Document.
using Handle = int32_t;

class Value {
public:
    enum class Kind : uint8_t { Null, Primitive, Ref };

    Value() = default;
    static Value Null() { return {}; }
    static Value Ref(Handle node);
    static Value Boolean(bool v);
    static Value Byte(uint8_t v);
    static Value SByte(int8_t v);
    static Value Char(char16_t v);
    static Value Int16(int16_t v);
    static Value UInt16(uint16_t v);
    static Value Int32(int32_t v);
    static Value UInt32(uint32_t v);
    static Value Int64(int64_t v);
    static Value UInt64(uint64_t v);
    static Value Single(float v);
    static Value Double(double v);
    static Value TimeSpan(int64_t ticks);
    // Ticks in the low 62 bits, the kind in the top two, as stored.
    static Value DateTime(uint64_t raw);
    // The decimal's invariant text ("-12.50").
    static Value Decimal(std::string text);

    Kind GetKind() const { return m_kind; }
    bool IsNull() const { return m_kind == Kind::Null; }
    bool IsRef() const { return m_kind == Kind::Ref; }
    PrimitiveType Type() const { return m_type; }
    Handle RefHandle() const { return m_ref; }

    // Raw accessors; the caller checks Type() first.
    bool AsBool() const { return m_bits != 0; }
    int64_t AsInt64() const { return static_cast<int64_t>(m_bits); }
    uint64_t AsUInt64() const { return m_bits; }
    float AsSingle() const;
    double AsDouble() const;
    const std::string& DecimalText() const { return m_text; }

    bool operator==(const Value& other) const = default;

private:
    Kind m_kind = Kind::Null;
    PrimitiveType m_type = PrimitiveType::Null;
    uint64_t m_bits = 0;  // integers (sign-extended), float and double bits, raw ticks
    Handle m_ref = -1;
    std::string m_text;
};

// Declared type of a member or of array items.
struct TypeInfo {
    BinaryType type = BinaryType::Object;
    PrimitiveType primitive = PrimitiveType::None;  // Primitive, PrimitiveArray
    std::string className;                          // SystemClass, Class
    std::string library;                            // Class: the library's name

    static TypeInfo Of(PrimitiveType p) { return {BinaryType::Primitive, p, {}, {}}; }
    static TypeInfo Of(BinaryType t) { return {t, PrimitiveType::None, {}, {}}; }
    static TypeInfo SystemClass(std::string name) {
        return {BinaryType::SystemClass, PrimitiveType::None, std::move(name), {}};
    }
    static TypeInfo Class(std::string name, std::string library) {
        return {BinaryType::Class, PrimitiveType::None, std::move(name), std::move(library)};
    }
    static TypeInfo PrimitiveArray(PrimitiveType p) { return {BinaryType::PrimitiveArray, p, {}, {}}; }
    bool operator==(const TypeInfo&) const = default;
};

struct Member {
    std::string name;
    TypeInfo type;
    Value value;
};

struct StringNode {
    std::string value;
};

struct ClassNode {
    std::string name;     // "Qvn.EventInfo", "System.Collections.Generic.Dictionary`2[[...]]"
    std::string library;  // "" for the runtime's own library (system classes)
    std::vector<Member> members;
    // Written inline where it is used (a struct), not as a reference.
    bool valueType = false;

    const Member* Find(std::string_view memberName) const;
};

struct ArrayNode {
    ArrayKind kind = ArrayKind::Single;
    std::vector<int32_t> lengths;      // one per dimension
    std::vector<int32_t> lowerBounds;  // the offset kinds only
    TypeInfo element;
    std::vector<Value> items;  // row-major
};

using Node = std::variant<StringNode, ClassNode, ArrayNode>;

class Document {
public:
    Handle root = -1;
    std::vector<Node> nodes;

    Handle Add(Node node);
    // Throws std::out_of_range for a handle that names no node.
    const Node& At(Handle handle) const;
    template <class T>
    const T* Get(Handle handle) const {
        if (handle < 0 || static_cast<size_t>(handle) >= nodes.size()) return nullptr;
        return std::get_if<T>(&nodes[static_cast<size_t>(handle)]);
    }
    template <class T>
    const T* Get(const Value& value) const {
        return value.IsRef() ? Get<T>(value.RefHandle()) : nullptr;
    }
};

struct ReadLimits {
    // Records nested inline in members or items.
    int maxDepth = 64;
};

// Reads one object graph. Bytes after MessageEnd are not read. Throws FormatError.
Document Read(std::span<const uint8_t> bytes, const ReadLimits& limits = {});
// The stream for the graph reachable from doc.root, written as the runtime's formatter
// does: the root first, then referenced objects in the order first met; value types
// inline; a string once, then by reference; library records before their first use;
// class metadata repeated by id. Throws std::invalid_argument for a malformed document
// (a bad handle, a primitive that does not fit its declared type, a value type that
// contains itself).
std::vector<uint8_t> Write(const Document& doc);

}  // namespace Qvn::Nrbf
