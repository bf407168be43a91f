/*
 * Turns one received body into a log description and a reply for the demo's message set. A body is
 * a four-byte message id in the machine's byte order followed by a protobuf message, and the id is
 * a hash of the message type's name, so reading and writing both derive it from the generated
 * classes. Handle passes a login to CheckCharacterToken, which makes one blocking HTTP request,
 * and keeps the accepted character in m_character. Player info is then answered from that field
 * without asking the back end again, so a login has to be accepted first on the same DemoPlayer.
 */
#include "apps/qvn-gameserver/DemoPlay.hpp"

#include <curl/curl.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "core/Runtime/Net/PType.hpp"
#include "demo_messages.pb.h"

namespace QvnGameServer {

namespace {

// The static is per message type, so each name is hashed once. name() is the type's name without
// its package: demo::LoginReq is hashed as "LoginReq".
template <class T>
uint32_t IdOf() {
    static const uint32_t id = ProtoBuf::PType::BKDRHash(T::descriptor()->name());
    return id;
}

// A body under four bytes gives nullopt, which equals no IdOf value, so the callers' comparisons
// fail and it is treated as an unknown message.
std::optional<uint32_t> BodyId(const std::vector<uint8_t>& body) {
    if (body.size() < 4) return std::nullopt;
    uint32_t id = 0;
    std::memcpy(&id, body.data(), 4);
    return id;
}

// Needs a body of at least four bytes, or the subtraction wraps. Callers ensure this by matching
// BodyId first.
template <class T>
bool ParseBody(const std::vector<uint8_t>& body, T& message) {
    return message.ParseFromArray(body.data() + 4, static_cast<int>(body.size() - 4));
}

template <class T>
std::vector<uint8_t> Frame(const T& message) {
    const uint32_t id = IdOf<T>();
    std::vector<uint8_t> out(4);
    std::memcpy(out.data(), &id, 4);
    const std::string bytes = message.SerializeAsString();
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// Claims the whole response body as consumed: a smaller count would make libcurl abort the
// transfer, and with no callback libcurl would print the body to stdout among the log lines.
size_t Discard(char*, size_t size, size_t n, void*) { return size * n; }

}  // namespace

std::optional<std::string> CheckCharacterToken(const BackendCheck& backend, const std::string& characterId,
                                               const std::string& token) {
    using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
    Easy curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) return "libcurl could not start a request";
    // The whole value is percent-encoded below, since "|" or a "&" inside an id would otherwise
    // upset the query: gateway2|demo|42 is sent as gateway2%7Cdemo%7C42.
    const std::string user = "gateway2|" + backend.game + "|" + characterId;
    std::unique_ptr<char, decltype(&curl_free)> escaped(
        curl_easy_escape(curl.get(), user.c_str(), static_cast<int>(user.size())), &curl_free);
    if (!escaped) return "libcurl could not encode the user";
    const std::string url = backend.url + "/zel/gateway2/chat/verify?user=" + escaped.get();
    const std::string authorization = "Authorization: Bearer " + token;
    using Slist = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;
    // libcurl keeps the pointer and does not copy the list, so the list has to live through the
    // transfer.
    Slist headers(curl_slist_append(nullptr, authorization.c_str()), &curl_slist_free_all);
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &Discard);
    // Keeps libcurl from using signals for its timeouts, which does not suit a process with many
    // threads.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    // The total limit includes connecting, so a silent back end holds the calling thread for about
    // 15 seconds at most.
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT_MS, 5000L);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, 15000L);
    if (!backend.caFile.empty()) curl_easy_setopt(curl.get(), CURLOPT_CAINFO, backend.caFile.c_str());
    const CURLcode result = curl_easy_perform(curl.get());
    // Handle recognises this case by the opening words of the text, so a change of wording here
    // must be made there too. The buffer stays empty when libcurl has no detail, hence the
    // fallback to the general text.
    if (result != CURLE_OK)
        return std::string("the back end did not answer: ") +
               (errorText[0] ? errorText : curl_easy_strerror(result));
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status == 200) return std::nullopt;
    if (status == 401) return "the back end refused the token (401)";
    return "the back end answered " + std::to_string(status);
}

// The log line names the character but leaves the token out. For PlayerInfoReq it shows who is
// signed in at the time of the call, or "-" for nobody.
std::string DemoPlayer::Describe(const std::vector<uint8_t>& body) const {
    const auto id = BodyId(body);
    if (id == IdOf<demo::LoginReq>()) {
        demo::LoginReq request;
        if (!ParseBody(body, request)) return "LoginReq (unreadable)";
        return "LoginReq character=" + (request.character_id().empty() ? "-" : request.character_id());
    }
    if (id == IdOf<demo::PlayerInfoReq>()) return "PlayerInfoReq character=" + m_character.value_or("-");
    return {};
}

DemoPlayer::Answer DemoPlayer::Handle(const std::vector<uint8_t>& body) {
    const auto id = BodyId(body);
    if (id == IdOf<demo::LoginReq>()) {
        demo::LoginReq request;
        demo::LoginAck ack;
        // Set on each path that refuses the login, together with the matching ack code; still
        // empty below means accepted.
        std::optional<std::string> refusal;
        if (!ParseBody(body, request)) {
            ack.set_code(kLoginMalformed);
            refusal = "the request is not a LoginReq";
        } else if (request.character_id().empty() || request.character_token().empty()) {
            ack.set_code(kLoginMalformed);
            refusal = "the request lacks the character id or token";
        } else {
            refusal = CheckCharacterToken(m_backend, request.character_id(), request.character_token());
            if (refusal)
                ack.set_code(refusal->starts_with("the back end did not answer") ? kLoginNoBackend
                                                                                 : kLoginRefused);
        }
        ack.set_character_id(request.character_id());
        ack.set_server_time_ms(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
        if (refusal) {
            ack.set_message(*refusal);
            // A failed login ends any earlier one of this connection.
            m_character.reset();
            return {Frame(ack), "login of " +
                                    (request.character_id().empty() ? "-" : request.character_id()) +
                                    " refused: " + *refusal};
        }
        ack.set_code(kLoginOk);
        m_character = request.character_id();
        return {Frame(ack), "login of " + *m_character + " accepted by the back end"};
    }
    if (id == IdOf<demo::PlayerInfoReq>()) {
        demo::PlayerInfoAck ack;
        if (!m_character) {
            ack.set_code(kNotSignedIn);
            return {Frame(ack), "player info refused: not signed in"};
        }
        ack.set_code(0);
        ack.set_character_id(*m_character);
        ack.set_nickname("Player " + *m_character);
        ack.set_level(1);
        ack.set_gold(0);
        return {Frame(ack), "player info of " + *m_character + " sent"};
    }
    // The empty body tells the caller to send nothing; the note still reaches the log.
    return {{}, "not of the demo's message set; not answered"};
}

}  // namespace QvnGameServer
