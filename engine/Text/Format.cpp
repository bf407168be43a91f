#include "engine/Text/Format.hpp"

#include <charconv>

#include "engine/Text/FormatDetail.hpp"
#include "engine/Text/Utf16.hpp"

namespace Engine {

namespace {

// The runtime's limits for an item's index and alignment.
constexpr int MaxIndex = 1'000'000;
constexpr int MaxWidth = 1'000'000;

[[noreturn]] void ThrowIndex() {
    throw FormatException(
        "Index (zero based) must be greater than or equal to zero and less than the size of the argument "
        "list.");
}

}  // namespace

FormatArg::FormatArg(const char* v) noexcept {
    if (v != nullptr) {
        m_type = Type::Text;
        m_text = v;
    }
}

void AppendValue(std::string& out, const FormatArg& value, std::string_view spec) {
    using T = FormatArg::Type;
    switch (value.GetType()) {
        case T::Null:
            return;
        case T::Bool:
            out.append(value.AsBool() ? "True" : "False");
            return;
        case T::Char:
            Utf16::AppendUtf8(out, value.AsChar());
            return;
        case T::Int:
            FormatDetail::AppendInt64(out, value.AsInt(), value.IntegerBytes(), spec);
            return;
        case T::UInt:
            FormatDetail::AppendUInt64(out, value.AsUInt(), value.IntegerBytes(), spec);
            return;
        case T::Float:
            FormatDetail::AppendFloat(out, value.AsFloat(), spec);
            return;
        case T::Double:
            FormatDetail::AppendDouble(out, value.AsDouble(), spec);
            return;
        case T::Text:
            out.append(value.AsText());
            return;
        case T::DateTime:
            FormatDetail::AppendDateTime(out, value.AsDateTime(), spec);
            return;
        case T::TimeSpan:
            FormatDetail::AppendTimeSpan(out, value.AsTimeSpan(), spec);
            return;
    }
}

std::string FormatValue(const FormatArg& value, std::string_view spec) {
    std::string out;
    AppendValue(out, value, spec);
    return out;
}

void AppendFormat(std::string& out, std::string_view format, std::span<const FormatArg> args) {
    const size_t len = format.size();
    size_t pos = 0;
    while (pos < len) {
        // Copy the literal run up to the next brace.
        size_t next = format.find_first_of("{}", pos);
        if (next == std::string_view::npos) {
            out.append(format.substr(pos));
            return;
        }
        out.append(format.substr(pos, next - pos));
        pos = next;
        const char brace = format[pos];
        if (pos + 1 < len && format[pos + 1] == brace) {
            out.push_back(brace);  // "{{" or "}}"
            pos += 2;
            continue;
        }
        if (brace == '}') FormatDetail::ThrowBadFormat();

        // An item: {index[,alignment][:format]}
        ++pos;
        if (pos >= len || format[pos] < '0' || format[pos] > '9') FormatDetail::ThrowBadFormat();
        int index = 0;
        while (pos < len && format[pos] >= '0' && format[pos] <= '9') {
            index = index * 10 + (format[pos++] - '0');
            if (index >= MaxIndex) FormatDetail::ThrowBadFormat();
        }
        while (pos < len && format[pos] == ' ') ++pos;
        int width = 0;
        bool leftAlign = false;
        if (pos < len && format[pos] == ',') {
            ++pos;
            while (pos < len && format[pos] == ' ') ++pos;
            if (pos < len && format[pos] == '-') {
                leftAlign = true;
                ++pos;
            }
            if (pos >= len || format[pos] < '0' || format[pos] > '9') FormatDetail::ThrowBadFormat();
            while (pos < len && format[pos] >= '0' && format[pos] <= '9') {
                width = width * 10 + (format[pos++] - '0');
                if (width >= MaxWidth) FormatDetail::ThrowBadFormat();
            }
            while (pos < len && format[pos] == ' ') ++pos;
        }
        std::string_view spec;
        if (pos < len && format[pos] == ':') {
            const size_t specStart = ++pos;
            while (pos < len && format[pos] != '}') {
                if (format[pos] == '{') FormatDetail::ThrowBadFormat();
                ++pos;
            }
            spec = format.substr(specStart, pos - specStart);
        }
        if (pos >= len || format[pos] != '}') FormatDetail::ThrowBadFormat();
        ++pos;
        if (static_cast<size_t>(index) >= args.size()) ThrowIndex();

        if (width == 0) {
            AppendValue(out, args[index], spec);
            continue;
        }
        const size_t start = out.size();
        AppendValue(out, args[index], spec);
        const size_t units = Utf16::Length(std::string_view(out).substr(start));
        if (units < static_cast<size_t>(width)) {
            const size_t pad = static_cast<size_t>(width) - units;
            if (leftAlign)
                out.append(pad, ' ');
            else
                out.insert(start, pad, ' ');
        }
    }
}

std::string Format(std::string_view format, std::span<const FormatArg> args) {
    std::string out;
    out.reserve(format.size() + 16 * args.size());
    AppendFormat(out, format, args);
    return out;
}

std::optional<std::string> TryFormat(std::string_view format, std::span<const FormatArg> args) noexcept {
    try {
        return Format(format, args);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string TimeSpan::ToString(std::string_view format) const {
    return FormatValue(FormatArg(*this), format);
}

std::string DateTime::ToString(std::string_view format) const {
    return FormatValue(FormatArg(*this), format);
}

}  // namespace Engine
