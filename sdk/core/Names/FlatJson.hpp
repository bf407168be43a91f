#pragma once
// A quick read of JSON text made of objects and strings only, the shape of the name
// service's answer and of the discovery report. Anything else (numbers, arrays, literals,
// duplicate members, deep nesting, text that is not UTF-8) gives nothing, and the caller
// reads the text with the full reader instead; whatever this read accepts, the full reader
// reads to the same members in the same order.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Zel::FlatJson {

struct Value {
    bool isObject = false;
    std::string text;               // a string's text
    std::vector<std::string> keys;  // an object's member names, in the text's order
    std::vector<Value> values;      // and their values

    // The member named `key`, or null.
    const Value* Find(std::string_view key) const;
};

std::optional<Value> Read(std::string_view text);

}  // namespace Zel::FlatJson
