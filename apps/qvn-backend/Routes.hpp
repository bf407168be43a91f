#pragma once
// Every route group and admin route of the back end, with the state they share.
#include <vector>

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

// A route group's service, kept as long as the process serves (its routes hold it). Held from
// a list that is read, so each one stays reachable: an optimiser drops a pointer that is only
// ever written, and the leak checker then reports the service.
template <class Service>
Service& KeepServing(Service* service) {
    static auto* kept = new std::vector<Service*>();
    kept->push_back(service);
    return *service;
}

void RegisterPayRoutes(Server& server, Store& store, Accounts& accounts);
void RegisterMessageRoutes(Server& server, Store& store, Accounts& accounts);
void RegisterMailRoutes(Server& server, Store& store, Accounts& accounts);
void RegisterFileRoutes(Server& server, Store& store, Accounts& accounts);
void RegisterChatRoutes(Router& router, Accounts& accounts);

}  // namespace QvnBackend
