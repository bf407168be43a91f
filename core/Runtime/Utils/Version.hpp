#pragma once
// Three-part version numbers (high.middle[.low]) of the client and of the minimum
// compatible version the entrance service sends.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Qvn {

class Version {
public:
    Version() = default;
    Version(int32_t h, int32_t m, int32_t l) : high(h), middle(m), low(l) {}
    // Parses "high.middle" or "high.middle.low" (further parts must still be integers and
    // are ignored). Throws std::invalid_argument("Illegal version string.") on any failure.
    explicit Version(std::string_view text);

    // high * 10000 + middle * 100 + low, wrapping in 32 bits.
    int32_t GetVersionValue() const;

    std::string ToString() const;
    size_t GetHashCode() const;

    // Ordered component by component. The weighted number above would make 1.100.0 equal
    // to 2.0.0, which the force-update gate must not do.
    friend bool operator==(const Version&, const Version&) = default;
    friend std::strong_ordering operator<=>(const Version&, const Version&) = default;

    // The text on the right is parsed first and throws the same way.
    friend bool operator<(const Version& a, std::string_view b) { return a < Version(b); }
    friend bool operator>(const Version& a, std::string_view b) { return a > Version(b); }
    friend bool operator<=(const Version& a, std::string_view b) { return a <= Version(b); }
    friend bool operator>=(const Version& a, std::string_view b) { return a >= Version(b); }

    int32_t high = 0;
    int32_t middle = 0;
    int32_t low = 0;
};

}  // namespace Qvn

template <>
struct std::hash<Qvn::Version> {
    size_t operator()(const Qvn::Version& v) const noexcept { return v.GetHashCode(); }
};
