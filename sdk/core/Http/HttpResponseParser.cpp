#include "sdk/core/Http/HttpResponseParser.hpp"

namespace Zel {

std::optional<ObjectMap> HttpResponseParser::ReadObject(const std::string& body) {
    if (IsBlank(body)) return std::nullopt;
    try {
        Object value = Qvn::TMiniJSON::Deserialize(body);
        if (ObjectMap* map = value.GetMap()) return std::move(*map);
    } catch (const std::exception&) {
        // a body that is no JSON gives no object
    }
    return std::nullopt;
}

}  // namespace Zel
