#pragma once
// Verification codes sent by the back end: kept in memory only, read back through the admin
// API, with the request counts that the rate limit needs.

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

namespace QvnBackend {

class Outbox {
public:
    struct Message {
        std::string game, channel, to, code;  // channel: "sms" or "email"
        int64_t at = 0;
    };

    // False (nothing sent) when `to` already had `limit` codes within `windowSeconds`.
    bool Send(const std::string& game, const std::string& channel, const std::string& to,
              const std::string& code, int64_t now, int64_t limit, int64_t windowSeconds);
    // True when `code` is the latest code sent to `to` and younger than `ttlSeconds`; a matched
    // code is used up.
    bool Verify(const std::string& game, const std::string& channel, const std::string& to,
                const std::string& code, int64_t now, int64_t ttlSeconds);
    nlohmann::json List();

private:
    static constexpr size_t kKept = 1000;
    std::mutex m_mutex;
    std::deque<Message> m_sent;
    std::map<std::string, std::deque<int64_t>> m_requests;  // game/channel/to -> request times
    std::map<std::string, Message> m_pending;               // game/channel/to -> latest code
};

}  // namespace QvnBackend
