/*
 * Carries protobuf messages between the game server connection and handlers keyed by full message
 * name. A sent message becomes a body of id and payload in a pooled stream and goes out through
 * GameServer. A received body is decoded and given to its handlers, or cached when it has none.
 * Registering a handler requests a pass over the cache, which delivers messages that have a
 * handler by then and drops those that waited too long. At most one pass is pending at a time,
 * tracked by a flag in the shared state.
 */
#include "core/Runtime/Net/MessageMgr.hpp"

#include <atomic>
#include <chrono>
#include <climits>
#include <stdexcept>
#include <unordered_map>

#include "common/Runtime/Debug/D.hpp"
#include "common/Runtime/Timer/RoutineMgr.hpp"
#include "core/Runtime/Debug/DebugServices.hpp"
#include "core/Runtime/Net/GameServer.hpp"
#include "core/Runtime/Net/NetMsgMgr.hpp"
#include "engine/Backtrace.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/MainThread.hpp"
#include "engine/Text/Format.hpp"
#include "engine/Time.hpp"

namespace Qvn {

namespace {
constexpr bool kMessageLogBuilt = QVN_DEBUG_SERVICES != 0;
}  // namespace

bool NetMessageLogBuilt() { return kMessageLogBuilt; }

using Net::Common::MemoryStreamPool;
using Net::Common::PooledStreamPtr;
using HandlerList = std::vector<MessageHandler>;

namespace {

// Hashes through string_view, so that a lookup by string_view needs no temporary std::string. The
// map allows this only when both the hash and the equality are transparent.
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

struct State {
    bool initialized = false;
    // Lists are held by shared_ptr so that a running dispatch can keep its list alive when the map
    // is cleared.
    std::unordered_map<std::string, std::shared_ptr<HandlerList>, TextHash, std::equal_to<>> handlers;
    std::vector<CachedMsg> cache;
    bool dispatching = false;
    uint64_t passGeneration = 0;
    std::atomic<bool> enableLog{false};
    std::function<bool(const google::protobuf::Message&)> logFilter;
    State() { cache.reserve(MessageMgr::MsgMaxCacheCount); }
};

State& S() {
    static auto* s = new State();  // a pending pass may be dropped during exit
    return *s;
}

float RealTime() { return static_cast<float>(Engine::Time::RealtimeSinceStartup()); }

void RuntimeError(std::string_view what) {
    D::Error(std::string("[MessageMgr] Runtime Error: ") + std::string(what) + "\r\n" +
             Engine::CurrentBacktrace(1));
}

// An empty list counts as no handler: unregistering leaves the emptied list in the map.
bool HasHandlers(const std::string& name) {
    auto& h = S().handlers;
    auto it = h.find(name);
    return it != h.end() && it->second && !it->second->empty();
}

void RunCachePass() {
    auto& s = S();
    size_t i = 0;
    // The size is read again each round, because a handler may add to the cache or clear it. The
    // index moves on only past a message that stays: with A, B and C cached and a handler for B
    // alone, A is kept, B is erased at index 1, and C is examined at index 1 next.
    while (i < s.cache.size()) {
        const float now = RealTime();
        MessagePtr msg = s.cache[i].msg;
        const std::string& name = msg->GetDescriptor()->full_name();
        if (now - s.cache[i].cacheTime >= static_cast<float>(MessageMgr::MsgMaxCacheTime)) {
            D::Error("DropMsg\xEF\xBC\x9A" + name);
            s.cache.erase(s.cache.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (HasHandlers(name)) {
            // Erased before the handlers run, since they may change the cache; the local pointer
            // keeps the message alive.
            s.cache.erase(s.cache.begin() + static_cast<std::ptrdiff_t>(i));
            QVN_D_LOG("DispatchCachedMsg " + name + ".");
            MessageMgr::HandleMessage(msg);
        } else {
            ++i;
        }
    }
    s.dispatching = false;
}

// Clears the pending flag if its pass is dropped unrun (the loop went away first).
struct PassGuard {
    explicit PassGuard(uint64_t g) : generation(g) {}
    ~PassGuard() {
        // The generation tells passes apart: a guard released late does not clear the flag that a
        // newer pass has set.
        if (!ran && S().passGeneration == generation) S().dispatching = false;
    }
    uint64_t generation;
    bool ran = false;
};

// The hook and the disconnect subscription exist before the first body is pumped.
const bool kInitAtStart = (MessageMgr::Init(), true);

}  // namespace

void MessageMgr::Init() {
    auto& s = S();
    // Repeated calls do nothing, so the public entry points can call this without adding a second
    // listener.
    if (s.initialized) return;
    s.initialized = true;
    NetMsgMgr::AddListener("MessageMgr", [](const PooledStreamPtr& data) { OnNetMsg(data); });
    // Messages still waiting when the connection ends are discarded, not delivered during the next
    // connection.
    GameServer::OnGatewayDisconnect().Add([](int) { ClearMsgCaChe(); });
}

Engine::Event<float>& MessageMgr::MessageSent() {
    static Engine::Event<float> e;
    return e;
}

Engine::Event<>& MessageMgr::Restarted() {
    static Engine::Event<> e;
    return e;
}

void MessageMgr::SetLogMessageFilter(std::function<bool(const google::protobuf::Message&)> filter) {
    S().logFilter = std::move(filter);
}

bool MessageMgr::EnableMessageLog() { return S().enableLog.load(std::memory_order_relaxed); }

void MessageMgr::SetEnableMessageLog(bool on) {
    // When the log is not built in, the switch has no effect and the flag stays false.
    if constexpr (kMessageLogBuilt) S().enableLog.store(on, std::memory_order_relaxed);
}

void MessageMgr::RegisterMsg(const std::string& msgFullName, const void* listener,
                             std::function<void(const MessagePtr&)> callback, std::string target) {
    QVN_ASSERT_MAIN_THREAD();
    Init();
    if (!listener || !callback) {
        D::Error("MessageMgr.RegisterMsg Failed, Check Params [listener or hook], May be NULL.");
        return;
    }
    auto& s = S();
    auto& list = s.handlers[msgFullName];
    if (!list) list = std::make_shared<HandlerList>();
    // A listener has at most one entry per message: registering again replaces its callback and
    // moves it to the end of the order.
    for (auto it = list->begin(); it != list->end(); ++it) {
        if (it->listener == listener) {
            list->erase(it);
            break;
        }
    }
    list->push_back(
        MessageHandler{listener, std::move(target),
                       std::make_shared<const std::function<void(const MessagePtr&)>>(std::move(callback))});
    // The flag is set before the pass is requested, so ten registrations in one frame share one
    // pass. Without a running loop the pass happens inside this call, and the new callback may run
    // before RegisterMsg returns.
    if (!s.dispatching) {
        s.dispatching = true;
        DispatchCachedMsg();
    }
}

void MessageMgr::UnregisterMsg(const std::string& msgFullName, const void* listener) {
    QVN_ASSERT_MAIN_THREAD();
    auto& h = S().handlers;
    auto it = h.find(msgFullName);
    // Only a name that was never registered since the last Restart is reported; a listener absent
    // from an existing list is passed over silently.
    if (it == h.end()) {
        D::Error("[MessageMgr] Unregister Message '" + msgFullName + "' handle not found");
        return;
    }
    auto& list = *it->second;
    for (size_t i = list.size(); i-- > 0;)
        if (list[i].listener == listener) list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
}

void MessageMgr::UnregisterMsg(const void* listener) {
    QVN_ASSERT_MAIN_THREAD();
    if (!listener) return;
    // Goes through every message name, and backwards through each list so that an erase does not
    // disturb the indices still ahead.
    for (auto& [name, list] : S().handlers) {
        for (size_t i = list->size(); i-- > 0;)
            if ((*list)[i].listener == listener) list->erase(list->begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void MessageMgr::MsgToStream(const google::protobuf::Message& msg, Net::Common::MemoryStream& ms) {
    // The id comes from the short message name, while handlers are keyed by the full one. It is
    // written lowest byte first: 0x01020304 becomes 04 03 02 01.
    const uint32_t id = ProtoBuf::PType::MsgName2ID(msg.GetDescriptor()->name());
    const uint8_t idBytes[MsgIDSize] = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8),
                                        static_cast<uint8_t>(id >> 16), static_cast<uint8_t>(id >> 24)};
    // This call also caches the sizes that SerializeWithCachedSizesToArray relies on, so the
    // message must not change between the two.
    const size_t size = msg.ByteSizeLong();
    // Id and payload together have to fit an int, because Send passes the length on as one.
    if (size > static_cast<size_t>(INT_MAX) - MsgIDSize)
        throw std::length_error("message " + msg.GetDescriptor()->full_name() + " is too large to send");
    ms.Write(idBytes, MsgIDSize);
    const size_t pos = ms.Position();
    // The stream is only ever lengthened here, and before the buffer pointer is taken, so that the
    // serializer has room for all its bytes.
    if (ms.Length() < pos + size) ms.SetLength(pos + size);
    msg.SerializeWithCachedSizesToArray(ms.GetBuffer() + pos);
    ms.SetPosition(pos + size);
}

const google::protobuf::Message& MessageMgr::Send(const google::protobuf::Message& msg) {
    QVN_ASSERT_MAIN_THREAD();
    Init();
    PooledStreamPtr stream = MemoryStreamPool::Get();
    try {
        MsgToStream(msg, *stream);
    } catch (...) {
        // The stream goes back to the pool on the failure path too, before the exception reaches
        // the caller.
        MemoryStreamPool::Release(stream);
        throw;
    }
    if constexpr (kMessageLogBuilt) {
        if (EnableMessageLog()) {
            const uint8_t* b = stream->GetBuffer();
            const uint32_t id =
                uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
            LogMessage(Engine::Format("send {0} ", id), msg, "green");
        }
    }
    const auto start = std::chrono::steady_clock::now();
    // The stream is released right after this returns, so the pointer handed over is good for the
    // duration of the call only.
    GameServer::Send(stream->GetBuffer(), static_cast<int>(stream->Length()), &msg);
    MemoryStreamPool::Release(stream);
    auto& sent = MessageSent();
    // The clock runs from just before the GameServer call until after the release, in seconds;
    // encoding is not included. The event is raised whether or not the server accepted the bytes.
    if (!sent.Empty())
        sent.RaiseGuarded(std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count());
    return msg;
}

bool MessageMgr::DecodeInto(google::protobuf::Message& m, std::span<const uint8_t> bytes) {
    // The size is checked first because ParseFromArray takes an int. Parsing also fails when a
    // required field is absent.
    if (bytes.size() > static_cast<size_t>(INT_MAX) ||
        !m.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
        RuntimeError("Protocol message " + m.GetDescriptor()->full_name() + " does not decode from " +
                     std::to_string(bytes.size()) + " bytes");
        return false;
    }
    return true;
}

MessagePtr MessageMgr::DecodeBody(const Net::Common::MemoryStream& stream) {
    auto bytes = stream.Bytes();
    // A body of exactly the id's size passes: its payload is empty, which decodes to a message
    // with default values if no field is required.
    if (bytes.size() < static_cast<size_t>(MsgIDSize)) {
        RuntimeError("message body of " + std::to_string(bytes.size()) + " bytes has no complete id");
        return nullptr;
    }
    const uint32_t id =
        uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    MessagePtr msg;
    // An exception from the factory becomes a logged error and a null result, so one bad id does
    // not break the caller.
    try {
        msg = ProtoBuf::PType::InstantiateMsg(id);
    } catch (const std::exception& e) {
        RuntimeError(e.what());
        return nullptr;
    }
    if (!msg) {
        RuntimeError("the factory of id " + std::to_string(id) + " made no message");
        return nullptr;
    }
    // A partly filled message is never handed on.
    if (!DecodeInto(*msg, bytes.subspan(MsgIDSize))) return nullptr;
    return msg;
}

MessagePtr MessageMgr::StreamToMsg(const PooledStreamPtr& stream) {
    if (!stream) return nullptr;
    MessagePtr msg = DecodeBody(*stream);
    // Takes over the stream and releases it whether or not decoding worked. OnNetMsg, by contrast,
    // leaves the release to its caller.
    MemoryStreamPool::Release(stream);
    return msg;
}

void MessageMgr::OnNetMsg(const PooledStreamPtr& rawMsgData) {
    QVN_ASSERT_MAIN_THREAD();
    if (!rawMsgData) return;
    HandleMessage(DecodeBody(*rawMsgData));
}

void MessageMgr::HandleMessage(const MessagePtr& msg) {
    QVN_ASSERT_MAIN_THREAD();
    if (!msg) return;
    Init();
    const std::string& name = msg->GetDescriptor()->full_name();
    if constexpr (kMessageLogBuilt) {
        if (EnableMessageLog()) LogMessage("Receive " + name + " ", *msg, "cyan");
    }
    auto& h = S().handlers;
    auto it = h.find(name);
    // No handler yet: the message waits in the cache for a later registration.
    if (it == h.end() || !it->second || it->second->empty()) {
        CacheMsg(msg);
        return;
    }
    // Held: a callback may restart the registry; handlers it adds or removes change the
    // list this loop walks.
    std::shared_ptr<HandlerList> list = it->second;
    // Walks by index and reads the size each time, as the list may grow or shrink during a
    // callback; a handler appended to this list is still reached for the same message.
    for (size_t i = 0; i < list->size(); ++i) {
        // A copy of the shared pointer keeps the function alive while it runs, even if it
        // unregisters itself.
        auto callback = (*list)[i].callback;
        if (!callback || !*callback) continue;
        // A throwing handler is logged and the ones after it still get the message.
        try {
            (*callback)(msg);
        } catch (...) {
            D::Error(Engine::Format("MsgName:{0} .{1}.", name,
                                    Engine::DescribeException(std::current_exception())));
        }
    }
}

void MessageMgr::CacheMsg(const MessagePtr& msg) {
    QVN_ASSERT_MAIN_THREAD();
    if (!msg) return;
    auto& cache = S().cache;
    const float t = RealTime();
    const std::string& name = msg->GetDescriptor()->full_name();
    // At the limit the new message overwrites slot 0 instead of growing the vector, with its own
    // arrival time.
    if (cache.size() >= static_cast<size_t>(MsgMaxCacheCount)) {
        Engine::Log::Error("[MessageMgr] 消息队列已满，出现了覆盖老的没分发的消息的情况 dropedMsg:" +
                           cache[0].msg->GetDescriptor()->full_name() + " addedMsg:" + name);
        cache[0] = CachedMsg{msg, t};
        return;
    }
    cache.push_back(CachedMsg{msg, t});
    if (cache.size() >= 151) QVN_D_LOG(Engine::Format("Cache Msg : {0} {1}", name, cache.size()));
}

void MessageMgr::DispatchCachedMsg() {
    QVN_ASSERT_MAIN_THREAD();
    auto& s = S();
    // The end-of-frame callback owns this guard. If the callback is discarded unrun, the guard's
    // destructor clears the flag; otherwise later registrations would wait for a pass that never
    // comes.
    auto guard = std::make_shared<PassGuard>(++s.passGeneration);
    RoutineMgr* runner = Engine::Loop::Current() ? RoutineMgr::CreateRunner() : nullptr;
    if (!runner) {
        // No frame to wait for: pass now.
        guard->ran = true;
        RunCachePass();
        return;
    }
    RoutineMgr::CallEndOfFrame([guard] {
        guard->ran = true;
        RunCachePass();
    });
}

void MessageMgr::ClearMsgCaChe() { S().cache.clear(); }

void MessageMgr::Restart() {
    QVN_ASSERT_MAIN_THREAD();
    // Cached messages stay, and a dispatch in progress finishes on the list it holds. Handlers are
    // gone before the event is raised, so subscribers can register afresh in it.
    S().handlers.clear();
    Restarted().RaiseGuarded();
}

std::string MessageMgr::GetMsgName(const google::protobuf::Message& msg, bool bFullName) {
    return bFullName ? msg.GetDescriptor()->full_name() : msg.GetDescriptor()->name();
}

void MessageMgr::LogMessage(std::string_view title, const google::protobuf::Message& message,
                            std::string_view color) {
    if constexpr (kMessageLogBuilt) {
        auto& filter = S().logFilter;
        // Without a filter every message is logged; with one, only those it accepts.
        if (filter && !filter(message)) return;
        QVN_D_LOG("<color=" + std::string(color) + ">" + std::string(title) + message.ShortDebugString() +
                  "</color>");
    }
}

size_t MessageMgr::CachedCount() { return S().cache.size(); }

std::vector<std::string> MessageMgr::CachedNames() {
    std::vector<std::string> names;
    for (const auto& c : S().cache) names.push_back(c.msg->GetDescriptor()->full_name());
    return names;
}

bool MessageMgr::DispachingCachedMsg() { return S().dispatching; }

size_t MessageMgr::HandlerCount(const std::string& msgFullName) {
    auto& h = S().handlers;
    auto it = h.find(msgFullName);
    // Gives 0 both for an unknown name and for a list whose handlers have all been removed.
    return it == h.end() || !it->second ? 0 : it->second->size();
}

}  // namespace Qvn
