#include "devtools/Noxum/TypeExtensions.hpp"

#include "devtools/Noxum/Reflector.hpp"

namespace Noxum {

using namespace Reflection;

std::vector<const Type*> TypeExtensions::GetTypes(std::span<const Value> args) {
    std::vector<const Type*> out;
    out.reserve(args.size());
    for (const auto& a : args) out.push_back(a.GetType());
    return out;
}

bool TypeExtensions::CanChangeType(const Type* argumentType, const Type* parameterType) {
    if (!argumentType) return true;
    return argumentType == parameterType || argumentType->IsSubclassOf(parameterType) ||
           parameterType->IsAssignableFrom(argumentType);
}

bool TypeExtensions::MatchArgumentAndParameterTypes(const MethodInfo& method,
                                                    std::span<const Type* const> argumentTypes) {
    const auto& params = method.Parameters;
    if (argumentTypes.size() > params.size()) return false;
    for (size_t i = 0; i < argumentTypes.size(); ++i) {
        const auto& p = params[i];
        if (!CanChangeType(argumentTypes[i], p.ParameterType) && !p.ParameterType->IsGenericParameter() &&
            !p.IsOut)
            return false;
    }
    for (size_t i = argumentTypes.size(); i < params.size(); ++i)
        if (!params[i].DefaultValue) return false;
    return true;
}

std::vector<MethodPtr> TypeExtensions::GetMethods(const Type* type, std::string_view name, BindingFlags flags,
                                                  std::span<const Type* const> argumentTypes, bool generic) {
    std::vector<MethodPtr> out;
    for (auto& m : Reflector::GetMethods(type, name, flags))
        if (m->ContainsGenericParameters() == generic && MatchArgumentAndParameterTypes(*m, argumentTypes))
            out.push_back(std::move(m));
    return out;
}

MethodPtr TypeExtensions::GetMethod(const Type* type, std::string_view name, BindingFlags flags,
                                    std::span<const Value> args) {
    const auto types = GetTypes(args);
    auto methods = GetMethods(type, name, flags, types, false);
    return methods.empty() ? nullptr : methods.front();
}

MethodPtr TypeExtensions::GetGenericMethod(const Type* type, std::string_view name, BindingFlags flags,
                                           std::span<const Type* const> genericTypes,
                                           std::span<const Type* const> argumentTypes) {
    for (const auto& m : GetMethods(type, name, flags, argumentTypes, true))
        if (m->GenericParameterCount == static_cast<int>(genericTypes.size()))
            return m->MakeGenericMethod(genericTypes);
    return nullptr;
}

Value TypeExtensions::Invoke(const MethodInfo& method, const Value& target, std::vector<Value>& args,
                             bool completeDefaults) {
    if (completeDefaults && method.Parameters.size() > args.size()) {
        for (size_t i = args.size(); i < method.Parameters.size(); ++i)
            args.push_back(method.Parameters[i].DefaultValue.value_or(Value()));
    }
    return method.Invoke(method.IsStatic ? Value() : target, args);
}

std::string TypeExtensions::FormatMethodName(std::string_view name, std::span<const Value> args) {
    std::string out(name);
    out += "(";
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) out += ", ";
        out += args[i].IsNull() ? std::string(MissingMarkerText) : args[i].GetType()->Name();
    }
    out += ")";
    return out;
}

void TypeExtensions::GetPropertyOrField(const Type* type, std::string_view name,
                                        const PropertyInfo*& property, const FieldInfo*& field,
                                        bool instance) {
    for (const Type* t = type; t;) {
        field = Reflector::GetField(t, name, instance ? InstanceFlags : StaticFlags);
        property = Reflector::GetProperty(t, name, instance ? InstanceFlags : StaticFlags);
        if (!instance || field || property) return;
        t = t->BaseType();
        if (t == Types::Object()) return;
    }
}

bool ReflectionUtilities::TryGetMemberValue(const Value& instance, std::string_view name, Value& value) {
    return TryGetMemberValue(instance.GetType(), name, value, &instance);
}

bool ReflectionUtilities::TryGetMemberValue(const Type* type, std::string_view name, Value& value,
                                            const Value* instance) {
    const PropertyInfo* property = nullptr;
    const FieldInfo* field = nullptr;
    TypeExtensions::GetPropertyOrField(type, name, property, field, instance != nullptr);
    const Value target = instance ? *instance : Value();
    if (field) {
        value = field->GetValue(target);
        return true;
    }
    if (property) {
        value = property->GetValue(target);
        return true;
    }
    value = Value();
    return false;
}

void ReflectionUtilities::SetValue(const Value& instance, std::string_view name, const Value& value) {
    SetValue(instance.GetType(), name, value, &instance);
}

void ReflectionUtilities::SetValue(const Type* type, std::string_view name, const Value& value,
                                   const Value* instance) {
    const PropertyInfo* property = nullptr;
    const FieldInfo* field = nullptr;
    TypeExtensions::GetPropertyOrField(type, name, property, field, instance != nullptr);
    const Value target = instance ? *instance : Value();
    if (property)
        property->SetValue(target, value);
    else if (field)
        field->SetValue(target, value);
}

}  // namespace Noxum
