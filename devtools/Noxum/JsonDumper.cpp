#include "devtools/Noxum/JsonDumper.hpp"

#include <cmath>
#include <exception>
#include <nlohmann/json.hpp>

#include "devtools/Noxum/Reflection/Type.hpp"

namespace Noxum {

namespace {

using Reflection::Access;
using Reflection::Type;
using Reflection::Value;

nlohmann::json Number(double value) {
    // JSON has no NaN or infinities: their text form keeps them readable.
    if (!std::isfinite(value)) return Value(value).ToString();
    return value;
}

nlohmann::json ToJson(const Value& value, int depth) {
    if (value.IsNull()) return nullptr;
    if (value.IsBool()) return value.AsBool();
    if (value.IsInt32()) return value.AsInt32();
    if (value.IsInt64()) return value.AsInt64();
    if (value.IsSingle()) return Number(value.AsSingle());
    if (value.IsDouble()) return Number(value.AsDouble());
    if (value.IsString()) return value.AsString();
    if (value.IsTypeObject()) return value.AsTypeObject() ? value.AsTypeObject()->FullName() : "";
    if (depth >= JsonDumper::MaxDepth) return value.ToString();
    nlohmann::json object = nlohmann::json::object();
    auto member = [&](const std::string& name, auto&& read) {
        if (object.contains(name)) return;  // a base's member hidden by the derived one
        try {
            object[name] = ToJson(read(), depth + 1);
        } catch (const std::exception& e) {
            object[name] = e.what();
        }
    };
    for (const Type* type = value.GetType(); type; type = type->BaseType()) {
        for (const auto& field : type->DeclaredFields())
            if (!field.IsStatic && field.MemberAccess == Access::Public && field.Getter)
                member(field.Name, [&] { return field.GetValue(value); });
        for (const auto& property : type->DeclaredProperties())
            if (!property.IsStatic && property.MemberAccess == Access::Public && property.Getter)
                member(property.Name, [&] { return property.GetValue(value); });
    }
    if (object.empty()) return value.ToString();
    return object;
}

}  // namespace

std::string JsonDumper::Dump(const Value& value) {
    return ToJson(value, 0).dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace Noxum
