#pragma once
// Failures shared by the framework's collections. They stand where the managed runtime
// would have thrown, so that a misuse is a clear error instead of undefined behaviour:
// a missing key, a duplicate key, an enumeration that outlived a change.

#include <concepts>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "common/Runtime/Debug/D.hpp"

namespace Qvn {

// Lookup of a key that is not there.
class KeyNotFoundError : public std::out_of_range {
public:
    KeyNotFoundError() : std::out_of_range("The given key was not present in the dictionary.") {}
};

// Adding a key that is already there; nothing was changed.
class DuplicateKeyError : public std::invalid_argument {
public:
    explicit DuplicateKeyError(std::string_view key)
        : std::invalid_argument("An item with the same key has already been added. Key: " +
                                std::string(key)) {}
};

// Stepping an enumeration after its collection was changed.
class CollectionChangedError : public std::logic_error {
public:
    CollectionChangedError()
        : std::logic_error("Collection was modified; enumeration operation may not execute.") {}
};

// A short text form of a key or item for messages: text as it is, numbers in decimal,
// anything else by its type name.
template <class T>
std::string CollectionText(const T& value) {
    if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return std::string(std::string_view(value));
    } else if constexpr (std::is_same_v<T, bool>) {
        return value ? "True" : "False";
    } else if constexpr (std::is_arithmetic_v<T>) {
        return std::to_string(value);
    } else {
        return std::string(ShortTypeName<T>());
    }
}

}  // namespace Qvn
