#pragma once
// The cloud data stream as the client sees it: temporary credentials handed by an identity
// pool to unauthenticated installs, and one signed put-record request per record, both over
// HTTPS (verified TLS) to endpoints that the deployment configures.
//
// Wire form (JSON bodies, POST):
//   identity endpoint  {"IdentityPoolId": pool}  ->  {"IdentityId": id, "Credentials":
//                      {"AccessKeyId", "SecretKey", "SessionToken", "Expiration" (Unix seconds)}}
//   stream endpoint    {"StreamName", "PartitionKey", "Data" (Base64)} with the headers
//                      "X-Qvn-Date" (yyyyMMddTHHmmssZ, UTC), "X-Qvn-Security-Token" and
//                      "Authorization: QVN1-HMAC-SHA256 Credential=<key id>/<region>,
//                      Signature=<hex HMAC-SHA256 of "POST\n" + date + "\n" + region + "\n" +
//                      hex SHA-256 of the body, keyed with the secret key>"
//                      ->  {"SequenceNumber", "ShardId"}
// Endpoints are URL templates in which "{region}" stands for the region in use. The secret
// key and the session token never reach a log. Main thread only; callbacks run on the main
// thread (the engine loop's action queue).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Engine::DataStream {

struct Endpoints {
    std::string identity;  // "" = not configured
    std::string stream;    // "" = not configured
};
Endpoints GetEndpoints();
// False (unchanged) for a template that is neither empty nor an http(s) URL.
bool SetEndpoints(Endpoints endpoints);
// The template with "{region}" replaced.
std::string ExpandEndpoint(const std::string& pattern, const std::string& region);

struct Credentials {
    std::string IdentityId, AccessKeyId, SecretKey, SessionToken;
    int64_t Expiration = 0;  // Unix seconds
};

// Credentials of one identity pool, fetched on first use and again shortly before they expire.
class IdentityPoolCredentials {
public:
    IdentityPoolCredentials(std::string poolId, std::string region);
    using Callback = std::function<void(const Credentials* credentials, const std::string& error)>;
    void Get(Callback callback);
    const std::string& PoolId() const { return m_poolId; }
    const std::string& Region() const { return m_region; }

private:
    struct State;
    std::string m_poolId, m_region;
    std::shared_ptr<State> m_state;
};

struct PutRecordResponse {
    int HttpStatusCode = 0;  // 0 when no answer came
    std::string SequenceNumber, ShardId;
    // Set when the request failed without an answer, or the credentials could not be had.
    std::optional<std::string> Exception;
};

class StreamClient {
public:
    // `maxErrorRetry`: further attempts for a request that got no answer or a 5xx answer.
    StreamClient(std::shared_ptr<IdentityPoolCredentials> credentials, std::string region, int maxErrorRetry);
    using Callback = std::function<void(const PutRecordResponse&)>;
    void PutRecordAsync(const std::string& streamName, const std::string& partitionKey,
                        std::vector<uint8_t> data, Callback callback);
    const std::string& Region() const { return m_region; }

private:
    void Attempt(std::shared_ptr<struct PutAttempt> attempt);
    std::shared_ptr<IdentityPoolCredentials> m_credentials;
    std::string m_region;
    int m_maxErrorRetry;
};

// Readers of the two services' answers (outside bytes): nothing, or nothing filled, for a
// text that is not the expected JSON object or nests deeper than 32; they never throw.
std::optional<Credentials> ReadCredentialsAnswer(std::string_view text);
void ReadPutRecordAnswer(std::string_view text, PutRecordResponse& into);

// The name of an HTTP status as the platform spells it ("OK", "InternalServerError"); the
// number for one without a name.
std::string StatusName(int status);

// The signature the stream endpoint expects (exposed for the tests' peer).
std::string Sign(const std::string& secretKey, const std::string& date, const std::string& region,
                 const std::string& body);

}  // namespace Engine::DataStream
