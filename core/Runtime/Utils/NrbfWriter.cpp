/*
 * Writes a Document by walking it from the root. Run writes the root and then drains a queue:
 * RecordValue emits a reference for an ordinary class or array node and queues it at the first
 * meeting, while value types and first uses of strings are written in place. One counter,
 * m_nextId, numbers objects, libraries and, negated, inline value types. LibraryId may emit a
 * record as a side effect, so it has to be called before the record that needs the library is
 * begun.
 */
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

#include "core/Runtime/Utils/Nrbf.hpp"
#include "engine/Text/Utf16.hpp"

namespace Qvn::Nrbf {
namespace {

[[noreturn]] void Bad(const std::string& message) { throw std::invalid_argument("Nrbf: " + message); }

class Writer {
public:
    explicit Writer(const Document& doc) : m_doc(doc) {}

    std::vector<uint8_t> Run() {
        // Get returns nullptr for a handle out of range as well as for another node type, so three
        // misses mean that the root names no node, as with the default root of -1.
        if (m_doc.Get<StringNode>(m_doc.root) == nullptr && m_doc.Get<ClassNode>(m_doc.root) == nullptr &&
            m_doc.Get<ArrayNode>(m_doc.root) == nullptr)
            Bad("the root is not a node");
        Byte(static_cast<uint8_t>(RecordType::SerializedStreamHeader));
        // This is the first id handed out, so the root gets 1; the call below returns the same id.
        Int32(ReferenceId(m_doc.root));
        Int32(-1);
        // Major 1 and minor 0, the one version that Reader accepts.
        Int32(1);
        Int32(0);
        WriteNode(m_doc.root, ReferenceId(m_doc.root), 0);
        while (!m_queue.empty()) {
            // The handle is copied and popped first because WriteNode may append to the queue. The
            // id lookup cannot miss, since RecordValue assigns an id before it queues a node.
            const Handle h = m_queue.front();
            m_queue.pop_front();
            WriteNode(h, m_ids.at(h), 0);
        }
        Byte(static_cast<uint8_t>(RecordType::MessageEnd));
        return std::move(m_out);
    }

private:
    // Counts levels of inline writing below a top-level record; a value type at depth 64 is the
    // deepest one written.
    static constexpr int kMaxDepth = 64;

    void Byte(uint8_t b) { m_out.push_back(b); }
    template <class T>
    void Fixed(T v) {
        uint8_t raw[sizeof(T)];
        // Copies the host's byte order, which relies on a little-endian host just as Reader::Fixed
        // does.
        std::memcpy(raw, &v, sizeof(T));
        m_out.insert(m_out.end(), raw, raw + sizeof(T));
    }
    void Int32(int32_t v) { Fixed(v); }
    void String(std::string_view text) {
        uint32_t n = static_cast<uint32_t>(text.size());
        if (text.size() > 0x7FFFFFFF) Bad("string too long");
        // The cast keeps the low 7 bits plus the flag that more follow. A length of 128 becomes
        // 0x80 0x01, and anything below 128 takes one byte.
        while (n >= 0x80) {
            Byte(static_cast<uint8_t>(n | 0x80));
            n >>= 7;
        }
        Byte(static_cast<uint8_t>(n));
        m_out.insert(m_out.end(), text.begin(), text.end());
    }

    // Nothing is converted: an Int16 value in a member declared Int32 is refused, as is a null.
    void Primitive(const Value& v, PrimitiveType type) {
        if (v.GetKind() != Value::Kind::Primitive || v.Type() != type)
            Bad("a value does not fit its declared primitive type");
        // Cutting the sign-extended bits to the field's width restores the original form:
        // Int16(-2) ends in FFFE and is written as FE FF. Single keeps its bits in the low half,
        // so it can share the 32-bit case.
        switch (type) {
            case PrimitiveType::Boolean:
            case PrimitiveType::Byte:
            case PrimitiveType::SByte:
                Byte(static_cast<uint8_t>(v.AsUInt64()));
                break;
            case PrimitiveType::Char: {
                std::string utf8;
                Engine::Utf16::AppendUtf8(utf8, static_cast<char32_t>(v.AsUInt64() & 0xFFFF));
                m_out.insert(m_out.end(), utf8.begin(), utf8.end());
                break;
            }
            case PrimitiveType::Decimal:
                String(v.DecimalText());
                break;
            case PrimitiveType::Int16:
            case PrimitiveType::UInt16:
                Fixed(static_cast<uint16_t>(v.AsUInt64()));
                break;
            case PrimitiveType::Int32:
            case PrimitiveType::UInt32:
            case PrimitiveType::Single:
                Fixed(static_cast<uint32_t>(v.AsUInt64()));
                break;
            case PrimitiveType::Double:
            case PrimitiveType::Int64:
            case PrimitiveType::UInt64:
            case PrimitiveType::TimeSpan:
            case PrimitiveType::DateTime:
                Fixed(v.AsUInt64());
                break;
            default:
                Bad("bad primitive type");
        }
    }

    int32_t ReferenceId(Handle h) {
        auto [it, added] = m_ids.emplace(h, m_nextId);
        if (added) ++m_nextId;
        return it->second;
    }

    // The first request for a name writes its BinaryLibrary record on the spot, and later ones
    // just look up the id. In the middle of another record's header those bytes would corrupt it,
    // so AnnounceLibraries runs first and the call in AdditionalInfo finds the id ready.
    int32_t LibraryId(const std::string& name) {
        auto it = m_libraries.find(name);
        if (it != m_libraries.end()) return it->second;
        const int32_t id = m_nextId++;
        m_libraries.emplace(name, id);
        Byte(static_cast<uint8_t>(RecordType::BinaryLibrary));
        Int32(id);
        String(name);
        return id;
    }

    // Library records go before the record whose type information names them.
    void AnnounceLibraries(const TypeInfo& t) {
        if (t.type == BinaryType::Class) LibraryId(t.library);
    }

    void AdditionalInfo(const TypeInfo& t) {
        switch (t.type) {
            case BinaryType::Primitive:
            case BinaryType::PrimitiveArray:
                Byte(static_cast<uint8_t>(t.primitive));
                break;
            case BinaryType::SystemClass:
                String(t.className);
                break;
            case BinaryType::Class:
                String(t.className);
                Int32(LibraryId(t.library));
                break;
            default:
                break;
        }
    }

    // A member or item that is not a raw primitive.
    void RecordValue(const Value& v, int depth) {
        switch (v.GetKind()) {
            case Value::Kind::Null:
                Byte(static_cast<uint8_t>(RecordType::ObjectNull));
                return;
            // The declared type is not primitive here, so the value has to bring its own type
            // code.
            case Value::Kind::Primitive:
                Byte(static_cast<uint8_t>(RecordType::MemberPrimitiveTyped));
                Byte(static_cast<uint8_t>(v.Type()));
                Primitive(v, v.Type());
                return;
            case Value::Kind::Ref:
                break;
        }
        const Handle h = v.RefHandle();
        const Node& node = m_doc.At(h);
        const bool inlineValue =
            std::holds_alternative<ClassNode>(node) && std::get<ClassNode>(node).valueType;
        if (inlineValue) {
            // A value type that reaches itself would otherwise recurse without end, since inline
            // nodes are not replaced by references.
            if (depth >= kMaxDepth) Bad("value types nested too deep (a value type that contains itself?)");
            // Each use gets its own copy under a fresh id. The minus sign keeps it apart from
            // reference ids and lets WriteNode repeat the node: with m_nextId at 5 the copy is -5
            // and the next new id is 6.
            WriteNode(h, -(m_nextId++), depth + 1);
            return;
        }
        // For two uses of one string node, the first writes BinaryObjectString with a new id and
        // the second falls through to a MemberReference.
        if (std::holds_alternative<StringNode>(node) && !m_written.count(h)) {
            WriteNode(h, ReferenceId(h), depth + 1);
            return;
        }
        // Has to be asked before ReferenceId, which adds the entry. A known node is already
        // written or queued, so a cycle ends in a plain reference.
        const bool known = m_ids.count(h) != 0;
        const int32_t id = ReferenceId(h);
        Byte(static_cast<uint8_t>(RecordType::MemberReference));
        Int32(id);
        if (!known) m_queue.push_back(h);
    }

    void Value_(const Value& v, const TypeInfo& declared, int depth) {
        if (declared.type == BinaryType::Primitive)
            Primitive(v, declared.primitive);
        else
            RecordValue(v, depth);
    }

    void WriteNode(Handle h, int32_t id, int depth) {
        // insert runs for each node and marks it as written; the early return applies to positive
        // ids, so inline copies still go out.
        if (!m_written.insert(h).second && id > 0) return;  // already at top level
        const Node& node = m_doc.At(h);
        if (const auto* s = std::get_if<StringNode>(&node)) {
            Byte(static_cast<uint8_t>(RecordType::BinaryObjectString));
            Int32(id);
            String(s->value);
        } else if (const auto* c = std::get_if<ClassNode>(&node)) {
            WriteClass(*c, id, depth);
        } else {
            WriteArray(std::get<ArrayNode>(node), id, depth);
        }
    }

    using MetaKey = std::tuple<std::string, std::string, std::vector<std::string>,
                               std::vector<std::tuple<int, int, std::string, std::string>>>;

    void WriteClass(const ClassNode& c, int32_t id, int depth) {
        // The key covers declared types as well as names. If a member is declared Object in one
        // node and String in another, each layout gets its own full record.
        MetaKey key{c.name, c.library, {}, {}};
        for (const auto& m : c.members) {
            std::get<2>(key).push_back(m.name);
            std::get<3>(key).emplace_back(static_cast<int>(m.type.type), static_cast<int>(m.type.primitive),
                                          m.type.className, m.type.library);
        }
        auto meta = m_meta.find(key);
        if (meta != m_meta.end()) {
            Byte(static_cast<uint8_t>(RecordType::ClassWithId));
            Int32(id);
            Int32(meta->second);
        } else {
            const bool system = c.library.empty();
            // Library records must go out now, before the type byte below begins the class record.
            // Inside an outer class they land between member values, where Reader::RecordValue
            // accepts them.
            for (const auto& m : c.members) AnnounceLibraries(m.type);
            const int32_t libraryId = system ? 0 : LibraryId(c.library);
            Byte(static_cast<uint8_t>(system ? RecordType::SystemClassWithMembersAndTypes
                                             : RecordType::ClassWithMembersAndTypes));
            Int32(id);
            String(c.name);
            Int32(static_cast<int32_t>(c.members.size()));
            for (const auto& m : c.members) String(m.name);
            // All type codes come before the first additional information, in the order that
            // Reader::ReadObject expects.
            for (const auto& m : c.members) Byte(static_cast<uint8_t>(m.type.type));
            for (const auto& m : c.members) AdditionalInfo(m.type);
            if (!system) Int32(libraryId);
            // Entered before the values are written, so an inline member with the same layout can
            // already name this id.
            m_meta.emplace(std::move(key), id);
        }
        for (const auto& m : c.members) Value_(m.value, m.type, depth);
    }

    void WriteArray(const ArrayNode& a, int32_t id, int depth) {
        // Lengths {2, 3} call for 6 items, and a zero length calls for none. An array without any
        // length is refused below.
        size_t total = a.lengths.empty() ? 0 : 1;
        for (int32_t n : a.lengths) {
            if (n < 0) Bad("negative array length");
            total *= static_cast<size_t>(n);
        }
        if (a.lengths.empty() || a.items.size() != total) Bad("array items do not match its lengths");
        const bool single = a.kind == ArrayKind::Single && a.lengths.size() == 1;
        const BinaryType et = a.element.type;
        // The short array records have no field for kind, rank, bounds or a class name, so arrays
        // that need one of these take the BinaryArray branch.
        if (single && et == BinaryType::Primitive) {
            Byte(static_cast<uint8_t>(RecordType::ArraySinglePrimitive));
            Int32(id);
            Int32(a.lengths[0]);
            Byte(static_cast<uint8_t>(a.element.primitive));
        } else if (single && (et == BinaryType::Object || et == BinaryType::String)) {
            Byte(static_cast<uint8_t>(et == BinaryType::Object ? RecordType::ArraySingleObject
                                                               : RecordType::ArraySingleString));
            Int32(id);
            Int32(a.lengths[0]);
        } else {
            AnnounceLibraries(a.element);
            const bool offset = a.kind == ArrayKind::SingleOffset || a.kind == ArrayKind::JaggedOffset ||
                                a.kind == ArrayKind::RectangularOffset;
            if (offset && a.lowerBounds.size() != a.lengths.size()) Bad("array bounds do not match its rank");
            Byte(static_cast<uint8_t>(RecordType::BinaryArray));
            Int32(id);
            Byte(static_cast<uint8_t>(a.kind));
            Int32(static_cast<int32_t>(a.lengths.size()));
            for (int32_t n : a.lengths) Int32(n);
            if (offset)
                for (int32_t b : a.lowerBounds) Int32(b);
            Byte(static_cast<uint8_t>(et));
            AdditionalInfo(a.element);
        }
        // Raw values follow one another without record bytes, so there is no way to express a
        // null; Primitive throws for one.
        if (et == BinaryType::Primitive) {
            for (const auto& v : a.items) Primitive(v, a.element.primitive);
            return;
        }
        for (size_t i = 0; i < a.items.size();) {
            if (!a.items[i].IsNull()) {
                RecordValue(a.items[i], depth);
                ++i;
                continue;
            }
            // Picks the shortest form for consecutive nulls: one takes 1 byte, 2 to 255 take 2
            // bytes with a one-byte count, and longer runs take 5. A run of 300 needs the 32-bit
            // count.
            size_t run = 1;
            while (i + run < a.items.size() && a.items[i + run].IsNull()) ++run;
            if (run == 1) {
                Byte(static_cast<uint8_t>(RecordType::ObjectNull));
            } else if (run < 256) {
                Byte(static_cast<uint8_t>(RecordType::ObjectNullMultiple256));
                Byte(static_cast<uint8_t>(run));
            } else {
                Byte(static_cast<uint8_t>(RecordType::ObjectNullMultiple));
                Int32(static_cast<int32_t>(run));
            }
            i += run;
        }
    }

    const Document& m_doc;
    std::vector<uint8_t> m_out;
    // Starts at 1 because Reader refuses object id 0.
    int32_t m_nextId = 1;
    // Ids of nodes that references can name; value types written inline are not entered.
    std::unordered_map<Handle, int32_t> m_ids;
    std::set<Handle> m_written;
    // Nodes that have an id but no record yet.
    std::deque<Handle> m_queue;
    std::map<std::string, int32_t> m_libraries;
    // Maps a layout to the id of the first node written with it, which is negative if that node
    // was an inline value type.
    std::map<MetaKey, int32_t> m_meta;
};

}  // namespace

std::vector<uint8_t> Write(const Document& doc) { return Writer(doc).Run(); }

}  // namespace Qvn::Nrbf
