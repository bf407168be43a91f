/*
 * Keeps verification codes in memory, all state behind one mutex. Send drops expired request
 * times, refuses at the limit and otherwise makes its code the pending one; Verify checks that
 * code and uses it up. List reads a separate, bounded history that Verify leaves alone.
 */
#include "apps/qvn-backend/Outbox.hpp"

#include "apps/qvn-backend/Crypto.hpp"

namespace QvnBackend {

bool Outbox::Send(const std::string& game, const std::string& channel, const std::string& to,
                  const std::string& code, int64_t now, int64_t limit, int64_t windowSeconds) {
    std::lock_guard lock(m_mutex);
    std::string key = game + "\n" + channel + "\n" + to;
    // With a window of 60 at time 100, a request at 40 is dropped and one at 41 counts. Refused
    // requests add no time.
    auto& times = m_requests[key];
    while (!times.empty() && times.front() <= now - windowSeconds) times.pop_front();
    if (int64_t(times.size()) >= limit) return false;
    times.push_back(now);
    Message message{game, channel, to, code, now};
    m_pending[key] = message;
    m_sent.push_back(message);
    if (m_sent.size() > kKept) m_sent.pop_front();
    return true;
}

bool Outbox::Verify(const std::string& game, const std::string& channel, const std::string& to,
                    const std::string& code, int64_t now, int64_t ttlSeconds) {
    std::lock_guard lock(m_mutex);
    auto it = m_pending.find(game + "\n" + channel + "\n" + to);
    if (it == m_pending.end() || it->second.at + ttlSeconds <= now) return false;
    // A wrong code leaves the pending one in place.
    if (!ConstantTimeEquals(it->second.code, code)) return false;
    m_pending.erase(it);
    return true;
}

nlohmann::json Outbox::List() {
    std::lock_guard lock(m_mutex);
    nlohmann::json out = nlohmann::json::array();
    for (const auto& m : m_sent)
        out.push_back(
            {{"game", m.game}, {"channel", m.channel}, {"to", m.to}, {"code", m.code}, {"at", m.at}});
    return out;
}

}  // namespace QvnBackend
