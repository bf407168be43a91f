#include "devtools/Noxum/Reflection/AssemblyModules.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "devtools/Noxum/NoxumException.hpp"

namespace Noxum::Reflection {

namespace {

struct Adapted {
    std::mutex lock;
    std::map<const Engine::ModuleType*, const Type*> types;
    std::map<const Type*, const Engine::ModuleType*> moduleTypes;
    // The tables live in the assemblies' modules.
    std::vector<std::shared_ptr<Engine::Assembly>> kept;
};

Adapted& A() {
    static Adapted adapted;
    return adapted;
}

const Type* AdaptedType(const Engine::ModuleType* moduleType) {
    std::lock_guard lock(A().lock);
    auto it = A().types.find(moduleType);
    return it == A().types.end() ? nullptr : it->second;
}

const Engine::ModuleType* ModuleTypeOf(const Type* type) {
    std::lock_guard lock(A().lock);
    auto it = A().moduleTypes.find(type);
    return it == A().moduleTypes.end() ? nullptr : it->second;
}

// The reflection type of a parameter's C++ type; nullptr when values cannot cross.
const Type* ParameterType(std::type_index t) {
    if (t == typeid(bool)) return Types::Boolean();
    if (t == typeid(int32_t)) return Types::Int32();
    if (t == typeid(int64_t)) return Types::Int64();
    if (t == typeid(float)) return Types::Single();
    if (t == typeid(double)) return Types::Double();
    if (t == typeid(std::string)) return Types::String();
    if (t == typeid(Engine::ObjectRef)) return Types::Object();
    return nullptr;
}

Value ToValue(const std::any& value) {
    if (!value.has_value()) return {};
    const std::type_index t = value.type();
    if (t == typeid(bool)) return Value(std::any_cast<bool>(value));
    if (t == typeid(int32_t)) return Value(std::any_cast<int32_t>(value));
    if (t == typeid(int64_t)) return Value(std::any_cast<int64_t>(value));
    if (t == typeid(float)) return Value(std::any_cast<float>(value));
    if (t == typeid(double)) return Value(std::any_cast<double>(value));
    if (t == typeid(std::string)) return Value(std::any_cast<const std::string&>(value));
    if (t == typeid(Engine::ObjectRef)) {
        const auto& ref = std::any_cast<const Engine::ObjectRef&>(value);
        if (!ref) return {};
        if (const Type* type = AdaptedType(ref.type)) return Value::Object(type, ref.instance);
        throw NoxumException("The object's type '" + ref.type->fullName + "' is not in a referenced module.");
    }
    throw NoxumException(
        "The module's value cannot be shown: its type is not one the expression language holds.");
}

[[noreturn]] void CannotConvert(const Value& value, const Type* to) {
    throw NoxumException("Object of type '" + value.GetType()->FullName() +
                         "' cannot be converted to type '" + to->FullName() + "'.");
}

// The value as the C++ type `t` (one ParameterType knows); null is that type's zero value.
std::any FromValue(const Value& value, std::type_index t) {
    if (t == typeid(Engine::ObjectRef)) {
        if (value.IsNull()) return Engine::ObjectRef{};
        const Engine::ModuleType* moduleType = value.IsObject() ? ModuleTypeOf(value.GetType()) : nullptr;
        if (!moduleType)
            throw NoxumException("Object of type '" + value.GetType()->FullName() +
                                 "' is not an object of a loaded module.");
        return Engine::ObjectRef{value.Shared(), moduleType};
    }
    const Type* type = ParameterType(t);
    if (value.IsNull()) {
        if (t == typeid(bool)) return false;
        if (t == typeid(int32_t)) return int32_t{0};
        if (t == typeid(int64_t)) return int64_t{0};
        if (t == typeid(float)) return 0.0f;
        if (t == typeid(double)) return 0.0;
        return std::string();
    }
    if (value.GetType() != type) CannotConvert(value, type);
    if (t == typeid(bool)) return value.AsBool();
    if (t == typeid(int32_t)) return value.AsInt32();
    if (t == typeid(int64_t)) return value.AsInt64();
    if (t == typeid(float)) return value.AsSingle();
    if (t == typeid(double)) return value.AsDouble();
    return value.AsString();
}

std::optional<std::vector<ParameterInfo>> Parameters(const std::vector<std::type_index>& types) {
    std::vector<ParameterInfo> parameters;
    for (size_t i = 0; i < types.size(); ++i) {
        const Type* type = ParameterType(types[i]);
        if (!type) return std::nullopt;
        parameters.push_back({"arg" + std::to_string(i), type, false, std::nullopt});
    }
    return parameters;
}

Engine::Arguments Arguments(const std::vector<Value>& args, const std::vector<std::type_index>& types) {
    Engine::Arguments out;
    out.reserve(args.size());
    for (size_t i = 0; i < args.size(); ++i) out.push_back(FromValue(args[i], types[i]));
    return out;
}

Access AccessOf(bool isPublic) { return isPublic ? Access::Public : Access::Private; }

void* Self(const Value& target, const Type* type, bool isStatic) {
    return isStatic ? nullptr : target.PointerAs(type);
}

// The reflection type of a member's or result's C++ type: the one values cross as, or the
// root object type for a type that cannot cross (reading such a value fails).
const Type* ValueType(std::type_index t) {
    const Type* type = ParameterType(t);
    return type ? type : Types::Object();
}

// A member's writer: the value converted to the member's type.
std::function<void(const Value&, const Value&)> Writer(const Engine::TypeMember& member, const Type* type) {
    if (!member.set) return {};
    return [&member, type](const Value& target, const Value& value) {
        if (!ParameterType(member.type))
            throw NoxumException("Member '" + member.name +
                                 "' holds a value the expression language cannot write.");
        member.set(Self(target, type, member.isStatic), FromValue(value, member.type));
    };
}

template <class Info>
Info Member(const Engine::TypeMember& member, const Type& type) {
    Info info;
    info.Name = member.name;
    info.IsStatic = member.isStatic;
    info.MemberAccess = AccessOf(member.isPublic);
    if constexpr (std::is_same_v<Info, FieldInfo>)
        info.FieldType = ValueType(member.type);
    else
        info.PropertyType = ValueType(member.type);
    if (member.get) {
        info.Getter = [&member, &type](const Value& target) {
            return ToValue(member.get(Self(target, &type, member.isStatic)));
        };
    }
    info.Setter = Writer(member, &type);
    return info;
}

void Define(Type& type, const Engine::ModuleType& moduleType) {
    auto definition = type.Define();
    definition.SetCppType(moduleType.cppType);
    definition.SetBase(Types::Object(), [](void* p) { return p; });
    for (const auto& view : moduleType.views) {
        const Type* iface = Types::FindByCppType(view.type);
        if (!iface) continue;
        definition.AddInterface(iface, [&view](void* p) -> void* {
            // A non-owning pointer: the cast only adjusts it.
            return view.cast(std::shared_ptr<void>(std::shared_ptr<void>(), p)).get();
        });
    }
    for (const auto& ctor : moduleType.constructors) {
        auto parameters = ctor.isPublic ? Parameters(ctor.parameters) : std::nullopt;
        if (!parameters) continue;
        ConstructorInfo info;
        info.Parameters = std::move(*parameters);
        info.Body = [&ctor, &type](std::vector<Value>& args) {
            Engine::Arguments values = Arguments(args, ctor.parameters);
            return Value::Object(&type, ctor.create(values));
        };
        definition.AddConstructor(std::move(info));
    }
    for (const auto& member : moduleType.members) {
        if (member.isProperty)
            definition.AddProperty(Member<PropertyInfo>(member, type));
        else
            definition.AddField(Member<FieldInfo>(member, type));
    }
    for (const auto& method : moduleType.methods) {
        auto parameters = Parameters(method.parameters);
        if (!parameters) continue;
        MethodInfo info;
        info.Name = method.name;
        info.IsStatic = method.isStatic;
        info.MemberAccess = AccessOf(method.isPublic);
        info.Parameters = std::move(*parameters);
        info.ReturnType = method.result == typeid(void) ? Types::Void() : ValueType(method.result);
        info.Body = [&method, &type](const Value& target, std::vector<Value>& args) {
            Engine::Arguments values = Arguments(args, method.parameters);
            return ToValue(method.call(Self(target, &type, method.isStatic), values));
        };
        definition.AddMethod(std::move(info));
    }
}

}  // namespace

Module& ImportAssembly(const std::shared_ptr<Engine::Assembly>& assembly) {
    Module& module = Module::Get(assembly->GetName());
    std::vector<std::pair<Type*, const Engine::ModuleType*>> added;
    for (const Engine::ModuleType* moduleType : assembly->GetTypes()) {
        if (module.GetType(moduleType->fullName)) continue;
        added.emplace_back(&module.AddType(moduleType->fullName), moduleType);
    }
    {
        std::lock_guard lock(A().lock);
        if (std::find(A().kept.begin(), A().kept.end(), assembly) == A().kept.end())
            A().kept.push_back(assembly);
        for (const auto& [type, moduleType] : added) {
            A().types[moduleType] = type;
            A().moduleTypes[type] = moduleType;
        }
    }
    // Members after every type is known, so that objects of the module's own types cross.
    for (const auto& [type, moduleType] : added) Define(*type, *moduleType);
    return module;
}

}  // namespace Noxum::Reflection
