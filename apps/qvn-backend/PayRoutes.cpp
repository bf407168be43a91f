// The Pay service: the buy list, client orders (create, cancel, unpaid), the honour of a
// completed store purchase (its receipt checked against the store's signing key), payment
// state and exception uploads. Every route needs the character bearer. Orders are kept for
// the tests' assertions (pay tokens as digests only); pay knobs make a route refuse without
// doing its work.
#include <deque>
#include <map>
#include <mutex>

#include "apps/qvn-backend/Bearer.hpp"
#include "apps/qvn-backend/Crypto.hpp"
#include "apps/qvn-backend/Routes.hpp"
#include "engine/Text/Base64.hpp"

namespace QvnBackend {
namespace {

using Json = nlohmann::json;

// Honour answers the SDK reads ("error_code" as text).
constexpr const char* kHonoured = "0";
// Also answers purchase data that is not a JSON object and a WeChat merchant id that is not the
// game's.
constexpr const char* kBadSignature = "5001";
// Also answers orders that exist but are not paid yet, a wrong pay token, and a receipt that names
// another order.
constexpr const char* kOrderNotFound = "5002";
constexpr const char* kWrongProduct = "5006";
constexpr const char* kReplayedPurchase = "5007";
// The numeric codes go out through Response::Error, while the text codes above travel inside the
// honour answer's "error_code".
constexpr int kNotTheAccounts = 5000;
constexpr int kUnknownProduct = 5010;
constexpr int kUnknownOrder = 5011;

// Makes a missing parameter look like an empty one. Routes that must tell the two apart call
// RequireFields first.
std::string Text(const std::string* value) { return value ? *value : std::string(); }

// A pay knob: the next `count` requests of `route` (for a game) answer `answer` as it is.
struct PayKnob {
    // An empty game matches every game, while the route must match exactly as it was registered,
    // such as "/clientorder/create".
    std::string game, route;
    // TakeKnob counts this down and removes the knob when it reaches zero. A value that starts at
    // zero or below is never counted down, so the knob stays until ClearKnobs.
    int64_t remaining = 1;
    Json answer;
};

// Holds the state behind all pay routes. An order starts as "created", CancelOrder may turn it
// into "cancelled", and the honour methods turn either into "honoured", which no method here takes
// back. Orders, settings and reports live in the database; knobs and scripted WeChat states live
// in memory and are gone after a restart.
class PayService {
public:
    // The tables are created only when missing, so orders and settings of an earlier run stay. A
    // changed column list here does not alter a table that already exists.
    PayService(Store& store, Accounts& accounts) : m_store(store), m_accounts(accounts) {
        Db& db = m_store.Database();
        auto lock = db.Lock();
        db.Exec(
            "CREATE TABLE IF NOT EXISTS pay_config(game TEXT PRIMARY KEY, value TEXT NOT NULL);"
            "CREATE TABLE IF NOT EXISTS pay_orders(order_id TEXT PRIMARY KEY, game TEXT NOT NULL,"
            " account_id INTEGER NOT NULL, character_id TEXT NOT NULL, provider TEXT NOT NULL,"
            " product_id TEXT NOT NULL, cp_product TEXT NOT NULL, pay_token TEXT NOT NULL,"
            " fields TEXT NOT NULL, status TEXT NOT NULL, cancel_reason TEXT NOT NULL DEFAULT '',"
            " cancel_count INTEGER NOT NULL DEFAULT 0, store_order_id TEXT NOT NULL DEFAULT '',"
            " purchase_token TEXT NOT NULL DEFAULT '', honour_route TEXT NOT NULL DEFAULT '',"
            " created_at INTEGER NOT NULL);"
            "CREATE TABLE IF NOT EXISTS pay_reports(id INTEGER PRIMARY KEY, game TEXT NOT NULL,"
            " route TEXT NOT NULL, fields TEXT NOT NULL);"
            "CREATE TABLE IF NOT EXISTS pay_wx_states(order_id TEXT PRIMARY KEY, state TEXT NOT NULL);");
    }

    // The game's pay settings: "buylist" (the answer of /buylist), "buylists" (by provider,
    // preferred when it names the provider), "store_key" (the store's signing key) and
    // "paypal_order_status" (what PayPal reports of every order of the game).
    Json Config(const std::string& game) {
        // Always returns an object, so callers can use contains() and value() without a check of
        // their own.
        Db& db = m_store.Database();
        auto lock = db.Lock();
        auto s = db.Prepare("SELECT value FROM pay_config WHERE game=?1");
        s.Bind(1, game);
        if (!s.Step()) return Json::object();
        // Parsing without exceptions turns broken text into a discarded value, which is not an
        // object and so falls back to the empty settings below.
        Json value = Json::parse(s.Text(0), nullptr, false);
        return value.is_object() ? value : Json::object();
    }
    // Replaces the game's settings as a whole. A caller that wants to change one key has to read
    // Config first and write the merged object back, as the admin route does.
    void SetConfig(const std::string& game, const Json& value) {
        Db& db = m_store.Database();
        auto lock = db.Lock();
        db.Prepare(
              "INSERT INTO pay_config(game, value) VALUES(?1, ?2) ON CONFLICT(game) DO UPDATE SET value=?2")
            .Bind(1, game)
            .Bind(2, value.dump())
            .Run();
    }

    void AddKnob(PayKnob knob) {
        std::lock_guard lock(m_mutex);
        m_knobs.push_back(std::move(knob));
    }
    void ClearKnobs() {
        std::lock_guard lock(m_mutex);
        m_knobs.clear();
    }
    // The first matching knob in the order of adding answers, and only that one is used up. Two
    // knobs for the same route therefore take effect one after the other.
    std::optional<Json> TakeKnob(const std::string& game, const std::string& route) {
        std::lock_guard lock(m_mutex);
        for (auto it = m_knobs.begin(); it != m_knobs.end(); ++it) {
            if (it->route != route || (!it->game.empty() && it->game != game)) continue;
            // Copied first, because the erase below destroys the knob that holds it.
            Json answer = it->answer;
            // With a count of 2 the first request leaves 1, the second leaves 0 and removes the
            // knob, and the third reaches the real handler. A count of -1 skips the countdown.
            if (it->remaining > 0 && --it->remaining == 0) m_knobs.erase(it);
            return answer;
        }
        return std::nullopt;
    }

    // Registers "/zel/pay2/<route>" with the bearer check and the knob in front of `handler`.
    void Add(Router& router, const std::string& method, const std::string& route,
             std::function<Response(const Request&, Caller&)> handler) {
        // The lambda keeps the address of this service, so the service has to outlive the router
        // that holds the route.
        router.Add(method, "pay2", route,
                   [this, route, handler](const Request& request, RouteContext& context) {
                       Caller caller;
                       // Runs first because it fills the caller, whose game selects the knob. A
                       // request that fails the bearer check therefore uses up no knob.
                       if (auto error = Authenticate(request, context, m_accounts, true, caller))
                           return *error;
                       // Returning here means the handler never runs: a knob on order creation
                       // leaves no order row and no event.
                       if (auto knob = TakeKnob(caller.game.id, route)) return Response::Json(*knob);
                       return handler(request, caller);
                   });
    }

    void Register(Router& router);
    void RegisterAdmin(Server& server);

private:
    Response BuyList(const Request& request, Caller& caller);
    Response CreateOrder(const Request& request, Caller& caller);
    Response CancelOrder(const Request& request, Caller& caller);
    Response Unpaid(const Request& request, Caller& caller);
    // The WeChat trade state of an order: the next of the game's scripted states (the last
    // one stays), kept per order for the honour.
    Response WxOrder(const Request& request, Caller& caller);
    // Relies on the state that WxOrder stored for the order, so the client must have polled before
    // it asks for the honour.
    std::pair<std::string, std::string> HonourWx(const Caller& caller, const std::string& orderId,
                                                 const std::string& mchId);
    // A PayPal order of the caller: honoured while the game's "paypal_order_status" is
    // "COMPLETED".
    std::pair<std::string, std::string> HonourPaypal(const Caller& caller, const std::string& orderId);
    // The honour of a receipt for an order of the caller: (error code, message).
    std::pair<std::string, std::string> Honour(const Caller& caller, const std::string& orderId,
                                               const std::string& payToken, bool checkPayToken,
                                               const std::string& iapData, const std::string& signature,
                                               const std::string& route);
    void Report(const Caller& caller, const std::string& route, const Request& request);
    // The answer to an honour request, its outcome kept among the order's events.
    Json Answered(const Caller& caller, const std::pair<std::string, std::string>& result,
                  const std::string& orderId, const std::string& route);
    void RecordOrderEvent(const Caller& caller, const std::string& orderId, const std::string& event,
                          const std::string& route, const std::string& note = "");

    Store& m_store;
    Accounts& m_accounts;
    // Guards m_knobs and m_wxStates only. The database has its own lock, taken through Db::Lock.
    std::mutex m_mutex;
    std::vector<PayKnob> m_knobs;
    std::map<std::string, std::deque<std::string>> m_wxStates;  // by game
};

// Every named field must be sent (empty text counts); the first missing one is named.
std::optional<Response> RequireFields(const Request& request, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (!request.Param(name))
            return Response::Error(Codes::kMissingParameter, std::string(name) + " is missing");
    return std::nullopt;
}

// "k=v&k=v" into pairs, each split at its first "=".
std::map<std::string, std::string> SplitPairs(const std::string& text) {
    std::map<std::string, std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t amp = text.find('&', start);
        if (amp == std::string::npos) amp = text.size();
        const std::string pair = text.substr(start, amp - start);
        const size_t eq = pair.find('=');
        if (eq != std::string::npos) out[pair.substr(0, eq)] = pair.substr(eq + 1);
        start = amp + 1;
    }
    return out;
}

// A missing or non-array member becomes an empty array, so the caller can loop over the result
// without a check.
Json ListOf(const Json& buyList, const char* member) {
    return buyList.contains(member) && buyList[member].is_array() ? buyList[member] : Json::array();
}

Response PayService::BuyList(const Request& request, Caller& caller) {
    if (auto error = RequireFields(request, {"provider", "user_id", "country_code", "goods_group_name"}))
        return *error;
    const Json config = Config(caller.game.id);
    const std::string provider = Text(request.Query("provider"));
    // The provider's own list is answered as it stands and is not merged with the general one. A
    // provider without a list falls through to "buylist".
    if (config.contains("buylists") && config["buylists"].contains(provider))
        return Response::Json(config["buylists"][provider]);
    if (!config.contains("buylist"))
        return Response::Error(Codes::kNotConfigured, "no buy list for this game");
    return Response::Json(config["buylist"]);
}

// Checks the fields, the account and the product, then stores the order and answers what the
// client needs to start its payment. All refusals come before the insert, so a refused request
// leaves no row behind.
Response PayService::CreateOrder(const Request& request, Caller& caller) {
    std::initializer_list<const char*> names = {
        "client_id",  "account_id", "server_id",        "provider",   "pay_token",
        "product_id", "quantity",   "shop_product_key", "cp_product", "character_id",
        "ext_info",   "env",        "channel_ext_info", "user_ip",    "goods_group_name"};
    if (auto error = RequireFields(request, names)) return *error;
    // Compared as text, so the account id must be sent in plain decimal form: "07" does not match
    // account 7.
    if (Text(request.Field("account_id")) != std::to_string(caller.account.id))
        return Response::Error(kNotTheAccounts, "account id is not belongs to access token");
    const std::string cpProduct = Text(request.Field("cp_product"));
    const Json config = Config(caller.game.id);
    // The product check applies only to games with a general buy list. Without one every
    // cp_product is accepted, so a game can take orders before its list is set.
    if (config.contains("buylist")) {
        // Becomes true when either list holds an object entry with this cp_product. Entries that
        // are not objects are passed over.
        bool known = false;
        for (const char* member : {"buy_list", "subscription_buy_list"})
            for (const auto& entry : ListOf(config["buylist"], member))
                known = known || (entry.is_object() && entry.value("cp_product", "") == cpProduct);
        if (!known) return Response::Error(kUnknownProduct, "cp_product is not on sale: " + cpProduct);
    }
    // Secret fields and the pay token are digested before they are stored, because the admin order
    // list gives these fields back. A field sent twice keeps its last value.
    Json fields = Json::object();
    for (const auto& field : request.fields)
        fields[field.name] =
            IsSecretName(field.name) || field.name == "pay_token" ? SecretDigest(field.value) : field.value;
    const std::string orderId = "ZO" + RandomHex(12);
    // Goes into the answer only. Later requests find the order by its order_id.
    const std::string uuid = RandomGuid();
    Db& db = m_store.Database();
    {
        auto lock = db.Lock();
        // The character comes from the bearer token, not from the "character_id" field, which is
        // kept only among the stored fields. The pay token is stored as a digest, so Honour has to
        // digest the token it receives before comparing.
        db.Prepare(
              "INSERT INTO pay_orders(order_id, game, account_id, character_id, provider, product_id, "
              "cp_product,"
              " pay_token, fields, status, created_at) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,'created',?10)")
            .Bind(1, orderId)
            .Bind(2, caller.game.id)
            .Bind(3, caller.account.id)
            .Bind(4, caller.token.characterId)
            .Bind(5, Text(request.Field("provider")))
            .Bind(6, Text(request.Field("product_id")))
            .Bind(7, cpProduct)
            .Bind(8, SecretDigest(Text(request.Field("pay_token"))))
            .Bind(9, fields.dump())
            .Bind(10, NowSeconds())
            .Run();
    }
    RecordOrderEvent(caller, orderId, "created", "/clientorder/create");
    // Sent as JSON text inside the JSON answer, so the client has to parse "prepay_info" a second
    // time.
    Json prepay = {{"order_id", orderId}};
    // A PayPal order is created beside the SDK order; the checkout names it by its "id".
    if (Text(request.Field("provider")) == "paypal") prepay["id"] = "PAYID-" + RandomHex(10);
    Json answer = {{"order_id", orderId},
                   {"payment_url", "https://pay.zel.test/order/" + orderId},
                   {"prepay_info", prepay.dump()},
                   {"order_uuid", uuid}};
    // HonourWx later expects this same merchant id back in the payload, read from the same
    // setting.
    if (Text(request.Field("provider")) == "weixinh5") answer["mch_id"] = config.value("wxpay_mch_id", "");
    return Response::Json(answer);
}

// Only a "created" order changes its status, but reason and count are updated on every accepted
// call. Cancelling an honoured order three times leaves it honoured with a cancel_count of 3.
Response PayService::CancelOrder(const Request& request, Caller& caller) {
    if (auto error = RequireFields(request, {"order_id", "reason"})) return *error;
    const std::string orderId = Text(request.Field("order_id"));
    Db& db = m_store.Database();
    auto lock = db.Lock();
    // Matching the account as well makes another account's order look the same as one that does
    // not exist.
    auto s = db.Prepare("SELECT status FROM pay_orders WHERE order_id=?1 AND account_id=?2");
    s.Bind(1, orderId).Bind(2, caller.account.id);
    if (!s.Step()) return Response::Error(kUnknownOrder, "order not found: " + orderId);
    // An honoured order stays honoured: the client cancels its latest order before each new
    // one and relies on success here.
    db.Prepare(
          "UPDATE pay_orders SET status = CASE status WHEN 'created' THEN 'cancelled' ELSE status END,"
          " cancel_reason=?2, cancel_count=cancel_count+1 WHERE order_id=?1")
        .Bind(1, orderId)
        .Bind(2, Text(request.Field("reason")))
        .Run();
    RecordOrderEvent(caller, orderId, "cancelled", "/cancel/clientorder", Text(request.Field("reason")));
    return Response::Json({{"success", true}, {"order_id", orderId}});
}

Response PayService::Unpaid(const Request& request, Caller& caller) {
    if (auto error = RequireFields(request, {"account_id", "server_id", "provider"})) return *error;
    if (Text(request.Query("account_id")) != std::to_string(caller.account.id))
        return Response::Error(kNotTheAccounts, "account id is not belongs to access token");
    // An empty provider must still be sent, and then the orders of all providers are listed.
    const std::string provider = Text(request.Query("provider"));
    Db& db = m_store.Database();
    auto lock = db.Lock();
    // Times are whole seconds, so order_id settles the order of rows created within the same
    // second. Cancelled and honoured orders do not appear.
    auto s = db.Prepare(
        "SELECT order_id FROM pay_orders WHERE account_id=?1 AND status='created' AND (?2='' OR provider=?2)"
        " ORDER BY created_at, order_id");
    s.Bind(1, caller.account.id).Bind(2, provider);
    Json list = Json::array();
    while (s.Step()) list.push_back({{"order_id", s.Text(0)}});
    return Response::Json({{"order_list", list}});
}

// Takes a receipt through its checks in turn: signature, order named inside, order row, product,
// pay token, reuse. The first that fails decides the code, and the row is written only after all
// have passed.
std::pair<std::string, std::string> PayService::Honour(const Caller& caller, const std::string& orderId,
                                                       const std::string& payToken, bool checkPayToken,
                                                       const std::string& iapData,
                                                       const std::string& signature,
                                                       const std::string& route) {
    const std::string key = Config(caller.game.id).value("store_key", std::string());
    // The signature covers the exact text the store signed, so it is checked on iapData before
    // parsing. Parsing and writing the JSON again could change spaces or key order and would break
    // the match.
    if (!ReceiptSignatureVerifies(key, iapData, signature))
        return {kBadSignature, "the purchase signature does not verify"};
    const Json purchase = Json::parse(iapData, nullptr, false);
    if (!purchase.is_object()) return {kBadSignature, "the purchase data is not a JSON object"};
    const std::string storeOrder = purchase.value("orderId", "");
    const std::string token = purchase.value("purchaseToken", "");
    // A Google purchase names the SDK order as its obfuscated profile id.
    const std::string named = purchase.contains("developerPayload")
                                  ? purchase.value("developerPayload", "")
                                  : purchase.value("obfuscatedProfileId", "");
    // Ties the receipt to one order: a correctly signed receipt that names ZO1 but is sent for ZO2
    // gets "5002".
    if (named != orderId) return {kOrderNotFound, "the purchase is for another order"};
    Db& db = m_store.Database();
    // Held from the first read to the update, so two requests with the same purchase token cannot
    // both get past the reuse check before either has written it.
    auto lock = db.Lock();
    auto s = db.Prepare(
        "SELECT status, product_id, pay_token, purchase_token FROM pay_orders WHERE order_id=?1 AND "
        "account_id=?2");
    s.Bind(1, orderId).Bind(2, caller.account.id);
    if (!s.Step()) return {kOrderNotFound, "order not found: " + orderId};
    const std::string status = s.Text(0), product = s.Text(1), storedPayToken = s.Text(2),
                      storedToken = s.Text(3);
    // Compares the store's product id, which CreateOrder kept in product_id. The game's own
    // cp_product plays no part here.
    if (purchase.value("productId", "") != product)
        return {kWrongProduct, "the purchase is of another product"};
    // Skipped for the route that works without a pay token. Both sides are digests, as the token
    // itself was never stored.
    if (checkPayToken && !ConstantTimeEquals(SecretDigest(payToken), storedPayToken))
        return {kOrderNotFound, "pay_token does not name the order"};
    // A purchase token honours one order only.
    auto reuse = db.Prepare("SELECT order_id FROM pay_orders WHERE purchase_token=?1 AND order_id<>?2");
    // The order itself is left out of the search, so a repeated request for the same order is not
    // taken for a replay and reaches the test below.
    reuse.Bind(1, token).Bind(2, orderId);
    if (reuse.Step()) return {kReplayedPurchase, "the purchase honoured another order"};
    // A client that lost the first answer can send the same receipt again: it gets success, and
    // the row with its first honour_route stays unchanged.
    if (status == "honoured" && storedToken == token) return {kHonoured, "already honoured"};
    // A cancelled order is honoured too, as its status is not a condition here. A purchase that
    // completes after the client cancelled therefore still counts.
    db.Prepare(
          "UPDATE pay_orders SET status='honoured', store_order_id=?2, purchase_token=?3, honour_route=?4"
          " WHERE order_id=?1")
        .Bind(1, orderId)
        .Bind(2, storeOrder)
        .Bind(3, token)
        .Bind(4, route)
        .Run();
    // Answered compares this exact message to tell a first honour from a repeated one, so the text
    // must stay the same in both places.
    return {kHonoured, "honoured"};
}

// Checks the order, takes the next scripted state and stores it as the order's latest. The script
// belongs to the game, so polls for two orders of one game draw from the same queue.
Response PayService::WxOrder(const Request& request, Caller& caller) {
    if (auto error = RequireFields(request, {"out_trade_no"})) return *error;
    const std::string orderId = Text(request.Query("out_trade_no"));
    Db& db = m_store.Database();
    {
        // The block ends this lock before m_mutex is taken, so the two locks are never held
        // together here.
        auto lock = db.Lock();
        auto s = db.Prepare("SELECT provider FROM pay_orders WHERE order_id=?1 AND account_id=?2");
        s.Bind(1, orderId).Bind(2, caller.account.id);
        if (!s.Step() || s.Text(0) != "weixinh5")
            return Response::Error(kUnknownOrder, "order not found: " + orderId);
    }
    // Answered when the game has no scripted states.
    std::string state = "NOTPAY";
    {
        std::lock_guard lock(m_mutex);
        auto& queue = m_wxStates[caller.game.id];
        if (!queue.empty()) {
            state = queue.front();
            // With the states NOTPAY and SUCCESS, the first poll answers NOTPAY and leaves one
            // entry, which then answers every later poll. Removing the last one too would send a
            // paid order back to NOTPAY.
            if (queue.size() > 1) queue.pop_front();
        }
    }
    {
        // Each poll overwrites the order's earlier state, since HonourWx decides on the latest one
        // answered.
        auto lock = db.Lock();
        db.Prepare(
              "INSERT INTO pay_wx_states(order_id, state) VALUES(?1,?2) ON CONFLICT(order_id) DO UPDATE SET "
              "state=?2")
            .Bind(1, orderId)
            .Bind(2, state)
            .Run();
    }
    // A blank scripted state is an answer without a trade state.
    if (state.empty()) return Response::Json(Json::object());
    return Response::Json({{"trade_state", state}});
}

std::pair<std::string, std::string> PayService::HonourWx(const Caller& caller, const std::string& orderId,
                                                         const std::string& mchId) {
    const std::string expected = Config(caller.game.id).value("wxpay_mch_id", std::string());
    // A game without a configured merchant id refuses every WeChat honour, whatever the client
    // sends.
    if (expected.empty() || mchId != expected) return {kBadSignature, "the merchant is not the game's"};
    Db& db = m_store.Database();
    auto lock = db.Lock();
    // The left join keeps an order that was never polled: its state reads as empty text and it is
    // refused as not paid instead of not found.
    auto s = db.Prepare(
        "SELECT o.status, IFNULL(w.state, '') FROM pay_orders o LEFT JOIN pay_wx_states w ON w.order_id = "
        "o.order_id"
        " WHERE o.order_id=?1 AND o.account_id=?2 AND o.provider='weixinh5'");
    s.Bind(1, orderId).Bind(2, caller.account.id);
    if (!s.Step()) return {kOrderNotFound, "order not found: " + orderId};
    // Tested before the trade state, so a repeated request succeeds even when a later poll stored
    // another state.
    if (s.Text(0) == "honoured") return {kHonoured, "already honoured"};
    if (s.Text(1) != "SUCCESS") return {kOrderNotFound, "the WeChat order is not paid"};
    db.Prepare("UPDATE pay_orders SET status='honoured', honour_route='/order/honour/ext' WHERE order_id=?1")
        .Bind(1, orderId)
        .Run();
    return {kHonoured, "honoured"};
}

std::pair<std::string, std::string> PayService::HonourPaypal(const Caller& caller,
                                                             const std::string& orderId) {
    // Read anew for each request, so an order refused as not captured can be honoured on a retry
    // once the admin route sets "COMPLETED". The status applies to all PayPal orders of the game.
    const std::string status = Config(caller.game.id).value("paypal_order_status", std::string());
    Db& db = m_store.Database();
    auto lock = db.Lock();
    auto s =
        db.Prepare("SELECT status FROM pay_orders WHERE order_id=?1 AND account_id=?2 AND provider='paypal'");
    s.Bind(1, orderId).Bind(2, caller.account.id);
    if (!s.Step()) return {kOrderNotFound, "order not found: " + orderId};
    // Comes before the capture test, so an honoured order keeps its success when the game's
    // setting changes afterwards.
    if (s.Text(0) == "honoured") return {kHonoured, "already honoured"};
    if (status != "COMPLETED") return {kOrderNotFound, "the PayPal order is not captured"};
    db.Prepare("UPDATE pay_orders SET status='honoured', honour_route='/order/honour/ext' WHERE order_id=?1")
        .Bind(1, orderId)
        .Run();
    return {kHonoured, "honoured"};
}

// Fields are gathered in a JSON object, so a name sent twice keeps its last value. The order they
// name is not looked up, and a report about an unknown order is kept as well.
void PayService::Report(const Caller& caller, const std::string& route, const Request& request) {
    Json fields = Json::object();
    for (const auto& field : request.fields) fields[field.name] = field.value;
    Db& db = m_store.Database();
    auto lock = db.Lock();
    db.Prepare("INSERT INTO pay_reports(game, route, fields) VALUES(?1,?2,?3)")
        .Bind(1, caller.game.id)
        .Bind(2, route)
        .Bind(3, fields.dump())
        .Run();
}

// "need_remove_order" is text, not a boolean, and is "true" only for the code "0". First and
// repeated honours both carry that code, so both tell the client to drop the order.
Json HonourAnswer(const std::pair<std::string, std::string>& result, const std::string& orderId) {
    const bool honoured = result.first == kHonoured;
    return {{"error_code", result.first},
            {"error_msg", result.second},
            {"need_remove_order", honoured ? "true" : "false"},
            {"order_id", orderId}};
}

// The order id is the event's subject, and the admin order list uses it to fetch an order's
// events.
void PayService::RecordOrderEvent(const Caller& caller, const std::string& orderId, const std::string& event,
                                  const std::string& route, const std::string& note) {
    m_store.RecordEvent({caller.game.id, "pay", orderId, caller.token.characterId, event, route, note});
}

// Turns an outcome into events and then into the answer. The handlers pass every honour result
// through here, so refusals are recorded too.
Json PayService::Answered(const Caller& caller, const std::pair<std::string, std::string>& result,
                          const std::string& orderId, const std::string& route) {
    if (result.first != kHonoured) {
        // The note joins code and message, for example "5006 the purchase is of another product".
        RecordOrderEvent(caller, orderId, "refused", route, result.first + " " + result.second);
    } else if (result.second == "honoured") {
        RecordOrderEvent(caller, orderId, "verified", route);
        RecordOrderEvent(caller, orderId, "honoured", route);
    } else {
        // A repeated honour leaves a "verified" event with the note "already honoured" but no
        // further "honoured" event, so tests can tell a retry from a first success.
        RecordOrderEvent(caller, orderId, "verified", route, result.second);
    }
    return HonourAnswer(result, orderId);
}

// All routes go through Add, so even the fixed answers of /info and /status need the bearer and
// can be replaced by a knob.
void PayService::Register(Router& router) {
    Add(router, "GET", "/buylist", [this](const Request& r, Caller& c) { return BuyList(r, c); });
    Add(router, "GET", "/info", [](const Request&, Caller&) {
        return Response::Json({{"service", "pay"}, {"version", "1"}});
    });
    Add(router, "GET", "/status", [](const Request&, Caller&) { return Response::Json({{"status", "ok"}}); });
    Add(router, "POST", "/clientorder/create",
        [this](const Request& r, Caller& c) { return CreateOrder(r, c); });
    Add(router, "POST", "/cancel/clientorder",
        [this](const Request& r, Caller& c) { return CancelOrder(r, c); });
    Add(router, "GET", "/unpaid/clientorder", [this](const Request& r, Caller& c) { return Unpaid(r, c); });
    Add(router, "GET", "/wxpay/order", [this](const Request& r, Caller& c) { return WxOrder(r, c); });
    Add(router, "POST", "/order/honour/ext", [this](const Request& request, Caller& caller) {
        if (auto error = RequireFields(request, {"client_id", "provider", "pay_token", "product_id",
                                                 "quantity", "cp_product", "ext_info", "payload"}))
            return *error;
        // A payload that does not decode is treated as empty. The order id and purchase data then
        // read as empty text, and the honour methods refuse the request in their usual form
        // instead of failing here.
        const auto decoded = Engine::Base64::Decode(Text(request.Field("payload")));
        const auto payload =
            SplitPairs(decoded ? std::string(decoded->begin(), decoded->end()) : std::string());
        // A missing name gives empty text; where that differs from an empty value, the code asks
        // payload.count first.
        const auto value = [&](const char* name) {
            auto it = payload.find(name);
            return it == payload.end() ? std::string() : it->second;
        };
        // The Google channel names the order "client_order_id".
        const std::string orderId = payload.count("order_id") ? value("order_id") : value("client_order_id");
        // A WeChat order is honoured on the trade state this service answered for it.
        if (Text(request.Field("provider")) == "weixinh5")
            return Response::Json(
                Answered(caller, HonourWx(caller, orderId, value("mch_id")), orderId, "/order/honour/ext"));
        // A PayPal order is paid when PayPal reports its capture (scripted per game here).
        if (Text(request.Field("provider")) == "paypal")
            return Response::Json(
                Answered(caller, HonourPaypal(caller, orderId), orderId, "/order/honour/ext"));
        // The Flexion store's purchase data travels as "receipt".
        const std::string iapData = payload.count("iap_data") ? value("iap_data") : value("receipt");
        // Every provider not handled above ends here and must show a signed receipt as well as the
        // pay token of the order.
        return Response::Json(Answered(caller,
                                       Honour(caller, orderId, Text(request.Field("pay_token")), true,
                                              iapData, value("signature"), "/order/honour/ext"),
                                       orderId, "/order/honour/ext"));
    });
    Add(router, "POST", "/order/honour/ext/without/paytoken", [this](const Request& request, Caller& caller) {
        if (auto error = RequireFields(request, {"provider", "order_id", "iap_info"})) return *error;
        // "iap_data=<text>&signature=<hex>", joined as they are.
        const std::string info = Text(request.Field("iap_info"));
        // The last "&signature=" is the divider, so purchase text that contains "&" stays whole,
        // which SplitPairs would cut up.
        const size_t cut = info.rfind("&signature=");
        // In "iap_data={}&signature=ab" the divider is at 11, so the data is the 2 characters from
        // 9 on, "{}", and the signature starts at 22. Text without the prefix or the divider
        // leaves the data empty, and Honour refuses it.
        const std::string iap =
            info.starts_with("iap_data=") && cut != std::string::npos ? info.substr(9, cut - 9) : "";
        const std::string signature = cut == std::string::npos ? "" : info.substr(cut + 11);
        const std::string orderId = Text(request.Field("order_id"));
        const char* route = "/order/honour/ext/without/paytoken";
        // The empty pay token is never looked at, because the flag after it turns that check off.
        // The receipt must still name the order and carry a matching signature.
        return Response::Json(
            Answered(caller, Honour(caller, orderId, "", false, iap, signature, route), orderId, route));
    });
    Add(router, "POST", "/order/exception/upload", [this](const Request& request, Caller& caller) {
        if (auto error = RequireFields(request, {"provider", "exception_payload"})) return *error;
        Report(caller, "/order/exception/upload", request);
        return Response::Json({{"success", true}});
    });
    // Only files the report. The state the client claims does not change the order, whose status
    // moves through the cancel and honour routes.
    Add(router, "POST", "/order/payment/state/upload", [this](const Request& request, Caller& caller) {
        if (auto error = RequireFields(request, {"pay_status", "client_order_id", "channel_order_id"}))
            return *error;
        Report(caller, "/order/payment/state/upload", request);
        return Response::Json({{"success", true}});
    });
}

void PayService::RegisterAdmin(Server& server) {
    server.AddAdminRoute("POST", "/admin/pay", [this](const Request& request) {
        const Json& body = request.json;
        if (!body.is_object() || !body.contains("game") || !body["game"].is_string())
            return Response::Status(400, "pay settings need a game");
        const std::string game = body["game"];
        // Checked before anything is written, so a mistyped game name gets an error and leaves no
        // settings row that no route would read.
        if (!m_store.Game(game)) return Response::Status(400, "unknown game " + game);
        // The stored settings are read first and only the keys sent are replaced: a body with just
        // "store_key" keeps the buy list. Keys outside the list below are ignored.
        Json config = Config(game);
        for (const char* key : {"buylist", "buylists", "store_key", "wxpay_mch_id", "paypal_order_status"})
            if (body.contains(key)) config[key] = body[key];
        SetConfig(game, config);
        // The WeChat trade states the next polls answer, in order ("" answers none).
        if (body.contains("wxpay_states") && body["wxpay_states"].is_array()) {
            std::deque<std::string> states;
            for (const auto& state : body["wxpay_states"])
                if (state.is_string()) states.push_back(state.get<std::string>());
            std::lock_guard lock(m_mutex);
            // Replaces the whole queue, including states not polled yet. An empty array clears the
            // script, and polls answer NOTPAY again.
            m_wxStates[game] = std::move(states);
        }
        return Response::Json({{"success", true}});
    });
    // {"route": "/clientorder/create", "game"?: "demo", "count"?: 1 (-1 always), "answer": {...}}
    server.AddAdminRoute("POST", "/admin/pay/knobs", [this](const Request& request) {
        const Json& body = request.json;
        if (!body.is_object() || !body.contains("route") || !body.contains("answer") ||
            !body["answer"].is_object())
            return Response::Status(400, "a pay knob needs route and an answer object");
        // The values follow the member order of PayKnob: game, route, remaining, answer. Without
        // "game" the knob applies to all games, and without "count" it answers once.
        AddKnob({body.value("game", ""), body["route"].get<std::string>(), body.value("count", int64_t(1)),
                 body["answer"]});
        return Response::Json({{"success", true}});
    });
    server.AddAdminRoute("DELETE", "/admin/pay/knobs", [this](const Request&) {
        ClearKnobs();
        return Response::Json({{"success", true}});
    });
    server.AddAdminRoute("GET", "/admin/pay/orders", [this](const Request&) {
        Db& db = m_store.Database();
        auto lock = db.Lock();
        // The rowid keeps orders created within the same second in the order of their insertion.
        // The pay_token column is left out of the answer.
        auto s = db.Prepare(
            "SELECT order_id, game, account_id, character_id, provider, product_id, cp_product, fields, "
            "status,"
            " cancel_reason, cancel_count, store_order_id, honour_route FROM pay_orders ORDER BY created_at, "
            "rowid");
        Json orders = Json::array();
        while (s.Step())
            orders.push_back({{"order_id", s.Text(0)},
                              {"game", s.Text(1)},
                              {"account_id", s.Int(2)},
                              {"character_id", s.Text(3)},
                              {"provider", s.Text(4)},
                              {"product_id", s.Text(5)},
                              {"cp_product", s.Text(6)},
                              {"fields", Json::parse(s.Text(7), nullptr, false)},
                              {"status", s.Text(8)},
                              {"cancel_reason", s.Text(9)},
                              {"cancel_count", s.Int(10)},
                              {"store_order_id", s.Text(11)},
                              {"honour_route", s.Text(12)}});
        // Events are added after the row loop has ended, one lookup per order.
        for (auto& order : orders) order["events"] = m_store.Events("pay", order["order_id"]);
        return Response::Json({{"orders", orders}});
    });
    server.AddAdminRoute("GET", "/admin/pay/reports", [this](const Request& request) {
        Db& db = m_store.Database();
        auto lock = db.Lock();
        // Without a "route" parameter the reports of both upload routes are listed, oldest first
        // by their id.
        auto s = db.Prepare("SELECT route, fields FROM pay_reports WHERE (?1='' OR route=?1) ORDER BY id");
        s.Bind(1, Text(request.Query("route")));
        Json reports = Json::array();
        while (s.Step())
            reports.push_back({{"route", s.Text(0)}, {"fields", Json::parse(s.Text(1), nullptr, false)}});
        return Response::Json({{"reports", reports}});
    });
}

}  // namespace

void RegisterPayRoutes(Server& server, Store& store, Accounts& accounts) {
    // The route handlers hold the service's address, so it cannot be a local variable here: it has
    // to stay alive for as long as the server answers requests.
    auto& service = KeepServing(new PayService(store, accounts));
    service.Register(server.Routes());
    service.RegisterAdmin(server);
}

}  // namespace QvnBackend
