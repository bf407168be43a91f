#pragma once
// The query text of the BI records: "&name=value" items appended to one builder. Values are
// written as their plain text, without escaping (a request escapes the whole text later).

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/Runtime/Debug/StringBuilderCache.hpp"
#include "common/Runtime/Utils/InsertionOrderedMap.hpp"

namespace Qvn {

class SLSMessageHelper {
public:
    using Dictionary = InsertionOrderedMap<std::string, std::string>;

    // "&{0}={1}" with the value's ordinary text form (floats as the formatter writes them,
    // booleans "True"/"False").
    template <class T>
    static void AppendParameter(StringBuilder& builder, std::string_view name, const T& value) {
        builder.Append("&").Append(name).Append("=");
        AppendValue(builder, value);
    }
    // "&name=" and the elements joined by ",".
    template <class T>
    static void AppendListParameter(StringBuilder& builder, std::string_view name,
                                    const std::vector<T>& list) {
        builder.Append("&").Append(name).Append("=");
        for (size_t i = 0; i < list.size(); ++i) {
            if (i) builder.Append(",");
            AppendValue(builder, list[i]);
        }
    }
    // Nothing for a missing or empty dictionary; else "&name=" and a JSON object of it. A
    // dictionary that cannot be written (text that is not UTF-8) logs the error with its
    // stack trace and appends nothing.
    static void AppendDictionaryParameter(StringBuilder& builder, std::string_view name,
                                          const Dictionary* dictionary);

private:
    static void AppendValue(StringBuilder& builder, std::string_view value) { builder.Append(value); }
    static void AppendValue(StringBuilder& builder, const std::string& value) { builder.Append(value); }
    static void AppendValue(StringBuilder& builder, const char* value) { builder.Append(value); }
    static void AppendValue(StringBuilder& builder, bool value) { builder.Append(value); }
    static void AppendValue(StringBuilder& builder, float value);
    static void AppendValue(StringBuilder& builder, double value);
    template <class I>
    requires(std::is_integral_v<I> &&
             !std::is_same_v<I, bool>) static void AppendValue(StringBuilder& builder, I value) {
        builder.Append(value);
    }
};

}  // namespace Qvn
