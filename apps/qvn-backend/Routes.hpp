#pragma once
// Wires every route group and admin route into a server.
#include "apps/qvn-backend/Server.hpp"

namespace QvnBackend {
// Seed hooks of the tables that later route groups own.
void RegisterStoreHooks(Store& store);
void RegisterRoutes(Server& server, Store& store);
}  // namespace QvnBackend
