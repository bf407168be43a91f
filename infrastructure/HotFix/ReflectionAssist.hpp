#pragma once
// A small reflection toolkit over the types that code modules describe
// (engine/Module/ModuleTypes.hpp): named binding sets, constructors, members and calls.
// A call to a member the type does not have throws HotFix::MissingMemberError, as the
// reflection it stands for does.

#include <any>
#include <span>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "engine/Module/ModuleTypes.hpp"

namespace HotFix {

class ReflectionAssist {
public:
    using BindingFlags = Engine::BindingFlags;

    static constexpr BindingFlags flags_common = BindingFlags::Instance | BindingFlags::GetField |
                                                 BindingFlags::SetField | BindingFlags::GetProperty |
                                                 BindingFlags::SetProperty;
    static constexpr BindingFlags flags_public = flags_common | BindingFlags::Public;
    static constexpr BindingFlags flags_nonpublic = flags_common | BindingFlags::NonPublic;
    static constexpr BindingFlags flags_all = flags_common | BindingFlags::Public | BindingFlags::NonPublic;
    static constexpr BindingFlags flags_method =
        BindingFlags::InvokeMethod | BindingFlags::Public | BindingFlags::NonPublic;
    static constexpr BindingFlags flags_method_inst = flags_method | BindingFlags::Instance;
    static constexpr BindingFlags flags_method_static = flags_method | BindingFlags::Static;
    static inline const std::vector<std::type_index> empty_types{};

    static const Engine::TypeConstructor* GetConstructorInfo(BindingFlags flags,
                                                             const Engine::ModuleType& type,
                                                             std::span<const std::type_index> types);
    // Parameterless constructor found with `flags`; empty when there is none.
    static Engine::ObjectRef CreateInstance(const Engine::ModuleType& type, BindingFlags flags);
    static Engine::ObjectRef Construct(const Engine::ModuleType& type);
    // The public constructor whose parameter types are those of `params`.
    // Throws MissingMemberError when there is none.
    static Engine::ObjectRef Construct(const Engine::ModuleType& type, Engine::Arguments params);
    // The constructor (any access) taking `types`, called with `params`.
    // Throws MissingMemberError when there is none.
    static Engine::ObjectRef Construct(const Engine::ModuleType& type, std::span<const std::type_index> types,
                                       Engine::Arguments params);

    // A field's or property's value. Throws MissingMemberError.
    static std::any GetAttrMember(const Engine::ObjectRef& object, std::string_view name, BindingFlags flags);
    static void SetAttrMember(const Engine::ObjectRef& object, std::string_view name, BindingFlags flags,
                              const std::any& value);
    // An instance method or a static one. Throws MissingMemberError.
    static std::any MethodMember(const Engine::ObjectRef& object, std::string_view name, BindingFlags flags,
                                 Engine::Arguments params);
    static std::any MethodMember(const Engine::ModuleType& type, std::string_view name, BindingFlags flags,
                                 Engine::Arguments params);

    // The text as a value of `type` (bool, 32- and 64-bit integers, float, double or
    // string). Throws std::invalid_argument for a text that is no such value or another type.
    static std::any TypeConvert(const std::type_info& type, std::string_view text);
};

}  // namespace HotFix
