#pragma once
// The message layer between protobuf messages and the connector's byte bodies.
// Wire body: u32 message id (little-endian, from PType) then the protobuf encoding.
// Received bodies are decoded by the receive hook "MessageMgr" and dispatched to the
// handlers registered per full type name; messages without a handler wait in a cache
// of MsgMaxCacheCount entries, handed on by a pass at the end of the frame in which a
// handler is registered, and dropped once MsgMaxCacheTime seconds old at such a pass.
//
// Main thread, except MsgToStream, StreamToMsg and BytesToMsgByType, which work on any.

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/message.h>

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "core/Runtime/Net/PType.hpp"
#include "engine/Event.hpp"
#include "network/Common/MemoryStream.hpp"

namespace Qvn {

using MessagePtr = ProtoBuf::MessagePtr;

// The message log and hex dumps exist only where the debug services are built in
// (core/Runtime/Debug/DebugServices.hpp).
bool NetMessageLogBuilt();

struct MessageHandler {
    const void* listener = nullptr;
    std::string target;  // the callback's type, for diagnosis
    std::shared_ptr<const std::function<void(const MessagePtr&)>> callback;
};

struct CachedMsg {
    MessagePtr msg;
    float cacheTime = 0;  // real-time seconds since start-up
};

class MessageMgr {
public:
    static constexpr int MsgIDSize = 4;
    static constexpr int MsgMaxCacheCount = 300;
    static constexpr int MsgMaxCacheTime = 60;

    // Hooks the receive queue and the disconnect event; runs on first use of any
    // operation, and may be called earlier (idempotent).
    static void Init();

    // Seconds from the hand-over to the connector until the stream was given back.
    static Engine::Event<float>& MessageSent();
    // Raised by Restart, after the handler registry was emptied.
    static Engine::Event<>& Restarted();
    static void SetLogMessageFilter(std::function<bool(const google::protobuf::Message&)> filter);
    static bool EnableMessageLog();
    // Refused (stays false) in builds without the message log.
    static void SetEnableMessageLog(bool on);

    // One handler per listener and type; registering again replaces the callback and
    // moves it to the end. A null listener or empty callback is refused (error logged).
    template <class T>
    static void RegisterMsg(const void* listener, std::function<void(const std::shared_ptr<T>&)> callback) {
        if (!callback) {
            RegisterMsg(GetMsgName<T>(), listener, nullptr);
            return;
        }
        std::string target = callback.target_type().name();
        RegisterMsg(
            GetMsgName<T>(), listener,
            [cb = std::move(callback)](const MessagePtr& m) {
                auto typed = std::dynamic_pointer_cast<T>(m);
                if (!typed) throw std::bad_cast();
                cb(typed);
            },
            std::move(target));
    }
    static void RegisterMsg(const std::string& msgFullName, const void* listener,
                            std::function<void(const MessagePtr&)> callback, std::string target = {});
    static void UnregisterMsg(const std::string& msgFullName, const void* listener);
    static void UnregisterMsg(const void* listener);

    // Encodes and sends one message; returns it. A type unknown to PType throws
    // std::out_of_range and nothing is sent.
    static const google::protobuf::Message& Send(const google::protobuf::Message& msg);
    template <class T>
    requires std::derived_from<T, google::protobuf::Message>
    static const T& Send(const T& msg) {
        Send(static_cast<const google::protobuf::Message&>(msg));
        return msg;
    }

    // Writes id + encoding at the stream's position.
    static void MsgToStream(const google::protobuf::Message& msg, Net::Common::MemoryStream& ms);
    // The calling thread's coded streams, set onto `stream` at each call (made on the first);
    // valid until the thread's next call of the same one. Neither closes `stream`; the output
    // stream reaches `stream` on Trim() or at that next call.
    static google::protobuf::io::CodedInputStream& GetCodedInputStream(Net::Common::MemoryStream& stream);
    static google::protobuf::io::CodedOutputStream& GetCodedOutputStream(Net::Common::MemoryStream& stream);
    // Decodes one body and gives the stream back to the pool; null (error logged) for a
    // short body, an unknown id or an encoding that does not decode.
    static MessagePtr StreamToMsg(const Net::Common::PooledStreamPtr& stream);
    // Decodes bytes (no id) into create(); null (error logged) when they do not decode.
    template <class T>
    static std::shared_ptr<T> BytesToMsgByType(const std::function<std::shared_ptr<T>()>& create,
                                               std::span<const uint8_t> bytes) {
        std::shared_ptr<T> m = create ? create() : nullptr;
        if (!m || !DecodeInto(*m, bytes)) return nullptr;
        return m;
    }

    // The receive hook: decodes the body (the pump gives the stream back) and dispatches.
    static void OnNetMsg(const Net::Common::PooledStreamPtr& rawMsgData);
    static void HandleMessage(const MessagePtr& msg);
    static void CacheMsg(const MessagePtr& msg);
    // Starts a cache pass at the end of the current frame.
    static void DispatchCachedMsg();
    static void ClearMsgCaChe();
    // Empties the handler registry; the cache and the receive hook stay.
    static void Restart();

    static std::string GetMsgName(const google::protobuf::Message& msg, bool bFullName);
    template <class T>
    static std::string GetMsgName() {
        return T::descriptor()->full_name();
    }
    static void LogMessage(std::string_view title, const google::protobuf::Message& message,
                           std::string_view color);

    static size_t CachedCount();
    // The cached messages' full type names, in cache order.
    static std::vector<std::string> CachedNames();
    static bool DispachingCachedMsg();
    static size_t HandlerCount(const std::string& msgFullName);

private:
    static bool DecodeInto(google::protobuf::Message& m, std::span<const uint8_t> bytes);
    static MessagePtr DecodeBody(const Net::Common::MemoryStream& stream);
};

}  // namespace Qvn
