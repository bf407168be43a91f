#pragma once
// What a loadable module tells about its code, standing in for run-time reflection over a
// loaded assembly: its types by full name, with constructors, fields, properties and
// methods that can be found with binding flags and called with boxed arguments.
//
// Header only: a module compiles it in and exports its table, the host reads it.
//
//   extern "C" QVN_MODULE_EXPORT const Engine::ModuleTypeTable* qvn_module_types() {
//       static const Engine::ModuleTypeTable table{{
//           Engine::TypeBuilder<Main>("HotFix.HotFixLogicMain").Constructor<>().Method("Main",
//           &Main::Main).Build(),
//       }};
//       return &table;
//   }
//
// Arguments and results are std::any holding exactly the parameter's decayed type (an
// int32_t argument for an int32_t parameter); objects travel as ObjectRef. A lookup with
// arguments matches count and types exactly. Host and module are built by the same
// compiler, so the standard types cross between them unchanged.

#include <algorithm>
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

namespace Engine {

// The binding sets of reflection lookups (the expression language's reflection layer uses
// the same values).
enum class BindingFlags : uint32_t {
    None = 0,
    Instance = 4,
    Static = 8,
    Public = 16,
    NonPublic = 32,
    FlattenHierarchy = 64,
    InvokeMethod = 256,
    CreateInstance = 512,
    GetField = 1024,
    SetField = 2048,
    GetProperty = 4096,
    SetProperty = 8192,
};
constexpr BindingFlags operator|(BindingFlags a, BindingFlags b) {
    return static_cast<BindingFlags>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr bool HasFlag(BindingFlags set, BindingFlags flag) {
    return (static_cast<uint32_t>(set) & static_cast<uint32_t>(flag)) != 0;
}

using Arguments = std::vector<std::any>;

struct ModuleType;

// An object of a module type: the instance and the type it was made as.
struct ObjectRef {
    std::shared_ptr<void> instance;
    const ModuleType* type = nullptr;

    explicit operator bool() const { return instance != nullptr && type != nullptr; }
    // The object seen as T: its own type or a view the type declares; nullptr otherwise.
    template <class T>
    std::shared_ptr<T> As() const;
};

// Whether a member with these traits is found with `flags`: public ones need Public,
// others NonPublic; instance ones need Instance, static ones Static.
constexpr bool MatchesBinding(BindingFlags flags, bool isPublic, bool isStatic) {
    return HasFlag(flags, isPublic ? BindingFlags::Public : BindingFlags::NonPublic) &&
           HasFlag(flags, isStatic ? BindingFlags::Static : BindingFlags::Instance);
}

inline bool ArgumentsMatch(std::span<const std::type_index> parameters, const Arguments& args) {
    if (parameters.size() != args.size()) return false;
    for (size_t i = 0; i < args.size(); ++i)
        if (std::type_index(args[i].type()) != parameters[i]) return false;
    return true;
}

struct TypeConstructor {
    bool isPublic = true;
    std::vector<std::type_index> parameters;
    std::function<std::shared_ptr<void>(Arguments& args)> create;
};

struct TypeMember {
    std::string name;
    bool isProperty = false;
    bool isStatic = false;
    bool isPublic = true;
    std::function<std::any(void* self)> get;                     // empty: write-only
    std::function<void(void* self, const std::any& value)> set;  // empty: read-only
    std::type_index type = typeid(void);                         // the value's C++ type
};

struct TypeMethod {
    std::string name;
    bool isStatic = false;
    bool isPublic = true;
    std::vector<std::type_index> parameters;
    // self is null for static methods; args match `parameters`.
    std::function<std::any(void* self, Arguments& args)> call;
    std::type_index result = typeid(void);  // the result's C++ type; void for none
};

// A C++ base or interface the type's objects can be seen as.
struct TypeView {
    std::type_index type = typeid(void);
    std::function<std::shared_ptr<void>(const std::shared_ptr<void>&)> cast;
};

struct ModuleType {
    std::string fullName;
    std::type_index cppType = typeid(void);
    std::vector<TypeConstructor> constructors;
    std::vector<TypeMember> members;
    std::vector<TypeMethod> methods;
    std::vector<TypeView> views;

    const TypeConstructor* GetConstructor(BindingFlags flags, std::span<const std::type_index> types) const {
        for (const auto& c : constructors) {
            if (!MatchesBinding(flags, c.isPublic, false)) continue;
            if (std::equal(c.parameters.begin(), c.parameters.end(), types.begin(), types.end())) return &c;
        }
        return nullptr;
    }
    // A field or property of that name; fields first when both exist.
    const TypeMember* GetMember(std::string_view name, BindingFlags flags) const {
        const TypeMember* property = nullptr;
        for (const auto& m : members) {
            if (m.name != name || !MatchesBinding(flags, m.isPublic, m.isStatic)) continue;
            if (!m.isProperty) return &m;
            if (!property) property = &m;
        }
        return property;
    }
    // The first method of that name whose parameters take `args`.
    const TypeMethod* GetMethod(std::string_view name, BindingFlags flags, const Arguments& args) const {
        for (const auto& m : methods)
            if (m.name == name && MatchesBinding(flags, m.isPublic, m.isStatic) &&
                ArgumentsMatch(m.parameters, args))
                return &m;
        return nullptr;
    }
};

struct ModuleTypeTable {
    std::vector<ModuleType> types;

    const ModuleType* Find(std::string_view fullName) const {
        for (const auto& t : types)
            if (t.fullName == fullName) return &t;
        return nullptr;
    }
};

template <class T>
std::shared_ptr<T> ObjectRef::As() const {
    if (!*this) return nullptr;
    if (type->cppType == std::type_index(typeid(T))) return std::static_pointer_cast<T>(instance);
    for (const auto& view : type->views)
        if (view.type == std::type_index(typeid(T))) return std::static_pointer_cast<T>(view.cast(instance));
    return nullptr;
}

namespace ModuleTypesDetail {

template <class A>
decltype(auto) Take(std::any& slot) {
    using D = std::decay_t<A>;
    return std::any_cast<D&>(slot);
}

template <class R, class... A, class F, size_t... I>
std::any Call(F&& fn, Arguments& args, std::index_sequence<I...>) {
    if constexpr (std::is_void_v<R>) {
        fn(Take<A>(args[I])...);
        return {};
    } else {
        return std::any(fn(Take<A>(args[I])...));
    }
}

template <class... A>
std::vector<std::type_index> Parameters() {
    return {std::type_index(typeid(std::decay_t<A>))...};
}

}  // namespace ModuleTypesDetail

// Builds the description of one C++ class T under a full name.
template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(std::string fullName) {
        m_type.fullName = std::move(fullName);
        m_type.cppType = typeid(T);
    }

    template <class... A>
    TypeBuilder& Constructor(bool isPublic = true) {
        TypeConstructor c;
        c.isPublic = isPublic;
        c.parameters = ModuleTypesDetail::Parameters<A...>();
        c.create = [](Arguments& args) { return Construct<A...>(args, std::index_sequence_for<A...>{}); };
        m_type.constructors.push_back(std::move(c));
        return *this;
    }

    template <class R, class... A>
    TypeBuilder& Method(std::string name, R (T::*fn)(A...), bool isPublic = true) {
        return AddMethod<R, A...>(std::move(name), isPublic,
                                  [fn](T& self, A... a) { return (self.*fn)(a...); });
    }
    template <class R, class... A>
    TypeBuilder& Method(std::string name, R (T::*fn)(A...) const, bool isPublic = true) {
        return AddMethod<R, A...>(std::move(name), isPublic,
                                  [fn](T& self, A... a) { return (self.*fn)(a...); });
    }
    template <class R, class... A>
    TypeBuilder& StaticMethod(std::string name, R (*fn)(A...), bool isPublic = true) {
        TypeMethod m;
        m.name = std::move(name);
        m.isStatic = true;
        m.isPublic = isPublic;
        m.parameters = ModuleTypesDetail::Parameters<A...>();
        m.result = typeid(std::decay_t<R>);
        m.call = [fn](void*, Arguments& args) {
            return ModuleTypesDetail::Call<R, A...>(fn, args, std::index_sequence_for<A...>{});
        };
        m_type.methods.push_back(std::move(m));
        return *this;
    }

    template <class V>
    TypeBuilder& Field(std::string name, V T::*field, bool isPublic = true) {
        TypeMember m;
        m.name = std::move(name);
        m.isPublic = isPublic;
        m.type = typeid(V);
        m.get = [field](void* self) { return std::any(static_cast<T*>(self)->*field); };
        m.set = [field](void* self, const std::any& value) {
            static_cast<T*>(self)->*field = std::any_cast<const V&>(value);
        };
        m_type.members.push_back(std::move(m));
        return *this;
    }
    template <class V>
    TypeBuilder& StaticField(std::string name, V* variable, bool isPublic = true) {
        TypeMember m;
        m.name = std::move(name);
        m.isStatic = true;
        m.isPublic = isPublic;
        m.type = typeid(V);
        m.get = [variable](void*) { return std::any(*variable); };
        m.set = [variable](void*, const std::any& value) { *variable = std::any_cast<const V&>(value); };
        m_type.members.push_back(std::move(m));
        return *this;
    }
    // A read-only property with a getter V(T&).
    template <class G>
    TypeBuilder& ReadOnlyProperty(std::string name, G getter, bool isPublic = true) {
        return Property(std::move(name), std::move(getter), nullptr, isPublic);
    }
    // A property with a getter V(T&) and a setter void(T&, V) (nullptr: read-only).
    template <class G, class S>
    TypeBuilder& Property(std::string name, G getter, S setter, bool isPublic = true) {
        using V = std::decay_t<std::invoke_result_t<G&, T&>>;
        TypeMember m;
        m.name = std::move(name);
        m.isProperty = true;
        m.isPublic = isPublic;
        m.type = typeid(V);
        m.get = [getter](void* self) mutable { return std::any(getter(*static_cast<T*>(self))); };
        if constexpr (!std::is_null_pointer_v<S>) {
            m.set = [setter](void* self, const std::any& value) mutable {
                setter(*static_cast<T*>(self), std::any_cast<const V&>(value));
            };
        }
        m_type.members.push_back(std::move(m));
        return *this;
    }

    // Objects of T may be seen as B (a base class or interface).
    template <class B>
    TypeBuilder& View() {
        static_assert(std::is_base_of_v<B, T>, "View<B>: B must be a base of the type");
        m_type.views.push_back({typeid(B), [](const std::shared_ptr<void>& p) {
                                    return std::shared_ptr<void>(p,
                                                                 static_cast<B*>(static_cast<T*>(p.get())));
                                }});
        return *this;
    }

    ModuleType Build() { return std::move(m_type); }

private:
    template <class... A, size_t... I>
    static std::shared_ptr<void> Construct(Arguments& args, std::index_sequence<I...>) {
        return std::static_pointer_cast<void>(std::make_shared<T>(ModuleTypesDetail::Take<A>(args[I])...));
    }

    template <class R, class... A, class F>
    TypeBuilder& AddMethod(std::string name, bool isPublic, F body) {
        TypeMethod m;
        m.name = std::move(name);
        m.isPublic = isPublic;
        m.parameters = ModuleTypesDetail::Parameters<A...>();
        m.result = typeid(std::decay_t<R>);
        m.call = [body](void* self, Arguments& args) mutable {
            auto bound = [&](auto&&... a) -> decltype(auto) { return body(*static_cast<T*>(self), a...); };
            return ModuleTypesDetail::Call<R, A...>(bound, args, std::index_sequence_for<A...>{});
        };
        m_type.methods.push_back(std::move(m));
        return *this;
    }

    ModuleType m_type;
};

inline constexpr const char* kModuleTypesSymbol = "qvn_module_types";
using ModuleTypesFn = const ModuleTypeTable* (*)();

}  // namespace Engine
