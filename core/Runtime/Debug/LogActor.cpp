#include "core/Runtime/Debug/LogActor.hpp"

#include <vector>

#include "engine/Text/Utf16.hpp"

namespace Qvn {

Utils::TSDictionary<std::string, std::shared_ptr<LogActor>> LogActor::m_Actors;

namespace {

// Removes the entry under key only while it is still this actor: a reconnect from the
// same address may have replaced it, and the newer peer must stay.
void RemoveIfSame(Utils::TSDictionary<std::string, std::shared_ptr<LogActor>>& actors, const std::string& key,
                  const LogActor* self) {
    actors.BeginLock();
    std::shared_ptr<LogActor> current;
    if (actors.TryGetValue(key, current) && current.get() == self) actors.TryRemove(key, current);
    actors.EndLock();
}

}  // namespace

void LogActor::Log(std::string_view msg) { Broadcast("I,", msg); }
void LogActor::Waring(std::string_view msg) { Broadcast("W,", msg); }
void LogActor::Error(std::string_view msg) { Broadcast("E,", msg); }

int LogActor::PeerCount() { return m_Actors.Count(); }

void LogActor::Broadcast(std::string_view prefix, std::string_view msg) {
    std::string line;
    line.reserve(prefix.size() + msg.size());
    line.append(prefix).append(msg);

    struct Held {
        decltype(m_Actors)& actors;
        explicit Held(decltype(m_Actors)& a) : actors(a) { actors.BeginLock(); }
        ~Held() { actors.EndLock(); }
    } held(m_Actors);
    // A failing Send closes its connection on this thread, and the close removes the
    // actor from the table: walk a copy so the removal cannot break the walk.
    std::vector<std::shared_ptr<LogActor>> peers;
    peers.reserve(static_cast<size_t>(m_Actors.Count()));
    for (const auto& entry : m_Actors) peers.push_back(entry.second);
    for (const auto& peer : peers) peer->Send(line);
}

std::shared_ptr<Net::Common::IConnection> LogActor::Connection() const {
    std::lock_guard lock(m_Lock);
    return m_Connection;
}

void LogActor::Send(std::string_view msg) {
    auto conn = Connection();
    if (!conn) return;
    conn->Send(reinterpret_cast<const uint8_t*>(msg.data()), 0, static_cast<int>(msg.size()));
}

void LogActor::HandleInitialize(std::shared_ptr<Net::Common::IConnection> conn) {
    if (!conn) return;
    const auto ep = conn->EndPoint();
    std::string key = ep.Address() + ":" + std::to_string(ep.Port());
    {
        std::lock_guard lock(m_Lock);
        if (m_Closed) return;
        m_Connection = std::move(conn);
        m_Key = key;
    }
    auto self = shared_from_this();
    m_Actors.AddOrUpdate(key, self,
                         [&](const std::string&, const std::shared_ptr<LogActor>&) { return self; });
    // A close that ran meanwhile may have missed the entry just made.
    bool closed;
    {
        std::lock_guard lock(m_Lock);
        closed = m_Closed;
    }
    if (closed) RemoveIfSame(m_Actors, key, this);
}

void LogActor::HandleConnected(bool) {}

void LogActor::Handle(Net::Common::PooledStreamPtr msg) {
    if (!msg) return;
    // Decoded as UTF-8: ill-formed parts become U+FFFD.
    std::string text = Engine::Utf16::Sanitize(
        std::string_view(reinterpret_cast<const char*>(msg->GetBuffer()), msg->Length()));
    Net::Common::MemoryStreamPool::Release(msg);
    m_Queue.BeginLock();
    m_Queue.Enqueue(std::move(text));
    std::string dropped;
    while (m_Queue.Count() > MaxQueuedTexts) m_Queue.TryDequeue(dropped);
    m_Queue.EndLock();
}

void LogActor::HandleDisconnected() {}

void LogActor::HandleClose() {
    std::string key;
    {
        std::lock_guard lock(m_Lock);
        m_Closed = true;
        key = m_Key;
        // The connection holds this actor as its handler: let go of it to end the cycle.
        m_Connection.reset();
    }
    if (!key.empty()) RemoveIfSame(m_Actors, key, this);
}

std::string LogActor::Key() const {
    std::lock_guard lock(m_Lock);
    return m_Key;
}

}  // namespace Qvn
