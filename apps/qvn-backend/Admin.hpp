#pragma once
#include "apps/qvn-backend/Server.hpp"

namespace QvnBackend {
// The admin routes every build has: seed, fault knobs, request log.
void RegisterAdminRoutes(Server& server, Store& store);
}  // namespace QvnBackend
