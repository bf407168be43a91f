// The account service (sign-in, refresh, binding, lookup, codes), the real-name service and the
// browser relay page.
#include <cctype>

#include "apps/qvn-backend/Accounts.hpp"
#include "apps/qvn-backend/Bearer.hpp"
#include "apps/qvn-backend/Crypto.hpp"
#include "apps/qvn-backend/Outbox.hpp"
#include "apps/qvn-backend/Router.hpp"
#include "engine/Text/StrictNumber.hpp"

namespace QvnBackend {
namespace {

using Json = nlohmann::json;

// Codes the SDK maps (its login error table).
constexpr int kAlreadyBound = 5000;
// Answered only for a phone or mailbox name without a stored credential; other platforms get
// kWrongPassword in that case.
constexpr int kAccountNotExist = 5005;
// Shared by wrong passwords, channel credentials that are not accepted, a wrong guest password and
// wrong verification codes.
constexpr int kWrongPassword = 5006;
constexpr int kCodeLimit = 5020;
constexpr int kPhonePasswordExpired = 6014;
// One code for each way a refresh can fail: no live token of that text, no account behind it, or
// an account of another game.
constexpr int kRefreshTokenRevoked = 6018;
constexpr int kDeviceBanned = 9006;
constexpr int kAccountBanned = 9011;
// The back end's own.
constexpr int kWrongClientKey = 1008;
constexpr int kIdNumberRefused = 1009;

// Turns an absent field into an empty string. Where absent and empty must differ, as with
// "client_key", the handlers test the pointer themselves.
std::string Text(const std::string* value) { return value ? *value : std::string(); }

// The small per-game policy the seed's "auth_policy" sets; every member has a default.
struct Policy {
    // Must be a JSON object or empty object, which PolicyOf ensures; the getters below look
    // members up by key.
    Json doc;
    // Only a JSON integer counts: 60 is used, while "60" or 60.0 gives the fallback. The range is
    // not checked, so a zero or negative number reaches the caller as it stands.
    int64_t Int(const char* key, int64_t fallback) const {
        auto it = doc.find(key);
        return it != doc.end() && it->is_number_integer() ? it->get<int64_t>() : fallback;
    }
    bool Flag(const char* key, bool fallback) const {
        auto it = doc.find(key);
        return it != doc.end() && it->is_boolean() ? it->get<bool>() : fallback;
    }
    // Checks that the member is an array but not what its elements are; an empty array is a valid
    // setting and replaces the default list.
    Json List(const char* key, Json fallback) const {
        auto it = doc.find(key);
        return it != doc.end() && it->is_array() ? *it : fallback;
    }
};

// A missing document, or one that is not an object, becomes an empty object, so that each getter
// answers its default. The store is asked on each call; nothing is cached here.
Policy PolicyOf(Store& store, const std::string& game) {
    auto doc = store.Document(game, "auth_policy");
    return Policy{doc && doc->is_object() ? *doc : Json::object()};
}

// Builds the play-time answer shared by the full sign-in answer and both idcard routes. An account
// without certification counts as a minor, because isAdult starts out false. With the default of
// 5400 seconds and now = 1000000, a minor gets play_end_at 1005400; an adult gets 0 for both the
// time left and the end, and is allowed to play whatever the policy says.
Json AntiAddiction(Accounts& accounts, const Policy& policy, int64_t accountId) {
    auto cert = accounts.CertificationOf(accountId);
    int64_t now = NowSeconds();
    int64_t left = cert.isAdult ? 0 : policy.Int("minor_play_seconds", 5400);
    return {{"status", cert.status},
            {"is_adult", cert.isAdult},
            {"play_left_seconds", left},
            {"play_end_at", cert.isAdult ? 0 : now + left},
            {"fail_count", cert.failCount},
            {"is_holiday", policy.Flag("is_holiday", false)},
            {"status_latest", cert.statusLatest},
            {"is_play_allow_time", cert.isAdult || policy.Flag("is_play_allow_time", true)},
            {"base_time_unix", std::to_string(now)}};
}

// The 6 is the length of "email:". A user of another platform gives an empty string.
std::string EmailOf(const std::string& user) { return user.rfind("email:", 0) == 0 ? user.substr(6) : ""; }

// Holds references only; the objects belong to the caller of RegisterAuthRoutes.
struct AuthContext {
    Store& store;
    Accounts& accounts;
    Outbox& outbox;
};

// The full account answer of a sign-in or refresh: new account and refresh tokens.
Json AccountAnswer(AuthContext& auth, const GameRow& game, const AccountRow& account, bool revokeOthers,
                   const std::string& phonePassword) {
    // The policy and the token settings are both looked up by game, so lifetimes and service lists
    // can differ between games.
    Policy policy = PolicyOf(auth.store, game.id);
    auto settings = auth.accounts.Settings(game.id);
    int64_t expiresAt = 0;
    std::string jwt =
        auth.accounts.IssueToken(TokenKind::Account, account.id, "", settings.accountTtl, &expiresAt);
    std::string refresh = auth.accounts.IssueToken(TokenKind::Refresh, account.id, "",
                                                   policy.Int("refresh_token_ttl", 30 * 86400));
    // Runs after the new refresh token is issued, because that token's text is what RevokeTokens
    // must keep. Revoking without it would kill the token this answer is about to hand out.
    // Account tokens are not touched, since only the Refresh kind is passed.
    if (revokeOthers) auth.accounts.RevokeTokens(account.id, TokenKind::Refresh, refresh);
    bool phoneBound = false;
    // The phone flag comes from the account's list of identities, whereas account_email below is
    // read from the account's own user name only.
    for (const auto& identity : auth.accounts.IdentitiesOf(account.id))
        phoneBound = phoneBound || identity.user.rfind("phone:", 0) == 0;
    return {{"jwt", jwt},
            {"refresh_token", refresh},
            {"account_id", account.id},
            {"account_id_str", std::to_string(account.id)},
            {"account_name", account.accountName},
            {"ext_info", ""},
            {"is_bind_phone_number", phoneBound},
            {"allowed_scopes", policy.List("allowed_scopes", {"auth", "pay", "message"})},
            {"expire_at", expiresAt},
            {"is_cn_player", policy.Flag("is_cn_player", false)},
            {"session_id", RandomGuid()},
            {"anti_addiction_info", AntiAddiction(auth.accounts, policy, account.id)},
            {"opened_services", policy.List("opened_services", {"auth", "pay", "message", "chat", "mail",
                                                                "translate", "fileserver"})},
            {"server_time_now_unix", std::to_string(NowSeconds())},
            {"account_email", EmailOf(account.user)},
            {"acc_create_at", std::to_string(account.createdAt)},
            {"phone_password", phonePassword},
            {"forbid_type", std::to_string(account.forbidType)},
            {"forbid_until", account.forbidUntil}};
}

// A response means the caller must stop and return it; no value means the account may go on. A
// forbidType of 0 is no ban at all. Otherwise a forbidUntil of 0 is a ban without end, and any
// other value holds only while it is later than now: with forbidUntil = 500 the ban applies at 499
// and is over at 500.
std::optional<Response> Banned(const AccountRow& account) {
    bool banned = account.forbidType != 0 && (account.forbidUntil == 0 || account.forbidUntil > NowSeconds());
    if (!banned) return std::nullopt;
    // Built by hand rather than with Response::Error because the client also gets the ban's type
    // and end.
    Response r = Response::Json({{"error_code", kAccountBanned},
                                 {"error_msg", "account is banned"},
                                 {"forbid_type", std::to_string(account.forbidType)},
                                 {"forbid_until", account.forbidUntil}});
    r.note = "account is banned";
    return r;
}

std::optional<Response> CheckClientKey(const Request& request, const GameRow& game) {
    const std::string* key = request.Field("client_key");
    // A game without a stored key digest refuses every key, so an unset digest cannot match by
    // accident. Digests are compared, in constant time, instead of the key text.
    if (!key || game.clientKeyDigest.empty() || !ConstantTimeEquals(SecretDigest(*key), game.clientKeyDigest))
        return Response::Error(kWrongClientKey, "client key does not match");
    return std::nullopt;
}

// The SDK's phone and mailbox adapters send the password the code check answered wrapped
// as {"password": "..."}; a bare password is taken as it is.
std::string CodePassword(const std::string& password) {
    // With exceptions turned off, text that is not JSON gives a discarded value, for which
    // is_object() is false, and the password is returned untouched. The test for exactly one
    // string member keeps a password that merely happens to be some other JSON from being
    // unwrapped.
    Json wrapped = Json::parse(password, nullptr, false);
    if (wrapped.is_object() && wrapped.size() == 1 && wrapped.contains("password") &&
        wrapped["password"].is_string())
        return wrapped["password"].get<std::string>();
    return password;
}

// Signs a "platform:userid" in with its secret: channel token, phone or mailbox password.
std::optional<Response> CheckSecret(AuthContext& auth, const GameRow& game, const std::string& user,
                                    const std::string& password) {
    // The device's guest account: the client authorises it again with the game's guest
    // password after the anonymous sign-in made it.
    if (user.rfind("anonymous:", 0) == 0) {
        // Guest names have no credential of their own: the game's single guest password decides
        // for all of them. If the game has no such digest, guest sign-in is refused.
        if (game.anonymousPasswordDigest.empty() ||
            !ConstantTimeEquals(SecretDigest(password), game.anonymousPasswordDigest))
            return Response::Error(kWrongPassword, "wrong anonymous password");
        return std::nullopt;
    }
    // Only phone and mailbox passwords are unwrapped. A channel token goes to the check exactly as
    // sent, even if it is itself JSON.
    bool phoneOrMail = user.rfind("phone:", 0) == 0 || user.rfind("email:", 0) == 0;
    switch (auth.accounts.CheckCredential(game.id, user, phoneOrMail ? CodePassword(password) : password)) {
        case Accounts::CredentialCheck::Ok:
            return std::nullopt;
        case Accounts::CredentialCheck::Missing:
            // For a phone or mailbox, a missing credential means that no code was ever verified
            // for it, as the verify route below is what stores one; the client is told the account
            // does not exist.
            if (phoneOrMail) return Response::Error(kAccountNotExist, "account does not exist");
            return Response::Error(kWrongPassword, "channel credential not accepted");
        case Accounts::CredentialCheck::Wrong:
            return Response::Error(kWrongPassword, "wrong password");
        case Accounts::CredentialCheck::Expired:
            // A separate code from a wrong password, so that the client can ask for a new
            // verification code instead of another try.
            return Response::Error(kPhonePasswordExpired, "password expired, verify again");
    }
    // Each enumerator returns above; this covers a value outside the enum, since the function must
    // return something.
    return Response::Error(kWrongPassword, "wrong password");
}

// The first 17 digits weighted, mod 11, give the check character (GB 11643).
bool IdNumberValid(const std::string& id) {
    // The length is tested first, so the fixed indexes below stay inside the string.
    if (id.size() != 18) return false;
    static const int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    int sum = 0;
    for (int i = 0; i < 17; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(id[i]))) return false;
        sum += (id[i] - '0') * weights[i];
    }
    // The remainder picks the expected character from the table: a weighted sum of 167 leaves 2,
    // and index 2 is 'X'.
    char check = "10X98765432"[sum % 11];
    // toupper lets a lower-case 'x' pass as the check character; digits are unchanged by it.
    return std::toupper(static_cast<unsigned char>(id[17])) == check;
}

// Expects a number that IdNumberValid accepted: characters 6 to 13 are then digits, so std::stoi
// does not throw. They hold the birth date as YYYYMMDD. Whether that date exists in the calendar
// is not checked.
bool IsAdultOn(const std::string& id, int64_t now) {
    int year = std::stoi(id.substr(6, 4)), month = std::stoi(id.substr(10, 2)),
        day = std::stoi(id.substr(12, 2));
    // Today's date is taken in UTC, so the age changes at midnight UTC and not at local midnight.
    time_t t = time_t(now);
    tm today{};
    gmtime_r(&t, &today);
    int age = today.tm_year + 1900 - year;
    // Takes a year off while this year's birthday is still ahead. Someone born on 10 May 2008
    // counts as 26 - 8 - 1 = 17 on 9 May 2026 and as 18 the next day.
    if (today.tm_mon + 1 < month || (today.tm_mon + 1 == month && today.tm_mday < day)) --age;
    return age >= 18;
}

// A platform's enumeration name as the lookup answers it, from a lower-case user prefix.
std::string UserType(const std::string& prefix) {
    // The spelling here is what the client receives; matching lowers each name first, so
    // "googleplusv3" is answered as "GooglePlusV3". The prefix must already be lower case. A
    // prefix not in the table is returned as it is.
    static const char* names[] = {
        "Default",         "Facebook", "Apple",  "GooglePlusV3", "HuaweiHms", "OpenWeixin",
        "Anonymous",       "Phone",    "Email",  "Line",         "Twitter",   "OneClickLogin",
        "GooglePlayGames", "Android",  "XiaoMi", "Oppo",         "NineGame",  "AndroidGlobal",
        "IOSChannel",      "VK",       "FunTap", "OtherChannel"};
    for (const char* name : names)
        if (AsciiLower(name) == prefix) return name;
    return prefix;
}

}  // namespace

void RegisterAuthRoutes(Router& router, Store& store, Accounts& accounts, Outbox& outbox) {
    // Handlers copy this shared pointer, so the context lives as long as the last of them. The
    // store, accounts and outbox behind it are only referenced and must outlive the routes.
    auto auth = std::make_shared<AuthContext>(AuthContext{store, accounts, outbox});
    const std::string svc = "auth2";

    // Sign-in with a channel credential, a refresh token, or (side authorisation) with the
    // client key; the latter answers the account without changing any token of the caller.
    router.Add("POST", svc, "/authorize", [auth](const Request& request, RouteContext& context) {
        GameRow game;
        // The request layer comes first because it also fills in the game, by which each later
        // lookup is keyed.
        if (auto error = CheckRequestLayer(request, context, &game)) return *error;
        std::string device = Text(request.Field("device_id"));
        if (!device.empty() && auth->accounts.IsDeviceBanned(game.id, device))
            return Response::Error(kDeviceBanned, "device is banned");
        bool revoke = Text(request.Field("revoke_old_refresh_tokens")) == "true";
        // The refresh path needs the user field to be absent. A request carrying both fields is
        // treated as a password sign-in, and one with an empty user is refused below.
        if (const std::string* refresh = request.Field("refresh_token"); refresh && !request.Field("user")) {
            auto token = auth->accounts.CheckToken(*refresh, TokenKind::Refresh);
            auto account = token ? auth->accounts.Find(token->accountId) : std::nullopt;
            // The token row names an account but no game, so the account's game is compared here;
            // otherwise a token from one game would sign in to another.
            if (!token || !account || account->game != game.id)
                return Response::Error(kRefreshTokenRevoked, "refresh token is revoked or expired");
            // Tested before the token is revoked, so a banned account's refresh attempt does not
            // use up its token.
            if (auto banned = Banned(*account)) return *banned;
            // A refresh token is used once: the answer carries its successor.
            auth->accounts.RevokeToken(*refresh);
            return Response::Json(AccountAnswer(*auth, game, *account, revoke, ""));
        }
        std::string user = Text(request.Field("user")), password = Text(request.Field("password"));
        if (user.empty() || user.find(':') == std::string::npos)
            return Response::Error(Codes::kMissingParameter, "user must be platform:userid");
        // The mere presence of the field selects side authorisation. A wrong key is then refused
        // and does not fall back to an ordinary sign-in.
        bool side = request.Field("client_key") != nullptr;
        if (side) {
            if (auto error = CheckClientKey(request, game)) return *error;
        }
        // The secret must be checked before FindOrCreate, which would otherwise make an account
        // for any name someone tries.
        if (auto error = CheckSecret(*auth, game, user, password)) return *error;
        auto account = auth->accounts.FindOrCreate(game.id, user);
        if (auto banned = Banned(account)) return *banned;
        auth->accounts.TouchIdentity(game.id, user);
        bool phone = user.rfind("phone:", 0) == 0;
        // Side authorisation ignores revoke_old_refresh_tokens. For a phone, the answer returns
        // the password exactly as it was sent, wrapper included.
        return Response::Json(AccountAnswer(*auth, game, account, !side && revoke, phone ? password : ""));
    });

    router.Add("POST", svc, "/authorize/anonymous", [auth](const Request& request, RouteContext& context) {
        GameRow game;
        if (auto error = CheckRequestLayer(request, context, &game)) return *error;
        if (auto error = CheckClientKey(request, game)) return *error;
        std::string device = Text(request.Field("device_id"));
        if (!device.empty() && auth->accounts.IsDeviceBanned(game.id, device))
            return Response::Error(kDeviceBanned, "device is banned");
        std::string user = Text(request.Field("user")), password = Text(request.Field("password"));
        if (user.empty()) return Response::Error(Codes::kMissingParameter, "user is missing");
        if (game.anonymousPasswordDigest.empty() ||
            !ConstantTimeEquals(SecretDigest(password), game.anonymousPasswordDigest))
            return Response::Error(kWrongPassword, "wrong anonymous password");
        // The stored name gets the "anonymous:" prefix, so user "abc" becomes "anonymous:abc". A
        // later /authorize with that full name reaches the guest branch of CheckSecret and finds
        // the same account.
        auto account = auth->accounts.FindOrCreate(game.id, "anonymous:" + user);
        if (auto banned = Banned(account)) return *banned;
        auth->accounts.TouchIdentity(game.id, "anonymous:" + user);
        return Response::Json(AccountAnswer(*auth, game, account, false, ""));
    });

    // Routes that need the account bearer of the request's game.
    auto withAccount = [auth](auto body) {
        return [auth, body](const Request& request, RouteContext& context) -> Response {
            Caller caller;
            if (auto error = Authenticate(request, context, auth->accounts, false, caller)) return *error;
            return body(request, caller.game, caller.account);
        };
    };

    // Issues an account token only; refresh tokens are neither read nor changed. Here expire_at is
    // sent as text, while the full account answer sends it as a number.
    router.Add("GET", svc, "/refresh/token",
               withAccount([auth](const Request&, const GameRow& game, const AccountRow& account) {
                   int64_t expiresAt = 0;
                   std::string jwt =
                       auth->accounts.IssueToken(TokenKind::Account, account.id, "",
                                                 auth->accounts.Settings(game.id).accountTtl, &expiresAt);
                   return Response::Json({{"jwt", jwt}, {"expire_at", std::to_string(expiresAt)}});
               }));

    router.Add("POST", svc, "/account_link",
               withAccount([auth](const Request& request, const GameRow& game, const AccountRow& account) {
                   if (Text(request.Field("for_user")) != "me")
                       return Response::Error(Codes::kMissingParameter, "for_user must be me");
                   std::string user = Text(request.Field("user"));
                   if (user.find(':') == std::string::npos)
                       return Response::Error(Codes::kMissingParameter, "user must be platform:userid");
                   // A sign-in whose own account the client's side authorisation just made
                   // (still without characters) moves over; a sign-in already linked to an
                   // account, or one of a played account, stays where it is.
                   auto owner = auth->accounts.FindByUser(game.id, user);
                   // Three cases count as bound: the name is already on this account, it is a
                   // linked name of another account (whose own user differs), or it is the own
                   // name of an account that has characters. What remains is a name with no owner,
                   // or the own name of an account without characters.
                   if (owner && (owner->id == account.id || owner->user != user ||
                                 !auth->accounts.CharactersOf(owner->id).empty()))
                       return Response::Error(kAlreadyBound, "this account is already bound");
                   if (auto error = CheckSecret(*auth, game, user, Text(request.Field("password"))))
                       return *error;
                   // A name that has an owner must be moved, because LinkIdentity refuses a name
                   // that already belongs to an account.
                   if (owner)
                       auth->accounts.MoveIdentity(game.id, user, account.id);
                   else
                       auth->accounts.LinkIdentity(game.id, user, account.id);
                   return Response::Json({{"success", true}});
               }));

    router.Add("GET", svc, "/account/find",
               withAccount([auth](const Request& request, const GameRow&, const AccountRow& account) {
                   // Compared as text, so only the plain decimal form matches: for account 7,
                   // "007" is refused.
                   if (Text(request.Query("account_id")) != std::to_string(account.id))
                       return Response::Error(Codes::kMissingParameter,
                                              "account_id must be the token's account");
                   Json list = Json::array();
                   std::string phone;
                   for (const auto& identity : auth->accounts.IdentitiesOf(account.id)) {
                       // Splits at the first colon, so a userid may contain colons itself:
                       // "line:a:b" gives the prefix "line" and the name "a:b".
                       size_t colon = identity.user.find(':');
                       std::string prefix = identity.user.substr(0, colon);
                       // If the account has several phone identities, the last one listed is
                       // reported as phone_num.
                       if (prefix == "phone") phone = identity.user.substr(colon + 1);
                       list.push_back({{"user_type", UserType(prefix)},
                                       {"user_name", identity.user.substr(colon + 1)},
                                       {"last_login", std::to_string(identity.lastLogin)},
                                       {"create_time", std::to_string(identity.createdAt)}});
                   }
                   auto cert = auth->accounts.CertificationOf(account.id);
                   // "0" is the code the SDK reads as success here.
                   return Response::Json({{"error_code", "0"},
                                          {"accounts", list},
                                          {"ext_info",
                                           {{"idcard", cert.status == 0 ? "certified" : ""},
                                            {"idname", ""},
                                            {"language", "en"},
                                            {"others", ""},
                                            {"phone_num", phone},
                                            {"region", ""}}}});
               }));

    // Registers the same pair of routes for text messages and mail; only the field names and the
    // user prefix differ. The handlers outlive the loop, so they copy these values; the copied
    // channel pointer stays valid because it points to a string literal.
    for (const char* channel : {"sms", "email"}) {
        const bool sms = std::string(channel) == "sms";
        const std::string target = sms ? "phone_number" : "email";
        const std::string prefix = sms ? "phone:" : "email:";
        router.Add(
            "POST", svc, std::string("/") + channel + "/verification/code",
            withAccount([auth, channel, target](const Request& request, const GameRow& game,
                                                const AccountRow&) {
                std::string to = Text(request.Field(target));
                if (to.empty()) return Response::Error(Codes::kMissingParameter, target + " is missing");
                Policy policy = PolicyOf(auth->store, game.id);
                // The outbox gets the limit and the window with each call, by default 5 codes in
                // 60 seconds, and a false result is answered as too many requests. The code itself
                // is not part of the answer.
                if (!auth->outbox.Send(game.id, channel, to, RandomDigits(6), NowSeconds(),
                                       policy.Int("code_limit", 5), policy.Int("code_window_seconds", 60)))
                    return Response::Error(kCodeLimit, "too many code requests");
                return Response::Json({{"success", true}});
            }));
        router.Add(
            "POST", svc, std::string("/") + channel + "/verify/verification/code",
            withAccount([auth, channel, target, prefix, sms](const Request& request, const GameRow& game,
                                                             const AccountRow&) {
                std::string to = Text(request.Field(target));
                Policy policy = PolicyOf(auth->store, game.id);
                if (!auth->outbox.Verify(game.id, channel, to, Text(request.Field("verification_code")),
                                         NowSeconds(), policy.Int("code_ttl_seconds", 600)))
                    return Response::Error(kWrongPassword, "wrong verification code");
                // A verified code is exchanged for a random password, stored under "phone:" or
                // "email:" plus the address. That is the name CheckSecret looks up when the client
                // then calls /authorize. It lasts 2592000 seconds (30 days) unless the policy says
                // otherwise, after which sign-in answers kPhonePasswordExpired.
                std::string password = RandomHex(16);
                auth->accounts.SetCredential(game.id, prefix + to, password,
                                             NowSeconds() + policy.Int("password_ttl_seconds", 30 * 86400));
                return Response::Json(
                    {{"success", true}, {sms ? "phone_password" : "email_password", password}});
            }));
    }

    router.Add(
        "GET", "antiaddiction", "/account/idcard/authentication",
        withAccount([auth](const Request& request, const GameRow& game, const AccountRow& account) {
            if (!Engine::ParseStrictInt64(Text(request.Query("account_id"))) ||
                Text(request.Query("account_id")) != std::to_string(account.id))
                return Response::Error(Codes::kMissingParameter, "account_id must be the token's account");
            return Response::Json(AntiAddiction(auth->accounts, PolicyOf(auth->store, game.id), account.id));
        }));
    router.Add(
        "POST", "antiaddiction", "/account/idcard/authentication",
        withAccount([auth](const Request& request, const GameRow& game, const AccountRow& account) {
            if (Text(request.Field("account_id")) != std::to_string(account.id))
                return Response::Error(Codes::kMissingParameter, "account_id must be the token's account");
            std::string name = Text(request.Field("id_name")), number = Text(request.Field("id_num"));
            // Starts from the stored state so that the fields not set below are carried over: a
            // success keeps the earlier fail count, and a failure keeps the earlier status and
            // isAdult.
            auto cert = auth->accounts.CertificationOf(account.id);
            if (name.empty() || !IdNumberValid(number)) {
                cert.failCount += 1;
                // Only the latest status records the failure. An account that was certified before
                // stays certified and keeps its adult flag.
                cert.statusLatest = 2;  // CertifiedFail
                auth->accounts.SetCertification(account.id, cert, "", "");
                return Response::Error(kIdNumberRefused, "id number or name refused");
            }
            cert.status = cert.statusLatest = 0;  // Certified
            // Must stay behind the IdNumberValid test above, since the age is computed from digits
            // at fixed positions.
            cert.isAdult = IsAdultOn(number, NowSeconds());
            auth->accounts.SetCertification(account.id, cert, name, number);
            return Response::Json(AntiAddiction(auth->accounts, PolicyOf(auth->store, game.id), account.id));
        }));

    // The provider sends the browser here; it goes on to the app's loopback listener on the port
    // after the last "_" of the state, with the provider's query unchanged. Nowhere else.
    router.Add("GET", svc, "/facebook/js/redirect", [](const Request& request, RouteContext&) {
        const std::string* state = request.Query("state");
        // The last underscore is used, so the state may contain others: "a_b_5000" gives port
        // 5000. A missing state and one without an underscore both end up as npos and are refused.
        size_t underscore = state ? state->rfind('_') : std::string::npos;
        auto port = underscore == std::string::npos
                        ? std::nullopt
                        : Engine::ParseStrictUInt32(state->substr(underscore + 1));
        // The parser accepts 32-bit numbers, so 0 and values such as 70000 must be ruled out here.
        if (!port || *port < 1 || *port > 65535)
            return Response::Status(400, "state carries no loopback port");
        Response r;
        r.status = 302;
        r.contentType = "text/plain";
        // The host is fixed and the port is printed from the parsed number, so no other text from
        // the state can alter the target's host or port. The raw query is passed on without
        // decoding, which leaves the provider's escaping intact and includes the state itself.
        r.headers.emplace_back("Location",
                               "http://localhost:" + std::to_string(*port) + "/?" + request.rawQuery);
        r.body = "redirecting";
        return r;
    });
}

}  // namespace QvnBackend
