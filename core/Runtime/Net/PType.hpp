#pragma once
// The message type registry: every game-server message type registers itself with a
// factory; its 32-bit id is the BKDR hash (h = h * 131 + unit, mod 2^32) of its short
// type name over UTF-16 units. Reads may come from any thread.

#include <google/protobuf/message.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace ProtoBuf {

using IMessage = google::protobuf::Message;
using MessagePtr = std::shared_ptr<google::protobuf::Message>;
using MsgFactory = std::function<MessagePtr()>;

class PType {
public:
    // The shared instance; the class keeps no state in instances.
    static PType& Current();

    // Registers type under the hash of its short name (the descriptor's name, without
    // package or enclosing messages). metaName is the full name the caller knows it by
    // (diagnostics only). A later registration under the same id wins; two different
    // names with one id log a warning. Throws std::invalid_argument without a type.
    static void RegisterType(std::string_view metaName, const google::protobuf::Descriptor* type,
                             MsgFactory gen);
    // A generated message class T; an enumeration registers nothing.
    template <class T>
    static void RegisterType(std::string_view metaName = {}) {
        if constexpr (std::is_enum_v<T>) {
            return;
        } else {
            const auto* d = T::descriptor();
            RegisterType(metaName.empty() ? std::string_view(d->full_name()) : metaName, d,
                         [] { return std::make_shared<T>(); });
        }
    }

    // UTF-8 text; the hash runs over its UTF-16 units.
    static uint32_t BKDRHash(std::string_view s);

    // Lookups throw std::out_of_range for a name or id never registered.
    static uint32_t MsgName2ID(std::string_view shortName);
    static std::string MsgID2Name(uint32_t id);
    static const google::protobuf::Descriptor* MsgID2Type(uint32_t id);
    // A new empty message from the id's factory; std::invalid_argument when the factory
    // is empty.
    static MessagePtr InstantiateMsg(uint32_t id);

    // Held for the gameplay; the registry itself never calls it.
    static void SetOnMessageGotErrorCode(std::function<void(int, const std::string&)> callback);
    static std::function<void(int, const std::string&)> OnMessageGotErrorCode();
};

}  // namespace ProtoBuf
