// The chat server's check of a player: the chat server (prosody with
// apps/prosody/mod_auth_qvn_gateway.lua) signs a player in with the character
// token as the password and asks here whether the token is a live character token of the
// user it names ("gateway2|<game>|<character id>"). Answers 200 {"success": true} or 401.
#include "apps/qvn-backend/Bearer.hpp"
#include "apps/qvn-backend/Routes.hpp"

namespace QvnBackend {

void RegisterChatRoutes(Router& router, Accounts& accounts) {
    router.Add("GET", "gateway2", "/chat/verify", [&accounts](const Request& request, RouteContext&) {
        TokenRow token;
        if (auto error = RequireBearer(request, accounts, true, &token)) return *error;
        const std::string* user = request.Query("user");
        auto account = accounts.Find(token.accountId);
        if (!user || !account || *user != "gateway2|" + account->game + "|" + token.characterId)
            return Response::Status(401, "the token is not this user's");
        return Response::Json({{"success", true}});
    });
}

}  // namespace QvnBackend
