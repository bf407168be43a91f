#pragma once
// A decoded request and the answer a route gives, independent of the socket that carried them.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "apps/qvn-backend/WireCodec.hpp"

namespace QvnBackend {

enum class BodyKind { None, UrlEncoded, Multipart, Json, Raw };

struct Request {
    std::string method;  // as sent: "GET", "POST", ...
    std::string target;  // path and query as sent
    std::string path;    // percent-decoded path
    std::string rawQuery;
    Pairs query;
    Pairs headers;  // in order, names as sent
    std::string body;
    BodyKind bodyKind = BodyKind::None;
    std::vector<FormField> fields;  // URL-encoded or multipart
    nlohmann::json json;            // when bodyKind is Json
    int port = 0;
    bool tls = false;

    // Header by name, ignoring letter case; nullptr when absent.
    const std::string* Header(std::string_view name) const;
    // First query value of that name.
    const std::string* Query(std::string_view name) const;
    size_t QueryCount(std::string_view name) const;
    // First form field of that name.
    const std::string* Field(std::string_view name) const;
    // A form field, else the query value (GETs carry everything in the query).
    const std::string* Param(std::string_view name) const;
    // The bearer token of "Authorization: Bearer ...", or "".
    std::string Bearer() const;
};

struct Response {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    Pairs headers;
    std::string note;  // why, for the request log (an application error's reason)

    static Response Json(const nlohmann::json& value, int status = 200);
    // An application error: HTTP 200 with error_code and error_msg.
    static Response Error(int code, const std::string& message);
    // A request-level failure (400, 401, 404, ...), still a JSON body.
    static Response Status(int status, const std::string& message);
};

// Decodes query, form, multipart or JSON body. Answers false with a reason on a body that does
// not parse (the caller answers 400).
// The percent-decoded path of a request target, "" when it does not decode.
std::string RequestPath(const std::string& target);

// With decodeBody false the body stays raw text whatever its type.
bool DecodeRequest(Request& request, const WireLimits& limits, std::string* error, bool decodeBody = true);

// Field names whose values the log and the tables keep only as digests.
bool IsSecretName(std::string_view name);

}  // namespace QvnBackend
