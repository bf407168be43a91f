#pragma once
// A holder for one value, so that a value can be shared and changed by reference: hold
// it through a std::shared_ptr and every holder of that pointer sees the same value
// (a completion flag a callback sets and a waiting routine reads).

#include <utility>

namespace Qvn {

template <class T>
class RefValue {
public:
    T value{};

    RefValue() = default;
    // Conversion from T: a new holder of src.
    RefValue(T src) : value(std::move(src)) {}  // NOLINT(google-explicit-constructor)

    // Conversion to T: the held value.
    operator T() const { return value; }  // NOLINT(google-explicit-constructor)
};

}  // namespace Qvn
