#pragma once
// Overload choice, default completion and member lookup on top of the reflector.
// Overloads are chosen first fit in listing order; there is no numeric conversion, so an
// int argument does not fit a long, float or double parameter.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devtools/Noxum/Reflection/Type.hpp"

namespace Noxum {

// Instance members of any access on the type itself, public and protected ones inherited.
inline constexpr Reflection::BindingFlags InstanceFlags = Reflection::BindingFlags::Instance |
                                                          Reflection::BindingFlags::Public |
                                                          Reflection::BindingFlags::NonPublic;
// Static members of any access on the type itself, public and protected ones inherited.
inline constexpr Reflection::BindingFlags StaticFlags =
    Reflection::BindingFlags::Static | Reflection::BindingFlags::Public |
    Reflection::BindingFlags::NonPublic | Reflection::BindingFlags::FlattenHierarchy;

class TypeExtensions {
public:
    using Type = Reflection::Type;
    using Value = Reflection::Value;
    using BindingFlags = Reflection::BindingFlags;
    using MethodPtr = Reflection::MethodPtr;

    // Per value its run-time type, nullptr for null.
    static std::vector<const Type*> GetTypes(std::span<const Value> args);
    static bool CanChangeType(const Type* argumentType, const Type* parameterType);
    static bool MatchArgumentAndParameterTypes(const Reflection::MethodInfo& method,
                                               std::span<const Type* const> argumentTypes);
    static std::vector<MethodPtr> GetMethods(const Type* type, std::string_view name, BindingFlags flags,
                                             std::span<const Type* const> argumentTypes, bool generic);
    static MethodPtr GetMethod(const Type* type, std::string_view name, BindingFlags flags,
                               std::span<const Value> args);
    static MethodPtr GetGenericMethod(const Type* type, std::string_view name, BindingFlags flags,
                                      std::span<const Type* const> genericTypes,
                                      std::span<const Type* const> argumentTypes);
    // Fills missing trailing arguments with their defaults (null without one) when asked,
    // then calls; `args` afterwards holds the out values.
    static Value Invoke(const Reflection::MethodInfo& method, const Value& target, std::vector<Value>& args,
                        bool completeDefaults);
    // "Name(Int32, String)"; a null argument shows the missing-argument marker.
    static std::string FormatMethodName(std::string_view name, std::span<const Value> args);
    // Field and property of that name, walking base classes for instances.
    static void GetPropertyOrField(const Type* type, std::string_view name,
                                   const Reflection::PropertyInfo*& property,
                                   const Reflection::FieldInfo*& field, bool instance);
};

// Reading and writing fields and properties by name: a field wins when reading, a
// property when writing; writing a missing member does nothing.
class ReflectionUtilities {
public:
    using Type = Reflection::Type;
    using Value = Reflection::Value;

    static bool TryGetMemberValue(const Value& instance, std::string_view name, Value& value);
    // instance null: a static member of `type`.
    static bool TryGetMemberValue(const Type* type, std::string_view name, Value& value,
                                  const Value* instance);
    static void SetValue(const Value& instance, std::string_view name, const Value& value);
    static void SetValue(const Type* type, std::string_view name, const Value& value, const Value* instance);
};

}  // namespace Noxum
