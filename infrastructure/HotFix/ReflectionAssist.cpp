#include "infrastructure/HotFix/ReflectionAssist.hpp"

#include <cctype>
#include <stdexcept>
#include <string>

#include "engine/Text/NumberParse.hpp"
#include "infrastructure/HotFix/HotFixMgr.hpp"

namespace HotFix {
namespace {

std::vector<std::type_index> TypesOf(const Engine::Arguments& args) {
    std::vector<std::type_index> types;
    types.reserve(args.size());
    for (const auto& a : args) types.emplace_back(a.type());
    return types;
}

Engine::ObjectRef Make(const Engine::ModuleType& type, const Engine::TypeConstructor* ctor,
                       Engine::Arguments& args) {
    if (!ctor) throw MissingMemberError("no constructor of " + type.fullName + " takes these arguments");
    return {ctor->create(args), &type};
}

const Engine::TypeMember& Member(const Engine::ObjectRef& object, std::string_view name,
                                 Engine::BindingFlags flags) {
    if (!object) throw MissingMemberError("no object to reach " + std::string(name) + " on");
    const auto* member = object.type->GetMember(name, flags);
    if (!member)
        throw MissingMemberError(object.type->fullName + " has no field or property " + std::string(name));
    return *member;
}

std::string Trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

}  // namespace

const Engine::TypeConstructor* ReflectionAssist::GetConstructorInfo(BindingFlags flags,
                                                                    const Engine::ModuleType& type,
                                                                    std::span<const std::type_index> types) {
    return type.GetConstructor(flags, types);
}

Engine::ObjectRef ReflectionAssist::CreateInstance(const Engine::ModuleType& type, BindingFlags flags) {
    const auto* ctor = GetConstructorInfo(flags, type, empty_types);
    if (!ctor) return {};
    Engine::Arguments none;
    return {ctor->create(none), &type};
}

Engine::ObjectRef ReflectionAssist::Construct(const Engine::ModuleType& type) {
    return CreateInstance(type, flags_all);
}

Engine::ObjectRef ReflectionAssist::Construct(const Engine::ModuleType& type, Engine::Arguments params) {
    const auto types = TypesOf(params);
    return Make(type, GetConstructorInfo(BindingFlags::Instance | BindingFlags::Public, type, types), params);
}

Engine::ObjectRef ReflectionAssist::Construct(const Engine::ModuleType& type,
                                              std::span<const std::type_index> types,
                                              Engine::Arguments params) {
    const auto* ctor = GetConstructorInfo(flags_all, type, types);
    if (ctor && !Engine::ArgumentsMatch(ctor->parameters, params))
        throw std::invalid_argument("the arguments do not fit the constructor of " + type.fullName);
    return Make(type, ctor, params);
}

std::any ReflectionAssist::GetAttrMember(const Engine::ObjectRef& object, std::string_view name,
                                         BindingFlags flags) {
    const auto& member = Member(object, name, flags);
    if (!member.get)
        throw MissingMemberError(object.type->fullName + "." + std::string(name) + " cannot be read");
    return member.get(object.instance.get());
}

void ReflectionAssist::SetAttrMember(const Engine::ObjectRef& object, std::string_view name,
                                     BindingFlags flags, const std::any& value) {
    const auto& member = Member(object, name, flags);
    if (!member.set)
        throw MissingMemberError(object.type->fullName + "." + std::string(name) + " cannot be written");
    member.set(object.instance.get(), value);
}

std::any ReflectionAssist::MethodMember(const Engine::ObjectRef& object, std::string_view name,
                                        BindingFlags flags, Engine::Arguments params) {
    if (!object) throw MissingMemberError("no object to call " + std::string(name) + " on");
    const auto* method = object.type->GetMethod(name, flags, params);
    if (!method || method->isStatic)
        throw MissingMemberError(object.type->fullName + " has no method " + std::string(name) +
                                 " taking these arguments");
    return method->call(object.instance.get(), params);
}

std::any ReflectionAssist::MethodMember(const Engine::ModuleType& type, std::string_view name,
                                        BindingFlags flags, Engine::Arguments params) {
    const auto* method = type.GetMethod(name, flags, params);
    if (!method || !method->isStatic)
        throw MissingMemberError(type.fullName + " has no static method " + std::string(name) +
                                 " taking these arguments");
    return method->call(nullptr, params);
}

std::any ReflectionAssist::TypeConvert(const std::type_info& type, std::string_view text) {
    if (type == typeid(std::string)) return std::string(text);
    if (type == typeid(bool)) {
        const std::string word = Trimmed(text);
        if (word == "true") return true;
        if (word == "false") return false;
        throw std::invalid_argument("not a bool: " + std::string(text));
    }
    try {
        if (type == typeid(int32_t)) return Engine::ParseInt32(text);
        if (type == typeid(int64_t)) return Engine::ParseInt64(text);
        if (type == typeid(float)) return Engine::ParseSingle(text);
        if (type == typeid(double)) return Engine::ParseDouble(text);
    } catch (const std::exception& e) {
        throw std::invalid_argument(std::string(e.what()));
    }
    throw std::invalid_argument(std::string("no conversion from text to ") + type.name());
}

}  // namespace HotFix
