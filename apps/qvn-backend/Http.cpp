#include "apps/qvn-backend/Http.hpp"

#include <array>

namespace QvnBackend {
namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

// Equal ignoring the case of ASCII letters (without building lower-case copies).
bool IEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

}  // namespace

const std::string* Request::Header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (IEquals(k, name)) return &v;
    return nullptr;
}

const std::string* Request::Query(std::string_view name) const {
    for (const auto& [k, v] : query)
        if (k == name) return &v;
    return nullptr;
}

size_t Request::QueryCount(std::string_view name) const {
    size_t n = 0;
    for (const auto& [k, v] : query)
        if (k == name) ++n;
    return n;
}

const std::string* Request::Field(std::string_view name) const {
    for (const auto& f : fields)
        if (f.name == name) return &f.value;
    return nullptr;
}

const std::string* Request::Param(std::string_view name) const {
    if (const std::string* f = Field(name)) return f;
    return Query(name);
}

std::string Request::Bearer() const {
    const std::string* auth = Header("Authorization");
    if (!auth || auth->size() <= 7 || AsciiLower(auth->substr(0, 7)) != "bearer ") return {};
    return auth->substr(7);
}

Response Response::Json(const nlohmann::json& value, int status) {
    Response r;
    r.status = status;
    r.body = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return r;
}

Response Response::Error(int code, const std::string& message) {
    Response r = Json({{"error_code", code}, {"error_msg", message}});
    r.note = message;
    return r;
}

Response Response::Status(int status, const std::string& message) {
    Response r = Json({{"error", message}}, status);
    r.note = message;
    return r;
}

std::string RequestPath(const std::string& target) {
    auto path = PercentDecode(std::string_view(target).substr(0, target.find('?')), false);
    return path ? *path : std::string();
}

bool DecodeRequest(Request& request, const WireLimits& limits, std::string* error, bool decodeBody) {
    size_t question = request.target.find('?');
    std::string_view rawPath = std::string_view(request.target).substr(0, question);
    auto path = PercentDecode(rawPath, false);
    if (!path || path->empty() || (*path)[0] != '/' || path->find('\0') != std::string::npos) {
        if (error) *error = "bad path";
        return false;
    }
    request.path = std::move(*path);
    if (question != std::string::npos) {
        request.rawQuery = request.target.substr(question + 1);
        auto query = ParsePairs(request.rawQuery, false, limits, error);
        if (!query) return false;
        request.query = std::move(*query);
    }
    if (request.body.empty()) {
        request.bodyKind = BodyKind::None;
        return true;
    }
    if (!decodeBody) {
        request.bodyKind = BodyKind::Raw;
        return true;
    }
    const std::string* contentType = request.Header("Content-Type");
    std::string type = contentType ? AsciiLower(contentType->substr(0, contentType->find(';'))) : "";
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();
    if (type == "application/x-www-form-urlencoded") {
        auto pairs = ParsePairs(request.body, true, limits, error);
        if (!pairs) return false;
        for (auto& [k, v] : *pairs)
            request.fields.push_back(FormField{std::move(k), std::move(v), {}, {}, false});
        request.bodyKind = BodyKind::UrlEncoded;
    } else if (type == "multipart/form-data") {
        auto boundary = MultipartBoundary(*contentType);
        if (!boundary) {
            if (error) *error = "multipart body without a valid boundary";
            return false;
        }
        auto fields = ParseMultipart(request.body, *boundary, limits, error);
        if (!fields) return false;
        request.fields = std::move(*fields);
        request.bodyKind = BodyKind::Multipart;
    } else if (type == "application/json") {
        if (!JsonDepthWithin(request.body, limits.maxJsonDepth)) {
            if (error) *error = "JSON nested too deeply";
            return false;
        }
        request.json = nlohmann::json::parse(request.body, nullptr, false);
        if (request.json.is_discarded()) {
            if (error) *error = "body is not JSON";
            return false;
        }
        request.bodyKind = BodyKind::Json;
    } else {
        // The statistics upload sends JSON lines without a content type: kept as raw text.
        request.bodyKind = BodyKind::Raw;
    }
    return true;
}

bool IsSecretName(std::string_view name) {
    static const std::array<std::string_view, 25> secrets = {"password",
                                                             "refresh_token",
                                                             "access_token",
                                                             "token",
                                                             "jwt",
                                                             "id_token",
                                                             "verification_code",
                                                             "code",
                                                             "id_num",
                                                             "idcard",
                                                             "client_key",
                                                             "phone_password",
                                                             "email_password",
                                                             "client_secret",
                                                             "s3_sk",
                                                             "s3_session_token",
                                                             "authorization",
                                                             "cookie",
                                                             "anonymous_password",
                                                             "id_name",
                                                             "pay_token",
                                                             "iap_data",
                                                             "signature",
                                                             "device_token",
                                                             "push_token"};
    for (auto s : secrets)
        if (IEquals(name, s)) return true;
    return false;
}

}  // namespace QvnBackend
