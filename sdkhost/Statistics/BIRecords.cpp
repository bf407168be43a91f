/*
 * Converts statistics records to and from the protobuf wire format and to a text form, and keeps a
 * registry that creates records by id. Each record kind has one static table of field numbers,
 * names and member pointers, and EncodeFields, DecodeFields and Text all walk that table, so a
 * field is described in one place. Encoding appends to the caller's string; decoding reads through
 * Reader, which throws BIDecodeError on malformed input. Initlize must register the kinds before
 * they can be looked up by name or id.
 */
#include "sdkhost/Statistics/BIRecords.hpp"

#include <cstring>
#include <map>
#include <shared_mutex>
#include <variant>

#include "common/Runtime/Debug/StringBuilderCache.hpp"
#include "core/Runtime/Net/PType.hpp"
#include "sdkhost/Analytics/SLSMessageHelper.hpp"

namespace Qvn {
namespace {

// The wire type is the low three bits of a tag and tells a reader how long the value is even when
// the field is unknown. The encoder here writes only types 0, 2 and 5; Skip also copes with 1 and
// groups.
enum WireType : uint32_t {
    kVarint = 0,
    kFixed64 = 1,
    kLengthDelimited = 2,
    kStartGroup = 3,
    kEndGroup = 4,
    kFixed32 = 5
};

// ---- writing ---------------------------------------------------------------------------

void WriteVarint(std::string& out, uint64_t value) {
    // Seven bits go out per byte, lowest first, with the top bit set on all but the last. 300
    // becomes AC 02, and 0 still takes one byte.
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

void WriteTag(std::string& out, int number, WireType type) {
    // Field 100 with type 2 gives 100 * 8 + 2 = 802, written as A2 06.
    WriteVarint(out, (static_cast<uint64_t>(number) << 3) | type);
}

void WriteBytes(std::string& out, std::string_view bytes) {
    WriteVarint(out, bytes.size());
    out.append(bytes);
}

// A nested body behind a five-byte length, reserved first and patched once the body is
// written: no size pass.
class Nested {
public:
    // Remembers an offset and not a pointer, because the string may reallocate while the body
    // grows. Everything appended between construction and Close counts as the body, and Close has
    // to be called explicitly; no destructor does it.
    explicit Nested(std::string& out) : m_out(out), m_at(out.size()) {
        out.append("\x80\x80\x80\x80\x00", 5);
    }
    void Close() {
        // The length is spread over exactly five bytes, the first four always carrying the
        // continuation bit. A body of 300 bytes gives AC 82 80 80 00, which a varint reader takes
        // as 300 despite the padding.
        const uint64_t length = m_out.size() - m_at - 5;
        // Five groups of seven bits hold 35 bits, so a longer length would not fit the reserved
        // space.
        if (length >> 35) throw std::length_error(std::to_string(length) + " is big than int32");
        for (int i = 0; i < 4; ++i) m_out[m_at + i] = static_cast<char>(((length >> (7 * i)) & 0x7F) | 0x80);
        m_out[m_at + 4] = static_cast<char>((length >> 28) & 0x7F);
    }

private:
    std::string& m_out;
    size_t m_at;
};

// ---- reading ---------------------------------------------------------------------------

class Reader {
public:
    // Reader only views the input, and Bytes returns views into the same memory, so the caller's
    // buffer must outlive both.
    explicit Reader(std::string_view data) : m_data(data) {}
    bool AtEnd() const { return m_pos >= m_data.size(); }
    size_t Position() const { return m_pos; }

    uint64_t Varint() {
        uint64_t value = 0;
        // Ten groups of seven bits cover 64 bits. A tenth byte that still has its continuation bit
        // set ends in the error below, which also bounds the loop on hostile or damaged input.
        for (int i = 0; i < 10; ++i) {
            if (AtEnd()) throw BIDecodeError("Protocol message ended unexpectedly in the middle of a field");
            const auto byte = static_cast<uint8_t>(m_data[m_pos++]);
            value |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
            if (!(byte & 0x80)) return value;
        }
        throw BIDecodeError("Protocol message contained an invalid tag or a malformed varint");
    }
    // 0 at the end of the input; a tag of value 0 inside it is invalid.
    uint32_t Tag() {
        if (AtEnd()) return 0;
        const uint64_t tag = Varint();
        // Field number 0 is refused, as is a tag above 32 bits. This keeps the returned 0 free to
        // mean the end of the input.
        if ((tag >> 3) == 0 || tag > 0xFFFFFFFFu)
            throw BIDecodeError("Protocol message contained an invalid tag (zero)");
        return static_cast<uint32_t>(tag);
    }
    size_t Length() {
        const auto length = static_cast<int64_t>(Varint());
        // The length must fit a non-negative int32. Comparing it with the bytes left, instead of
        // adding it to the position, avoids an overflow and lets callers move forward by the
        // result without another check.
        if (length < 0 || static_cast<int32_t>(length) != length)
            throw BIDecodeError("Protocol message contained a negative length");
        if (static_cast<size_t>(length) > m_data.size() - m_pos)
            throw BIDecodeError("Protocol message ended unexpectedly in the middle of a field");
        return static_cast<size_t>(length);
    }
    std::string_view Bytes() {
        const size_t length = Length();
        const auto bytes = m_data.substr(m_pos, length);
        m_pos += length;
        return bytes;
    }
    float Float() {
        if (m_data.size() - m_pos < 4)
            throw BIDecodeError("Protocol message ended unexpectedly in the middle of a field");
        // The bytes are assembled lowest first by shifting, so the result does not depend on the
        // byte order of the machine.
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits |= static_cast<uint32_t>(static_cast<uint8_t>(m_data[m_pos + i])) << (8 * i);
        m_pos += 4;
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }
    // Passes over the value of a field whose tag has already been read. A group has no length, so
    // its inner fields are skipped one by one until the end tag with the same field number; groups
    // inside groups recurse.
    void Skip(uint32_t tag, int depth = 0) {
        switch (tag & 7) {
            case kVarint:
                Varint();
                return;
            case kFixed64:
                Advance(8);
                return;
            case kLengthDelimited:
                Advance(Length());
                return;
            case kFixed32:
                Advance(4);
                return;
            case kStartGroup: {
                // The outermost group has depth 0, so 65 nested groups are accepted and the next
                // one throws. The limit keeps crafted or damaged input from exhausting the stack.
                if (depth > 64) throw BIDecodeError("Protocol message had too many levels of nesting");
                for (;;) {
                    const uint32_t inner = Tag();
                    if (inner == 0)
                        throw BIDecodeError("Protocol message ended unexpectedly in the middle of a group");
                    if ((inner & 7) == kEndGroup) {
                        if ((inner >> 3) != (tag >> 3)) throw BIDecodeError("Mismatched end-group tag");
                        return;
                    }
                    Skip(inner, depth + 1);
                }
            }
            default:
                // Types 6 and 7 end here, and so does an end-group tag that has no open group.
                throw BIDecodeError("Protocol message contained a tag with an invalid wire type");
        }
    }

private:
    void Advance(size_t n) {
        // The position never passes the end of the data, so this subtraction cannot wrap around.
        if (m_data.size() - m_pos < n)
            throw BIDecodeError("Protocol message ended unexpectedly in the middle of a field");
        m_pos += n;
    }
    std::string_view m_data;
    size_t m_pos = 0;
};

// ---- the field tables ------------------------------------------------------------------

template <class T>
struct Field {
    // One row of a record's table. The variant holds a pointer to a member in one of six storage
    // types, and std::visit picks the matching code from it. The last else branch of EncodeFields
    // and DecodeFields takes whatever is left as an int32 list, so a new storage type needs a
    // branch of its own there.
    int number;
    const char* name;
    std::variant<int32_t T::*, int64_t T::*, float T::*, std::string T::*, BIMap T::*,
                 std::vector<int32_t> T::*>
        member;
};

template <class T>
using Table = std::vector<Field<T>>;

template <class T>
void EncodeFields(const T& record, const Table<T>& table, std::string& out) {
    // Fields go out in table order, which need not be the order of their numbers.
    for (const auto& f : table) {
        std::visit(
            [&](auto member) {
                using V = std::remove_cvref_t<decltype(record.*member)>;
                const V& value = record.*member;
                if constexpr (std::is_same_v<V, int32_t> || std::is_same_v<V, int64_t>) {
                    // Zero is left out. DecodeFields sets every field to its empty value first, so
                    // an omitted field still reads back as zero.
                    if (value == 0) return;
                    WriteTag(out, f.number, kVarint);
                    // Widened with its sign first, as protobuf does for int32: -1 takes ten bytes,
                    // and the reader gets -1 back by cutting the value down to 32 bits.
                    WriteVarint(out, static_cast<uint64_t>(static_cast<int64_t>(value)));
                } else if constexpr (std::is_same_v<V, float>) {
                    if (value == 0) return;  // NaN is written, negative zero is not
                    WriteTag(out, f.number, kFixed32);
                    uint32_t bits;
                    std::memcpy(&bits, &value, 4);
                    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
                } else if constexpr (std::is_same_v<V, std::string>) {
                    if (value.empty()) return;
                    WriteTag(out, f.number, kLengthDelimited);
                    WriteBytes(out, value);
                } else if constexpr (std::is_same_v<V, BIMap>) {
                    for (const auto& [key, text] : value) {
                        // Each pair is a message of its own under the same field number. The pair
                        // "a" and "b" has the body 0A 01 61 12 01 62, preceded by the length 6 as
                        // 86 80 80 80 00.
                        WriteTag(out, f.number, kLengthDelimited);
                        Nested entry(out);
                        if (!key.empty()) {
                            // 0x0A is the tag of field 1 with type 2 (1 * 8 + 2), the key; 0x12
                            // below is the same for field 2, the value.
                            out.push_back('\x0A');
                            WriteBytes(out, key);
                        }
                        if (!text.empty()) {
                            out.push_back('\x12');
                            WriteBytes(out, text);
                        }
                        entry.Close();
                    }
                } else {
                    // The list is packed: one tag, one length, then bare varints, so 1 and 300
                    // give the body 01 AC 02. Unlike the other kinds, an empty list is still
                    // written, with length 0.
                    WriteTag(out, f.number, kLengthDelimited);
                    Nested list(out);
                    for (int32_t e : value) WriteVarint(out, static_cast<uint64_t>(static_cast<int64_t>(e)));
                    list.Close();
                }
            },
            f.member);
    }
}

void ReadMapEntry(Reader& in, BIMap& map) {
    const size_t length = in.Length();
    // An entry without a body adds nothing to the map.
    if (length == 0) return;
    const size_t end = in.Position() + length;
    std::string key, value;
    while (in.Position() < end) {
        // Key and value may come in either order, and unknown fields are skipped. A part that is
        // missing stays an empty string.
        const uint32_t tag = in.Tag();
        if (tag == 0x0A) {
            key = in.Bytes();
        } else if (tag == 0x12) {
            value = in.Bytes();
        } else {
            in.Skip(tag);
        }
    }
    // The inner fields are read with the reader of the whole message, which checks only against
    // the end of the input. This test catches a field that ran past the end of its entry.
    if (in.Position() != end)
        throw BIDecodeError("Protocol message ended unexpectedly in the middle of a field");
    // A repeated key is an error here, not an overwrite. The key is passed without a move because
    // the message below still needs it.
    if (!map.TryAdd(key, std::move(value)))
        throw BIDecodeError("An item with the same key has already been added. Key: " + key);
}

void ReadPacked(Reader& in, std::vector<int32_t>& list) {
    const size_t length = in.Length();
    // The count of elements is not stored; reading goes on until the announced bytes are used up.
    // With length 3, the bytes 01 AC 02 give 1 and 300. A last varint that crosses the end makes
    // the check below throw.
    const size_t end = in.Position() + length;
    while (in.Position() < end) list.push_back(static_cast<int32_t>(in.Varint()));
    if (in.Position() != end)
        throw BIDecodeError("Protocol message ended unexpectedly in the middle of a field");
}

template <class T>
void DecodeFields(T& record, const Table<T>& table, std::string_view input) {
    // Every field is emptied first, so a record can be reused and nothing of its former content
    // survives. If decoding throws later, the record is left partly filled.
    for (const auto& f : table) {
        std::visit(
            [&](auto member) {
                auto& value = record.*member;
                using V = std::remove_cvref_t<decltype(value)>;
                if constexpr (std::is_same_v<V, BIMap> || std::is_same_v<V, std::vector<int32_t>> ||
                              std::is_same_v<V, std::string>)
                    value.clear();
                else
                    value = 0;
            },
            f.member);
    }
    Reader in(input);
    // Fields are accepted in any order. When a number occurs again, a scalar or text takes the
    // last value, while maps and lists keep adding to what they hold.
    for (uint32_t tag; (tag = in.Tag()) != 0;) {
        const Field<T>* field = nullptr;
        for (const auto& f : table)
            if (f.number == static_cast<int>(tag >> 3)) field = &f;
        // Stays false for an unknown number and for a known one with an unexpected wire type. Both
        // are then skipped, so input from a different schema does not stop the decoding. This
        // includes list elements sent unpacked as single varints.
        bool read = false;
        if (field) {
            std::visit(
                [&](auto member) {
                    auto& value = record.*member;
                    using V = std::remove_cvref_t<decltype(value)>;
                    const uint32_t type = tag & 7;
                    if constexpr (std::is_same_v<V, int32_t>) {
                        if (type == kVarint) value = static_cast<int32_t>(in.Varint()), read = true;
                    } else if constexpr (std::is_same_v<V, int64_t>) {
                        if (type == kVarint) value = static_cast<int64_t>(in.Varint()), read = true;
                    } else if constexpr (std::is_same_v<V, float>) {
                        if (type == kFixed32) value = in.Float(), read = true;
                    } else if constexpr (std::is_same_v<V, std::string>) {
                        if (type == kLengthDelimited) value = in.Bytes(), read = true;
                    } else if constexpr (std::is_same_v<V, BIMap>) {
                        if (type == kLengthDelimited) ReadMapEntry(in, value), read = true;
                    } else {
                        if (type == kLengthDelimited) ReadPacked(in, value), read = true;
                    }
                },
                field->member);
        }
        if (!read) in.Skip(tag);
    }
}

template <class T>
std::string Text(const T& record, const Table<T>& table) {
    // The builder is borrowed from a cache, and GetStringAndRelease at the end both takes the text
    // and gives the builder back.
    auto sb = StringBuilderCache::Acquire(256);
    for (const auto& f : table) {
        std::visit(
            [&](auto member) {
                const auto& value = record.*member;
                using V = std::remove_cvref_t<decltype(value)>;
                if constexpr (std::is_same_v<V, BIMap>) {
                    SLSMessageHelper::AppendDictionaryParameter(*sb, f.name, &value);
                } else if constexpr (std::is_same_v<V, std::vector<int32_t>>) {
                    // An empty list leaves no trace in the text, not even its name.
                    if (!value.empty()) SLSMessageHelper::AppendListParameter(*sb, f.name, value);
                } else {
                    SLSMessageHelper::AppendParameter(*sb, f.name, value);
                }
            },
            f.member);
    }
    return StringBuilderCache::GetStringAndRelease(sb);
}

// Builds one row and uses the member's own name as its label, so renaming a member also changes
// the text form, though not the wire format.
#define QVN_F(T, n, name) \
    Field<T> { n, #name, &T::name }
// The six leading fields with numbers 1 to 6. It suits only kinds that have all six members under
// exactly these numbers.
#define QVN_HEAD(T)                                                                    \
    QVN_F(T, 1, TestFlag), QVN_F(T, 2, Sid), QVN_F(T, 3, GameCd), QVN_F(T, 4, UserId), \
        QVN_F(T, 5, CreatedAt), QVN_F(T, 6, SessionId)

// The pointer parameter only selects the overload for a record kind and is not read, which is why
// it has no name. The table is built on the first call and shared afterwards.
const Table<UserClick>& Fields(const UserClick*) {
    using T = UserClick;
    // The numbers are what a decoder matches on, so a changed number makes existing data
    // unreadable for that field. Row order affects only the order of output: here 100 is written
    // before 11.
    static const Table<T> t{QVN_HEAD(T),
                            QVN_F(T, 7, EventId),
                            QVN_F(T, 8, ControlId),
                            QVN_F(T, 9, FromPageId),
                            QVN_F(T, 10, ToPageId),
                            QVN_F(T, 100, JsonAttrs),
                            QVN_F(T, 11, BusinessName)};
    return t;
}
const Table<UserEvent>& Fields(const UserEvent*) {
    using T = UserEvent;
    static const Table<T> t{QVN_HEAD(T), QVN_F(T, 7, EventId), QVN_F(T, 8, EventName),
                            QVN_F(T, 100, JsonAttrs)};
    return t;
}
const Table<UserClientSetting>& Fields(const UserClientSetting*) {
    using T = UserClientSetting;
    static const Table<T> t{QVN_HEAD(T),
                            QVN_F(T, 7, EventId),
                            QVN_F(T, 8, Item),
                            QVN_F(T, 9, BeforeValue),
                            QVN_F(T, 10, AfterValue),
                            QVN_F(T, 100, JsonAttrs)};
    return t;
}
const Table<ClientApplicationLog>& Fields(const ClientApplicationLog*) {
    using T = ClientApplicationLog;
    static const Table<T> t{QVN_HEAD(T), QVN_F(T, 7, EventId), QVN_F(T, 8, AppVersion),
                            QVN_F(T, 9, EventName), QVN_F(T, 100, JsonAttrs)};
    return t;
}
const Table<ClientNetworkInfo>& Fields(const ClientNetworkInfo*) {
    using T = ClientNetworkInfo;
    static const Table<T> t{QVN_HEAD(T),
                            QVN_F(T, 7, Platform),
                            QVN_F(T, 8, OSVersion),
                            QVN_F(T, 9, BundleId),
                            QVN_F(T, 10, BundleVersion),
                            QVN_F(T, 11, LocaleCountry),
                            QVN_F(T, 12, LocaleLanguage),
                            QVN_F(T, 13, IsIPV6),
                            QVN_F(T, 14, PublicAddress),
                            QVN_F(T, 15, LocalAddress),
                            QVN_F(T, 16, NetworkType),
                            QVN_F(T, 100, JsonAttrs)};
    return t;
}
const Table<ClientHttpRequest>& Fields(const ClientHttpRequest*) {
    using T = ClientHttpRequest;
    static const Table<T> t{QVN_HEAD(T),
                            QVN_F(T, 7, Version),
                            QVN_F(T, 8, Scheme),
                            QVN_F(T, 9, Host),
                            QVN_F(T, 10, Port),
                            QVN_F(T, 11, Path),
                            QVN_F(T, 12, Method),
                            QVN_F(T, 13, Code),
                            QVN_F(T, 14, ErrorMessage),
                            QVN_F(T, 15, RemoteAddress),
                            QVN_F(T, 16, TimeNameLookup),
                            QVN_F(T, 17, TimeConnect),
                            QVN_F(T, 18, TimeAppConnect),
                            QVN_F(T, 19, TimeStartTransfer),
                            QVN_F(T, 20, TimeTotal),
                            QVN_F(T, 100, JsonAttrs)};
    return t;
}
const Table<ClientTCPConnect>& Fields(const ClientTCPConnect*) {
    using T = ClientTCPConnect;
    static const Table<T> t{QVN_HEAD(T),
                            QVN_F(T, 7, ConnectionId),
                            QVN_F(T, 8, Reason),
                            QVN_F(T, 9, Scheme),
                            QVN_F(T, 10, Host),
                            QVN_F(T, 11, Port),
                            QVN_F(T, 12, ErrorMessage),
                            QVN_F(T, 13, RemoteAddress),
                            QVN_F(T, 14, TimeNameLookup),
                            QVN_F(T, 15, TimeConnect),
                            QVN_F(T, 16, TimeAppconnect),
                            QVN_F(T, 17, TimeStarttransfer),
                            QVN_F(T, 100, JsonAttrs)};
    return t;
}
const Table<ClientTCPDisconnect>& Fields(const ClientTCPDisconnect*) {
    using T = ClientTCPDisconnect;
    static const Table<T> t{QVN_HEAD(T),
                            QVN_F(T, 7, ConnectionId),
                            QVN_F(T, 8, Reason),
                            QVN_F(T, 9, ErrorMessage),
                            QVN_F(T, 10, Duration),
                            QVN_F(T, 100, JsonAttrs)};
    return t;
}
const Table<ClientHeartbeatLatency>& Fields(const ClientHeartbeatLatency*) {
    using T = ClientHeartbeatLatency;
    static const Table<T> t{QVN_HEAD(T),           QVN_F(T, 7, ConnectionId), QVN_F(T, 8, HeartBeatTimes),
                            QVN_F(T, 9, TimeSum),  QVN_F(T, 10, TimeMin),     QVN_F(T, 11, TimeP25),
                            QVN_F(T, 12, TimeP50), QVN_F(T, 13, TimeP75),     QVN_F(T, 14, TimeP99),
                            QVN_F(T, 15, TimeMax), QVN_F(T, 100, JsonAttrs)};
    return t;
}
const Table<InGameMail>& Fields(const InGameMail*) {
    using T = InGameMail;
    // Written out without the common head because this kind has no UserId: CreatedAt is number 4
    // here and 5 elsewhere, and the numbers after it shift as well.
    static const Table<T> t{
        QVN_F(T, 1, TestFlag),         QVN_F(T, 2, Sid),           QVN_F(T, 3, GameCd),
        QVN_F(T, 4, CreatedAt),        QVN_F(T, 5, SessionId),     QVN_F(T, 6, EventId),
        QVN_F(T, 7, MailId),           QVN_F(T, 8, MailType),      QVN_F(T, 9, MailActionType),
        QVN_F(T, 10, MailActionOwner), QVN_F(T, 11, MailSubject),  QVN_F(T, 12, Sender),
        QVN_F(T, 13, SenderType),      QVN_F(T, 14, Receiver),     QVN_F(T, 15, ReceiverType),
        QVN_F(T, 16, ActivityId),      QVN_F(T, 17, ActivityType), QVN_F(T, 18, RewardList),
        QVN_F(T, 19, Content),         QVN_F(T, 20, Attachment),   QVN_F(T, 100, JsonAttrs)};
    return t;
}
const Table<UserFte>& Fields(const UserFte*) {
    using T = UserFte;
    static const Table<T> t{QVN_HEAD(T), QVN_F(T, 7, EventId), QVN_F(T, 8, TaskId), QVN_F(T, 9, TaskType),
                            QVN_F(T, 100, JsonAttrs)};
    return t;
}
const Table<ClientFps>& Fields(const ClientFps*) {
    using T = ClientFps;
    // The row for number 10 is spelled out by hand because its label "FPS" differs from the member
    // name FpsArr, which the macro would have used.
    static const Table<T> t{QVN_HEAD(T),
                            QVN_F(T, 7, GameQuality),
                            QVN_F(T, 8, Stage),
                            QVN_F(T, 9, SinceStartup),
                            Field<T>{10, "FPS", &T::FpsArr},
                            QVN_F(T, 11, FpsArrDuration),
                            QVN_F(T, 100, JsonAttrs)};
    return t;
}

#undef QVN_F
#undef QVN_HEAD

struct RegistryState {
    std::shared_mutex lock;
    // Keyed by the hash of the short name. The name is kept beside the factory so that a lookup
    // can tell a real match from another name with the same hash.
    std::map<uint32_t, std::pair<std::string, BIRecordRegistry::Factory>> byId;
};

RegistryState& Registry() {
    // Created on first use, so a registration made during static initialization already finds it
    // built.
    static RegistryState state;
    return state;
}

}  // namespace

// Gives a kind its three methods. Passing this to Fields picks the table by static type, so a kind
// listed below needs a Fields overload above or it does not compile.
#define QVN_BI_DEFINE(Kind)                                                                     \
    void Kind::Encode(std::string& output) const { EncodeFields(*this, Fields(this), output); } \
    void Kind::Decode(std::string_view input) { DecodeFields(*this, Fields(this), input); }     \
    std::string Kind::ToString() const { return Text(*this, Fields(this)); }

QVN_BI_DEFINE(UserClick)
QVN_BI_DEFINE(UserEvent)
QVN_BI_DEFINE(UserClientSetting)
QVN_BI_DEFINE(ClientApplicationLog)
QVN_BI_DEFINE(ClientNetworkInfo)
QVN_BI_DEFINE(ClientHttpRequest)
QVN_BI_DEFINE(ClientTCPConnect)
QVN_BI_DEFINE(ClientTCPDisconnect)
QVN_BI_DEFINE(ClientHeartbeatLatency)
QVN_BI_DEFINE(InGameMail)
QVN_BI_DEFINE(UserFte)
QVN_BI_DEFINE(ClientFps)
#undef QVN_BI_DEFINE

void Msg_Framework_bi_kinesis_pb_client::Initlize() {
    // Running this again is harmless, as each entry is replaced by an equivalent one.
    auto add = [](const char* name, auto make) { BIRecordRegistry::RegisterType(name, make); };
    add("Qvn.UserClick", [] { return std::make_unique<UserClick>(); });
    add("Qvn.UserEvent", [] { return std::make_unique<UserEvent>(); });
    add("Qvn.UserClientSetting", [] { return std::make_unique<UserClientSetting>(); });
    add("Qvn.ClientApplicationLog", [] { return std::make_unique<ClientApplicationLog>(); });
    add("Qvn.ClientNetworkInfo", [] { return std::make_unique<ClientNetworkInfo>(); });
    add("Qvn.ClientHttpRequest", [] { return std::make_unique<ClientHttpRequest>(); });
    add("Qvn.ClientTCPConnect", [] { return std::make_unique<ClientTCPConnect>(); });
    add("Qvn.ClientTCPDisconnect", [] { return std::make_unique<ClientTCPDisconnect>(); });
    add("Qvn.ClientHeartbeatLatency", [] { return std::make_unique<ClientHeartbeatLatency>(); });
    add("Qvn.InGameMail", [] { return std::make_unique<InGameMail>(); });
    add("Qvn.UserFte", [] { return std::make_unique<UserFte>(); });
    add("Qvn.ClientFps", [] { return std::make_unique<ClientFps>(); });
}

void BIRecordRegistry::RegisterType(std::string_view qualifiedName, Factory factory) {
    // Only the part after the last dot counts, so "Qvn.UserClick" is stored as "UserClick", and
    // lookups must use that short form.
    const auto dot = qualifiedName.rfind('.');
    const std::string shortName(dot == std::string_view::npos ? qualifiedName
                                                              : qualifiedName.substr(dot + 1));
    auto& r = Registry();
    std::unique_lock lock(r.lock);
    // Assignment replaces an entry with the same id, so of two short names with equal hashes the
    // later registration stays.
    r.byId[ProtoBuf::PType::BKDRHash(shortName)] = {shortName, std::move(factory)};
}

uint32_t BIRecordRegistry::MsgName2ID(std::string_view shortName) {
    const uint32_t id = ProtoBuf::PType::BKDRHash(shortName);
    auto& r = Registry();
    std::shared_lock lock(r.lock);
    const auto it = r.byId.find(id);
    // The name is compared as well as the hash, so an unregistered name whose hash equals that of
    // a registered one throws instead of returning the other kind's id.
    if (it == r.byId.end() || it->second.first != shortName)
        throw std::out_of_range("No BI record type named " + std::string(shortName));
    return id;
}

std::unique_ptr<IBIRecord> BIRecordRegistry::InstantiateMsg(uint32_t id) {
    // The factory is copied out under the shared lock and called after it is released. A factory
    // may then use the registry itself without a deadlock, and a slow one does not hold up
    // registration.
    Factory factory;
    {
        auto& r = Registry();
        std::shared_lock lock(r.lock);
        const auto it = r.byId.find(id);
        if (it == r.byId.end()) throw std::out_of_range("No BI record type with id " + std::to_string(id));
        factory = it->second.second;
    }
    return factory();
}

}  // namespace Qvn
