/*
 * Sends records to a stream endpoint, each signed with temporary credentials obtained from an
 * identity endpoint. A put becomes a shared attempt object that passes through the credential
 * cache, the signing step and the HTTP completion, and goes round again after a transient failure.
 * Callers that need credentials during a fetch wait on that one fetch. Both endpoint templates sit
 * in a process-wide slot and must be configured before use, since an empty one ends the operation
 * with an error in the callback.
 */
#include "engine/Analytics/DataStream.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <chrono>
#include <ctime>
#include <mutex>
#include <nlohmann/json.hpp>

#include "engine/Http/HttpRequest.hpp"
#include "engine/Log.hpp"
#include "engine/Text/Base64.hpp"
#include "engine/Text/Hex.hpp"
#include "engine/Text/JsonDepth.hpp"
#include "engine/Text/JsonFields.hpp"

namespace Engine::DataStream {

namespace {

std::mutex& EndpointMutex() {
    static std::mutex mutex;
    return mutex;
}
Endpoints& EndpointSlot() {
    static Endpoints endpoints;
    return endpoints;
}

bool IsHttpUrl(const std::string& url) {
    return url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
}

std::string Sha256Hex(const std::string& text) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    return Hex::Encode(digest, sizeof digest);
}

int64_t NowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The UTC time in the form the signature and the date header share. gmtime_r fills a local struct
// instead of the static one gmtime uses.
std::string DateStamp() {
    std::time_t now = static_cast<std::time_t>(NowSeconds());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

std::shared_ptr<Http::Request> JsonPost(const std::string& url, const std::string& body) {
    auto request = Http::Request::Create("POST", url);
    request->SetRawBody(std::vector<uint8_t>(body.begin(), body.end()));
    request->SetRequestHeader("Content-Type", "application/json");
    request->SetTimeout(30);
    return request;
}

// Bounds the nesting accepted from outside text.
constexpr size_t kMaxAnswerDepth = 32;

// Valid JSON of another kind, such as an array or a number, is turned away too, so callers can
// look up fields without checking again.
std::optional<nlohmann::json> ParseObject(std::string_view text) {
    auto json = Engine::ParseOutsideJson(text, kMaxAnswerDepth);
    if (!json.is_object()) return std::nullopt;
    return json;
}

// True only for a non-empty string. A missing field leaves the target as it was, while an empty
// one overwrites it and still returns false.
bool ReadText(const nlohmann::json& object, const char* name, std::string& into) {
    auto text = JsonFields::String(object, name);
    if (!text) return false;
    into = std::move(*text);
    return !into.empty();
}

// Renewed this long before the stated expiry.
constexpr int64_t kRenewMarginSeconds = 60;

}  // namespace

Endpoints GetEndpoints() {
    std::lock_guard<std::mutex> lock(EndpointMutex());
    return EndpointSlot();
}

bool SetEndpoints(Endpoints endpoints) {
    // Both templates are checked before anything is stored, so one bad URL leaves the pair
    // unchanged. Empty is allowed and means not configured.
    for (const std::string* url : {&endpoints.identity, &endpoints.stream})
        if (!url->empty() && !IsHttpUrl(*url)) return false;
    std::lock_guard<std::mutex> lock(EndpointMutex());
    EndpointSlot() = std::move(endpoints);
    return true;
}

std::string ExpandEndpoint(const std::string& pattern, const std::string& region) {
    std::string out = pattern;
    const std::string key = "{region}";
    // The search resumes after the inserted text, so a region that itself contained the key could
    // not loop forever. For "x.{region}.y" and "eu", the match at 2 is replaced and the search
    // goes on from 4.
    for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + region.size()))
        out.replace(at, key.size(), region);
    return out;
}

// The signed text is four lines: method, date, region and the hex SHA-256 of the body. Date,
// region and body must be exactly those sent, or the receiver computes another signature.
std::string Sign(const std::string& secretKey, const std::string& date, const std::string& region,
                 const std::string& body) {
    const std::string text = "POST\n" + date + "\n" + region + "\n" + Sha256Hex(body);
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macSize = 0;
    HMAC(EVP_sha256(), secretKey.data(), static_cast<int>(secretKey.size()),
         reinterpret_cast<const unsigned char*>(text.data()), text.size(), mac, &macSize);
    return Hex::Encode(mac, macSize);
}

std::optional<Credentials> ReadCredentialsAnswer(std::string_view text) {
    auto answer = ParseObject(text);
    if (!answer) return std::nullopt;
    auto creds = answer->find("Credentials");
    if (creds == answer->end() || !creds->is_object()) return std::nullopt;
    Credentials result;
    // All three are needed to sign a request, so one missing or empty field rejects the whole
    // answer.
    if (!ReadText(*creds, "AccessKeyId", result.AccessKeyId) ||
        !ReadText(*creds, "SecretKey", result.SecretKey) ||
        !ReadText(*creds, "SessionToken", result.SessionToken))
        return std::nullopt;
    // The result is ignored on purpose: the identity id is optional and stays empty when absent.
    ReadText(*answer, "IdentityId", result.IdentityId);
    auto expiry = creds->find("Expiration");
    // Without an integer expiry the value is 0, which counts as expired: these credentials serve
    // the callers already waiting, and the next Get fetches again.
    result.Expiration = expiry != creds->end() && expiry->is_number_integer() ? expiry->get<int64_t>() : 0;
    return result;
}

// Fills what it can read; fields that are absent keep their values in the response.
void ReadPutRecordAnswer(std::string_view text, PutRecordResponse& into) {
    auto answer = ParseObject(text);
    if (!answer) return;
    ReadText(*answer, "SequenceNumber", into.SequenceNumber);
    ReadText(*answer, "ShardId", into.ShardId);
}

std::string StatusName(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 202:
            return "Accepted";
        case 204:
            return "NoContent";
        case 400:
            return "BadRequest";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "NotFound";
        case 405:
            return "MethodNotAllowed";
        case 408:
            return "RequestTimeout";
        case 413:
            return "RequestEntityTooLarge";
        case 429:
            return "TooManyRequests";
        case 500:
            return "InternalServerError";
        case 502:
            return "BadGateway";
        case 503:
            return "ServiceUnavailable";
        case 504:
            return "GatewayTimeout";
        default:
            // A status without a name comes back as digits, for example "418".
            return std::to_string(status);
    }
}

// ---- credentials ----

struct IdentityPoolCredentials::State {
    // The last credentials fetched; callbacks receive a pointer into this slot, not a copy of
    // their own.
    std::optional<Credentials> current;
    // True while a request is under way, which keeps later callers from sending a second one.
    bool fetching = false;
    std::vector<Callback> waiting;
};

IdentityPoolCredentials::IdentityPoolCredentials(std::string poolId, std::string region)
    : m_poolId(std::move(poolId)), m_region(std::move(region)), m_state(std::make_shared<State>()) {}

// Calls back at once when the cached credentials are fresh enough, otherwise after a fetch. The
// local copy of the state pointer goes into the completion handler, so the state outlives this
// object if the request does.
void IdentityPoolCredentials::Get(Callback callback) {
    auto state = m_state;
    // With an expiry of 1000 the cache serves callers up to second 939; from 940 on a new fetch is
    // made.
    if (state->current && state->current->Expiration - kRenewMarginSeconds > NowSeconds()) {
        callback(&*state->current, {});
        return;
    }
    // Queued before the fetching check, so a caller arriving during a fetch is answered by its
    // result.
    state->waiting.push_back(std::move(callback));
    if (state->fetching) return;
    const std::string pattern = GetEndpoints().identity;
    auto finish = [state](const Credentials* credentials, const std::string& error) {
        state->fetching = false;
        // The list is detached and the flag cleared before anyone is called, because a waiter may
        // call Get again and add to the list during the loop.
        auto callbacks = std::move(state->waiting);
        state->waiting.clear();
        for (auto& waiter : callbacks) waiter(credentials, error);
    };
    if (pattern.empty()) {
        finish(nullptr, "identity endpoint is not configured");
        return;
    }
    state->fetching = true;
    auto request =
        JsonPost(ExpandEndpoint(pattern, m_region), nlohmann::json{{"IdentityPoolId", m_poolId}}.dump());
    request->OnCompleted([request, state, finish] {
        if (request->GetResult() != Http::Result::Success || request->ResponseCode() != 200) {
            finish(nullptr,
                   "identity request failed: " + (request->ResponseCode()
                                                      ? StatusName(static_cast<int>(request->ResponseCode()))
                                                      : request->Error()));
            return;
        }
        auto result = ReadCredentialsAnswer(request->Text());
        if (!result) {
            finish(nullptr, "identity answer is not understood");
            return;
        }
        // Stored before the waiters run, so a waiter that calls Get again can be served from the
        // cache.
        state->current = std::move(*result);
        finish(&*state->current, {});
    });
    request->Send();
}

// ---- put record ----

struct PutAttempt {
    std::string streamName, partitionKey;
    std::vector<uint8_t> data;
    StreamClient::Callback callback;
    // Retries made so far; the first send is not counted.
    int attempts = 0;
};

StreamClient::StreamClient(std::shared_ptr<IdentityPoolCredentials> credentials, std::string region,
                           int maxErrorRetry)
    : m_credentials(std::move(credentials)), m_region(std::move(region)), m_maxErrorRetry(maxErrorRetry) {}

// Moves the arguments into a shared object, so the data and callback survive across asynchronous
// steps and retries.
void StreamClient::PutRecordAsync(const std::string& streamName, const std::string& partitionKey,
                                  std::vector<uint8_t> data, Callback callback) {
    auto attempt = std::make_shared<PutAttempt>();
    attempt->streamName = streamName;
    attempt->partitionKey = partitionKey;
    attempt->data = std::move(data);
    attempt->callback = std::move(callback);
    Attempt(std::move(attempt));
}

void StreamClient::Attempt(std::shared_ptr<PutAttempt> attempt) {
    // Read on every attempt, so a retry uses the endpoint configured at that time.
    const std::string pattern = GetEndpoints().stream;
    if (pattern.empty()) {
        PutRecordResponse response;
        response.Exception = "stream endpoint is not configured";
        attempt->callback(response);
        return;
    }
    const std::string url = ExpandEndpoint(pattern, m_region);
    const std::string region = m_region;
    const int maxRetry = m_maxErrorRetry;
    // The client outlives no request: each continuation holds what it needs.
    auto self = std::make_shared<StreamClient>(*this);
    // Retries come through here as well, so each one has current credentials, a new date and a new
    // signature.
    m_credentials->Get(
        [attempt, url, region, maxRetry, self](const Credentials* credentials, const std::string& error) {
            if (!credentials) {
                PutRecordResponse response;
                response.Exception = error;
                attempt->callback(response);
                return;
            }
            // Serialised once, because the signature must cover the very bytes that are posted.
            const std::string body = nlohmann::json{{"StreamName", attempt->streamName},
                                                    {"PartitionKey", attempt->partitionKey},
                                                    {"Data", Base64::Encode(attempt->data)}}
                                         .dump();
            const std::string date = DateStamp();
            auto request = JsonPost(url, body);
            request->SetRequestHeader("X-Qvn-Date", date);
            request->SetRequestHeader("X-Qvn-Security-Token", credentials->SessionToken);
            request->SetRequestHeader(
                "Authorization", "QVN1-HMAC-SHA256 Credential=" + credentials->AccessKeyId + "/" + region +
                                     ", Signature=" + Sign(credentials->SecretKey, date, region, body));
            request->OnCompleted([request, attempt, maxRetry, self] {
                const int status = static_cast<int>(request->ResponseCode());
                // ProtocolError counts as an answer: the server replied, so its status and body
                // are reported instead of an exception.
                const bool answered = request->GetResult() == Http::Result::Success ||
                                      request->GetResult() == Http::Result::ProtocolError;
                const bool transient = !answered || status >= 500;
                // With a limit of 2, a record is sent at most three times. A 4xx answer is final
                // at once, as is a 5xx when the limit is used up.
                if (transient && attempt->attempts < maxRetry) {
                    ++attempt->attempts;
                    self->Attempt(attempt);
                    return;
                }
                PutRecordResponse response;
                if (!answered) {
                    response.Exception = request->Error();
                } else {
                    response.HttpStatusCode = status;
                    ReadPutRecordAnswer(request->Text(), response);
                }
                attempt->callback(response);
            });
            request->Send();
        });
}

}  // namespace Engine::DataStream
