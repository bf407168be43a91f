/*
 * Keeps one process-wide pair of maps, from short name to id and from id to name, factory and
 * descriptor. Registration hashes the descriptor's short name and writes both maps under an
 * exclusive lock, while lookups take the lock shared. Creating a message goes through the id map
 * to the stored factory. Code that logs or calls a factory runs after the lock is released.
 */
#include "core/Runtime/Net/PType.hpp"

#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <unordered_map>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Text/Utf16.hpp"

namespace ProtoBuf {

namespace {

// The is_transparent tag, together with std::equal_to<>, lets find() take a string_view without
// building a std::string for each lookup.
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

struct Entry {
    std::string name;
    MsgFactory factory;
    const google::protobuf::Descriptor* type = nullptr;
};

struct Tables {
    std::shared_mutex lock;
    std::unordered_map<std::string, uint32_t, TextHash, std::equal_to<>> nameToId;
    std::unordered_map<uint32_t, Entry> byId;
    std::function<void(int, const std::string&)> onErrorCode;
};

// Allocated once and never deleted, so code running during static destruction can still use the
// tables.
Tables& T() {
    static auto* t = new Tables();
    return *t;
}

[[noreturn]] void NotFound(std::string_view key) {
    throw std::out_of_range("The given key '" + std::string(key) + "' was not present in the dictionary.");
}

}  // namespace

PType& PType::Current() {
    static PType instance;
    return instance;
}

uint32_t PType::BKDRHash(std::string_view s) {
    // Unsigned arithmetic wraps at 2^32 by definition. "AB" gives 65 * 131 + 66 = 8581.
    uint32_t h = 0;
    for (char16_t c : Engine::Utf16::FromUtf8(s)) h = h * 131u + static_cast<uint32_t>(c);
    return h;
}

void PType::RegisterType(std::string_view metaName, const google::protobuf::Descriptor* type,
                         MsgFactory gen) {
    if (!type)
        throw std::invalid_argument("PType.RegisterType: no type given for '" + std::string(metaName) + "'");
    const std::string& name = type->name();
    const uint32_t id = BKDRHash(name);
    // Carries the displaced name out of the locked block, so the warning is logged without holding
    // the lock.
    std::string previous;
    {
        auto& t = T();
        std::unique_lock lock(t.lock);
        auto it = t.byId.find(id);
        // Registering the same name again replaces its entry silently; only a different name under
        // this id counts as a collision.
        if (it != t.byId.end() && it->second.name != name) previous = it->second.name;
        t.nameToId[name] = id;
        t.byId[id] = Entry{name, std::move(gen), type};
    }
    if (!previous.empty())
        Qvn::D::Warning("[PType] message ids collide: '" + previous + "' and '" + name + "' (" +
                        std::string(metaName) + ") both have id " + std::to_string(id) +
                        "; the later registration wins");
}

uint32_t PType::MsgName2ID(std::string_view shortName) {
    auto& t = T();
    std::shared_lock lock(t.lock);
    auto it = t.nameToId.find(shortName);
    if (it == t.nameToId.end()) NotFound(shortName);
    return it->second;
}

std::string PType::MsgID2Name(uint32_t id) {
    auto& t = T();
    std::shared_lock lock(t.lock);
    auto it = t.byId.find(id);
    if (it == t.byId.end()) NotFound(std::to_string(id));
    return it->second.name;
}

const google::protobuf::Descriptor* PType::MsgID2Type(uint32_t id) {
    auto& t = T();
    std::shared_lock lock(t.lock);
    auto it = t.byId.find(id);
    if (it == t.byId.end()) NotFound(std::to_string(id));
    return it->second.type;
}

MessagePtr PType::InstantiateMsg(uint32_t id) {
    // The factory is copied out under the lock and called after it is released, so a factory may
    // itself use the registry.
    MsgFactory factory;
    {
        auto& t = T();
        std::shared_lock lock(t.lock);
        auto it = t.byId.find(id);
        if (it == t.byId.end()) NotFound(std::to_string(id));
        factory = it->second.factory;
    }
    if (!factory)
        throw std::invalid_argument("PType.InstantiateMsg: no factory for id " + std::to_string(id));
    return factory();
}

void PType::SetOnMessageGotErrorCode(std::function<void(int, const std::string&)> callback) {
    auto& t = T();
    std::unique_lock lock(t.lock);
    t.onErrorCode = std::move(callback);
}

std::function<void(int, const std::string&)> PType::OnMessageGotErrorCode() {
    auto& t = T();
    std::shared_lock lock(t.lock);
    return t.onErrorCode;
}

}  // namespace ProtoBuf
