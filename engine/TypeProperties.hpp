#pragma once
// The public properties of registered types, standing in for the original's reflection of
// property getters: a type lists its properties in the order they are added, each read
// through a getter into a Reflected value that a reader (the diagnostic dump) walks.
//
//   TypeProperties::Add<Point>("X", [](const Point& p) { return Reflected::Of(p.x); });
//   TypeProperties::Add<Point>("Y", &Point::GetY);      // a const member function
//
//   TypeProperties::AddBase<Circle, Shape>();            // Shape's properties follow Circle's
//
// A getter may throw; the reader decides what that costs. Thread-safe.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/Text/Format.hpp"

namespace Engine {

// One value as reflection sees it.
struct Reflected {
    enum class Kind { Null, Value, String, List, Map, Object };

    Kind kind = Kind::Null;
    std::string text;                                    // Value and String
    std::vector<Reflected> items;                        // List
    std::vector<std::pair<Reflected, Reflected>> pairs;  // Map, in the map's order
    std::shared_ptr<const void> object;                  // Object: the instance
    std::type_index type = typeid(void);                 // Object: its exact type

    // Defined after the class: clang 14 cannot make them inside its body, where the list of
    // pairs of Reflected values is not complete yet.
    Reflected();
    Reflected(const Reflected&);
    Reflected(Reflected&&) noexcept;
    Reflected& operator=(const Reflected&);
    Reflected& operator=(Reflected&&) noexcept;
    ~Reflected();

    static Reflected Null();
    static Reflected Value(std::string text) { return Make(Kind::Value, std::move(text)); }
    static Reflected String(std::string text) { return Make(Kind::String, std::move(text)); }
    template <class T>
    static Reflected Instance(std::shared_ptr<const T> instance) {
        if (!instance) return Null();
        Reflected r;
        r.kind = Kind::Object;
        r.type = typeid(*instance);
        r.object = std::static_pointer_cast<const void>(std::move(instance));
        return r;
    }

    // Numbers, booleans and enumerations as their text (enumerations by their number);
    // texts; vectors as lists; maps as maps; shared pointers as instances (or null); and
    // optionals as their value or null.
    template <class T>
    static Reflected Of(const T& value) {
        using D = std::decay_t<T>;
        if constexpr (std::is_same_v<D, bool>) {
            return Value(value ? "True" : "False");
        } else if constexpr (std::is_enum_v<D>) {
            return Value(std::to_string(static_cast<std::underlying_type_t<D>>(value)));
        } else if constexpr (std::is_arithmetic_v<D>) {
            return Value(Format("{0}", value));
        } else if constexpr (std::is_convertible_v<const D&, std::string>) {
            return String(std::string(value));
        } else if constexpr (IsVector<D>::value) {
            Reflected r;
            r.kind = Kind::List;
            for (const auto& item : value) r.items.push_back(Of(item));
            return r;
        } else if constexpr (IsMap<D>::value) {
            Reflected r;
            r.kind = Kind::Map;
            for (const auto& [k, v] : value) r.pairs.emplace_back(Of(k), Of(v));
            return r;
        } else if constexpr (IsShared<D>::value) {
            return Instance(std::shared_ptr<const typename IsShared<D>::element>(value));
        } else if constexpr (IsOptional<D>::value) {
            return value ? Of(*value) : Null();
        } else {
            static_assert(sizeof(D) == 0, "Reflected::Of: no reflected form for this type");
        }
    }

private:
    static Reflected Make(Kind kind, std::string text) {
        Reflected r;
        r.kind = kind;
        r.text = std::move(text);
        return r;
    }
    template <class X>
    struct IsVector : std::false_type {};
    template <class X, class A>
    struct IsVector<std::vector<X, A>> : std::true_type {};
    template <class X>
    struct IsMap : std::false_type {};
    template <class K, class V, class C, class A>
    struct IsMap<std::map<K, V, C, A>> : std::true_type {};
    template <class X>
    struct IsShared : std::false_type {};
    template <class X>
    struct IsShared<std::shared_ptr<X>> : std::true_type {
        using element = X;
    };
    template <class X>
    struct IsOptional : std::false_type {};
    template <class X>
    struct IsOptional<std::optional<X>> : std::true_type {};
};

inline Reflected::Reflected() = default;
inline Reflected::Reflected(const Reflected&) = default;
inline Reflected::Reflected(Reflected&&) noexcept = default;
inline Reflected& Reflected::operator=(const Reflected&) = default;
inline Reflected& Reflected::operator=(Reflected&&) noexcept = default;
inline Reflected::~Reflected() = default;
inline Reflected Reflected::Null() { return {}; }

struct PropertyInfo {
    std::string name;
    std::function<Reflected(const void* instance)> get;
};

class TypeProperties {
public:
    template <class T>
    static void Add(std::string name, std::function<Reflected(const T&)> getter) {
        PropertyInfo p{std::move(name),
                       [g = std::move(getter)](const void* o) { return g(*static_cast<const T*>(o)); }};
        std::lock_guard lock(Mutex());
        Table()[typeid(T)].push_back(std::move(p));
    }
    template <class T, class F, class = std::enable_if_t<std::is_invocable_r_v<Reflected, F, const T&>>>
    static void Add(std::string name, F getter) {
        Add<T>(std::move(name), std::function<Reflected(const T&)>(std::move(getter)));
    }
    template <class T, class V>
    static void Add(std::string name, V (T::*getter)() const) {
        Add<T>(std::move(name), std::function<Reflected(const T&)>(
                                    [getter](const T& o) { return Reflected::Of((o.*getter)()); }));
    }

    // B's properties (and its bases') are T's as well, after T's own.
    template <class T, class B>
    static void AddBase() {
        static_assert(std::is_base_of_v<B, T>, "AddBase<T, B>: B must be a base class of T");
        std::lock_guard lock(Mutex());
        Bases()[typeid(T)].push_back({typeid(B), [](const void* o) -> const void* {
                                          return static_cast<const B*>(static_cast<const T*>(o));
                                      }});
    }

    // Every property of the type: its own in the order added, then each base's; a getter
    // takes a pointer to the exact type.
    static std::vector<PropertyInfo> All(std::type_index type) {
        std::lock_guard lock(Mutex());
        std::vector<PropertyInfo> out;
        Collect(
            type, [](const void* o) { return o; }, out, 0);
        return out;
    }
    static void Clear(std::type_index type) {
        std::lock_guard lock(Mutex());
        Table().erase(type);
        Bases().erase(type);
    }

private:
    using Upcast = std::function<const void*(const void*)>;
    struct Base {
        std::type_index type;
        Upcast upcast;
    };
    static void Collect(std::type_index type, const Upcast& toType, std::vector<PropertyInfo>& out,
                        int depth) {
        if (depth > 64) return;  // a base chain this long is a registration loop
        if (auto it = Table().find(type); it != Table().end())
            for (const auto& p : it->second)
                out.push_back({p.name, [get = p.get, toType](const void* o) { return get(toType(o)); }});
        if (auto it = Bases().find(type); it != Bases().end())
            for (const auto& b : it->second)
                Collect(
                    b.type, [toType, up = b.upcast](const void* o) { return up(toType(o)); }, out, depth + 1);
    }
    static std::unordered_map<std::type_index, std::vector<Base>>& Bases() {
        static std::unordered_map<std::type_index, std::vector<Base>> b;
        return b;
    }
    static std::mutex& Mutex() {
        static std::mutex m;
        return m;
    }
    static std::unordered_map<std::type_index, std::vector<PropertyInfo>>& Table() {
        static std::unordered_map<std::type_index, std::vector<PropertyInfo>> t;
        return t;
    }
};

}  // namespace Engine
