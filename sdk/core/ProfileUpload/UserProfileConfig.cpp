/*
 * Writes the file settings as a JSON object whose keys keep the order in which they are assigned.
 */
#include "sdk/core/ProfileUpload/UserProfileConfig.hpp"

namespace Zel::ProfileUpload {

nlohmann::ordered_json ProfileFileConfig::ToJson() const {
    using Json = nlohmann::ordered_json;
    Json out = Json::object();
    // An untouched configuration gives compressType 1, uploadType 1, authorities null, mime
    // "image/jpeg" and tailor null: the five keys are present either way.
    out["compressType"] = static_cast<int>(compressType);
    out["uploadType"] = static_cast<int>(uploadType);
    out["authorities"] = authorities ? Json(*authorities) : Json(nullptr);
    out["mime"] = mime ? Json(*mime) : Json(nullptr);
    if (tailor) {
        Json t = Json::object();
        t["type"] = tailor->type;
        t["width"] = tailor->width;
        t["quality"] = tailor->quality;
        t["size"] = tailor->size;
        out["tailor"] = std::move(t);
    } else {
        out["tailor"] = nullptr;
    }
    return out;
}

}  // namespace Zel::ProfileUpload
