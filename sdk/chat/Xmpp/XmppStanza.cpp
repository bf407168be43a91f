/*
 * Converts between the text in XMPP elements and typed values: dates in ticks, integers, iq types,
 * and lists of typed children. The getters here read the element tree anew on each call, and the
 * setters and constructors write straight into it, so there is no second copy to keep in step.
 * Text that cannot be read gives an absent value rather than an exception, except that a message's
 * time stamp falls back to 0. The typed lookups depend on the registration at the end, which ties
 * each namespace and name to its class.
 */
#include "sdk/chat/Xmpp/XmppStanza.hpp"

#include <array>
#include <climits>

#include "engine/Text/DateTime.hpp"
#include "engine/Text/StrictNumber.hpp"

namespace Zel::Chat::Xmpp {

namespace {

// Reads exactly `count` digits. `pos` moves only on success, but `value` may hold a partial number
// after a failure, so callers must give up or ignore it.
bool ReadDigits(std::string_view text, size_t& pos, size_t count, int& value) {
    if (pos + count > text.size()) {
        return false;
    }
    value = 0;
    for (size_t i = 0; i < count; ++i) {
        char c = text[pos + i];
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    pos += count;
    return true;
}

// Moves on only when the character matches, so it serves both for required separators and for
// trying optional ones.
bool Expect(std::string_view text, size_t& pos, char c) {
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

}  // namespace

// ISO 8601 date-times as XMPP writes them: "yyyy-MM-dd[Thh:mm[:ss[.fraction]]][Z|+hh:mm|-hh:mm]"
// ("T" or a space). A text without zone is taken as UTC.
std::optional<int64_t> ParseXmppDateTime(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    size_t pos = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int64_t fraction = 0;
    if (!ReadDigits(text, pos, 4, year) || !Expect(text, pos, '-') || !ReadDigits(text, pos, 2, month) ||
        !Expect(text, pos, '-') || !ReadDigits(text, pos, 2, day)) {
        return std::nullopt;
    }
    // The time is optional and a zone may follow the date directly; without a time the clock stays
    // at midnight.
    if (pos < text.size() && (text[pos] == 'T' || text[pos] == ' ')) {
        ++pos;
        if (!ReadDigits(text, pos, 2, hour) || !Expect(text, pos, ':') || !ReadDigits(text, pos, 2, minute)) {
            return std::nullopt;
        }
        if (Expect(text, pos, ':')) {
            if (!ReadDigits(text, pos, 2, second)) {
                return std::nullopt;
            }
            if (Expect(text, pos, '.')) {
                size_t digits = 0;
                while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
                    // A tick is 100 ns, so seven digits fill a second. Further digits are read but
                    // cut off, not rounded: .123456789 gives 1234567.
                    if (digits < 7) {
                        fraction = fraction * 10 + (text[pos] - '0');
                    }
                    ++digits;
                    ++pos;
                }
                if (digits == 0) {
                    return std::nullopt;
                }
                // Short fractions are scaled up to ticks: .25 gives 25 after two digits, and five
                // more rounds make it 2500000, a quarter of a second.
                for (size_t i = digits; i < 7; ++i) {
                    fraction *= 10;
                }
            }
        }
    }
    int64_t offsetTicks = 0;
    if (pos < text.size()) {
        if (text[pos] == 'Z' || text[pos] == 'z') {
            ++pos;
        } else if (text[pos] == '+' || text[pos] == '-') {
            bool negative = text[pos] == '-';
            ++pos;
            int oh = 0, om = 0;
            if (!ReadDigits(text, pos, 2, oh)) {
                return std::nullopt;
            }
            // The result is ignored on purpose, because the colon is optional: +0800 reads like
            // +08:00.
            Expect(text, pos, ':');
            if (!ReadDigits(text, pos, 2, om) || oh > 14 || om > 59) {
                return std::nullopt;
            }
            // The LL suffix makes the product 64 bits wide. For +08:00 it is 480 minutes, or
            // 288000000000 ticks, too large for an int.
            offsetTicks = (oh * 60LL + om) * Engine::TimeSpan::TicksPerMinute * (negative ? -1 : 1);
        }
    }
    // `pos` must have reached the end, so trailing text makes the whole date unreadable. Lower
    // bounds for the time are not needed, as ReadDigits cannot give a negative number. A leap
    // second written as 60 is refused.
    if (pos != text.size() || month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    try {
        // The month was checked above, before it is used to look up the days. This refuses 29
        // February in a common year.
        if (year < 1 || day > Engine::DateTime::DaysInMonth(year, month)) {
            return std::nullopt;
        }
        Engine::DateTime clock(year, month, day, hour, minute, second, Engine::DateTimeKind::Utc);
        // The local time is ahead of UTC for a positive offset, so the offset is subtracted:
        // 10:00+08:00 becomes 02:00 UTC.
        int64_t ticks = clock.Ticks() + fraction - offsetTicks;
        // The offset can push a valid date out of range: midnight on 0001-01-01 at +01:00 would be
        // negative.
        if (ticks < 0 || ticks > Engine::DateTime::MaxTicks) {
            return std::nullopt;
        }
        return ticks;
    } catch (const std::exception&) {
        // Whatever DateTime refuses by throwing is reported like any other unreadable text.
        return std::nullopt;
    }
}

std::optional<int> ParseXmppInt(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    auto value = Engine::ParseStrictInt64(*text);
    // Parsing in 64 bits first lets an overflow be seen instead of wrapping: 2147483648 is absent,
    // while 2147483647 passes.
    if (!value || *value < INT32_MIN || *value > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

// ---- Message ----

Message::Message(std::optional<std::string> to, std::optional<std::string> from,
                 std::optional<std::string> dbid, std::optional<std::string> tid,
                 std::optional<std::string> referCharacterId, std::optional<std::string> referMessage,
                 std::optional<std::string> type, std::optional<std::string> body,
                 std::optional<std::string> subject, std::optional<std::string> thread)
    : Message() {
    // The order of these calls sets the order of the children in the XML: refer_character_id,
    // refer_message, body, subject, thread.
    SetTo(std::move(to));
    SetFrom(std::move(from));
    SetDbid(std::move(dbid));
    SetTid(std::move(tid));
    SetReferCharacterId(std::move(referCharacterId));
    SetReferMessage(std::move(referMessage));
    SetTypeText(std::move(type));
    SetBody(std::move(body));
    SetSubject(std::move(subject));
    SetThread(std::move(thread));
}

// A stamp of exactly 0001-01-01 also reads as 0, so 0 cannot be told apart from a missing or
// broken stamp.
int64_t Message::TimeStamp() const {
    auto text = ChildText("timestamp");
    if (!text) {
        return 0;
    }
    return ParseXmppDateTime(*text).value_or(0);
}

void Message::SetTimeStamp(int64_t utcTicks) {
    Engine::DateTime value(utcTicks, Engine::DateTimeKind::Utc);
    // Only three fraction digits are written, so anything below a millisecond (10000 ticks) is
    // lost when the stamp is read back.
    SetChildText("timestamp", value.ToString("yyyy-MM-ddTHH:mm:ss.fffZ"));
}

// ---- Iq ----

const char* IqTypeName(IqType type) {
    // "delete" and "clear" go beyond the four iq types of the XMPP core. The return after the
    // switch serves values outside the enum.
    switch (type) {
        case IqType::Get:
            return "get";
        case IqType::Set:
            return "set";
        case IqType::Result:
            return "result";
        case IqType::Error:
            return "error";
        case IqType::Delete:
            return "delete";
        case IqType::Clear:
            return "clear";
    }
    return "get";
}

std::optional<IqType> ParseIqType(std::string_view text) {
    // The names come from IqTypeName, so both directions agree. A new type must be added to this
    // array as well as to the switch, or it can be written but not read. The comparison is exact,
    // so "Get" is unknown.
    static constexpr std::array<IqType, 6> all{IqType::Get,   IqType::Set,    IqType::Result,
                                               IqType::Error, IqType::Delete, IqType::Clear};
    for (IqType type : all) {
        if (text == IqTypeName(type)) {
            return type;
        }
    }
    return std::nullopt;
}

Iq::Iq(IqType type, std::optional<std::string> id) : Iq() {
    SetType(type);
    SetId(std::move(id));
}

std::optional<IqType> Iq::Type() const {
    auto text = TypeText();
    return text ? ParseIqType(*text) : std::nullopt;
}

// Takes the first child whatever its name, so in an error answer without a payload this is the
// error element itself.
XmppElementPtr Iq::Query() const {
    auto children = Children();
    return children.empty() ? nullptr : children.front();
}

// ---- errors, forms, result sets, delays, privacy ----

std::optional<std::string> StanzaError::Condition() const {
    for (const auto& child : Children()) {
        // The "text" child shares the namespace but holds only a readable description. Children in
        // other namespaces are application details and are passed over too.
        if (child->Namespace() == StanzaErrorNamespace && child->Name() != "text") {
            return child->Name();
        }
    }
    return std::nullopt;
}

std::vector<std::string> DataFormField::Values() const {
    std::vector<std::string> values;
    for (const auto& child : Children()) {
        // Repeated values are kept, and a field without a value child gives an empty list.
        if (child->Is(DataFormNamespace, "value")) {
            values.push_back(child->Text());
        }
    }
    return values;
}

DataForm::DataForm(std::string_view type) : DataForm() { SetAttribute("type", std::string(type)); }

// Does not look for a field of the same name: adding one twice leaves two in the form, and Field
// then returns the first.
std::shared_ptr<DataFormField> DataForm::AddField(std::string_view var, std::string_view value,
                                                  std::optional<std::string> type) {
    auto field = std::make_shared<DataFormField>();
    field->SetAttribute("var", std::string(var));
    field->SetAttribute("type", std::move(type));
    field->SetChildText("value", std::string(value));
    AddChild(field);
    return field;
}

std::shared_ptr<DataFormField> DataForm::Field(std::string_view var) const {
    for (const auto& field : Fields()) {
        // A field without a var attribute never matches, not even when an empty name is asked for.
        if (field->Var() == var) {
            return field;
        }
    }
    return nullptr;
}

std::vector<std::shared_ptr<DataFormField>> DataForm::Fields() const {
    return TypedChildren<DataFormField>();
}

void FormElement::SetForm(std::shared_ptr<DataForm> form) {
    // Old forms go first so that Form() cannot find a stale one. The new form becomes the last
    // child, whatever place the old one had.
    RemoveChildren(DataFormNamespace, "x");
    AddChild(std::move(form));
}

// A missing child and text that is not an int both read as absent, so a caller cannot tell them
// apart.
std::optional<int> ResultSet::Max() const { return ParseXmppInt(ChildText("max")); }
std::optional<int> ResultSet::Offset() const { return ParseXmppInt(ChildText("offset")); }

std::optional<int64_t> Delay::StampTicks() const {
    auto stamp = Stamp();
    return stamp ? ParseXmppDateTime(*stamp) : std::nullopt;
}

PrivacyItem::PrivacyItem(std::string_view type, std::string_view value, std::string_view action, int order)
    : PrivacyItem() {
    SetAttribute("type", std::string(type));
    SetAttribute("value", std::string(value));
    SetAttribute("action", std::string(action));
    // The server applies the items of a list by ascending order value, so each item in a list
    // needs its own number.
    SetAttribute("order", std::to_string(order));
}

// Creates the list with no items; a set request with such an empty list asks the server to remove
// the list of that name.
PrivacyList::PrivacyList(std::string_view name) : PrivacyList() { SetAttribute("name", std::string(name)); }

// Nothing is sorted here; a caller that needs the order of evaluation has to go by the order
// attribute.
std::vector<std::shared_ptr<PrivacyItem>> PrivacyList::Items() const { return TypedChildren<PrivacyItem>(); }

namespace detail {

// Has to run before XML is parsed, or the typed lookups find nothing in it. Namespace and name
// count together: an item in the MUC admin namespace is no PrivacyItem. An error class with its
// own namespace needs its own registration, since StanzaError is entered for the client namespace
// only.
void RegisterStanzaElements() {
    XmppElementFactory::Register<Message>(ClientNamespace, "message");
    XmppElementFactory::Register<Presence>(ClientNamespace, "presence");
    XmppElementFactory::Register<Iq>(ClientNamespace, "iq");
    XmppElementFactory::Register<StanzaError>(ClientNamespace, "error");
    XmppElementFactory::Register<DataForm>(DataFormNamespace, "x");
    XmppElementFactory::Register<DataFormField>(DataFormNamespace, "field");
    XmppElementFactory::Register<ResultSet>(ResultSetNamespace, "set");
    XmppElementFactory::Register<Delay>(DelayNamespace, "delay");
    XmppElementFactory::Register<Forwarded>(ForwardNamespace, "forwarded");
    XmppElementFactory::Register<PrivacyQuery>(PrivacyNamespace, "query");
    XmppElementFactory::Register<PrivacyList>(PrivacyNamespace, "list");
    XmppElementFactory::Register<PrivacyItem>(PrivacyNamespace, "item");
}

}  // namespace detail

}  // namespace Zel::Chat::Xmpp
