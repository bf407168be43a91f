#pragma once
// The reflection layer the expression language works through. C++ has no run-time
// reflection, so types, their members and the code modules that hold them are registered
// explicitly (see Binding.hpp); this header is the read side: modules, types, fields,
// properties, methods and constructors with their binding rules, and calls on values.
//
// Member lists keep declaration order; a type lists its own members before inherited ones.
// Registration happens at start-up; after that the metadata is read-only, except that
// closing a generic type or method over type arguments adds (cached, locked) entries.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "devtools/Noxum/Reflection/Value.hpp"
#include "engine/Module/ModuleTypes.hpp"

namespace Noxum::Reflection {

class Type;
class Module;

// The binding sets are the engine's (the loaded modules' type tables use the same ones).
using BindingFlags = Engine::BindingFlags;
using Engine::HasFlag;
using Engine::operator|;

enum class Access : uint8_t { Public, Protected, Private };

struct MemberInfo {
    std::string Name;
    const Type* DeclaringType = nullptr;
    bool IsStatic = false;
    Access MemberAccess = Access::Public;
};

struct FieldInfo : MemberInfo {
    const Type* FieldType = nullptr;
    std::function<Value(const Value& target)> Getter;
    std::function<void(const Value& target, const Value& value)> Setter;  // empty: read-only

    // target is ignored for static fields. The value must fit FieldType.
    Value GetValue(const Value& target) const;
    void SetValue(const Value& target, const Value& value) const;
};

struct PropertyInfo : MemberInfo {
    const Type* PropertyType = nullptr;
    std::function<Value(const Value& target)> Getter;  // empty: write-only
    std::function<void(const Value& target, const Value& value)> Setter;

    Value GetValue(const Value& target) const;
    void SetValue(const Value& target, const Value& value) const;
};

struct ParameterInfo {
    std::string Name;
    const Type* ParameterType = nullptr;
    bool IsOut = false;
    std::optional<Value> DefaultValue;  // declared default, if any
};

struct MethodInfo;
using MethodPtr = std::shared_ptr<const MethodInfo>;

// Changes whenever what a name resolves to may change: a module, type or member registered,
// the reflector replaced, a context's symbols, references or usings changed. The evaluator
// keeps what it resolved at each node for as long as this stays the same.
inline std::atomic<uint64_t> g_ResolutionGeneration{1};
inline uint64_t ResolutionGeneration() { return g_ResolutionGeneration.load(std::memory_order_acquire); }
inline void InvalidateResolutions() { g_ResolutionGeneration.fetch_add(1, std::memory_order_acq_rel); }

struct MethodInfo : MemberInfo {
    std::vector<ParameterInfo> Parameters;
    const Type* ReturnType = nullptr;  // Types::Void() for no result
    // Open generic method: number of its type parameters and how to close it.
    int GenericParameterCount = 0;
    std::function<MethodPtr(std::span<const Type* const>)> Closer;
    // Called with the target (null for static methods) and exactly one value per parameter;
    // writes out parameters back into args.
    std::function<Value(const Value& target, std::vector<Value>& args)> Body;

    bool ContainsGenericParameters() const { return GenericParameterCount > 0; }
    // Closes an open generic method; throws NoxumException on a wrong count.
    MethodPtr MakeGenericMethod(std::span<const Type* const> types) const;
    // Checks the target and the argument count and types, then calls the body.
    Value Invoke(const Value& target, std::vector<Value>& args) const;
};

struct ConstructorInfo {
    const Type* DeclaringType = nullptr;
    std::vector<ParameterInfo> Parameters;
    std::function<Value(std::vector<Value>& args)> Body;

    Value Invoke(std::vector<Value>& args) const;
};

// Text of the reflection layer's missing-argument marker.
inline constexpr std::string_view MissingMarkerText = "System.Reflection.Missing";

class Type {
public:
    Type(std::string fullName, Module* module);
    Type(const Type&) = delete;
    Type& operator=(const Type&) = delete;

    const std::string& FullName() const { return m_fullName; }
    const std::string& Name() const { return m_name; }
    const std::string& Namespace() const { return m_namespace; }
    Module* GetModule() const { return m_module; }
    const Type* BaseType() const { return m_base; }
    const std::vector<const Type*>& Interfaces() const { return m_interfaces; }
    std::type_index CppType() const { return m_cppType; }

    bool IsArray() const { return m_element != nullptr; }
    const Type* ElementType() const { return m_element; }
    bool IsGenericParameter() const { return m_genericParameter; }
    bool IsGenericTypeDefinition() const { return m_genericArity > 0 && m_genericArgs.empty(); }
    const std::vector<const Type*>& GenericArguments() const { return m_genericArgs; }

    // Closes a generic type definition; throws NoxumException when this is none or the
    // count differs. Results are cached: the same arguments give the same type.
    const Type* MakeGenericType(std::span<const Type* const> args) const;
    // The one-dimensional array type of this element type (cached).
    const Type* MakeArrayType() const;

    // Strictly derives from `other` through the base chain.
    bool IsSubclassOf(const Type* other) const;
    // A value of type `from` can be stored where this type is expected.
    bool IsAssignableFrom(const Type* from) const;

    // Members by name and binding set. The own type's members match with any access,
    // inherited ones only when public or protected, and inherited statics only with
    // FlattenHierarchy.
    const FieldInfo* GetField(std::string_view name, BindingFlags flags) const;
    const PropertyInfo* GetProperty(std::string_view name, BindingFlags flags) const;
    std::vector<MethodPtr> GetMethods(BindingFlags flags) const;
    // A public constructor with exactly these parameter types (nullptr entries never match).
    const ConstructorInfo* GetConstructor(std::span<const Type* const> types) const;
    const std::vector<ConstructorInfo>& Constructors() const { return m_constructors; }
    // This type's own fields and properties, in declaration order (bases not included).
    const std::vector<FieldInfo>& DeclaredFields() const { return m_fields; }
    const std::vector<PropertyInfo>& DeclaredProperties() const { return m_properties; }

    // Text form of a value of this type.
    std::string ToString(const Value& value) const;

    // Pointer adjustment from this exact type to `target` along registered bases.
    void* Upcast(void* object, const Type* target) const;

    // Set up by registration only.
    struct Definition;
    Definition Define();

private:
    friend struct Definition;
    std::string m_fullName, m_name, m_namespace;
    Module* m_module = nullptr;
    const Type* m_base = nullptr;
    std::vector<const Type*> m_interfaces;
    std::type_index m_cppType = typeid(void);
    std::vector<std::pair<const Type*, std::function<void*(void*)>>> m_casts;
    const Type* m_element = nullptr;
    bool m_genericParameter = false;
    int m_genericArity = 0;
    std::vector<const Type*> m_genericArgs;
    std::function<void(Type& closed, std::span<const Type* const> args)> m_genericCloser;
    std::vector<FieldInfo> m_fields;
    std::vector<PropertyInfo> m_properties;
    std::vector<MethodPtr> m_methods;
    std::vector<ConstructorInfo> m_constructors;
    std::function<std::string(const Value&)> m_toString;
    mutable std::mutex m_cacheLock;
    mutable std::map<std::vector<const Type*>, std::unique_ptr<Type>> m_closed;
    mutable std::unique_ptr<Type> m_arrayType;
};

// Mutable access used by the registration helpers.
struct Type::Definition {
    Type& type;
    void SetBase(const Type* base, std::function<void*(void*)> cast);
    void AddInterface(const Type* iface, std::function<void*(void*)> cast);
    void SetCppType(std::type_index t) { type.m_cppType = t; }
    void SetElementType(const Type* element) { type.m_element = element; }
    void SetGenericParameter() { type.m_genericParameter = true; }
    // A generic type definition: the closer fills each closed type's members.
    void SetGenericDefinition(int arity, std::function<void(Type&, std::span<const Type* const>)> closer);
    void SetToString(std::function<std::string(const Value&)> fn) { type.m_toString = std::move(fn); }
    FieldInfo& AddField(FieldInfo field);
    PropertyInfo& AddProperty(PropertyInfo property);
    void AddMethod(MethodInfo method);
    void AddConstructor(ConstructorInfo ctor);
};

// A code module: a named, versioned set of types.
class Module {
public:
    Module(std::string name, int major, int minor, int build, std::string copyright);
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    const std::string& Name() const { return m_name; }
    // "Name, Version=a.b.c.0, Culture=neutral, PublicKeyToken=null"
    std::string FullName() const;
    int Major() const { return m_major; }
    int Minor() const { return m_minor; }
    int Build() const { return m_build; }
    const std::string& Copyright() const { return m_copyright; }

    // The type of that full name (exact, case-sensitive), or nullptr.
    const Type* GetType(std::string_view fullName) const;
    // Types in registration order.
    std::vector<const Type*> GetTypes() const;

    // Declares a type in this module (the full name must be new here).
    Type& AddType(const std::string& fullName);

    // The process-wide module of that name, made on first request.
    static Module& Get(const std::string& name, int major = 0, int minor = 0, int build = 0,
                       std::string copyright = {});
    static Module* Find(std::string_view name);

private:
    std::string m_name;
    int m_major, m_minor, m_build;
    std::string m_copyright;
    mutable std::mutex m_lock;
    std::vector<std::unique_ptr<Type>> m_types;
    std::map<std::string, Type*, std::less<>> m_byName;
};

// The built-in types of the runtime library module ("CoreLib").
namespace Types {
Module& CoreLibrary();
const Type* Object();
const Type* Void();
const Type* Boolean();
const Type* Int32();
const Type* Int64();
const Type* Single();
const Type* Double();
const Type* String();
const Type* TypeType();
// System.Collections.Generic.List`1, the one generic collection of the library.
const Type* ListDefinition();
// A generic type parameter placeholder named like T, at a position.
const Type* GenericParameter(int position);
// The registered type of a C++ type, or nullptr.
const Type* FindByCppType(std::type_index type);
void RegisterCppType(std::type_index cppType, const Type* type);
}  // namespace Types

// Objects behind array values and closed List`1 values.
struct ArrayObject {
    std::vector<Value> Items;
};
Value MakeArray(const Type* elementType, std::vector<Value> items);

}  // namespace Noxum::Reflection
