/*
 * Turns one cache record into bytes and back. Encode writes a tag, then the fields in a fixed
 * order through Writer; Decode reads the tag and pulls the same fields through Reader, which
 * throws as soon as the bytes do not fit. Nothing in the bytes names a field, so order and widths
 * in Encode and Decode must change together, and bytes written before such a change no longer read
 * correctly.
 */
#include "sdk/services/mail/MailRecordCodec.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace Zel::MailRecordCodec {
namespace {

using Entry = MailCacheManager::BoxEntry;
using Table = MailCacheManager::BoxTable;
using IdList = MailCacheManager::MailIdList;

constexpr uint8_t kTableTag = 'T', kListTag = 'L', kMailTag = 'M';

class Writer {
public:
    std::string out;
    template <class T>
    void Put(T value) {
        static_assert(std::is_trivially_copyable_v<T>);
        char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        if constexpr (std::endian::native == std::endian::big) std::reverse(bytes, bytes + sizeof(T));
        out.append(bytes, sizeof(T));
    }
    // The length comes first, with -1 for an absent text, so absent and empty (length 0) stay
    // different after a round trip.
    void Text(const std::optional<std::string>& text) {
        if (!text) {
            Put<int32_t>(-1);
            return;
        }
        Put<int32_t>(static_cast<int32_t>(text->size()));
        out += *text;
    }
};

class Reader {
public:
    explicit Reader(std::string_view data) : m_data(data) {}
    template <class T>
    T Get() {
        // m_pos never passes the end of the data, so this subtraction cannot wrap below zero.
        if (m_data.size() - m_pos < sizeof(T)) throw std::runtime_error("record is truncated");
        char bytes[sizeof(T)];
        std::memcpy(bytes, m_data.data() + m_pos, sizeof(T));
        if constexpr (std::endian::native == std::endian::big) std::reverse(bytes, bytes + sizeof(T));
        m_pos += sizeof(T);
        T value;
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }
    size_t Count(size_t itemSize) {
        auto n = Get<uint32_t>();
        // Compares by division, so a huge count cannot overflow a product, and rejects it before
        // any item is read. With 45 bytes left and itemSize 20, 2 items fit and a count of 3
        // throws. itemSize is the smallest size of one item and must not be 0.
        if (n > (m_data.size() - m_pos) / itemSize) throw std::runtime_error("record count is too large");
        return n;
    }
    std::optional<std::string> Text() {
        auto n = Get<int32_t>();
        if (n == -1) return std::nullopt;
        if (n < 0 || static_cast<size_t>(n) > m_data.size() - m_pos)
            throw std::runtime_error("bad text length");
        std::string text(m_data.substr(m_pos, static_cast<size_t>(n)));
        m_pos += static_cast<size_t>(n);
        return text;
    }
    void End() const {
        if (m_pos != m_data.size()) throw std::runtime_error("trailing bytes after the record");
    }

private:
    std::string_view m_data;
    size_t m_pos = 0;
};

}  // namespace

std::string Encode(const Record& record) {
    Writer w;
    if (const auto* table = std::get_if<Table>(&record)) {
        w.Put(kTableTag);
        // Cast to uint32_t to match Count and to keep the width independent of size_t. A field put
        // without a cast takes the width of its declared type, so changing that type changes the
        // format.
        w.Put(static_cast<uint32_t>(table->size()));
        for (const auto& [boxId, entries] : *table) {
            w.Put(boxId);
            w.Put(static_cast<uint32_t>(entries.size()));
            for (const auto& e : entries) {
                w.Put(e.MailId);
                w.Put(e.CreateTime);
                w.Put(e.Flags);
            }
        }
    } else if (const auto* list = std::get_if<IdList>(&record)) {
        w.Put(kListTag);
        w.Put(static_cast<uint32_t>(list->size()));
        for (auto id : *list) w.Put(id);
    } else {
        const auto& m = std::get<MailData>(record);
        w.Put(kMailTag);
        w.Text(m.Brief);
        w.Put(m.HasAttachment);
        w.Put(m.MailContentId);
        w.Text(m.Body);
        w.Text(m.Attachment);
        w.Text(m.Extdata);
        w.Put<uint8_t>(m.Base ? 1 : 0);
        if (m.Base) {
            const auto& b = *m.Base;
            w.Put(b.MailId);
            w.Put(b.Flags);
            w.Put(b.Type);
            w.Put(b.BoxId);
            w.Text(b.GroupId);
            w.Put(b.RelationId);
            w.Put(b.CreateTime);
            w.Text(b.Head.From);
            w.Text(b.Head.To);
            w.Text(b.Head.Subject);
        }
    }
    return w.out;
}

Record Decode(std::string_view data) {
    Reader r(data);
    auto tag = r.Get<uint8_t>();
    if (tag == kTableTag) {
        Table table;
        // 8 is the least a box takes: a 4-byte id and a 4-byte entry count. The 20 below is one
        // entry: 8 for MailId, 8 for CreateTime, 4 for Flags.
        size_t boxes = r.Count(8);
        for (size_t i = 0; i < boxes; ++i) {
            auto boxId = r.Get<int32_t>();
            size_t n = r.Count(20);
            // Creates the box even when n is 0, so empty boxes survive; a box id that appears
            // twice gets its entries joined in one vector.
            auto& entries = table[boxId];
            for (size_t k = 0; k < n; ++k) {
                Entry e;
                e.MailId = r.Get<int64_t>();
                e.CreateTime = r.Get<double>();
                e.Flags = r.Get<int32_t>();
                entries.push_back(e);
            }
        }
        r.End();
        return table;
    }
    if (tag == kListTag) {
        IdList list;
        size_t n = r.Count(8);
        for (size_t i = 0; i < n; ++i) list.push_back(r.Get<int64_t>());
        r.End();
        return list;
    }
    if (tag != kMailTag) throw std::runtime_error("unknown record type");
    MailData m;
    // Each read moves the position, so these statements must stay in the order Encode writes.
    m.Brief = r.Text();
    m.HasAttachment = r.Get<int32_t>();
    m.MailContentId = r.Get<int64_t>();
    m.Body = r.Text();
    m.Attachment = r.Text();
    m.Extdata = r.Text();
    // Any value but 0 means a Base follows; with 0, Base stays unset and the bytes must end here.
    if (r.Get<uint8_t>() != 0) {
        MailData::MailBase b;
        b.MailId = r.Get<int64_t>();
        b.Flags = r.Get<int32_t>();
        b.Type = r.Get<int32_t>();
        b.BoxId = r.Get<int32_t>();
        b.GroupId = r.Text();
        b.RelationId = r.Get<int64_t>();
        b.CreateTime = r.Get<double>();
        b.Head.From = r.Text();
        b.Head.To = r.Text();
        b.Head.Subject = r.Text();
        m.Base = std::move(b);
    }
    r.End();
    return m;
}

}  // namespace Zel::MailRecordCodec
