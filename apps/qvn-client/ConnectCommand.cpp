/*
 * Opens one game-server connection, sends the messages given on the command line and counts what
 * comes back until the expected number, a failure or the deadline. Arguments are checked before
 * the network managers are set up, so a bad one ends in exit code 2 before anything is dialled.
 * After that the verb drives the frames itself: each pass steps the engine loop, then the network
 * manager, and reads the local variables that the registered callbacks change. A frame's flag
 * travels apart from its message, through a queue that the frame observer fills and the message
 * listener drains.
 */
#include "apps/qvn-client/ConnectCommand.hpp"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "apps/ToolSupport/ToolFiles.hpp"
#include "core/Runtime/Net/GameServer.hpp"
#include "core/Runtime/Net/NetConnector.hpp"
#include "core/Runtime/Net/NetMsgMgr.hpp"
#include "engine/Loop.hpp"
#include "engine/Text/StrictNumber.hpp"
#include "network/Common/TransportSettings.hpp"

namespace QvnClient {

namespace {

using Bytes = std::vector<uint8_t>;

// Limits only the printed excerpt; the line's length field still gives the whole size, id
// included.
constexpr size_t kShownBodyBytes = 16;
constexpr size_t kMaxBodyFileBytes = 64u << 20;
constexpr size_t kMaxKeyFileBytes = 1u << 20;

// "ID:HEX" or "ID:@FILE" (the file's bytes): the message body, id first (little-endian).
std::optional<std::string> ParseMessage(const std::string& text, Bytes& out) {
    // Without a colon the id stays empty and the error returns before the substr below. "7:0a0b"
    // splits into id 7 and rest "0a0b".
    const size_t colon = text.find(':');
    auto id = colon == std::string::npos ? std::nullopt : Engine::ParseStrictUInt32(text.substr(0, colon));
    if (!id) return "--send wants ID:HEX or ID:@FILE with a decimal id, not '" + text + "'";
    const std::string rest = text.substr(colon + 1);
    Bytes payload;
    if (!rest.empty() && rest[0] == '@') {
        std::string bytes;
        if (auto why = QvnTools::ReadInputFile(rest.substr(1), kMaxBodyFileBytes, bytes); !why.empty())
            return "--send " + text + ": " + why;
        payload.assign(bytes.begin(), bytes.end());
    } else {
        auto bytes = QvnTools::FromHex(rest);
        if (!bytes) return "--send " + text + ": the body is not an even number of hex digits";
        payload = std::move(*bytes);
    }
    // The copy takes the machine's byte order: on a little-endian host "7:0a0b" becomes 07 00 00
    // 00 0a 0b, six bytes.
    out.resize(4);
    const uint32_t value = *id;
    std::memcpy(out.data(), &value, 4);
    out.insert(out.end(), payload.begin(), payload.end());
    return std::nullopt;
}

}  // namespace

// Nothing here makes --host and --port mandatory; RunConnect tests for both.
void DeclareConnectVerb(Engine::CommandLine& commandLine) {
    commandLine.Verb("connect", "send messages to a game server and print what it answers")
        .Option("host", "H", "the server's address")
        .Option("port", "P", "the server's port")
        .Option("pub", "FILE",
                "the server's public key (XML); default: the transport settings' DefaultRsaPub")
        .Option("settings", "FILE", "transport settings file (default: $QVN_TRANSPORT_SETTINGS)")
        .RepeatedOption("send", "ID:HEX",
                        "a message: decimal id and body in hex (or ID:@FILE for a file's bytes)")
        .Option("expect", "N", "exit 0 once N messages came (default 0: after sending)")
        .Option("timeout", "SECONDS", "give up after this long (default 10)");
}

// Uses its own Engine::Loop instead of a ClientRuntime, so the resource settings and the data
// folder's lock play no part in this verb.
int RunConnect(const Args& args) {
    auto host = args.Value("host");
    if (!host) return UsageError("connect needs --host H");
    // The values for expect and timeout are the documented defaults. Port has none, as 0 is
    // outside its range, so its presence is tested on its own.
    int64_t port = 0, expect = 0, timeout = 10;
    std::string error;
    if (!args.Has("port")) return UsageError("connect needs --port P");
    if (!args.Integer("port", 1, 65535, port, error) ||
        !args.Integer("expect", 0, 1'000'000, expect, error) ||
        !args.Integer("timeout", 1, 86'400, timeout, error))
        return UsageError(error);
    std::vector<Bytes> messages;
    for (const auto& text : args.Values("send")) {
        Bytes body;
        if (auto why = ParseMessage(text, body)) return UsageError(*why);
        messages.push_back(std::move(body));
    }
    // The settings file is loaded before --pub is applied, so a key given by --pub is the one that
    // stays. The test for an empty key has to follow both.
    if (auto settings = args.Value("settings"))
        if (auto why = Net::Common::TransportSettings::LoadFile(*settings)) return UsageError(*why);
    if (auto pubFile = args.Value("pub")) {
        std::string pub;
        if (auto why = QvnTools::ReadInputFile(*pubFile, kMaxKeyFileBytes, pub); !why.empty())
            return UsageError("cannot read --pub: " + why);
        if (!Net::Common::TransportSettings::SetDefaultRsaPub(pub))
            return UsageError("--pub " + *pubFile + " is not an XML public key");
    }
    if (Net::Common::TransportSettings::DefaultRsaPub().empty())
        return UsageError("no server public key: give --pub FILE or DefaultRsaPub in the transport settings");
    // This call creates folders, so it comes after the other argument checks: a mistyped message
    // or key leaves nothing on disk.
    if (auto why = ApplyAppFolders(args)) return UsageError(*why);

    Engine::Log::SetConsole(args.Has("verbose"));
    Engine::Loop loop;
    Qvn::NetMgr::Init();
    Qvn::GameServer::Init();

    // The lock lets the observer run on another thread than the listener, which takes its flags
    // out on delivery.
    std::mutex flagLock;
    std::deque<uint8_t> flags;
    Qvn::GameServer::Connector()->SetFrameObserver([&](uint8_t flag) {
        std::lock_guard lock(flagLock);
        flags.push_back(flag);
    });
    int64_t received = 0;
    Qvn::NetMsgMgr::AddListener("qvn-client connect", [&](const Net::Common::PooledStreamPtr& stream) {
        const Bytes body = stream->ToArray();
        // Takes the oldest flag, so the pairing relies on observed frames and delivered messages
        // coming one for one in the same order. With the queue empty, 0 is printed.
        uint8_t flag = 0;
        {
            std::lock_guard lock(flagLock);
            if (!flags.empty()) {
                flag = flags.front();
                flags.pop_front();
            }
        }
        uint32_t id = 0;
        if (body.size() >= 4) std::memcpy(&id, body.data(), 4);
        // A 30-byte body has 26 bytes after the id: 16 are shown, then "...". A body of 4 bytes or
        // fewer shows none, and the pointer passed below is then the body's end.
        const size_t shown = body.size() > 4 ? std::min(kShownBodyBytes, body.size() - 4) : 0;
        std::printf("received id=%u length=%zu flag=%u body=%s%s\n", id, body.size(), flag,
                    QvnTools::ToHex(body.data() + (body.size() > 4 ? 4 : body.size()), shown).c_str(),
                    body.size() > 4 + shown ? "..." : "");
        std::fflush(stdout);
        ++received;
    });
    bool gone = false;
    const auto disconnected = Qvn::GameServer::OnGatewayDisconnect().Add([&](int) { gone = true; });
    // Stays at -1 until the connect callback runs; the loop below takes 0 as connected and a
    // positive value as a failed connect.
    int result = -1;
    Qvn::GameServer::Connect(*host, static_cast<int>(port), [&](int e) { result = e; });

    // Starts as TimedOut, so running past the deadline needs no assignment.
    enum class End { Expected, ConnectFailed, Disconnected, TimedOut } end = End::TimedOut;
    bool sent = false;
    // One deadline covers connecting, sending and waiting for answers.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
    while (std::chrono::steady_clock::now() < deadline) {
        // Each pass advances the loop by a sixtieth of a second but sleeps only 2 ms, so the
        // loop's time can run ahead of the deadline's clock.
        loop.Step(1.0 / 60);
        Qvn::NetMgr::FixedUpdate();
        if (result > 0) {
            end = End::ConnectFailed;
            break;
        }
        if (result == 0 && !sent) {
            std::printf("connected to %s:%lld\n", host->c_str(), static_cast<long long>(port));
            for (const auto& m : messages)
                Qvn::GameServer::Send(m.data(), static_cast<int>(m.size()), nullptr);
            std::printf("sent %zu messages\n", messages.size());
            std::fflush(stdout);
            sent = true;
        }
        // With expect at 0 this holds in the very pass that sends. It is tested before the
        // disconnect, so a server that answers the last message and closes at once still counts as
        // success.
        if (sent && received >= expect) {
            end = End::Expected;
            break;
        }
        if (gone) {
            end = End::Disconnected;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The handlers capture locals by reference and must not outlive this function. The observer is
    // cleared while the connector still exists, before DestroyConnectorAll.
    Qvn::GameServer::OnGatewayDisconnect().Remove(disconnected);
    Qvn::NetMsgMgr::RemoveListener("qvn-client connect");
    Qvn::GameServer::Connector()->SetFrameObserver(nullptr);
    Qvn::NetMgr::DestroyConnectorAll();

    const std::string where = *host + ":" + std::to_string(port);
    switch (end) {
        case End::Expected:
            return 0;
        case End::ConnectFailed:
            return Failure("cannot connect to " + where +
                           " (refused, unreachable or the key exchange failed)");
        case End::Disconnected:
            return Failure("the server closed the connection after " + std::to_string(received) + " of " +
                           std::to_string(expect) + " messages");
        case End::TimedOut:
            break;
    }
    return Failure("timed out after " + std::to_string(timeout) + " s with " + std::to_string(received) +
                   " of " + std::to_string(expect) + " messages" +
                   (result == -1 ? " (still connecting)" : ""));
}

}  // namespace QvnClient
