#include "sdk/core/Collector/BatchLogGraph.hpp"

#include <cstring>
#include <string_view>
#include <unordered_map>

#include "core/Runtime/Utils/DataFormatter.hpp"

namespace Zel {

namespace {

using Qvn::Nrbf::BinaryType;
using Qvn::Nrbf::PrimitiveType;
using Qvn::Nrbf::RecordType;

struct GraphNames {
    std::string list = Qvn::DataType<BatchLogGraph>::Name();
    std::string record = Qvn::DataType<BatchLogRecord>::Name();
    std::string pair = Qvn::DataType<BatchLogRecord>::PairName();
    std::string comparer = Qvn::DataType<BatchLogRecord>::ComparerName();
};

const GraphNames& Names() {
    static const GraphNames names;
    return names;
}

// The stream in the order the object-graph writer uses: the list, its array, every record
// (ids in order of first mention), the shared comparer, then each record's pair array with
// its pairs inline (an id each, negative) and every text once, then by reference.
class GraphWriter {
public:
    explicit GraphWriter(size_t records) { m_out.reserve(records * 320 + 1024); }

    std::vector<uint8_t> Run(std::span<const BatchLogFields* const> records) {
        const GraphNames& names = Names();
        const auto count = static_cast<int32_t>(records.size());
        Byte(RecordType::SerializedStreamHeader);
        Int32(1);  // the list
        Int32(-1);
        Int32(1);
        Int32(0);
        m_next = 2;
        int32_t listShape = 0;
        ClassRecord(listShape, 1, names.list);
        Int32(3);
        String("_items");
        String("_size");
        String("_version");
        Byte(BinaryType::SystemClass);
        Byte(BinaryType::Primitive);
        Byte(BinaryType::Primitive);
        String(names.record + "[]");
        Byte(PrimitiveType::Int32);
        Byte(PrimitiveType::Int32);
        const int32_t arrayId = m_next++;
        Reference(arrayId);
        Int32(count);
        Int32(count);

        ArrayHeader(arrayId, count, names.record);
        const int32_t firstRecord = m_next;
        for (int32_t i = 0; i < count; ++i) Reference(m_next++);

        int32_t comparerId = 0, fullMeta = 0, emptyMeta = 0;
        std::vector<int32_t> pairArrays;
        pairArrays.reserve(records.size());
        for (int32_t i = 0; i < count; ++i) {
            const BatchLogFields& fields = *records[static_cast<size_t>(i)];
            const int32_t id = firstRecord + i;
            if (!ClassRecord(fields.empty() ? emptyMeta : fullMeta, id, names.record)) {
                Int32(fields.empty() ? 3 : 4);
                String("Version");
                String("Comparer");
                String("HashSize");
                if (!fields.empty()) String("KeyValuePairs");
                Byte(BinaryType::Primitive);
                Byte(BinaryType::SystemClass);
                Byte(BinaryType::Primitive);
                if (!fields.empty()) Byte(BinaryType::SystemClass);
                Byte(PrimitiveType::Int32);
                String(names.comparer);
                Byte(PrimitiveType::Int32);
                if (!fields.empty()) String(names.pair + "[]");
            }
            Int32(static_cast<int32_t>(fields.size()));
            if (comparerId == 0) comparerId = m_next++;
            Reference(comparerId);
            Int32(fields.empty() ? 0 : Qvn::DataDetail::HashPrime(fields.size()));
            if (!fields.empty()) {
                pairArrays.push_back(m_next++);
                Reference(pairArrays.back());
            }
        }
        if (comparerId != 0) {
            int32_t comparerMeta = 0;
            ClassRecord(comparerMeta, comparerId, names.comparer);
            Int32(0);  // no members
        }

        int32_t pairMeta = 0;
        size_t nextArray = 0;
        for (const BatchLogFields* fields : records) {
            if (fields->empty()) continue;
            ArrayHeader(pairArrays[nextArray++], static_cast<int32_t>(fields->size()), names.pair);
            for (const auto& [key, value] : *fields) {
                if (!ClassRecord(pairMeta, -(m_next++), names.pair)) {
                    Int32(2);
                    String("key");
                    String("value");
                    Byte(BinaryType::String);
                    Byte(BinaryType::String);
                }
                Text(key);
                Text(value);
            }
        }
        Byte(RecordType::MessageEnd);
        return std::move(m_out);
    }

private:
    template <class E>
    void Byte(E value) {
        m_out.push_back(static_cast<uint8_t>(value));
    }
    void Int32(int32_t value) {
        uint8_t raw[4];
        std::memcpy(raw, &value, 4);
        m_out.insert(m_out.end(), raw, raw + 4);
    }
    void String(std::string_view text) {
        auto n = static_cast<uint32_t>(text.size());
        for (; n >= 0x80; n >>= 7) m_out.push_back(static_cast<uint8_t>(n | 0x80));
        m_out.push_back(static_cast<uint8_t>(n));
        m_out.insert(m_out.end(), text.begin(), text.end());
    }
    // A class record: by the id of the first of its shape once that one is written (true),
    // else whole up to its members, which the caller adds (false).
    bool ClassRecord(int32_t& shape, int32_t id, const std::string& name) {
        if (shape != 0) {
            Byte(RecordType::ClassWithId);
            Int32(id);
            Int32(shape);
            return true;
        }
        shape = id;
        Byte(RecordType::SystemClassWithMembersAndTypes);
        Int32(id);
        String(name);
        return false;
    }
    void Reference(int32_t id) {
        Byte(RecordType::MemberReference);
        Int32(id);
    }
    // A single-dimension array of a system class.
    void ArrayHeader(int32_t id, int32_t length, const std::string& element) {
        Byte(RecordType::BinaryArray);
        Int32(id);
        Byte(Qvn::Nrbf::ArrayKind::Single);
        Int32(1);
        Int32(length);
        Byte(BinaryType::SystemClass);
        String(element);
    }
    // Equal texts are one string object: written at first use, referenced after.
    void Text(const std::string& text) {
        const auto [at, added] = m_texts.try_emplace(text, m_next);
        if (!added) {
            Reference(at->second);
            return;
        }
        ++m_next;
        Byte(RecordType::BinaryObjectString);
        Int32(at->second);
        String(text);
    }

    std::vector<uint8_t> m_out;
    int32_t m_next = 1;
    std::unordered_map<std::string_view, int32_t> m_texts;
};

bool NamesAFieldTwice(const BatchLogFields& fields) {
    for (size_t i = 0; i < fields.size(); ++i)
        for (size_t j = i + 1; j < fields.size(); ++j)
            if (fields[i].first == fields[j].first) return true;
    return false;
}

}  // namespace

std::optional<std::vector<uint8_t>> BatchLogGraphBytes(std::span<const BatchLogFields* const> records) {
    for (const BatchLogFields* fields : records)
        if (NamesAFieldTwice(*fields)) return std::nullopt;
    return GraphWriter(records.size()).Run(records);
}

}  // namespace Zel
