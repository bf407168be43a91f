#pragma once
// A holder of exactly one value of any type, read back with a getter that checks the type
// exactly: a value stored as int32_t does not answer for int64_t or float, nor one stored
// as shared_ptr<Derived> for shared_ptr<Base>.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Math.hpp"
#include "engine/Object.hpp"

namespace Qvn {

// The runtime's short type name of T for messages ("Int32", "Single", "String", ...).
// Specialise it for further types; others fall back to the C++ name without namespaces.
template <class T>
struct MixedValueTypeName {
    static std::string Get() { return std::string(ShortTypeName<T>()); }
};

#define QVN_MIXED_TYPE_NAME(Type, Name)           \
    template <>                                   \
    struct MixedValueTypeName<Type> {             \
        static std::string Get() { return Name; } \
    }

QVN_MIXED_TYPE_NAME(bool, "Boolean");
QVN_MIXED_TYPE_NAME(int8_t, "SByte");
QVN_MIXED_TYPE_NAME(uint8_t, "Byte");
QVN_MIXED_TYPE_NAME(int16_t, "Int16");
QVN_MIXED_TYPE_NAME(uint16_t, "UInt16");
QVN_MIXED_TYPE_NAME(int32_t, "Int32");
QVN_MIXED_TYPE_NAME(uint32_t, "UInt32");
QVN_MIXED_TYPE_NAME(int64_t, "Int64");
QVN_MIXED_TYPE_NAME(uint64_t, "UInt64");
QVN_MIXED_TYPE_NAME(float, "Single");
QVN_MIXED_TYPE_NAME(double, "Double");
QVN_MIXED_TYPE_NAME(char16_t, "Char");
QVN_MIXED_TYPE_NAME(std::string, "String");
QVN_MIXED_TYPE_NAME(Engine::Vector2, "Vector2");
QVN_MIXED_TYPE_NAME(Engine::Vector3, "Vector3");
QVN_MIXED_TYPE_NAME(Engine::Vector4, "Vector4");
QVN_MIXED_TYPE_NAME(Engine::Quaternion, "Quaternion");
QVN_MIXED_TYPE_NAME(Engine::Color, "Color");
QVN_MIXED_TYPE_NAME(std::shared_ptr<Engine::Object>, "Object");

template <class T>
struct MixedValueTypeName<std::vector<T>> {
    static std::string Get() { return MixedValueTypeName<T>::Get() + "[]"; }
};

template <class T>
struct MixedValueTypeName<std::shared_ptr<T>> {
    static std::string Get() { return MixedValueTypeName<T>::Get(); }
};

class MixedValue {
public:
    class IMixedValue {
    public:
        virtual ~IMixedValue() = default;
        virtual const std::type_info& GetValueType() const = 0;
        virtual std::string GetValueTypeName() const = 0;
        virtual std::unique_ptr<IMixedValue> Clone() const = 0;
    };

    template <class T>
    class MixedValueImpl final : public IMixedValue {
    public:
        explicit MixedValueImpl(T value) : Value(std::move(value)) {}
        const std::type_info& GetValueType() const override { return typeid(T); }
        std::string GetValueTypeName() const override { return MixedValueTypeName<T>::Get(); }
        std::unique_ptr<IMixedValue> Clone() const override {
            return std::make_unique<MixedValueImpl<T>>(Value);
        }
        T Value;
    };

    MixedValue() = default;
    // Copies hold their own copy of the value: holders are never shared.
    MixedValue(const MixedValue& other) : mValue(other.mValue ? other.mValue->Clone() : nullptr) {}
    MixedValue& operator=(const MixedValue& other) {
        if (this != &other) mValue = other.mValue ? other.mValue->Clone() : nullptr;
        return *this;
    }
    MixedValue(MixedValue&&) noexcept = default;
    MixedValue& operator=(MixedValue&&) noexcept = default;

    template <class T>
    static MixedValue New(T value) {
        MixedValue v;
        v.SetValue<T>(std::move(value));
        return v;
    }
    // A C string is held as std::string (null as ""), never as a pointer that the holder
    // would outlive and that no std::string request would find.
    static MixedValue New(const char* value) { return New<std::string>(value ? value : ""); }

    // Overwrites in place when the holder is of exactly T, else replaces the holder.
    template <class T>
    void SetValue(T value) {
        if (auto* impl = Holder<T>()) {
            impl->Value = std::move(value);
        } else {
            mValue = std::make_unique<MixedValueImpl<T>>(std::move(value));
        }
    }

    void SetValue(const char* value) { SetValue<std::string>(value ? value : ""); }

    // The value when it is of exactly T; else T's default and, unless ignoreError, an error
    // line "MixedValue类型是<stored>，期望<T>" ("null" as the stored name while empty).
    template <class T>
    T GetValue(bool ignoreError = false) const {
        if (const auto* impl = Holder<T>()) return impl->Value;
        if (!ignoreError) {
            D::Error("MixedValue类型是" + (mValue ? mValue->GetValueTypeName() : std::string("null")) +
                     "，期望" + MixedValueTypeName<T>::Get());
        }
        return T{};
    }

    // Without a copy and without a message: nullptr unless the value is of exactly T.
    template <class T>
    const T* TryGet() const {
        const auto* impl = Holder<T>();
        return impl ? &impl->Value : nullptr;
    }

    template <class T>
    bool Is() const {
        return Holder<T>() != nullptr;
    }

    // nullptr while empty.
    const std::type_info* GetValueType() const { return mValue ? &mValue->GetValueType() : nullptr; }
    bool IsEmpty() const { return mValue == nullptr; }

private:
    template <class T>
    MixedValueImpl<T>* Holder() const {
        if (!mValue || mValue->GetValueType() != typeid(T)) return nullptr;
        return static_cast<MixedValueImpl<T>*>(mValue.get());
    }

    std::unique_ptr<IMixedValue> mValue;
};

}  // namespace Qvn
