#pragma once
// Every route group and admin route of the back end, with the state they share.
#include "apps/qvn-backend/Accounts.hpp"
#include "apps/qvn-backend/ChatSocket.hpp"
#include "apps/qvn-backend/Outbox.hpp"
#include "apps/qvn-backend/Server.hpp"

namespace QvnBackend {

class Services {
public:
    // Hooks the tables of the route groups into the store's seed loading.
    explicit Services(Store& store);
    void Register(Server& server);

    Store& store;
    Accounts accounts;
    Outbox outbox;
    ChatHub chat;
};

void RegisterPayRoutes(Server& server, Store& store, Accounts& accounts);
void RegisterMessageRoutes(Server& server, Store& store, Accounts& accounts);
void RegisterMailRoutes(Server& server, Store& store, Accounts& accounts);
void RegisterFileRoutes(Server& server, Store& store, Accounts& accounts);
void RegisterChatRoutes(Router& router, Accounts& accounts);

}  // namespace QvnBackend
