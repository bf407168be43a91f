#pragma once
// Registration of C++ classes and their members with the reflection layer:
//
//   ClassBuilder<Player>(module, "Demo.Player")
//       .Base<Entity>()
//       .Constructor<int32_t, std::string>()
//       .Field("m_hp", &Player::m_hp)
//       .Field("m_secret", &Player::m_secret, Access::Private)
//       .Property("Name", [](Player& p) { return p.Name(); }, [](Player& p, std::string n) { ... })
//       .Method("Heal", &Player::Heal)
//       .Method("TryFind", [](Player& p, int32_t id, Out<int32_t>& slot) { ... return true; })
//       .StaticMethod("Create", [](int32_t hp, int32_t lv) { ... }, {.defaults = {Value(5)}});
//
// Parameter and result types map to reflection types: bool, int32_t, int64_t, float,
// double, std::string, Value (the root object type), const Type* (a type object),
// std::shared_ptr<U> of a registered U, and Out<T>& for an out parameter. A null argument
// reaches a primitive parameter as 0 / false / "" (the runtime passes the zero value).
// Types must be registered before members name them.

#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "devtools/Noxum/NoxumException.hpp"
#include "devtools/Noxum/Reflection/Type.hpp"

namespace Noxum::Reflection {

template <class T>
struct Out {
    using type = T;
    T value{};
};

template <class T>
struct IsOut : std::false_type {};
template <class T>
struct IsOut<Out<T>> : std::true_type {};
template <class T>
struct IsShared : std::false_type {};
template <class T>
struct IsShared<std::shared_ptr<T>> : std::true_type {};

template <class C>
const Type* Registered() {
    const Type* t = Types::FindByCppType(typeid(C));
    if (!t)
        throw std::logic_error(std::string("type not registered with the reflection layer: ") +
                               typeid(C).name());
    return t;
}

template <class T>
const Type* TypeOf() {
    using D = std::remove_cvref_t<T>;
    if constexpr (std::is_void_v<D>)
        return Types::Void();
    else if constexpr (std::is_same_v<D, bool>)
        return Types::Boolean();
    else if constexpr (std::is_same_v<D, int32_t>)
        return Types::Int32();
    else if constexpr (std::is_same_v<D, int64_t>)
        return Types::Int64();
    else if constexpr (std::is_same_v<D, float>)
        return Types::Single();
    else if constexpr (std::is_same_v<D, double>)
        return Types::Double();
    else if constexpr (std::is_same_v<D, std::string>)
        return Types::String();
    else if constexpr (std::is_same_v<D, Value>)
        return Types::Object();
    else if constexpr (std::is_same_v<D, const Type*>)
        return Types::TypeType();
    else if constexpr (IsShared<D>::value)
        return Registered<typename D::element_type>();
    else if constexpr (IsOut<D>::value)
        return TypeOf<typename D::type>();
    else
        return Registered<D>();
}

template <class U>
Value ObjectOf(const std::shared_ptr<U>& p) {
    if (!p) return {};
    if constexpr (std::is_polymorphic_v<U>) {
        if (const Type* dynamicType = Types::FindByCppType(typeid(*p)))
            return Value::Object(dynamicType, std::shared_ptr<void>(p, dynamic_cast<void*>(p.get())));
    }
    return Value::Object(Registered<U>(),
                         std::static_pointer_cast<void>(std::const_pointer_cast<std::remove_const_t<U>>(p)));
}

template <class T>
Value ToValue(T&& x) {
    using D = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<D, Value>)
        return std::forward<T>(x);
    else if constexpr (std::is_same_v<D, const Type*>)
        return Value::TypeObject(x);
    else if constexpr (IsShared<D>::value)
        return ObjectOf(x);
    else if constexpr (std::is_same_v<D, const char*>)
        return Value(std::string(x));
    else
        return Value(std::forward<T>(x));
}

template <class D>
D FromValue(const Value& v) {
    if constexpr (std::is_same_v<D, Value>)
        return v;
    else if (v.IsNull())
        return D{};
    else if constexpr (std::is_same_v<D, bool>)
        return v.AsBool();
    else if constexpr (std::is_same_v<D, int32_t>)
        return v.AsInt32();
    else if constexpr (std::is_same_v<D, int64_t>)
        return v.AsInt64();
    else if constexpr (std::is_same_v<D, float>)
        return v.AsSingle();
    else if constexpr (std::is_same_v<D, double>)
        return v.AsDouble();
    else if constexpr (std::is_same_v<D, std::string>)
        return v.AsString();
    else if constexpr (std::is_same_v<D, const Type*>)
        return v.AsTypeObject();
    else if constexpr (IsShared<D>::value) {
        using U = typename D::element_type;
        return std::static_pointer_cast<U>(v.SharedAs(Registered<std::remove_const_t<U>>()));
    } else {
        static_assert(IsShared<D>::value, "unsupported parameter type");
    }
}

namespace Detail {

template <class D>
struct ArgHolder {
    D value;
    explicit ArgHolder(const Value& v) : value(FromValue<D>(v)) {}
    D& Get() { return value; }
    void WriteBack(Value&) {}
};
template <class T>
struct ArgHolder<Out<T>> {
    Out<T> value;
    explicit ArgHolder(const Value&) {}
    Out<T>& Get() { return value; }
    void WriteBack(Value& slot) { slot = ToValue(value.value); }
};

template <class F>
struct Signature : Signature<decltype(&F::operator())> {};
template <class R, class... A>
struct Signature<R (*)(A...)> {
    using Ret = R;
    using Args = std::tuple<A...>;
};
template <class L, class R, class... A>
struct Signature<R (L::*)(A...) const> {
    using Ret = R;
    using Args = std::tuple<A...>;
};
template <class L, class R, class... A>
struct Signature<R (L::*)(A...)> {
    using Ret = R;
    using Args = std::tuple<A...>;
};

template <class R, class... A, class F, size_t... I>
Value CallWith(F& fn, std::vector<Value>& args, std::index_sequence<I...>) {
    std::tuple<ArgHolder<std::remove_cvref_t<A>>...> held{ArgHolder<std::remove_cvref_t<A>>(args[I])...};
    if constexpr (std::is_void_v<R>) {
        fn(std::get<I>(held).Get()...);
        (std::get<I>(held).WriteBack(args[I]), ...);
        return {};
    } else {
        Value result = ToValue(fn(std::get<I>(held).Get()...));
        (std::get<I>(held).WriteBack(args[I]), ...);
        return result;
    }
}

template <class... A>
std::vector<ParameterInfo> ParametersOf(const std::vector<Value>& defaults) {
    std::vector<ParameterInfo> params{
        ParameterInfo{"", TypeOf<A>(), IsOut<std::remove_cvref_t<A>>::value, {}}...};
    if (defaults.size() > params.size()) throw std::logic_error("more defaults than parameters");
    const size_t first = params.size() - defaults.size();
    for (size_t i = 0; i < defaults.size(); ++i) params[first + i].DefaultValue = defaults[i];
    for (size_t i = 0; i < params.size(); ++i) params[i].Name = "arg" + std::to_string(i);
    return params;
}

template <class C>
C& Self(const Value& target) {
    auto* self = static_cast<C*>(target.PointerAs(Registered<C>()));
    if (!self) throw NoxumException("Object does not match target type.");
    return *self;
}

// Static: fn(A...). Instance: fn(C&, A...).
template <class C, bool Instance, class F, class R, class Tuple>
struct Maker;
template <class C, bool Instance, class F, class R, class... A>
struct Maker<C, Instance, F, R, std::tuple<A...>> {
    static void Fill(MethodInfo& m, F fn, const std::vector<Value>& defaults) {
        if constexpr (Instance) {
            Fill2<A...>(m, std::move(fn), defaults);
        } else {
            m.Parameters = ParametersOf<A...>(defaults);
            m.ReturnType = TypeOf<R>();
            m.Body = [fn = std::move(fn)](const Value&, std::vector<Value>& args) mutable {
                return CallWith<R, A...>(fn, args, std::index_sequence_for<A...>{});
            };
        }
    }
    template <class S, class... Rest>
    static void Fill2(MethodInfo& m, F fn, const std::vector<Value>& defaults) {
        static_assert(std::is_same_v<std::remove_cvref_t<S>, C>,
                      "an instance member's first parameter is the object");
        m.Parameters = ParametersOf<Rest...>(defaults);
        m.ReturnType = TypeOf<R>();
        m.Body = [fn = std::move(fn)](const Value& target, std::vector<Value>& args) mutable {
            C& self = Self<C>(target);
            auto bound = [&](auto&&... a) -> decltype(auto) {
                return fn(self, std::forward<decltype(a)>(a)...);
            };
            return CallWith<R, Rest...>(bound, args, std::index_sequence_for<Rest...>{});
        };
    }
};

template <class C, class R, class... A>
auto FromMember(R (C::*pm)(A...)) {
    return [pm](C& self, A... a) -> R { return (self.*pm)(std::forward<A>(a)...); };
}
template <class C, class R, class... A>
auto FromMember(R (C::*pm)(A...) const) {
    return [pm](C& self, A... a) -> R { return (self.*pm)(std::forward<A>(a)...); };
}

}  // namespace Detail

struct MemberOptions {
    Access access = Access::Public;
    // Declared defaults of the trailing parameters.
    std::vector<Value> defaults;
};

template <class C>
class ClassBuilder {
public:
    ClassBuilder(Module& module, const std::string& fullName) : m_type(&module.AddType(fullName)) {
        m_type->Define().SetCppType(typeid(C));
        m_type->Define().SetBase(Types::Object(), [](void* p) { return p; });
        Types::RegisterCppType(typeid(C), m_type);
    }

    const Type* Get() const { return m_type; }

    template <class B>
    ClassBuilder& Base() {
        static_assert(std::is_base_of_v<B, C>);
        m_type->Define().SetBase(Registered<B>(),
                                 [](void* p) -> void* { return static_cast<B*>(static_cast<C*>(p)); });
        return *this;
    }
    template <class I>
    ClassBuilder& Interface() {
        static_assert(std::is_base_of_v<I, C>);
        m_type->Define().AddInterface(Registered<I>(),
                                      [](void* p) -> void* { return static_cast<I*>(static_cast<C*>(p)); });
        return *this;
    }

    template <class... A>
    ClassBuilder& Constructor(MemberOptions options = {}) {
        return Factory([](A... a) { return std::make_shared<C>(std::move(a)...); }, std::move(options));
    }
    // fn(A...) -> std::shared_ptr<C> (or a derived class).
    template <class F>
    ClassBuilder& Factory(F fn, MemberOptions options = {}) {
        MethodInfo m;
        using S = Detail::Signature<F>;
        Detail::Maker<C, false, F, typename S::Ret, typename S::Args>::Fill(m, std::move(fn),
                                                                            options.defaults);
        ConstructorInfo ctor;
        ctor.Parameters = std::move(m.Parameters);
        ctor.Body = [body = std::move(m.Body)](std::vector<Value>& args) { return body(Value(), args); };
        m_type->Define().AddConstructor(std::move(ctor));
        return *this;
    }

    template <class M>
    ClassBuilder& Field(const std::string& name, M C::*member, Access access = Access::Public) {
        FieldInfo f;
        f.Name = name;
        f.MemberAccess = access;
        f.FieldType = TypeOf<M>();
        f.Getter = [member](const Value& target) { return ToValue(Detail::Self<C>(target).*member); };
        f.Setter = [member](const Value& target, const Value& v) {
            Detail::Self<C>(target).*member = FromValue<M>(v);
        };
        m_type->Define().AddField(std::move(f));
        return *this;
    }
    template <class M>
    ClassBuilder& StaticField(const std::string& name, M* variable, Access access = Access::Public) {
        FieldInfo f;
        f.Name = name;
        f.IsStatic = true;
        f.MemberAccess = access;
        f.FieldType = TypeOf<M>();
        f.Getter = [variable](const Value&) { return ToValue(*variable); };
        if constexpr (!std::is_const_v<M>)
            f.Setter = [variable](const Value&, const Value& v) { *variable = FromValue<M>(v); };
        m_type->Define().AddField(std::move(f));
        return *this;
    }

    // getter(C&) -> R; setter(C&, V) or nullptr for a read-only property.
    template <class G, class S = std::nullptr_t>
    ClassBuilder& Property(const std::string& name, G getter, S setter = nullptr,
                           Access access = Access::Public) {
        PropertyInfo p;
        p.Name = name;
        p.MemberAccess = access;
        using R = typename Detail::Signature<G>::Ret;
        p.PropertyType = TypeOf<R>();
        p.Getter = [getter](const Value& target) mutable { return ToValue(getter(Detail::Self<C>(target))); };
        if constexpr (!std::is_same_v<S, std::nullptr_t>) {
            using V = std::remove_cvref_t<std::tuple_element_t<1, typename Detail::Signature<S>::Args>>;
            p.Setter = [setter](const Value& target, const Value& v) mutable {
                setter(Detail::Self<C>(target), FromValue<V>(v));
            };
        }
        m_type->Define().AddProperty(std::move(p));
        return *this;
    }
    // getter() -> R; setter(V) or nullptr.
    template <class G, class S = std::nullptr_t>
    ClassBuilder& StaticProperty(const std::string& name, G getter, S setter = nullptr,
                                 Access access = Access::Public) {
        PropertyInfo p;
        p.Name = name;
        p.IsStatic = true;
        p.MemberAccess = access;
        p.PropertyType = TypeOf<typename Detail::Signature<G>::Ret>();
        p.Getter = [getter](const Value&) mutable { return ToValue(getter()); };
        if constexpr (!std::is_same_v<S, std::nullptr_t>) {
            using V = std::remove_cvref_t<std::tuple_element_t<0, typename Detail::Signature<S>::Args>>;
            p.Setter = [setter](const Value&, const Value& v) mutable { setter(FromValue<V>(v)); };
        }
        m_type->Define().AddProperty(std::move(p));
        return *this;
    }

    // fn is a member function of C, or a callable taking (C&, A...).
    template <class F>
    ClassBuilder& Method(const std::string& name, F fn, MemberOptions options = {}) {
        if constexpr (std::is_member_function_pointer_v<F>) {
            return Method(name, Detail::FromMember(fn), std::move(options));
        } else {
            return Add<true>(name, std::move(fn), options);
        }
    }
    template <class F>
    ClassBuilder& StaticMethod(const std::string& name, F fn, MemberOptions options = {}) {
        return Add<false>(name, std::move(fn), options);
    }

    // A method described by hand (generic methods, for one).
    ClassBuilder& AddMethod(MethodInfo method) {
        m_type->Define().AddMethod(std::move(method));
        return *this;
    }

    ClassBuilder& ToString(std::function<std::string(C&)> fn) {
        m_type->Define().SetToString([fn = std::move(fn)](const Value& v) { return fn(Detail::Self<C>(v)); });
        return *this;
    }

private:
    template <bool Instance, class F>
    ClassBuilder& Add(const std::string& name, F fn, const MemberOptions& options) {
        MethodInfo m;
        m.Name = name;
        m.IsStatic = !Instance;
        m.MemberAccess = options.access;
        using S = Detail::Signature<F>;
        Detail::Maker<C, Instance, F, typename S::Ret, typename S::Args>::Fill(m, std::move(fn),
                                                                               options.defaults);
        m_type->Define().AddMethod(std::move(m));
        return *this;
    }

    Type* m_type;
};

}  // namespace Noxum::Reflection
