/*
 * Registers the operator's endpoints on the server: loading a seed into the store, adding, listing
 * and clearing fault knobs, and reading back the request log. The handlers keep references to the
 * server or the store, so both must outlive the registered routes. A body that is not JSON, or
 * that the store or the knob parser refuses, is answered with status 400 and changes no knob.
 */
#include "apps/qvn-backend/Admin.hpp"

#include "engine/Text/StrictNumber.hpp"

namespace QvnBackend {
namespace {

using Json = nlohmann::json;

// A missing parameter and one that does not parse as a strict integer both give the fallback, so a
// typo is not reported to the caller.
int64_t QueryNumber(const Request& request, const char* name, int64_t fallback) {
    const std::string* text = request.Query(name);
    if (!text) return fallback;
    auto value = Engine::ParseStrictInt64(*text);
    return value ? *value : fallback;
}

}  // namespace

void RegisterAdminRoutes(Server& server, Store& store) {
    server.AddAdminRoute("POST", "/admin/seed", [&store](const Request& request) {
        if (request.bodyKind != BodyKind::Json) return Response::Status(400, "the seed is a JSON body");
        std::string error;
        if (!store.LoadSeed(request.json, &error)) return Response::Status(400, error);
        return Response::Json({{"success", true}});
    });
    server.AddAdminRoute("POST", "/admin/knobs", [&server](const Request& request) {
        if (request.bodyKind != BodyKind::Json) return Response::Status(400, "a knob is a JSON body");
        std::string error;
        auto fault = Fault::FromJson(request.json, &error);
        if (!fault) return Response::Status(400, error);
        return Response::Json({{"id", server.Faults().Add(*fault)}});
    });
    server.AddAdminRoute("GET", "/admin/knobs", [&server](const Request&) {
        return Response::Json({{"knobs", server.Faults().List()}});
    });
    server.AddAdminRoute("DELETE", "/admin/knobs", [&server](const Request&) {
        server.Faults().Clear();
        return Response::Json({{"success", true}});
    });
    server.AddAdminRoute("GET", "/admin/requests", [&store](const Request& request) {
        const std::string* path = request.Query("path");
        // limit=0 becomes 1, limit=50000 becomes 10000, and limit=abc becomes 1000.
        int64_t limit = std::clamp<int64_t>(QueryNumber(request, "limit", 1000), 1, 10000);
        return Response::Json(
            {{"requests", store.RequestLog(QueryNumber(request, "after", 0), limit, path ? *path : "")}});
    });
}

}  // namespace QvnBackend
