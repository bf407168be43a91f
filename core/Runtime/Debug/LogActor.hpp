#pragma once
// One remote log console peer: the message handler of one transport connection.
//
// Lines given to the static Log, Waring (spelled so) and Error go to every connected
// peer as one transport message each: the UTF-8 bytes of "I,", "W," or "E," followed by
// the line, nothing else. A peer is registered from HandleInitialize until HandleClose,
// keyed by "<ip>:<port>"; a reconnect from the same address replaces the earlier actor.
// Lines sent while no peer is registered go nowhere.
//
// The broadcast holds the peer table's lock, so every peer sees the lines in the same
// order and no peer is added or removed half-way; Send only queues the message for the
// connection's send thread. Entry points: any thread. Handler calls: transport threads.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "common/Runtime/Collection/TSDictionary.hpp"
#include "common/Runtime/Collection/TSQueue.hpp"
#include "network/Common/IConnection.hpp"

namespace Qvn {

class LogActor : public Net::Common::IHandlerMessage, public std::enable_shared_from_this<LogActor> {
public:
    // Text received from a peer is kept, oldest dropped first beyond this many texts
    // (nothing reads it yet, and a peer must not grow it without bound).
    static constexpr int MaxQueuedTexts = 256;

    static void Log(std::string_view msg);
    static void Waring(std::string_view msg);
    static void Error(std::string_view msg);
    // How many peers are registered.
    static int PeerCount();

    // Sends msg as UTF-8 to this peer; nothing when there is no connection (yet).
    void Send(std::string_view msg);
    // "<ip>:<port>" of the peer; "" before HandleInitialize.
    std::string Key() const;
    // Text received from this peer, oldest first.
    Utils::TSQueue<std::string>& Queue() { return m_Queue; }

    void HandleInitialize(std::shared_ptr<Net::Common::IConnection> conn) override;
    void HandleConnected(bool v) override;
    void Handle(Net::Common::PooledStreamPtr msg) override;
    void HandleDisconnected() override;
    void HandleClose() override;

private:
    static void Broadcast(std::string_view prefix, std::string_view msg);
    std::shared_ptr<Net::Common::IConnection> Connection() const;

    static Utils::TSDictionary<std::string, std::shared_ptr<LogActor>> m_Actors;

    // Initialise and close may run on different transport threads at once. Never held
    // while taking m_Actors' lock (the broadcast takes them the other way round).
    mutable std::mutex m_Lock;
    std::shared_ptr<Net::Common::IConnection> m_Connection;
    std::string m_Key;
    bool m_Closed = false;
    Utils::TSQueue<std::string> m_Queue;
};

}  // namespace Qvn
