#pragma once
// The bearer checks of the account and character routes.
#include "apps/qvn-backend/Accounts.hpp"
#include "apps/qvn-backend/Router.hpp"

namespace QvnBackend {

// The token behind "Authorization: Bearer" of the given kind, or the 401 answer.
std::optional<Response> RequireBearer(const Request& request, Accounts& accounts, bool character,
                                      TokenRow* token);

struct Caller {
    GameRow game;
    TokenRow token;
    AccountRow account;
};

// The request-layer checks, then the bearer of the given kind, whose account must be of the
// request's game.
std::optional<Response> Authenticate(const Request& request, RouteContext& context, Accounts& accounts,
                                     bool character, Caller& caller);

}  // namespace QvnBackend
