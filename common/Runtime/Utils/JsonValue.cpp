/*
 * Turns a value tree into text, compares two trees and hashes them, each by switching on the
 * stored kind. Lists and maps recurse through their elements, while their text comes from
 * TMiniJSON. Equality and hash must change together: values that compare equal have to hash alike,
 * or a hash container keyed by them would miss entries.
 */
#include "common/Runtime/Utils/JsonValue.hpp"

#include <bit>
#include <cmath>
#include <functional>

#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "engine/Text/Format.hpp"
#include "engine/Text/Utf16.hpp"

namespace Qvn {

namespace {

// The isnan pair is needed because NaN == NaN is false in C++; without it a tree holding a NaN
// would not equal its own copy.
template <class F>
bool SameFloat(F a, F b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

// Matches SameFloat: NaNs with different bit patterns count as equal there, so they share one
// fixed hash here.
template <class F>
size_t FloatHash(F v) {
    if (std::isnan(v)) return 0x7ff8;
    if (v == 0) return 0;  // 0 and -0 are equal
    return std::hash<F>{}(v);
}

}  // namespace

std::string JsonValue::ToText() const {
    switch (GetKind()) {
        case Kind::Null:
            return {};
        case Kind::Bool:
            return *Get<bool>() ? "True" : "False";
        case Kind::Int:
            return std::to_string(*Get<int64_t>());
        case Kind::UInt:
            return std::to_string(*Get<uint64_t>());
        case Kind::Float:
            return Engine::FormatValue(*Get<float>());
        case Kind::Double:
            return Engine::FormatValue(*Get<double>());
        case Kind::Char: {
            char16_t u = *Get<char16_t>();
            return Engine::Utf16::ToUtf8(std::u16string_view(&u, 1));
        }
        case Kind::String:
            return *Get<std::string>();
        case Kind::List:
        case Kind::Map:
            return TMiniJSON::Serialize(*this);
    }
    // Reached when an exception left the variant valueless: its index then casts to 255, which
    // matches no case.
    return {};
}

// Kinds are compared first, so the dereferences below cannot meet a null pointer, and Int 1
// differs from both UInt 1 and Double 1.0.
bool operator==(const JsonValue& a, const JsonValue& b) {
    if (a.GetKind() != b.GetKind()) return false;
    switch (a.GetKind()) {
        case JsonValue::Kind::Null:
            return true;
        case JsonValue::Kind::Float:
            return SameFloat(*a.Get<float>(), *b.Get<float>());
        case JsonValue::Kind::Double:
            return SameFloat(*a.Get<double>(), *b.Get<double>());
        case JsonValue::Kind::Map: {
            const JsonMap& ma = *a.GetMap();
            const JsonMap& mb = *b.GetMap();
            if (ma.size() != mb.size()) return false;
            // Keys are unique within a map, so with equal sizes, finding each key of ma in mb
            // proves that mb has no extra ones.
            for (const auto& [key, value] : ma) {
                auto it = mb.find(key);
                if (it == mb.end() || !(it->second == value)) return false;
            }
            return true;
        }
        case JsonValue::Kind::Bool:
            return *a.Get<bool>() == *b.Get<bool>();
        case JsonValue::Kind::Int:
            return *a.Get<int64_t>() == *b.Get<int64_t>();
        case JsonValue::Kind::UInt:
            return *a.Get<uint64_t>() == *b.Get<uint64_t>();
        case JsonValue::Kind::Char:
            return *a.Get<char16_t>() == *b.Get<char16_t>();
        case JsonValue::Kind::String:
            return *a.GetString() == *b.GetString();
        case JsonValue::Kind::List:
            return *a.GetList() == *b.GetList();
    }
    return false;
}

size_t JsonValue::Hash() const {
    // The kind seeds the hash, so Int 1 starts from 2 times the constant and UInt 1 from 3 times
    // it.
    size_t h = static_cast<size_t>(GetKind()) * 0x9E3779B97F4A7C15ull;
    auto mix = [&h](size_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); };
    switch (GetKind()) {
        case Kind::Null:
            break;
        case Kind::Bool:
            mix(*Get<bool>() ? 1 : 0);
            break;
        case Kind::Int:
            mix(std::hash<int64_t>{}(*Get<int64_t>()));
            break;
        case Kind::UInt:
            mix(std::hash<uint64_t>{}(*Get<uint64_t>()));
            break;
        case Kind::Float:
            mix(FloatHash(*Get<float>()));
            break;
        case Kind::Double:
            mix(FloatHash(*Get<double>()));
            break;
        case Kind::Char:
            mix(*Get<char16_t>());
            break;
        case Kind::String:
            mix(std::hash<std::string>{}(*Get<std::string>()));
            break;
        case Kind::List:
            // Each mix depends on the state before it, so [1,2] and [2,1] normally hash
            // differently; an empty list keeps just the seed.
            for (const auto& v : *GetList()) mix(v.Hash());
            break;
        case Kind::Map: {
            // Independent of order, as the equality is.
            size_t sum = 0;
            // Addition commutes even when it wraps, so {a:1, b:2} and {b:2, a:1} give the same
            // sum.
            for (const auto& [key, value] : *GetMap()) sum += std::hash<std::string>{}(key)*31 + value.Hash();
            mix(sum);
            break;
        }
    }
    return h;
}

}  // namespace Qvn
