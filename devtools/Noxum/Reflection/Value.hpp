#pragma once
// A dynamically typed value of the reflection layer: null, a primitive (bool, 32-bit and
// 64-bit integers and floats, string), a type object, or a shared reference to an object of
// a registered type. A value always knows its run-time type (nullptr for null).
//
// Object values keep a pointer to the object as its exact registered C++ type; PointerAs
// walks the registered bases to reach a base class or interface part.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

namespace Noxum::Reflection {

class Type;

class Value {
public:
    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool v);
    Value(int32_t v);
    Value(int64_t v);
    Value(float v);
    Value(double v);
    Value(std::string v);
    Value(const char* v) : Value(std::string(v)) {}
    Value(const Value&) = default;
    Value(Value&&) noexcept = default;
    ~Value() = default;
    Value& operator=(Value&&) noexcept = default;
    // Evaluation stores every node's value over its previous one, mostly of the same kind:
    // a primitive replaces a primitive without the variant's generic dispatch.
    Value& operator=(const Value& other) {
        if (m_data.index() == other.m_data.index()) {
            switch (m_data.index()) {
                case 0:
                    m_type = other.m_type;
                    return *this;
                case 1:
                    return AssignSame<1>(other);
                case 2:
                    return AssignSame<2>(other);
                case 3:
                    return AssignSame<3>(other);
                case 4:
                    return AssignSame<4>(other);
                case 5:
                    return AssignSame<5>(other);
                case 7:
                    return AssignSame<7>(other);
                default:
                    break;
            }
        }
        m_type = other.m_type;
        m_data = other.m_data;
        return *this;
    }

    // A value whose run-time type is `type`; `object` points to an object of exactly that
    // registered type (not to a base part of it).
    static Value Object(const Type* type, std::shared_ptr<void> object);
    // The type object of `type` (what typeof yields).
    static Value TypeObject(const Type* type);

    bool IsNull() const { return m_type == nullptr; }
    // The run-time type, nullptr for null.
    const Type* GetType() const { return m_type; }

    bool IsBool() const { return std::holds_alternative<bool>(m_data); }
    bool IsInt32() const { return std::holds_alternative<int32_t>(m_data); }
    bool IsInt64() const { return std::holds_alternative<int64_t>(m_data); }
    bool IsSingle() const { return std::holds_alternative<float>(m_data); }
    bool IsDouble() const { return std::holds_alternative<double>(m_data); }
    bool IsString() const { return std::holds_alternative<std::string>(m_data); }
    bool IsTypeObject() const { return std::holds_alternative<const Type*>(m_data); }
    bool IsObject() const { return std::holds_alternative<std::shared_ptr<void>>(m_data); }

    bool AsBool() const { return std::get<bool>(m_data); }
    int32_t AsInt32() const { return std::get<int32_t>(m_data); }
    int64_t AsInt64() const { return std::get<int64_t>(m_data); }
    float AsSingle() const { return std::get<float>(m_data); }
    double AsDouble() const { return std::get<double>(m_data); }
    const std::string& AsString() const { return std::get<std::string>(m_data); }
    const Type* AsTypeObject() const { return std::get<const Type*>(m_data); }
    const std::shared_ptr<void>& Shared() const { return std::get<std::shared_ptr<void>>(m_data); }

    // The object viewed as `target` (itself, a registered base class or interface), or
    // nullptr when it is not an object of such a type.
    void* PointerAs(const Type* target) const;
    // Same, keeping the object alive.
    std::shared_ptr<void> SharedAs(const Type* target) const;

    // The value's text form (the runtime's default conversion); empty for null.
    std::string ToString() const;

    // Same object (reference identity) or equal primitive.
    bool operator==(const Value& other) const;

private:
    template <size_t I>
    Value& AssignSame(const Value& other) {
        m_type = other.m_type;
        *std::get_if<I>(&m_data) = *std::get_if<I>(&other.m_data);
        return *this;
    }

    const Type* m_type = nullptr;
    std::variant<std::monostate, bool, int32_t, int64_t, float, double, std::string, const Type*,
                 std::shared_ptr<void>>
        m_data;
};

}  // namespace Noxum::Reflection
