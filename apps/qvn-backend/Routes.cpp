#include "apps/qvn-backend/Routes.hpp"

#include "apps/qvn-backend/Admin.hpp"

namespace QvnBackend {

void RegisterStoreHooks(Store&) {}

void RegisterRoutes(Server& server, Store& store) {
    RegisterNameRoutes(server.Routes());
    if (server.Info().testRoutes) RegisterTestRoutes(server.Routes());
    RegisterAdminRoutes(server, store);
}

}  // namespace QvnBackend
